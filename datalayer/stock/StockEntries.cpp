/*
 * Handles stock entry documents, a header row in Entree_Stock with its lines in
 * Detail_Entree_Stock: proposing a blank entry, reading, saving, deleting, validating,
 * duplicating, and transferring validated entries into one supplier order. Each function that
 * writes first checks UserLevel, then does its work inside dm::lockedUnitOfWork on the tables it
 * names. Inside the lock it reads the entry again, so deletions or validations made at another
 * workstation are seen before anything is written. The functions must be called in a set order:
 * save while unvalidated, then validate, then transfer. A validated entry is refused by save and
 * delete, and transfer needs entries that are validated and not yet transferred. The transaction
 * log is written only after a unit succeeds.
 */
#include "datalayer/stock/StockEntries.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/purchasing/PurchaseNumbering.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/DocumentKind.h"
#include "datalayer/stock/StockDocuments_p.h"
#include "datalayer/stock/StockPostings.h"
#include "datalayer/stock/StockWork_p.h"
#include "datalayer/stock/Warehouses.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tdv::data {

namespace {

using db::Currency;
using db::Database;
using dm::asDouble;

// The module name shared by both text tables and by refused(), which pairs it with a key to find
// the message.
constexpr const char *kModule = "StockEntries";

// Refusal messages, each with its French default text. The keys are passed to refused() exactly as
// written here.
const RefusalTexts
    kTexts(kModule,
           {
               {"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
               {"strmsgRequeteObligatoire", "Le n° de requête est obligatoire."},
               {"strstrDateRequeteObligaoire", "Date requête obligatoire"},
               {"strmsgMissingIDorQty", "Code article et/ou qté manquant.\rVerifiez les lignes de détails."},
               {"strmsgMissingPirce", "Impossible de sauvegarder. Prix d'achat manquant..."},
               {"strstrItemAlreadyInserted", "Article déjà insérer."},
               {"strmsgNumBeAlreadyUsed", "Un n° de BE pour le même fournisseur déjà utilisé."},
               {"strstrNumRequeteAlreadyUsed", "N° requête déjà utilisée"},
               {"strEntreeAlreadyValidated", "Entrée de stocks déjà validée."},
               {"strmsgAlreadyValidated", "Déjà validée"},
               {"strmsgEntryGone", "Cette entrée n'existe plus : elle a été supprimée sur un autre poste."},
               {"strmsgCannotDeleteLine",
                "Impossible de supprimer la pièce.\rLe stocks d'une de ces lignes à déjà été "
                "mouvementer\rAssurez-vous qu'elle ne contient pas d'articles composés."},
               {"strmsgNoLine", "Code article et/ou qté manquant.\rVerifiez les lignes de détails."},
               {"strmsgThereIsNoSelection", "Aucune selection effectuer."},
               {"strmsgThatIsDifferentSupplier",
                "La sélection comporte des fournisseurs différents.\rCette fonction "
                "sert à grouper les BE(s) d'un seul fournisseur"},
               {"strmsgSelectionHasMultiValidation",
                "La sélection comporte une ou des pièces non validées\rTransfert annulé."},
               {"strmsgSelectionHasMultiTransfer",
                "La sélection comporte une ou des pièces déjà transférer\rTransfert annulé."},
               {"strmsgUnknownArticle", "Le code article que vous avez saisi n'existe pas : "},
               {"strmsgNumberTooLong", "Numéro trop long : "},
           });

// Texts for transaction-log lines, movement labels and the grouped-order note. They are read
// through text(), not returned as refusals.
const RefusalTexts kLabels(kModule, {
                                        {"strstrNumEntreeStock", "Entrées de stock BE n°"},
                                        {"strstrOrderGrouped", "groupé sous la commande fournisseur n°"},
                                        {"strstrEntrySaved", "Enregistrement entrée de stocks"},
                                        {"strstrEntryDeleted", "Suppression entrée de stocks"},
                                        {"strstrEntryValidated", "Validation entrée de stocks"},
                                        {"strstrEntryDuplicated", "Duplication entrée de stocks"},
                                        {"strstrEntryTransferred", "Transfert BE en commande fournisseur"},
                                    });

// Detail carries the specific value, such as the required level "3" or the rejected article code.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// Gets a label by building a refusal for the key with no detail and reading its text.
QString text(const char *key)
{
    return Refusal::refused(kModule, key).text();
}

// The two tables every entry operation locks. Validation and transfer add the other tables they
// write.
const QStringList kEntryTables{QStringLiteral("Entree_Stock"), QStringLiteral("Detail_Entree_Stock")};

// Header columns in the order headerFrom reads them by index. Callers append their own WHERE or
// ORDER BY.
const QString kHeaderColumns = QStringLiteral(
    "SELECT Id_EntreeStock, Num_requete, Date_Requete, Num_BE, Date_BE, code_four, note, valider, "
    "transferer, Num_commande FROM Entree_Stock");

// Num_requete is split into prefix and number, and the number is whatever follows the prefix's
// length. For example, if splitWarehouseCode gives prefix "BE" for "BE000123", number becomes
// "000123".
StockEntry headerFrom(const QVariantList &r)
{
    StockEntry e;
    e.id = r.value(0).toString();
    const CodeParts parts = splitWarehouseCode(r.value(1).toString());
    e.prefix = parts.prefix;
    e.number = r.value(1).toString().mid(parts.prefix.size());
    e.dateRequete = db::dateFromStorage(r.value(2));
    e.numBe = r.value(3).toString();
    e.dateBe = db::dateFromStorage(r.value(4));
    e.codeFour = r.value(5).toString();
    e.note = r.value(6).toString();
    e.valider = r.value(7).toBool();
    e.transferer = r.value(8).toBool();
    e.numCommande = r.value(9).toString();
    return e;
}

// Returns nullopt when no header has this id. Otherwise it returns the header with its lines in
// num_ligne order. It takes a Database so that it can run both on the company database and on the
// connection a unit of work provides.
std::optional<StockEntry> readEntry(Database &db, const QString &id)
{
    const auto rows = db.rows(kHeaderColumns + QStringLiteral(" WHERE Id_EntreeStock = ?"), {id});
    if (rows.empty())
        return std::nullopt;
    StockEntry e = headerFrom(rows.front());
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT num_ligne, Code_article, Qte_entree, Pu, Code_depot, num_mvt, Pamp, "
                            "valider FROM Detail_Entree_Stock WHERE Id_EntreeStock = ? ORDER BY num_ligne"),
             {id})) {
        StockEntryLine l;
        l.numLigne = r.value(0).toInt();
        l.codeArticle = r.value(1).toString();
        l.quantite = asDouble(r.value(2));
        l.pu = Currency::fromDouble(asDouble(r.value(3)));
        l.codeDepot = r.value(4).toString();
        l.numMvt = r.value(5).toString();
        l.pamp = asDouble(r.value(6));
        l.valider = r.value(7).toBool();
        e.lines.append(l);
    }
    return e;
}

// The name passed to lockedUnitOfWork by delete, validate, duplicate and transfer. Saving passes
// "frmEntreeStock" instead.
QString label()
{
    return QStringLiteral("TfmListeEntreeStock");
}

} // namespace

// Label text, two spaces, then the request number, cut to 50 characters. For example, "Entrées de
// stock BE n°" plus an eight-character number makes 32 characters, which is kept whole.
QString stockEntryMovementLabel(const QString &numRequete)
{
    return (text("strstrNumEntreeStock") + QStringLiteral("  ") + numRequete).left(50);
}

// The proposed code is cut to 8 characters, the longest request number saveStockEntry accepts. The
// id stays empty, so the first save creates the entry, and both dates start as today.
StockEntry newStockEntry(TDataModule1 &module)
{
    StockEntry e;
    const QString code = module
                             .GetNextCode({}, QStringLiteral("Entree_Stock"), QStringLiteral("Num_requete"),
                                          module.codificationPrefix("Code_bon_entree"))
                             .left(8);
    const CodeParts parts = splitWarehouseCode(code);
    e.prefix = parts.prefix;
    e.number = code.mid(parts.prefix.size());
    e.dateRequete = QDate::currentDate();
    e.dateBe = QDate::currentDate();
    return e;
}

std::optional<StockEntry> stockEntry(TDataModule1 &module, const QString &id)
{
    return readEntry(dm::companyDb(module.Session1), id);
}

// Headers only: each returned entry has an empty line list, because no detail rows are read here.
QList<StockEntry> stockEntries(TDataModule1 &module)
{
    QList<StockEntry> out;
    for (const QVariantList &r :
         dm::companyDb(module.Session1).rows(kHeaderColumns + QStringLiteral(" ORDER BY Id_EntreeStock")))
        out.append(headerFrom(r));
    return out;
}

// All checks that need no database run before anything is locked: access level 3, a request
// number, a valid request date, a full number of at most 8 characters, and at least one line. Each
// line needs a price, an article code and a positive quantity, and no article may appear twice. On
// success the stored id and line numbers are written back into entry, so the caller's copy matches
// the rows.
Refusal saveStockEntry(TDataModule1 &module, StockEntry &entry)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    const QString numRequete = entry.numRequete();
    if (entry.number.trimmed().isEmpty())
        return refused("strmsgRequeteObligatoire");
    if (!entry.dateRequete.isValid())
        return refused("strstrDateRequeteObligaoire");
    // For example, a nine-character request number is refused, and the number is reported as the
    // detail.
    if (numRequete.size() > 8)
        return refused("strmsgNumberTooLong", numRequete);
    if (entry.lines.isEmpty())
        return refused("strmsgMissingIDorQty");
    QStringList seen;
    for (const StockEntryLine &l : entry.lines) {
        // A price that is not above a default-constructed Currency is refused, so zero or negative
        // prices never get stored.
        if (l.pu <= Currency())
            return refused("strmsgMissingPirce");
        // Writing !(quantite > 0) also rejects NaN, since every comparison with NaN is false.
        // isfinite then rejects infinity.
        if (l.codeArticle.trimmed().isEmpty() || !(l.quantite > 0) || !std::isfinite(l.quantite))
            return refused("strmsgMissingIDorQty");
        // The comparison ignores letter case, so "abc" after "ABC" is reported as a duplicate,
        // with the second spelling as detail.
        if (seen.contains(l.codeArticle, Qt::CaseInsensitive))
            return refused("strstrItemAlreadyInserted", l.codeArticle);
        seen << l.codeArticle;
    }

    QString savedId;
    QList<int> lineNumbers;
    const Refusal out = dm::lockedUnitOfWork(
        module, QStringLiteral("frmEntreeStock"), kEntryTables,
        [&](Database &db) -> Refusal {
            const bool creating = entry.id.isEmpty();
            if (!creating) {
                // Read again under the locks: the entry may have been deleted or validated at
                // another workstation since the card loaded it.
                const std::optional<StockEntry> stored = readEntry(db, entry.id);
                if (!stored)
                    return refused("strmsgEntryGone");
                if (stored->valider)
                    return refused("strEntreeAlreadyValidated");
            }
            // Another entry with the request number, letter case aside.
            const QString other = creating ? QStringLiteral("") : entry.id; // never NULL: compared
            if (dm::anyRow(
                    db,
                    QStringLiteral("SELECT Id_EntreeStock FROM Entree_Stock WHERE UPPER(Num_requete) = "
                                   "UPPER(?) AND Id_EntreeStock <> ?"),
                    {numRequete, other}))
                return refused("strstrNumRequeteAlreadyUsed");
            // Checked only when a BE number is given. It must be unique per supplier, so two
            // suppliers may use the same BE number.
            if (!entry.numBe.trimmed().isEmpty() &&
                dm::anyRow(db,
                           QStringLiteral("SELECT Id_EntreeStock FROM Entree_Stock WHERE Num_BE = ? AND "
                                          "code_four = ? AND Id_EntreeStock <> ?"),
                           {entry.numBe.trimmed(), entry.codeFour, other}))
                return refused("strmsgNumBeAlreadyUsed");
            // Every line's article must exist. The code is passed twice because sameCode's
            // condition takes two parameters.
            for (const StockEntryLine &l : entry.lines)
                if (!dm::anyRow(db,
                                QStringLiteral("SELECT Code_article FROM Article WHERE ") +
                                    dm::sameCode("Code_article"),
                                {l.codeArticle, l.codeArticle}))
                    return refused("strmsgUnknownArticle", l.codeArticle);

            // A new entry's id is the value GetNextIdPiece returns, zero-padded to eight digits;
            // for example, 42 becomes "00000042". An existing entry keeps its id.
            savedId = creating ? stockDocumentId(module.GetNextIdPiece(QStringLiteral(
                                                     "SELECT MAX(Id_EntreeStock) FROM Entree_Stock")),
                                                 8)
                               : entry.id;
            // Parameters in the order that both statements use. savedId comes last, so it fills
            // Id_EntreeStock in the insert and the WHERE in the update. The BE number is cut to 8
            // characters and the note to 50, and an invalid BE date is stored as NULL.
            const QVariantList header{numRequete,
                                      entry.dateRequete,
                                      entry.numBe.trimmed().left(8),
                                      entry.dateBe.isValid() ? QVariant(entry.dateBe) : QVariant(),
                                      entry.codeFour,
                                      entry.note.left(50),
                                      savedId};
            // The insert appends valider and transferer as false. The update leaves those two
            // columns unchanged.
            if (creating)
                db.exec(
                    QStringLiteral("INSERT INTO Entree_Stock (Num_requete, Date_Requete, Num_BE, Date_BE, "
                                   "code_four, note, Id_EntreeStock, type_entree, valider, transferer) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"),
                    header + QVariantList{false, false});
            else
                db.exec(
                    QStringLiteral("UPDATE Entree_Stock SET Num_requete = ?, Date_Requete = ?, Num_BE = ?, "
                                   "Date_BE = ?, code_four = ?, note = ?, type_entree = 1 "
                                   "WHERE Id_EntreeStock = ?"),
                    header);
            // The lines as the card holds them: those removed go, the others are
            // written again under their numbers, new ones after the greatest.
            db.exec(QStringLiteral("DELETE FROM Detail_Entree_Stock WHERE Id_EntreeStock = ?"), {savedId});
            // The next number is one past the greatest num_ligne in the whole table, not only this
            // entry's, so line numbers run across all entries.
            int next =
                db.scalar(QStringLiteral("SELECT MAX(num_ligne) FROM Detail_Entree_Stock")).toInt() + 1;
            lineNumbers.clear();
            for (const StockEntryLine &l : entry.lines) {
                // Lines that already have a number keep it, and new lines (numLigne 0) take fresh
                // ones. For example, lines numbered 5, 0, 0 with next at 20 are written as 5, 20,
                // 21.
                const int n = l.numLigne > 0 ? l.numLigne : next++;
                db.exec(
                    QStringLiteral("INSERT INTO Detail_Entree_Stock (num_ligne, Id_EntreeStock, Num_requete, "
                                   "Date_Requete, Qte_entree, Pu, Code_depot, Code_article, valider) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {n, savedId, entry.number.trimmed(), entry.dateRequete, l.quantite,
                     QVariant::fromValue(l.pu), l.codeDepot, l.codeArticle, false});
                // Numbers are gathered in line order so they can be copied back index by index
                // after the unit succeeds. The list is cleared at the start of the body so it
                // holds only this run's numbers.
                lineNumbers << n;
            }
            return {};
        },
        [](const Refusal &r) { return r.ok(); });
    // On a refusal, entry is returned unchanged: its id and line numbers are not written back.
    if (!out.ok())
        return out;
    entry.id = savedId;
    for (int i = 0; i < entry.lines.size(); ++i)
        entry.lines[i].numLigne = lineNumbers.value(i);
    module.LogTransaction(text("strstrEntrySaved") + QStringLiteral(" ") + entry.numBe);
    return out;
}

// Needs level 3. Deletion is refused when the entry is gone, when it is validated, or when any of
// its lines has already been posted to stock.
Refusal deleteStockEntry(TDataModule1 &module, const QString &id)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    QString number;
    const Refusal out = dm::lockedUnitOfWork(
        module, label(), kEntryTables,
        [&](Database &db) -> Refusal {
            const std::optional<StockEntry> e = readEntry(db, id);
            if (!e)
                return refused("strmsgEntryGone");
            if (e->valider)
                return refused("strmsgAlreadyValidated", QStringLiteral("  ") + e->numRequete());
            // One posted line blocks the whole deletion, and nothing is removed.
            for (const StockEntryLine &l : e->lines)
                if (module.IsLinePostedToStock(nullptr, l.numLigne, e->numRequete(), l.codeArticle, e->dateBe,
                                               true))
                    return refused("strmsgCannotDeleteLine");
            // Lines are deleted before their header, in the same unit.
            db.exec(QStringLiteral("DELETE FROM Detail_Entree_Stock WHERE Id_EntreeStock = ?"), {id});
            db.exec(QStringLiteral("DELETE FROM Entree_Stock WHERE Id_EntreeStock = ?"), {id});
            number = e->numRequete();
            return {};
        },
        [](const Refusal &r) { return r.ok(); });
    if (out.ok())
        module.LogTransaction(text("strstrEntryDeleted") + QStringLiteral("  ") + number);
    return out;
}

// Needs level 4. For each line the article must exist. The warehouse is the line's own, or the
// article's default when the line has none. Articles that are not stock-managed get only a
// warehouse row; managed ones become "E" postings, which are posted together by postStockGroup.
// Each line then stores its movement number and the article's PAMP, and the Art_anx supplier may
// be updated. The header is marked validated last.
Refusal validateStockEntry(TDataModule1 &module, const QString &id, bool updateSupplier)
{
    if (UserLevel < 4)
        return refused("strmsgAccessLevel", QStringLiteral("4"));
    QString number;
    const Refusal out = dm::lockedUnitOfWork(
        module, label(),
        kEntryTables + QStringList{QStringLiteral("Article"), QStringLiteral("Art_anx"),
                                   QStringLiteral("Mvt_Stk"), QStringLiteral("det_dep")},
        [&](Database &db) -> Refusal {
            // Read again under the locks: validated or deleted meanwhile.
            const std::optional<StockEntry> e = readEntry(db, id);
            if (!e)
                return refused("strmsgEntryGone");
            // Captured before the validated check, because it is both the refusal detail and the
            // text of the log line.
            number = e->numRequete();
            if (e->valider)
                return refused("strmsgAlreadyValidated", QStringLiteral("  ") + number);
            if (e->lines.isEmpty())
                return refused("strmsgNoLine");
            std::vector<RunPosting> postings;
            // posted[k] is the index of the line behind postings[k], so movement numbers can be
            // matched back to lines.
            std::vector<int> posted; // index of the line of each posting
            for (int i = 0; i < e->lines.size(); ++i) {
                const StockEntryLine &l = e->lines[i];
                const StockArticle a = stockArticle(db, l.codeArticle);
                if (!a.exists)
                    return refused("strmsgUnknownArticle", l.codeArticle);
                // A blank line warehouse falls back to the article's default warehouse.
                const QString depot = l.codeDepot.isEmpty() ? a.depot : l.codeDepot;
                if (!a.managed) {
                    // Not moved; its warehouse row is still made when missing.
                    ensureWarehouseRow(db, depot, l.codeArticle);
                    continue;
                }
                RunPosting p;
                p.posting.CodeArticle = l.codeArticle;
                p.posting.CodeDepot = depot;
                p.posting.TypeMvt = QStringLiteral("E");
                p.posting.Quantite = l.quantite;
                p.posting.Pu = l.pu.toDouble();
                p.posting.Libelle = stockEntryMovementLabel(number);
                p.posting.Operation = QStringLiteral("M");
                // The movement is dated today, while DatePiece carries the BE date.
                p.posting.DateMvt = QDate::currentDate();
                p.posting.Valider = true;
                p.posting.LigneId = l.numLigne;
                p.posting.NumPiece = number;
                p.posting.DatePiece = e->dateBe;
                postings.push_back(p);
                posted.push_back(i);
            }
            // postStockGroup is not called when no line has a stock-managed article.
            const QStringList numbers = postings.empty() ? QStringList() : postStockGroup(module, postings);
            QHash<int, QString> movementOf;
            for (size_t k = 0; k < posted.size(); ++k)
                movementOf.insert(posted[k], numbers.value(int(k)));
            for (int i = 0; i < e->lines.size(); ++i) {
                const StockEntryLine &l = e->lines[i];
                // PAMP is read again for every line after the postings, not taken from the earlier
                // article read.
                const double pamp = asDouble(db.scalar(QStringLiteral("SELECT PAMP FROM Article WHERE ") +
                                                           dm::sameCode("Code_article"),
                                                       {l.codeArticle, l.codeArticle}));
                // The line is matched by num_ligne alone, which saving draws from the whole
                // table's numbering.
                db.exec(QStringLiteral("UPDATE Detail_Entree_Stock SET num_mvt = ?, Pamp = ?, valider = ?, "
                                       "type_entree = 1 WHERE num_ligne = ?"),
                        {movementOf.contains(i) ? QVariant(movementOf.value(i)) : QVariant(l.numMvt), pamp,
                         true, l.numLigne});
                // When asked, every line's article gets this entry's supplier in Art_anx, whether
                // or not the article is stock-managed.
                if (updateSupplier)
                    db.exec(QStringLiteral("UPDATE Art_anx SET code_four = ? WHERE ") +
                                dm::sameCode("code_article"),
                            {e->codeFour, l.codeArticle, l.codeArticle});
            }
            // The header is marked validated only after all its lines, inside the same unit.
            db.exec(QStringLiteral("UPDATE Entree_Stock SET valider = ? WHERE Id_EntreeStock = ?"),
                    {true, id});
            return {};
        },
        [](const Refusal &r) { return r.ok(); });
    if (out.ok())
        module.LogTransaction(text("strstrEntryValidated") + QStringLiteral("  ") + number);
    return out;
}

// Needs level 3. The source only has to exist; a validated or transferred entry can be copied. The
// copy is unvalidated and untransferred, dated today, with an empty note and order number, and
// keeps the BE number, BE date and supplier. *newId is set only on success, and only when the
// pointer is not null.
Refusal duplicateStockEntry(TDataModule1 &module, const QString &id, QString *newId)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    QString copyId, copyNumber;
    const Refusal out = dm::lockedUnitOfWork(
        module, label(), kEntryTables,
        [&](Database &db) -> Refusal {
            const std::optional<StockEntry> e = readEntry(db, id);
            if (!e)
                return refused("strmsgEntryGone");
            copyId = stockDocumentId(
                module.GetNextIdPiece(QStringLiteral("SELECT MAX(Id_EntreeStock) FROM Entree_Stock")), 8);
            // Unlike newStockEntry, the copy's number comes from GetNextYearNumber. That query
            // looks only at entries whose request date falls between the bound :YearStart and
            // :NextYearStart. The result is cut to 8 characters.
            copyNumber = module
                             .GetNextYearNumber(
                                 {},
                                 QStringLiteral("SELECT Date_Requete, Num_requete FROM Entree_Stock "
                                                "WHERE Date_Requete >= :YearStart AND "
                                                "Date_Requete < :NextYearStart"),
                                 QStringLiteral("Num_requete"), module.codificationPrefix("Code_bon_entree"))
                             .left(8);
            db.exec(
                QStringLiteral("INSERT INTO Entree_Stock (Id_EntreeStock, Num_requete, Date_Requete, Num_BE, "
                               "Date_BE, code_four, type_entree, valider, transferer, note, Num_commande) "
                               "VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)"),
                {copyId, copyNumber, QDate::currentDate(), e->numBe,
                 e->dateBe.isValid() ? QVariant(e->dateBe) : QVariant(), e->codeFour, false, false, QString(),
                 QString()});
            // Copied lines get fresh numbers from the table-wide maximum. They are unvalidated and
            // have no movement number or PAMP.
            int next =
                db.scalar(QStringLiteral("SELECT MAX(num_ligne) FROM Detail_Entree_Stock")).toInt() + 1;
            for (const StockEntryLine &l : e->lines)
                db.exec(
                    QStringLiteral("INSERT INTO Detail_Entree_Stock (num_ligne, Id_EntreeStock, Num_requete, "
                                   "Date_Requete, Qte_entree, Pu, Code_depot, Code_article, valider) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {next++, copyId, copyNumber, QDate::currentDate(), l.quantite, QVariant::fromValue(l.pu),
                     l.codeDepot, l.codeArticle, false});
            return {};
        },
        [](const Refusal &r) { return r.ok(); });
    if (out.ok()) {
        module.LogTransaction(text("strstrEntryDuplicated") + QStringLiteral("  ") + copyNumber);
        if (newId)
            *newId = copyId;
    }
    return out;
}

// Returns true as soon as a found entry's request month differs from the first one's. For example,
// months 3, 3, 5 give true at the third entry. Ids that no longer exist are skipped. Only the
// month is compared, so March of two different years counts as the same month. An empty list gives
// false.
bool entriesOfSeveralMonths(TDataModule1 &module, const QStringList &ids)
{
    Database &db = dm::companyDb(module.Session1);
    int month = 0;
    for (const QString &id : ids) {
        const std::optional<StockEntry> e = readEntry(db, id);
        if (!e)
            continue;
        const int m = e->dateRequete.month();
        if (month == 0)
            month = m;
        else if (m != month)
            return true;
    }
    return false;
}

// Needs level 3 and at least one id. Under the locks, every entry is read, and any missing one
// aborts the transfer. The result is one validated supplier order in Commande_Four with its lines
// in Detail_Cde_Four, and every entry is marked transferred under that order's number.
// *numCommande is set only on success, and only when the pointer is not null.
Refusal transferStockEntries(TDataModule1 &module, const QStringList &ids, QString *numCommande)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    if (ids.isEmpty())
        return refused("strmsgThereIsNoSelection");
    QString number, firstRequest;
    const Refusal out = dm::lockedUnitOfWork(
        module, label(),
        kEntryTables + QStringList{QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four"),
                                   QStringLiteral("compteur")},
        [&](Database &db) -> Refusal {
            std::vector<StockEntry> entries;
            for (const QString &id : ids) {
                const std::optional<StockEntry> e = readEntry(db, id);
                if (!e)
                    return refused("strmsgEntryGone");
                entries.push_back(*e);
            }
            // The checks in the order the list makes them, over every entry.
            for (const StockEntry &e : entries)
                if (e.codeFour != entries.front().codeFour)
                    return refused("strmsgThatIsDifferentSupplier");
            // Because each check runs over all entries before the next starts, a supplier mismatch
            // is reported before an unvalidated entry, even if the unvalidated entry comes first
            // in the list.
            for (const StockEntry &e : entries)
                if (!e.valider)
                    return refused("strmsgSelectionHasMultiValidation",
                                   QStringLiteral(" : ") + e.numRequete());
            for (const StockEntry &e : entries)
                if (e.transferer)
                    return refused("strmsgSelectionHasMultiTransfer", QStringLiteral(" : ") + e.numRequete());
            firstRequest = entries.front().numRequete();

            // One order line per entry line; a grouping sums each article at the
            // price of its first line.
            struct OrderLine {
                QString code;
                double quantite = 0;
                Currency pu;
            };
            std::vector<OrderLine> lines;
            // With a single entry, each of its lines becomes its own order line. With several
            // entries, lines for the same article, ignoring case, are added together. For example,
            // A: 3 at 10 and a: 2 at 12 give one line A: 5 at 10, keeping the first line's code
            // and price.
            const bool grouping = entries.size() > 1;
            for (const StockEntry &e : entries)
                for (const StockEntryLine &l : e.lines) {
                    auto same = std::find_if(lines.begin(), lines.end(), [&](const OrderLine &o) {
                        return o.code.compare(l.codeArticle, Qt::CaseInsensitive) == 0;
                    });
                    if (grouping && same != lines.end())
                        same->quantite += l.quantite;
                    else
                        lines.push_back({l.codeArticle, l.quantite, l.pu});
                }

            const QDate today = QDate::currentDate();
            number = takeNextFreeNumber(module, *documentKind(u"CF"),
                                        module.codificationPrefix("Code_bon_commande").left(4), today);
            // A number longer than 8 characters ends the unit with an exception rather than a
            // refusal.
            if (number.size() > 8)
                throw db::EngineError(db::ErrorCode::InvalidValue, number, QStringLiteral("Num_Commande"));
            const QString orderId = module.GetNextCommandeFourId();
            // The order is stored validated and untransferred, with zero deposit, discount and
            // stamp amounts, and not blocked.
            db.exec(QStringLiteral(
                        "INSERT INTO Commande_Four (Id_Commande, Num_Commande, Code_Four, Date_Commande, "
                        "valider, transferer, acompte, Montant_Remise, montant_timbre, avoir, Bloque) "
                        "VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, ?, ?)"),
                    {orderId, number, entries.front().codeFour, today, true, false, false, false});
            int next = db.scalar(QStringLiteral("SELECT MAX(num_ligne) FROM Detail_Cde_Four")).toInt() + 1;
            for (const OrderLine &l : lines)
                db.exec(QStringLiteral("INSERT INTO Detail_Cde_Four (num_ligne, Id_Commande, Num_commande, "
                                       "Date_Commande, Code_article, Code_four, taux_tva, Pu, Qte_commande, "
                                       "Qte_recu, valider) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {next++, orderId, number, today, l.code, entries.front().codeFour,
                         module.GetArticleTaxRate(l.code), QVariant::fromValue(l.pu), l.quantite, l.quantite,
                         true});
            // Called only after every line has been inserted, so the recalculation sees all of
            // them.
            module.RecalculerCommandeFour(orderId);
            for (const StockEntry &e : entries) {
                // When grouping, each entry's note is replaced by the grouped-order label and
                // number, cut to 50 characters. A single transfer keeps the entry's note.
                if (grouping)
                    db.exec(
                        QStringLiteral("UPDATE Entree_Stock SET Num_commande = ?, transferer = ?, note = ? "
                                       "WHERE Id_EntreeStock = ?"),
                        {number, true, (text("strstrOrderGrouped") + QStringLiteral("  ") + number).left(50),
                         e.id});
                else
                    db.exec(QStringLiteral("UPDATE Entree_Stock SET Num_commande = ?, transferer = ? WHERE "
                                           "Id_EntreeStock = ?"),
                            {number, true, e.id});
            }
            return {};
        },
        [](const Refusal &r) { return r.ok(); });
    if (out.ok()) {
        // Logged with the first entry's request number and the new order number.
        module.LogTransaction(text("strstrEntryTransferred") + QStringLiteral("  ") + firstRequest +
                              QStringLiteral(" ") + number);
        if (numCommande)
            *numCommande = number;
    }
    return out;
}

} // namespace tdv::data
