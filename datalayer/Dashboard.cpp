/*
 * Reads and writes the figures the main window's dashboard shows: row counts from the common and
 * company databases, due instalments, the stock alert flags and their article lists, and two saved
 * settings. It also builds the stock alert message and the tip texts. RecomputeStockFlags rewrites
 * Article.IsMin and IsMax, and ArticlesInAlert only reads them, so the list is current only after
 * a recomputation. Each routine runs its own statements on the database it is given and keeps no
 * state between calls.
 */
#include "datalayer/Dashboard.h"

#include "datalayer/TDataModule1.h"
#include "platform/db/Database.h"
#include "platform/i18n/Translator.h"

QString DashboardCount(int n)
{
    // rightJustified pads but never cuts, so a negative count such as -1 is already two characters
    // and gives "(-1)".
    return QLatin1Char('(') + QString::number(n).rightJustified(2, QLatin1Char('0')) + QLatin1Char(')');
}

QString StockAlertMessage(StockAlertMode mode, int count)
{
    // Each message is looked up under the TfmAlerteArticle section by its key, with the French
    // text passed along with it.
    const auto text = [](const char *key, const char *french) {
        return tdv::i18n::message(QStringLiteral("TfmAlerteArticle"), QString::fromLatin1(key),
                                  QString::fromUtf8(french));
    };
    const bool shortage = mode == StockAlertMode::Shortage;
    // Zero and negative counts both get the "none" wording, so the number is never shown for them.
    if (count <= 0)
        return shortage ? text("strstrAnyRuptureStock", "Aucun article en rupture de stock")
                        : text("strstrAnySurplusStock", "Aucun article en surplus de stock");
    QString digits = QString::number(count).rightJustified(2, QLatin1Char('0'));
    // Spaces go in from the right, every three digits, at positions taken from the unspaced
    // string. Inserting at a lower index leaves the later ones in place: 1234567 gives "1234 567",
    // then "1 234 567". With 999 the loop starts at 0 and adds no leading space.
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    // The count sits between "!!" and two spaces, e.g. "Attention  !!05  articles sont en rupture
    // de stock".
    return text("strstrWarning", "Attention") + QStringLiteral("  !!") + digits + QStringLiteral("  ") +
           (shortage ? text("strstrRuptureStock", "articles sont en rupture de stock")
                     : text("strstrSurplusStock", "articles en surplus de stock"));
}

int CountPrintQueue(tdv::db::Database &common)
{
    return common.scalar(QStringLiteral("SELECT COUNT(*) FROM spl")).toInt();
}

int CountPendingStock(tdv::db::Database &company)
{
    return company.scalar(QStringLiteral("SELECT COUNT(*) FROM encours_stock")).toInt();
}

// Example: with today on the 10th and a threshold of 5, the last day is the 15th. The query keeps
// dates before the 16th, so the whole 15th counts, and so does every earlier due date.
DuePayments CountDuePayments(tdv::db::Database &company, int thresholdDays, const QDate &today)
{
    // Everything due up to the last day of the alert window, overdue ones
    // included; the date is passed in, not computed by the engine.
    const QDate last = today.addDays(thresholdDays);
    // Regler = false leaves out rows whose Regler is NULL, because a comparison with NULL is never
    // true in SQL.
    const auto count = [&](const char *table) {
        return company
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Regler = ? AND limite_echeance IS NOT NULL "
                                   "AND limite_echeance < ?")
                        .arg(QLatin1String(table)),
                    {false, last.addDays(1)})
            .toInt();
    };
    DuePayments due;
    due.suppliers = count("Reglement_Four");
    due.customers = count("Reglement_Client");
    return due;
}

StockFlags RecomputeStockFlags(tdv::db::Database &company)
{
    // Only the articles whose flags change are written: an opening where
    // nothing moved since the last one reads the articles and writes none.
    static const QString kShort =
        QStringLiteral("CASE WHEN STOCK_GERE = 1 AND Stock_actuel < Stock_Min THEN 1 ELSE 0 END");
    static const QString kOver = QStringLiteral(
        "CASE WHEN STOCK_GERE = 1 AND Stock_Max > 0 AND Stock_actuel > Stock_Max THEN 1 ELSE 0 END");
    StockFlags flags;
    // The update and the read are in one unit of work. If either statement throws, commit is not
    // reached.
    tdv::db::Transaction work(company);
    {
        // The NULL tests are needed because "<>" against a NULL flag is never true, so a NULL flag
        // would otherwise never be set. A NULL stock or limit makes its CASE give 0. Example:
        // managed, stock 3, minimum 5, maximum 0 gives IsMin 1 and IsMax 0.
        company.exec(
            QStringLiteral("UPDATE Article SET IsMin = %1, IsMax = %2 WHERE IsMin IS NULL OR IsMax IS "
                           "NULL OR IsMin <> %1 OR IsMax <> %2")
                .arg(kShort, kOver));
        // Each subquery yields 1 as soon as one flagged article exists and NULL otherwise, so the
        // result is a single row of two columns.
        const std::vector<QVariantList> found = company.rows(
            QStringLiteral("SELECT (SELECT 1 FROM Article WHERE IsMin = 1 LIMIT 1), (SELECT 1 FROM "
                           "Article WHERE IsMax = 1 LIMIT 1)"));
        // An empty result is read as an empty list, and both flags then stay false.
        const QVariantList first = found.empty() ? QVariantList() : found.front();
        flags.shortage = !first.value(0).isNull();
        flags.surplus = !first.value(1).isNull();
        work.commit();
    }
    return flags;
}

std::vector<AlertArticle> ArticlesInAlert(tdv::db::Database &company, StockAlertMode mode)
{
    const QString flag = mode == StockAlertMode::Shortage ? QStringLiteral("IsMin") : QStringLiteral("IsMax");
    std::vector<AlertArticle> result;
    // Rows are kept only when the chosen flag is true, ordered by code. The reference in column 5
    // feeds the designation, and columns 2 to 4 become the stock, minimum and maximum.
    for (const QVariantList &r : company.rows(
             QStringLiteral(
                 "SELECT Code_article, Nom_Article, Stock_actuel, Stock_Min, Stock_Max, Reference FROM "
                 "Article WHERE %1 = ? ORDER BY Code_article")
                 .arg(flag),
             {true}))
        result.push_back({r.at(0).toString(),
                          TDataModule1::Designation(r.at(1).toString(), r.at(5).toString(), false),
                          r.at(2).toDouble(), r.at(3).toDouble(), r.at(4).toDouble()});
    return result;
}

void SaveShowTips(tdv::db::Database &common, bool show)
{
    // There is no WHERE clause, so every row of config_db gets the value.
    common.exec(QStringLiteral("UPDATE config_db SET Tips = ?"), {show});
}

void SaveStockAlertDialogBox(tdv::db::Database &company, int userId, bool show)
{
    // Only the row of userId changes. When that user has no row, nothing is written.
    company.exec(QStringLiteral("UPDATE SysDb SET Alerte_Stock_DialogBox = ? WHERE UserId = ?"),
                 {show, userId});
}

QStringList TipTexts(int language, const QString &site)
{
    // Both lists have six tips in the same order, and `site` is spliced only into the last one.
    if (language == 1)
        return {
            QStringLiteral(
                "A travers cette boite vous découvrirez certaines fonctionnalités non documentées."),
            QStringLiteral(
                "En appuyant sur la touche F12 dans une zone de saisie de dates, vous activez la boite de "
                "dialogue calendrier ; de même, dans une zone de saisie numérique, elle active la "
                "calculatrice."),
            QStringLiteral(
                "Si vous désirez déplacer les colonnes dans les grilles de données, cliquez sur l'entête "
                "de colonne avec le bouton droit de la souris puis glissez."),
            QStringLiteral(
                "Si vous désirez contrôler les messages d'alerte (article, client....) en cours de saisie "
                "de commandes, accédez à la commande Préférences->Onglet Messages."),
            QStringLiteral("Changer l'apparence des infos bulles est possible grâce à la commande "
                           "(Préférences->Affichage)."),
            QStringLiteral("N'hésitez pas à consulter le manuel en ligne sur ") + site +
                QStringLiteral(", il vous aidera à maîtriser le logiciel.")};
    return {
        QStringLiteral("Through this tips box, you will discover some undocumented features of the program."),
        QStringLiteral(
            "By pressing the F12 key in a date input area you open the calendar dialog; in a numerical "
            "input area it opens the calculator."),
        QStringLiteral("It is possible to move columns in data grids by right-clicking the column header and "
                       "dragging."),
        QStringLiteral(
            "You can control warning messages (item, customer ....) during orders and invoices creation: "
            "go to User Preferences -> Messages tab."),
        QStringLiteral(
            "Changing the appearance of tooltips is possible with the command (User Preferences -> "
            "Display)."),
        QStringLiteral("Do not hesitate to consult the online manual on ") + site +
            QStringLiteral(", it will help you to master the software.")};
}
