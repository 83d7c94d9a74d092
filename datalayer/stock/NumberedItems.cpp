/*
 * Keeps the numbered inventory rows of the Inv table: it lists them through a filter and a sort
 * order, checks filters and rows against the Article and Depot tables, and adds, changes or
 * deletes rows. Each write first checks an access level (3 to add or change, 4 to delete). Adding
 * and changing also run checkItem, and the statement then runs inside a unit of work that names
 * Inv. rows() puts condition names from the Etat table of the "quelsor" database and brand names
 * from the company's Marque table onto each row. numberedItemsReport turns the same rows and the
 * printTitle lines into a landscape report.
 */
#include "datalayer/stock/NumberedItems.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockLibraryWork_p.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/i18n/Translator.h"
#include "platform/report/DataSource.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportModel.h"

#include <QHash>

namespace tdv::data {

namespace {

using db::Database;
using dm::sameCode;

// The section name for every translated text and refusal in this file.
constexpr const char *kModule = "TfmListeInventaire";

// Pairs each refusal key of this section with its French text.
const RefusalTexts kTexts(kModule,
                          {{"strmsgNumbersRequired", "Les numéros d'inventaire sont obligatoires."},
                           {"strmsgNoArticle", "Article inexistant."},
                           {"strmsgNoDepot", "Emplacement inexistant."},
                           {"strmsgBadDate", "Date incorrecte"},
                           {"strmsgNoCriterion", "Vous devez choisir au moins un critère."},
                           {"strmsgRowGone", "Cette ligne d'inventaire n'existe plus."},
                           {"strmsgTableBusy", "La table des inventaires est en cours d'utilisation."}});

Refusal refused(const char *key)
{
    return Refusal::refused(kModule, key);
}

// An absent or invalid date becomes a null QDate variant, so the Date_Inv or Date_Fact column gets
// a typed null instead of an invalid date.
QVariant dateValue(const std::optional<QDate> &d)
{
    return d && d->isValid() ? QVariant(*d) : QVariant(QMetaType(QMetaType::QDate));
}

// A blank previous number falls back to the new number: prevNum "  " with newNum " A12 " gives
// "A12".
QString prevOf(const NumberedItem &item)
{
    return item.prevNum.trimmed().isEmpty() ? item.newNum.trimmed() : item.prevNum.trimmed();
}

// Gives the values in the column order of both the INSERT (after Num_Ligne) and the UPDATE (before
// Num_Ligne). Text is trimmed and cut to 8 characters for numbers, depot, invoice and movement,
// and to 25 for the article. Condition, brand and price pass unchanged.
QVariantList values(const NumberedItem &i)
{
    return {i.newNum.trimmed().left(8),
            prevOf(i).left(8),
            dateValue(i.dateInv),
            i.article.trimmed().left(25),
            i.depot.trimmed().left(8),
            i.condition,
            i.brand,
            i.price,
            i.invoice.trimmed().left(8),
            dateValue(i.invoiceDate),
            i.movement.trimmed().left(8)};
}

// The key's text in the interface language, with the French text passed as the default.
QString word(const char *key, const char *french)
{
    return tdv::i18n::message(QString::fromLatin1(kModule), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

NumberedItems::NumberedItems(TDataModule1 &module) : module_(module) {}

// Only the inventory date is set (to today); every other field keeps its default.
NumberedItem NumberedItems::blank(const QDate &today)
{
    NumberedItem item;
    item.dateInv = today;
    return item;
}

// Looks for an exact name match and returns the first one; returns 0 when no entry has that name.
int NumberedItems::idOf(const QList<NamedId> &list, const QString &name)
{
    for (const NamedId &n : list)
        if (n.name == name)
            return n.id;
    return 0;
}

// Conditions come from Etat in the database opened as "quelsor", not from the company database.
// Rows arrive in Code_Etat order, and only the first 100 are kept.
QList<NamedId> NumberedItems::conditions() const
{
    QList<NamedId> out;
    for (const QVariantList &r :
         module_.Session1.openDatabase(QStringLiteral("quelsor"))
             ->rows(QStringLiteral("SELECT Code_Etat, Libelle FROM Etat ORDER BY Code_Etat")))
        if (out.size() < 100)
            out << NamedId{r.at(0).toInt(), r.at(1).toString()};
    return out;
}

// Brands come from the company database in Code_Marque order, and only the first 1000 are kept.
QList<NamedId> NumberedItems::brands() const
{
    QList<NamedId> out;
    for (const QVariantList &r :
         dm::companyDb(module_.Session1)
             .rows(QStringLiteral("SELECT Code_Marque, NOM_MARQUE FROM Marque ORDER BY "
                                  "Code_Marque")))
        if (out.size() < 1000)
            out << NamedId{r.at(0).toInt(), r.at(1).toString()};
    return out;
}

// The article and depot criteria apply only when f.all is false, and each compares the trimmed
// text without regard to case. The condition criterion applies even when f.all is set. Parameters
// are appended in the same order as their placeholders.
std::vector<NumberedItem> NumberedItems::rows(const ItemFilter &f, ItemOrder order) const
{
    QStringList where;
    QVariantList params;
    if (!f.all && f.byArticle) {
        where << QStringLiteral("UPPER(Code_Article) = UPPER(?)");
        params << f.article.trimmed();
    }
    if (!f.all && f.byDepot) {
        where << QStringLiteral("UPPER(Code_depot) = UPPER(?)");
        params << f.depot.trimmed();
    }
    if (f.oneCondition) {
        where << QStringLiteral("Code_etat = ?");
        params << f.condition;
    }
    QString sql = QStringLiteral("SELECT Num_Ligne, New_Num, Prev_Num, Date_Inv, Code_Article, Code_depot, "
                                 "Code_etat, Code_Marque, Pu_Achat, Num_Fact, Date_Fact, Num_Mvt FROM Inv");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Num_Ligne is the second sort key, so rows with equal keys stay in id order.
    switch (order) {
    case ItemOrder::Id:
        sql += QStringLiteral(" ORDER BY Num_Ligne");
        break;
    case ItemOrder::NewNum:
        sql += QStringLiteral(" ORDER BY UPPER(New_Num), Num_Ligne");
        break;
    case ItemOrder::Article:
        sql += QStringLiteral(" ORDER BY UPPER(Code_Article), Num_Ligne");
        break;
    case ItemOrder::Depot:
        sql += QStringLiteral(" ORDER BY UPPER(Code_depot), Num_Ligne");
        break;
    }
    // A code missing from these maps (for example a condition beyond the first 100) gets an empty
    // name.
    QHash<int, QString> conditionNames, brandNames;
    for (const NamedId &n : conditions())
        conditionNames.insert(n.id, n.name);
    for (const NamedId &n : brands())
        brandNames.insert(n.id, n.name);
    std::vector<NumberedItem> out;
    for (const QVariantList &r : dm::companyDb(module_.Session1).rows(sql, params)) {
        NumberedItem i;
        i.id = r.at(0).toInt();
        i.newNum = r.at(1).toString();
        i.prevNum = r.at(2).toString();
        // A date that storage cannot turn into a valid QDate leaves the optional empty.
        if (const QDate d = db::dateFromStorage(r.at(3)); d.isValid())
            i.dateInv = d;
        i.article = r.at(4).toString();
        i.depot = r.at(5).toString();
        i.condition = r.at(6).toInt();
        i.brand = r.at(7).toInt();
        i.price = dm::asDouble(r.at(8));
        i.invoice = r.at(9).toString();
        if (const QDate d = db::dateFromStorage(r.at(10)); d.isValid())
            i.invoiceDate = d;
        i.movement = r.at(11).toString();
        i.conditionName = conditionNames.value(i.condition);
        i.brandName = brandNames.value(i.brand);
        out.push_back(i);
    }
    return out;
}

// With f.all set, any filter is accepted. Otherwise at least one of article or depot must be
// chosen, and each chosen code must exist. The article is checked first, so a missing article
// hides a missing depot. The condition is not checked here.
Refusal NumberedItems::checkFilter(const ItemFilter &f) const
{
    if (f.all)
        return {};
    if (!f.byArticle && !f.byDepot)
        return refused("strmsgNoCriterion");
    Database &db = dm::companyDb(module_.Session1);
    if (f.byArticle && !dm::anyRow(db,
                                   QStringLiteral("SELECT Num_Ligne FROM Article WHERE UPPER(Code_article) = "
                                                  "UPPER(?)"),
                                   {f.article.trimmed()}))
        return refused("strmsgNoArticle");
    if (f.byDepot &&
        !dm::anyRow(db, QStringLiteral("SELECT Code_depot FROM Depot WHERE UPPER(Code_depot) = UPPER(?)"),
                    {f.depot.trimmed()}))
        return refused("strmsgNoDepot");
    return {};
}

// The checks run in order and the first failure is returned. Because prevOf falls back to the new
// number, only a blank new number gives strmsgNumbersRequired. A date that is absent passes; one
// that is present but invalid is refused.
Refusal NumberedItems::checkItem(const NumberedItem &item) const
{
    if (item.newNum.trimmed().isEmpty() || prevOf(item).isEmpty())
        return refused("strmsgNumbersRequired");
    Database &db = dm::companyDb(module_.Session1);
    const QString article = item.article.trimmed();
    // The sameCode condition takes the trimmed article code twice.
    if (!dm::anyRow(db, QStringLiteral("SELECT Num_Ligne FROM Article WHERE ") + sameCode("Code_article"),
                    {article, article}))
        return refused("strmsgNoArticle");
    if (!dm::anyRow(db, QStringLiteral("SELECT Code_depot FROM Depot WHERE UPPER(Code_depot) = UPPER(?)"),
                    {item.depot.trimmed()}))
        return refused("strmsgNoDepot");
    if ((item.dateInv && !item.dateInv->isValid()) || (item.invoiceDate && !item.invoiceDate->isValid()))
        return refused("strmsgBadDate");
    return {};
}

// The row is checked before the unit of work opens. The id is written to *id only when the unit
// succeeds, so the caller never gets the number of an insert that was refused.
Refusal NumberedItems::add(const NumberedItem &item, int *id)
{
    CheckAccessLevel(3);
    if (Refusal r = checkItem(item); !r.ok())
        return r;
    int next = 0;
    const Refusal out = stocklib::refusingUnitOfWork(
        module_, kModule, "TfmListeInventaire.Sauvegarder", {QStringLiteral("Inv")}, [&](Database &db) {
            // The next Num_Ligne is taken inside the same unit that inserts the row.
            next = int(db.nextAutoIncrement(QStringLiteral("Inv"), QStringLiteral("Num_Ligne")));
            db.exec(
                QStringLiteral("INSERT INTO Inv (Num_Ligne, New_Num, Prev_Num, Date_Inv, Code_Article, "
                               "Code_depot, Code_etat, Code_Marque, Pu_Achat, Num_Fact, Date_Fact, Num_Mvt) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                QVariantList{next} + values(item));
            return Refusal{};
        });
    if (out.ok() && id)
        *id = next;
    return out;
}

// If no row matches item.id, for example because the row was deleted meanwhile, the change is
// refused with strmsgRowGone.
Refusal NumberedItems::change(const NumberedItem &item)
{
    CheckAccessLevel(3);
    if (Refusal r = checkItem(item); !r.ok())
        return r;
    return stocklib::refusingUnitOfWork(
        module_, kModule, "TfmListeInventaire.Sauvegarder", {QStringLiteral("Inv")}, [&](Database &db) {
            if (db.exec(QStringLiteral(
                            "UPDATE Inv SET New_Num = ?, Prev_Num = ?, Date_Inv = ?, Code_Article = ?, "
                            "Code_depot = ?, Code_etat = ?, Code_Marque = ?, Pu_Achat = ?, Num_Fact = "
                            "?, Date_Fact = ?, Num_Mvt = ? WHERE Num_Ligne = ?"),
                        values(item) + QVariantList{item.id}) == 0)
                return refused("strmsgRowGone");
            return Refusal{};
        });
}

// Deleting needs level 4 and runs no row checks; an id that matches no row gives strmsgRowGone.
Refusal NumberedItems::remove(int id)
{
    CheckAccessLevel(4);
    return stocklib::refusingUnitOfWork(
        module_, kModule, "TfmListeInventaire.Supprimer", {QStringLiteral("Inv")}, [&](Database &db) {
            if (db.exec(QStringLiteral("DELETE FROM Inv WHERE Num_Ligne = ?"), {id}) == 0)
                return refused("strmsgRowGone");
            return Refusal{};
        });
}

// Gives three lines, each cut to 40 characters; any unused criterion reads as the word for "all".
// For example, byArticle with " A1 " gives "Article : A1", and the other two lines end in "Tous".
QStringList NumberedItems::printTitle(const ItemFilter &f)
{
    const QString all = word("strstrAll", "Tous");
    const QString article = f.all || !f.byArticle ? all : f.article.trimmed();
    const QString depot = f.all || !f.byDepot ? all : f.depot.trimmed();
    const QString condition = f.oneCondition ? f.conditionName : all;
    return {(word("strstrArticle", "Article") + QStringLiteral(" : ") + article).left(40),
            (word("strstrPlace", "Emplacement") + QStringLiteral(" : ") + depot).left(40),
            (word("strstrCondition", "Etat du materiel") + QStringLiteral(" : ") + condition).left(40)};
}

// One memory data source named "Inventaire" feeds the data band. For each column it has one field,
// one header label and one data cell, laid out left to right.
tdv::report::PreparedReport numberedItemsReport(TDataModule1 &module, const ItemFilter &filter)
{
    using namespace tdv::report;
    struct Column {
        const char *field;
        const char *key;
        const char *title;
        double width;
    };
    // The widths add up to 254 (14+20+20+20+30+22+24+24+22+20+20+18), which is why the page is set
    // to landscape.
    static const Column columns[] = {{"Id", "strstrId", "ID", 14},
                                     {"NewNum", "strstrNewNum", "Nouveau n°", 20},
                                     {"PrevNum", "strstrPrevNum", "Ancien n°", 20},
                                     {"DateInv", "strstrDateInv", "Date inv.", 20},
                                     {"Article", "strstrArticle", "Article", 30},
                                     {"Depot", "strstrPlace", "Emplacement", 22},
                                     {"Etat", "strstrState", "Etat", 24},
                                     {"Marque", "strstrBrand", "Marque", 24},
                                     {"Prix", "strstrPrice", "prix d'achat", 22},
                                     {"Facture", "strstrInvoice", "Facture n°", 20},
                                     {"DateFact", "strstrDate", "Date", 20},
                                     {"NumMvt", "strstrMvt", "N° mvt", 18}};
    QStringList fields;
    for (const Column &c : columns)
        fields << QString::fromLatin1(c.field);
    auto source = std::make_unique<MemoryDataSource>(QStringLiteral("Inventaire"), fields);
    const auto date = [](const std::optional<QDate> &d) {
        return d && d->isValid() ? d->toString(QStringLiteral("dd/MM/yyyy")) : QString();
    };
    // Ids are zero-padded to 6 digits (42 becomes "000042"), prices get 2 decimals (12.5 becomes
    // "12.50"), and dates use dd/MM/yyyy or stay empty when absent.
    for (const NumberedItem &i : NumberedItems(module).rows(filter))
        source->addRow({QString::number(i.id).rightJustified(6, QLatin1Char('0')), i.newNum, i.prevNum,
                        date(i.dateInv), i.article, i.depot, i.conditionName, i.brandName,
                        QString::number(i.price, 'f', 2), i.invoice, date(i.invoiceDate), i.movement});

    Report report;
    ReportPage *page = report.addPage();
    page->setLandscape(true);
    Band *title = page->addBand(BandType::ReportTitle, QStringLiteral("Titre"), 34);
    // The company name is the Denomination of the Parametre row.
    const QString company = dm::companyDb(module.Session1)
                                .scalar(QStringLiteral("SELECT Denomination FROM Parametre"))
                                .toString();
    title->addText(QStringLiteral("mSociete"), 0, 0, 150, 6, company)->setAllowExpressions(false);
    title->addText(QStringLiteral("mEdition"), 0, 8, 150, 7, word("strstrEdition", "Edition des inventaires"))
        ->setAllowExpressions(false);
    const QStringList lines = NumberedItems::printTitle(filter);
    // The three title lines sit at heights 16, 21 and 26, below the company name (0) and the
    // heading (8).
    for (int n = 0; n < lines.size(); ++n)
        title->addText(QStringLiteral("mTitre%1").arg(n + 1), 0, 16 + 5 * n, 150, 5, lines.at(n))
            ->setAllowExpressions(false);
    Band *header = page->addBand(BandType::ColumnHeader, QStringLiteral("Titres"), 7);
    Band *data = page->addBand(BandType::MasterData, QStringLiteral("Lignes"), 6);
    data->setDataSet(QStringLiteral("Inventaire"));
    double left = 0;
    for (const Column &c : columns) {
        const QString field = QString::fromLatin1(c.field);
        header->addText(QStringLiteral("lbl") + field, left, 0, c.width, 6, word(c.key, c.title))
            ->setAllowExpressions(false);
        // Header labels and title texts are fixed text with expressions turned off. Each data cell
        // instead holds the expression that reads its field from the Inventaire data set.
        data->addText(QStringLiteral("m") + field, left, 0, c.width, 5,
                      QStringLiteral("[Inventaire.\"%1\"]").arg(field));
        left += c.width;
    }
    // The data source is handed to the engine before prepare, which fills the MasterData band from
    // it. The prepared pages are named QrInventaire.
    ReportEngine engine(report);
    engine.addDataSource(std::move(source));
    PreparedReport pages = engine.prepare();
    pages.setName(QStringLiteral("QrInventaire"));
    return pages;
}

} // namespace tdv::data
