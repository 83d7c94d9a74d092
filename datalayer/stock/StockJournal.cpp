/*
 * Lists and checks the stock movement journal in Mvt_Stk and manages the movements entered by
 * hand, those of operation M. A manual row is added unvalidated, may be edited or deleted while it
 * stays unvalidated, and is posted into stock by validate, which turns it into one or more
 * postings through postStockGroup. Every write checks level 4 first, then runs through unitOfWork
 * under the locks of Article, Mvt_Stk, Compose and det_dep, keeping its changes only when the work
 * refuses nothing. Listing and filter checks read without a lock.
 */
#include "datalayer/stock/StockJournal.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockLibraryWork_p.h"
#include "datalayer/stock/StockPostings.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"

#include <algorithm>
#include <cmath>

namespace tdv::data {

namespace {

using db::Database;
using dm::asDouble;
using dm::sameCode;

// Module name of every refusal of this file, and of the component label read in validate.
constexpr const char *kModule = "StockJournal";
// Numbered texts of the string library: the company journal's lines.
constexpr int kTextValidated = 1879;
// Log texts chosen in validate by the validated row's kind, followed there by the article code.
constexpr int kTextEntry = 1886;
constexpr int kTextExit = 1887;

// Refusal texts by key; strmsgMustValidateLine is the validation's refusal that keeps the journal
// validated in number order.
const RefusalTexts kTexts(
    kModule,
    {{"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
     {"strmsgTableBusy", "Une des tables concernée par le traitement est en cours d'utilisation."},
     {"strstrValidated", "Déjà valider"},
     {"strmsgOnlyManualStockIn", "Seules les opérations entrées manuellement sont modifiables"},
     {"strmsgOnlyDeleteManual",
      "Seules les opérations entrées manuellement\ret non encore validées peuvent-être supprimées..."},
     {"strmsgMustValidateLine", "Vous devez d'abord valider le stock de la ligne précédente.\rAfin de "
                                "préserver la traçabilité du mouvement."},
     {"strmsgCodeObligatoire", "Saisie du code article obligatoire.."},
     {"strmsgQuantiteObligatoire", "Quantité obligatoire !"},
     {"strmsgCanOnlyValidateEntry", "Seules les opérations entrées manuellement peuvent-être validées"},
     {"strmsgEditNotAllowed", "La modification d'un mouvement n'est pas autorisée lorsqu'il est valider"},
     {"strstrArticleInexistant", "Article inexistant"},
     {"strmsgDebutPeriode", "Début de période incorrecte"},
     {"strmsgFinPeriode", "Fin de période incorrecte"},
     {"strmsgIncorrectPeriod", "Période incorrecte"},
     {"strmsgIntervalExercice", "l'intervalle de date doit-être compris dans l'intervalle\rde l'exercice "
                                "saisie dans les paramètres de la société."},
     {"strmsgLibelleMvtObligatoire", "Le libellé du mouvement est obligatoire"},
     {"strmsgArticleObligatoire", "Selection de l'article obligatoire"},
     {"strmsgPuObligatoire", "La saisie PU achat ou de revient est obligatoire"},
     {"strmsgQteObligatoire", "La saisie de la quantité est obligatoire"},
     {"strmsgEntiteObligatoire", "Selection de l'entité obligatoire"},
     {"strmsgMovementGone", "Ce mouvement n'existe plus : "},
     {"strstrComponentExit", "Sortie composant"}});

// Every refusal of this file goes through here so that it carries kModule.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// rowFrom reads these columns by position, so their order and its indices change together; rows()
// and findRow() append WHERE and ORDER BY.
const QString kColumns =
    QStringLiteral("SELECT Num_Mvt, Date_Mvt, Type_Mvt, valider, Libelle, Code_Article, Quantite, Pu_Ht, "
                   "Operation, Code_Depot, Quantite_Avant_Mvt, Quantite_Stock, Pamp_Avant_Mvt, "
                   "Pamp_Apres_Mvt FROM Mvt_Stk");

JournalRow rowFrom(const QVariantList &v)
{
    JournalRow r;
    r.numMvt = v.value(0).toString();
    r.dateMvt = db::dateFromStorage(v.value(1));
    r.typeMvt = v.value(2).toString();
    r.valider = v.value(3).toBool();
    r.libelle = v.value(4).toString();
    r.codeArticle = v.value(5).toString();
    r.quantite = asDouble(v.value(6));
    r.puHt = asDouble(v.value(7));
    r.operation = v.value(8).toString();
    r.codeDepot = v.value(9).toString();
    r.quantiteAvant = asDouble(v.value(10));
    r.quantiteApres = asDouble(v.value(11));
    r.pampAvant = asDouble(v.value(12));
    r.pampApres = asDouble(v.value(13));
    return r;
}

// The first row whose number matches, letter case aside; nothing when it is gone.
std::optional<JournalRow> findRow(Database &db, const QString &number)
{
    const auto rows = db.rows(kColumns + QStringLiteral(" WHERE ") + sameCode("Num_Mvt"), {number, number});
    if (rows.empty())
        return std::nullopt;
    return rowFrom(rows.front());
}

// What may be done to a row entered by hand and not yet validated.
Refusal manualDraft(const std::optional<JournalRow> &row, const QString &number, const char *notManualKey)
{
    // Checked in order: the row exists, was entered by hand, is not validated; notManualKey lets
    // edit and delete show their own text for a row not entered by hand.
    if (!row)
        return refused("strmsgMovementGone", number);
    if (row->operation != QLatin1String("M"))
        return refused(notManualKey);
    if (row->valider)
        return refused("strstrValidated", QStringLiteral(" ") + number);
    return {};
}

// The level every journal write needs, checked before any lock.
Refusal levelFour()
{
    if (UserLevel < 4)
        return refused("strmsgAccessLevel", QStringLiteral("4"));
    return {};
}

// Under the write locks of the stock tables and in one transaction: kept
// when the work refuses nothing. A busy table is a refusal.
template <class Work> Refusal unitOfWork(TDataModule1 &module, const char *label, Work &&work)
{
    // The label names the action for the unit of work; the four tables are those validation may
    // write.
    return stocklib::refusingUnitOfWork(module, kModule, label,
                                        {QStringLiteral("Article"), QStringLiteral("Mvt_Stk"),
                                         QStringLiteral("Compose"), QStringLiteral("det_dep")},
                                        std::forward<Work>(work));
}

} // namespace

// Keeps a reference, so the module must outlive the journal.
StockJournal::StockJournal(TDataModule1 &module) : module_(module) {}

// Filter parts join with AND: dates only when both bounds are set, both inclusive; the article
// through sameCode, which binds its value twice; the kind as E or S, with Both adding nothing.
std::vector<JournalRow> StockJournal::rows(const JournalFilter &filter, JournalOrder order) const
{
    QStringList where;
    QVariantList values;
    if (filter.from && filter.to) {
        where << QStringLiteral("Date_Mvt >= ? AND Date_Mvt <= ?");
        values << *filter.from << *filter.to;
    }
    if (!filter.article.isEmpty()) {
        where << sameCode("Code_Article");
        values << filter.article << filter.article;
    }
    if (filter.kind != JournalFilter::Kind::Both) {
        where << QStringLiteral("Type_Mvt = ?");
        values << QString::fromLatin1(filter.kind == JournalFilter::Kind::Entry ? "E" : "S");
    }
    QString sql = kColumns;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The number last in every order keeps rows of one date, kind or
    // article in the order they were entered.
    switch (order) {
    case JournalOrder::Number:
        sql += QStringLiteral(" ORDER BY Num_Mvt, Row_No");
        break;
    case JournalOrder::Date:
        sql += QStringLiteral(" ORDER BY Date_Mvt, Num_Mvt, Row_No");
        break;
    case JournalOrder::Type:
        sql += QStringLiteral(" ORDER BY Type_Mvt, Num_Mvt, Row_No");
        break;
    case JournalOrder::Article:
        sql += QStringLiteral(" ORDER BY Code_Article, Num_Mvt, Row_No");
        break;
    }
    // Read outside any lock.
    std::vector<JournalRow> out;
    for (const QVariantList &v : dm::companyDb(module_.Session1).rows(sql, values))
        out.push_back(rowFrom(v));
    return out;
}

// Checks the article first, then the period: no bounds at all pass, one bound missing or invalid
// refuses, and an end before the start refuses.
Refusal StockJournal::checkFilter(const JournalFilter &filter) const
{
    Database &db = dm::companyDb(module_.Session1);
    if (!filter.article.isEmpty() &&
        !dm::anyRow(db, QStringLiteral("SELECT Num_Ligne FROM Article WHERE ") + sameCode("Code_article"),
                    {filter.article, filter.article}))
        return refused("strstrArticleInexistant");
    if (!filter.from && !filter.to)
        return {};
    if (!filter.from || !filter.from->isValid())
        return refused("strmsgDebutPeriode");
    if (!filter.to || !filter.to->isValid())
        return refused("strmsgFinPeriode");
    if (*filter.to < *filter.from)
        return refused("strmsgIncorrectPeriod");
    // The exercise bounds come from Parametre; no row, or no valid start, leaves the period
    // unchecked against them.
    const auto year = db.rows(QStringLiteral("SELECT Debut_exercice, Fin_exercice FROM Parametre"));
    if (year.empty())
        return {};
    const QDate start = db::dateFromStorage(year.front().value(0));
    const QDate end = db::dateFromStorage(year.front().value(1));
    if (!start.isValid())
        return {};
    // Only years are compared: the start's year must be the exercise start's and the end's year
    // the exercise end's. With an exercise over year Y, a period starting in Y-1 is refused, the
    // exercise bounds shown as dd/MM/yyyy.
    if (start.year() != filter.from->year() || !end.isValid() || end.year() != filter.to->year())
        return refused("strmsgIntervalExercice",
                       QStringLiteral("\r (%1)  -  (%2)")
                           .arg(start.toString(QStringLiteral("dd/MM/yyyy")),
                                end.isValid() ? end.toString(QStringLiteral("dd/MM/yyyy")) : QString()));
    return {};
}

// Label, article, price, quantity, then warehouse in the per-warehouse edition; price and quantity
// must be finite and above 0. The kind is left to addManual.
Refusal StockJournal::checkManual(const ManualMovement &m)
{
    if (m.libelle.trimmed().isEmpty())
        return refused("strmsgLibelleMvtObligatoire");
    if (m.codeArticle.trimmed().isEmpty())
        return refused("strmsgArticleObligatoire");
    if (!std::isfinite(m.pu) || !(m.pu > 0))
        return refused("strmsgPuObligatoire");
    if (!std::isfinite(m.quantite) || !(m.quantite > 0))
        return refused("strmsgQteObligatoire");
    if (stocklib::perWarehouseEdition() && m.codeDepot.trimmed().isEmpty())
        return refused("strmsgEntiteObligatoire");
    return {};
}

Refusal StockJournal::addManual(const ManualMovement &m, QString *number)
{
    if (Refusal r = levelFour(); !r.ok())
        return r;
    if (Refusal r = checkManual(m); !r.ok())
        return r;
    // Only an entry E or an exit S may be added.
    if (m.typeMvt != QLatin1String("E") && m.typeMvt != QLatin1String("S"))
        return refused("strmsgCanOnlyValidateEntry");
    QString taken;
    Refusal out = unitOfWork(module_, "TfmMvtStock.mnEntreeStockClick", [&](Database &db) -> Refusal {
        // The article must exist under the lock before a movement number is taken.
        if (!dm::anyRow(db, QStringLiteral("SELECT Num_Ligne FROM Article WHERE ") + sameCode("Code_article"),
                        {m.codeArticle, m.codeArticle}))
            return refused("strstrArticleInexistant");
        // One number from the movement counter; *number gets it only once the work is kept.
        taken = takeMovementNumbers(module_, 1).value(0);
        // Row_No is one past the highest in the table, 1 when empty, computed in the INSERT
        // itself; the row is dated today, its label cut to 50 characters, operation M, not
        // validated.
        db.exec(
            QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Type_Mvt, Date_Mvt, Libelle, Operation, "
                           "Code_Article, Quantite, Pu_Ht, Code_Depot, valider) SELECT "
                           "COALESCE(MAX(Row_No), 0) + 1, ?, ?, ?, ?, 'M', ?, ?, ?, ?, ? FROM Mvt_Stk"),
            {taken, m.typeMvt, QDate::currentDate(), m.libelle.left(50), m.codeArticle, m.quantite, m.pu,
             m.codeDepot, false});
        return {};
    });
    if (out.ok() && number)
        *number = taken;
    return out;
}

// Same checks as addManual except the kind; the UPDATE leaves kind and date as stored.
Refusal StockJournal::editManual(const QString &number, const ManualMovement &m)
{
    if (Refusal r = levelFour(); !r.ok())
        return r;
    if (Refusal r = checkManual(m); !r.ok())
        return r;
    return unitOfWork(module_, "TfmMvtStock.cmdEditClick", [&](Database &db) -> Refusal {
        const std::optional<JournalRow> row = findRow(db, number);
        // A validated row gets strmsgEditNotAllowed before manualDraft is asked, so an edit shows
        // that text rather than strstrValidated.
        if (row && row->valider)
            return refused("strmsgEditNotAllowed");
        if (Refusal r = manualDraft(row, number, "strmsgOnlyManualStockIn"); !r.ok())
            return r;
        db.exec(QStringLiteral("UPDATE Mvt_Stk SET Libelle = ?, Pu_Ht = ?, Quantite = ?, Code_Depot = ?, "
                               "Code_Article = ? WHERE ") +
                    sameCode("Num_Mvt"),
                {m.libelle.left(50), m.pu, m.quantite, m.codeDepot, m.codeArticle, number, number});
        return {};
    });
}

// For a row already read, without a lock; the write checks again under it.
Refusal StockJournal::checkEditable(const JournalRow &row)
{
    return manualDraft(row, row.numMvt, "strmsgOnlyManualStockIn");
}

// As checkEditable, with the delete's text for a row not entered by hand.
Refusal StockJournal::checkDeletable(const JournalRow &row)
{
    return manualDraft(row, row.numMvt, "strmsgOnlyDeleteManual");
}

// Deletes only a manual, unvalidated row, checked again under the lock.
Refusal StockJournal::deleteManual(const QString &number)
{
    if (Refusal r = levelFour(); !r.ok())
        return r;
    return unitOfWork(module_, "TfmMvtStock.mnSupprimerClick", [&](Database &db) -> Refusal {
        if (Refusal r = manualDraft(findRow(db, number), number, "strmsgOnlyDeleteManual"); !r.ok())
            return r;
        db.exec(QStringLiteral("DELETE FROM Mvt_Stk WHERE ") + sameCode("Num_Mvt"), {number, number});
        return {};
    });
}

// Checks in order: the row exists, has an article and a quantity above 0, is not validated and was
// entered by hand.
Refusal StockJournal::validate(const QString &number, QStringList *numbers)
{
    if (Refusal r = levelFour(); !r.ok())
        return r;
    QStringList written;
    JournalRow validated;
    Refusal out = unitOfWork(module_, "TfmMvtStock.ValiderStock", [&](Database &db) -> Refusal {
        const std::optional<JournalRow> row = findRow(db, number);
        if (!row)
            return refused("strmsgMovementGone", number);
        if (row->codeArticle.trimmed().isEmpty())
            return refused("strmsgCodeObligatoire");
        if (!(row->quantite > 0))
            return refused("strmsgQuantiteObligatoire");
        if (row->valider)
            return refused("strstrValidated", QStringLiteral(" ") + number);
        if (row->operation != QLatin1String("M"))
            return refused("strmsgCanOnlyValidateEntry");
        // The journal is validated in order: the row before this one must be.
        const QVariant before =
            db.scalar(QStringLiteral("SELECT MAX(Num_Mvt) FROM Mvt_Stk WHERE Num_Mvt < ?"), {number});
        // With no lower number this passes; otherwise the row with the highest lower number must
        // be validated, by the database's own ordering of Num_Mvt.
        if (before.isValid() && !before.isNull())
            if (const std::optional<JournalRow> previous = findRow(db, before.toString());
                previous && !previous->valider)
                return refused("strmsgMustValidateLine");
        // The first article row by Num_Ligne decides whether the article is composite and
        // stock-managed.
        const auto article = db.rows(QStringLiteral("SELECT Compose, STOCK_GERE FROM Article WHERE ") +
                                         sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne"),
                                     {row->codeArticle, row->codeArticle});
        if (article.empty())
            return refused("strstrArticleInexistant");
        const bool composite = article.front().value(0).toBool();
        const bool managed = article.front().value(1).toBool();

        // The posting copies the row with its own date and price; draftNumber ties it to this row.
        RunPosting line;
        TDataModule1::StockPosting &p = line.posting;
        p.CodeArticle = row->codeArticle;
        p.CodeDepot = row->codeDepot;
        p.TypeMvt = row->typeMvt;
        p.Quantite = row->quantite;
        p.Pu = row->puHt;
        p.Libelle = row->libelle;
        p.Operation = QStringLiteral("M");
        p.DateMvt = row->dateMvt;
        p.Valider = true;
        line.draftNumber = number;

        std::vector<RunPosting> postings;
        // An entry of an unmanaged article only gets its flag; nothing is posted, so written gets
        // the row's own number below.
        if (row->typeMvt == QLatin1String("E")) {
            if (!managed) {
                // Stock not managed: the row is validated, nothing moves.
                db.exec(QStringLiteral("UPDATE Mvt_Stk SET valider = ? WHERE ") + sameCode("Num_Mvt"),
                        {true, number, number});
            } else {
                // The entry is priced at its own cost: the article's landed
                // cost and purchase price take it before the average.
                db.exec(QStringLiteral("UPDATE Article SET PU_REVIENT = ?, Pu_achat_HT = ? WHERE ") +
                            sameCode("Code_article"),
                        {row->puHt, row->puHt, row->codeArticle, row->codeArticle});
                postings.push_back(line);
            }
        } else if (composite &&
                   ModeGestionNomen.left(1).compare(QLatin1String("v"), Qt::CaseInsensitive) == 0) {
            // Components exploded: one exit per managed component, each
            // posted with its own before and after values; the composite's
            // own row gives way to them.
            const auto components =
                db.rows(QStringLiteral("SELECT C.Code_Element, C.Quantite, A.PU_REVIENT, A.STOCK_GERE FROM "
                                       "Compose C INNER JOIN Article A ON A.Code_article = C.Code_Element "
                                       "WHERE ") +
                            sameCode("C.Code_Article") + QStringLiteral(" ORDER BY C.num_ligne"),
                        {row->codeArticle, row->codeArticle});
            const QString label = Refusal::refused(kModule, "strstrComponentExit").text();
            for (const QVariantList &c : components) {
                // Unmanaged components and component quantities not above 0 are skipped.
                if (!c.value(3).toBool() || !(asDouble(c.value(1)) > 0))
                    continue;
                RunPosting component;
                TDataModule1::StockPosting &q = component.posting;
                q = p;
                q.CodeArticle = c.value(0).toString();
                // Row quantity times component quantity: 3 composites taking 2 per unit give 6;
                // the price is the component's PU_REVIENT.
                q.Quantite = row->quantite * asDouble(c.value(1));
                q.Pu = asDouble(c.value(2));
                // The label is cut so that with " : " and the composite code it stays within 50
                // characters: a code of 5 characters leaves 42 for the label.
                q.Libelle = label.left(std::max<int>(0, 47 - int(row->codeArticle.size()))) +
                            QStringLiteral(" : ") + row->codeArticle;
                postings.push_back(component);
            }
            // Only the first component carries draftNumber; when no component qualifies, the
            // composite's own row is posted.
            if (postings.empty()) {
                // Nothing to move: the composite itself goes out.
                postings.push_back(line);
            } else {
                postings.front().draftNumber = number;
            }
        } else {
            // Any other row, a plain exit or an exit of a composite not expanded, posts as itself.
            postings.push_back(line);
        }
        // postings is empty only for an entry of an unmanaged article.
        if (!postings.empty())
            written = postStockGroup(module_, postings);
        else
            written << number;
        // Kept for the log lines written after the commit.
        validated = *row;
        return {};
    });
    if (!out.ok())
        return out;
    // Log lines and *numbers only once the work is kept.
    module_.LogTransaction(LoadLangString(kTextValidated) + QStringLiteral(" ") + number);
    module_.LogTransaction(LoadLangString(validated.typeMvt == QLatin1String("E") ? kTextEntry : kTextExit) +
                           validated.codeArticle);
    if (numbers)
        *numbers = written;
    return out;
}

// Deletes the manual, unvalidated rows (valider false or null) among numbers and returns how many
// went, summing what each DELETE reports; validated or non-manual numbers stay. The unit's Refusal
// is not returned. An empty list locks nothing and gives 0.
int StockJournal::discard(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return 0;
    int gone = 0;
    unitOfWork(module_, "TfmMvtStock.FormClose", [&](Database &db) -> Refusal {
        for (const QString &number : numbers)
            gone +=
                db.exec(QStringLiteral("DELETE FROM Mvt_Stk WHERE Operation = 'M' AND (valider IS NULL OR "
                                       "valider = ?) AND ") +
                            sameCode("Num_Mvt"),
                        {false, number, number});
        return {};
    });
    return gone;
}

} // namespace tdv::data
