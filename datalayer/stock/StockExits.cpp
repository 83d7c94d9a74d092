/*
 * Reads, checks, saves, deletes and validates manual stock exits held in Sortie_Stock and
 * Detail_Sortie_Stock. Each write checks the user level first, then works inside
 * dm::lockedUnitOfWork, whose lambda returns a Refusal and whose predicate keeps the transaction
 * only when it is ok; results such as the new id reach the caller only after that. Validation
 * takes two passes over the stored exit: a check pass that sums what each main warehouse must give
 * and refuses before any write, then a posting pass that posts entry and exit pairs through
 * postStockGroup as one group and writes movement numbers, PAMP and flags back.
 */
#include "datalayer/stock/StockExits.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockDocuments_p.h"
#include "datalayer/stock/StockPostings.h"
#include "datalayer/stock/StockWork_p.h"
#include "datalayer/stock/Warehouses.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"

#include <QHash>

#include <cmath>
#include <vector>

namespace tdv::data {

namespace {

using db::Currency;
using db::Database;
using dm::asDouble;

// The module name of every Refusal and label of this file; refused() and text() name their keys
// under it.
constexpr const char *kModule = "StockExits";

// Refusal texts by key, shown in French; strmsgNoLine and strmsgMissingQtyOrId carry the same
// text, so the save and the validation show the same message for a missing line.
const RefusalTexts kTexts(
    kModule,
    {
        {"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
        {"strmsgEnterNumBs", "N° du BS obligatoire !"},
        {"strmsgDateBsObligatoire", "Date BS obligatoire !"},
        {"strmsgDestination", "Structure destination obligatoire !"},
        {"strmsgBsAlreadyUsed", "BS déjà utilisé pour l'année en cours"},
        {"strmsgMissingQtyOrId", "Code article et/ou qté manquant.\rVerifiez les lignes de détails."},
        {"strmsgAlreadyValidated", "Pièce déjà validée."},
        {"strmsgAlreadyValider", "Pièce déjà validée"},
        {"strmsgExitGone", "Cette sortie n'existe plus : elle a été supprimée sur un autre poste."},
        {"strmsgCannotDeleteLine",
         "Impossible de supprimer la pièce.\rLe stocks d'une de ces lignes à déjà été "
         "mouvementer\rAssurez-vous qu'elle ne contient pas d'articles composés."},
        {"strmsgNoLine", "Code article et/ou qté manquant.\rVerifiez les lignes de détails."},
        {"strmsgArticleInexistant",
         "L'article n'existe pas au dépot \rVérifiez le dépot principal à l'onglet "
         "Stocks de la fiche article.\rTraitement annuler...  "},
        {"strmsgStockInsuffisant",
         "Le stock au dépôt de retrait de l'article est insuffisant pour l'affectation.\r"},
        {"strmsgStockNotManaged", "L'article n'est pas soumis à la gestion de stock : "},
        {"strmsgMainStore", "est le dépôt principal de l'article. Vous ne pouvez donc pas effectuer cette "
                            "opération : "},
        {"strstrItemAlreadyInserted", "Article déjà insérer."},
        {"strmsgNumberTooLong", "Numéro trop long : "},
    });

// Labels kept under the same module as the refusals, so text() reads them the same way: movement
// labels and the lines written to the transaction log.
const RefusalTexts kLabels(kModule, {
                                        {"strstrAffectionStock", "Affectation de stock :"},
                                        {"strstrElement", "Elément article n°"},
                                        {"strstrBsNum", "BS n°"},
                                        {"strstrExitSaved", "Enregistrement sortie de stocks"},
                                        {"strstrExitDeleted", "Suppression sortie de stocks"},
                                        {"strstrExitValidated", "Validation sortie de stocks"},
                                    });

// Every refusal of this file goes through here so that it carries kModule.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// A label's text, read through a refusal without detail; used for movement labels and log lines.
QString text(const char *key)
{
    return Refusal::refused(kModule, key).text();
}

// The tables every write here locks; validation adds Article, Mvt_Stk, Compose and det_dep to
// them.
const QStringList kExitTables{QStringLiteral("Sortie_Stock"), QStringLiteral("Detail_Sortie_Stock")};

// headerFrom reads these columns by position, so their order and its indices must change together;
// readExit and stockExits append their own WHERE or ORDER BY.
const QString kHeaderColumns = QStringLiteral(
    "SELECT Id_SortieStock, Num_BS, Date_BS, Code_depot, note, valider, Num_Requete, Date_Requete "
    "FROM Sortie_Stock");

// Num_BS is stored whole: splitWarehouseCode gives the prefix, and number keeps the characters
// after the first prefix.size() ones, so numBs() rebuilds the stored value, trimmed.
StockExit headerFrom(const QVariantList &r)
{
    StockExit x;
    x.id = r.value(0).toString();
    const QString number = r.value(1).toString();
    x.prefix = splitWarehouseCode(number).prefix;
    x.number = number.mid(x.prefix.size());
    x.dateBs = db::dateFromStorage(r.value(2));
    x.codeDepot = r.value(3).toString();
    x.note = r.value(4).toString();
    x.valider = r.value(5).toBool();
    x.numRequete = r.value(6).toString();
    x.dateRequete = db::dateFromStorage(r.value(7));
    return x;
}

// Nothing when the header row is gone; otherwise the header with its lines in num_ligne order. No
// warehouse is read for a line.
std::optional<StockExit> readExit(Database &db, const QString &id)
{
    const auto rows = db.rows(kHeaderColumns + QStringLiteral(" WHERE Id_SortieStock = ?"), {id});
    if (rows.empty())
        return std::nullopt;
    StockExit x = headerFrom(rows.front());
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT num_ligne, Code_article, Qte_Sortie, Pu, num_mvt, Pamp, valider FROM "
                                "Detail_Sortie_Stock WHERE Id_SortieStock = ? ORDER BY num_ligne"),
                 {id})) {
        StockExitLine l;
        l.numLigne = r.value(0).toInt();
        l.codeArticle = r.value(1).toString();
        l.quantite = asDouble(r.value(2));
        l.pu = Currency::fromDouble(asDouble(r.value(3)));
        l.numMvt = r.value(4).toString();
        l.pamp = asDouble(r.value(5));
        l.valider = r.value(6).toBool();
        x.lines.append(l);
    }
    return x;
}

// Checks in this order: the article exists, its stock is managed, the destination is not its main
// warehouse (letter case aside, and only once a destination is set), and no other line of the exit
// has the same code. ownLine is the index to skip so a line does not clash with itself; -1 skips
// none.
Refusal articleRefusal(Database &db, const StockExit &exit, const QString &code, int ownLine)
{
    const StockArticle a = stockArticle(db, code);
    if (!a.exists)
        return refused("strmsgArticleInexistant", code);
    if (!a.managed)
        return refused("strmsgStockNotManaged", code);
    if (!exit.codeDepot.isEmpty() && a.depot.compare(exit.codeDepot, Qt::CaseInsensitive) == 0)
        return refused("strmsgMainStore", exit.codeDepot + QStringLiteral("  ") + code);
    for (int i = 0; i < exit.lines.size(); ++i)
        if (i != ownLine && exit.lines[i].codeArticle.compare(code, Qt::CaseInsensitive) == 0)
            return refused("strstrItemAlreadyInserted", code);
    return {};
}

// The stock of the article at a warehouse (its total in "commercial"); no
// value when it has no row there.
std::optional<double> stockAt(Database &db, const QString &depot, const QString &code)
{
    // In the commercial edition the article's total stands for every warehouse: depot is not used
    // and a value always comes back.
    if (Edition.compare(QLatin1String("commercial"), Qt::CaseInsensitive) == 0)
        return asDouble(db.scalar(QStringLiteral("SELECT Stock_actuel FROM Article WHERE ") +
                                      dm::sameCode("Code_article"),
                                  {code, code}));
    // Each sameCode condition takes its value twice, hence depot and code are each bound two
    // times.
    const auto rows =
        db.rows(QStringLiteral("SELECT Stock_actuel FROM det_dep WHERE ") + dm::sameCode("Code_depot") +
                    QStringLiteral(" AND ") + dm::sameCode("Code_article"),
                {depot, depot, code, code});
    if (rows.empty())
        return std::nullopt;
    return asDouble(rows.front().value(0));
}

// One component of a composite: its code and the quantity needed per unit of the composite.
struct Element {
    QString code;
    double perUnit = 0;
};

// The composite's Compose rows in num_ligne order; empty when it has none.
std::vector<Element> elementsOf(Database &db, const QString &composite)
{
    std::vector<Element> out;
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT CODE_ELEMENT, QUANTITE FROM Compose WHERE ") +
                     dm::sameCode("CODE_ARTICLE") + QStringLiteral(" ORDER BY num_ligne"),
                 {composite, composite}))
        out.push_back({r.value(0).toString(), asDouble(r.value(1))});
    return out;
}

// A composite moves through its components only when the whole of ModeGestionNomen is v, letter
// case aside; otherwise it moves as one article.
bool exploded(const StockArticle &a)
{
    return a.composed && ModeGestionNomen.compare(QLatin1String("v"), Qt::CaseInsensitive) == 0;
}

// One validated manual movement (operation M) of an exit line, dated today and tied to the exit by
// its number, its date and the line number; the price goes in as a double.
RunPosting leg(const QString &code, const QString &depot, const char *type, double quantity, Currency price,
               const QString &label, const StockExit &exit, int line)
{
    RunPosting p;
    p.posting.CodeArticle = code;
    p.posting.CodeDepot = depot;
    p.posting.TypeMvt = QString::fromLatin1(type);
    p.posting.Quantite = quantity;
    p.posting.Pu = price.toDouble();
    p.posting.Libelle = label;
    p.posting.Operation = QStringLiteral("M");
    p.posting.DateMvt = QDate::currentDate();
    p.posting.Valider = true;
    p.posting.LigneId = line;
    p.posting.NumPiece = exit.numBs();
    p.posting.DatePiece = exit.dateBs;
    return p;
}

} // namespace

// Built from the strstrAffectionStock label and the exit number, cut to 60 characters.
QString stockExitEntryLabel(const QString &numBs)
{
    return (text("strstrAffectionStock") + QStringLiteral("  -- ") + numBs).left(60);
}

// The label of a component's entry at the destination: element label, composite code, BS label and
// exit number, cut to 60 characters.
QString stockExitElementLabel(const QString &composite, const QString &numBs)
{
    return (text("strstrElement") + QStringLiteral("  ") + composite + QStringLiteral("  ") +
            text("strstrBsNum") + QStringLiteral("  ") + numBs)
        .left(60);
}

// The label of every exit leg from a main warehouse, cut to 60 characters; its text is written
// here, not taken from kLabels.
QString stockExitLabel(const QString &numBs)
{
    return (QStringLiteral("Sortie de stock :  -- ") + numBs).left(60);
}

// The number comes from exits dated in the current year with the exit prefix of the codification
// table, cut to the 8 characters saveStockExit allows, then split the same way as a stored number.
StockExit newStockExit(TDataModule1 &module)
{
    StockExit x;
    const QString number =
        module
            .GetNextYearNumber(
                {},
                QStringLiteral("SELECT Date_BS, Num_BS FROM Sortie_Stock WHERE Date_BS >= :YearStart "
                               "AND Date_BS < :NextYearStart"),
                QStringLiteral("Num_BS"), module.codificationPrefix("Code_Bon_Sortie"))
            .left(8);
    x.prefix = splitWarehouseCode(number).prefix;
    x.number = number.mid(x.prefix.size());
    x.dateBs = QDate::currentDate();
    return x;
}

// Read outside any lock, so the result may change before a write; every write reads the exit again
// under its lock.
std::optional<StockExit> stockExit(TDataModule1 &module, const QString &id)
{
    return readExit(dm::companyDb(module.Session1), id);
}

// Headers only, with lines left empty, in key order.
QList<StockExit> stockExits(TDataModule1 &module)
{
    QList<StockExit> out;
    for (const QVariantList &r :
         dm::companyDb(module.Session1).rows(kHeaderColumns + QStringLiteral(" ORDER BY Id_SortieStock")))
        out.append(headerFrom(r));
    return out;
}

// With -1 no line is skipped, so a code already on any line of the exit is refused: the card asks
// this before a new line takes the article.
Refusal exitArticleRefusal(TDataModule1 &module, const StockExit &exit, const QString &code)
{
    return articleRefusal(dm::companyDb(module.Session1), exit, code, -1);
}

// The checks that need no data come before the lock; the article checks and the number's
// uniqueness run under it against stored data.
Refusal saveStockExit(TDataModule1 &module, StockExit &exit)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    if (exit.number.trimmed().isEmpty())
        return refused("strmsgEnterNumBs");
    if (!exit.dateBs.isValid())
        return refused("strmsgDateBsObligatoire");
    const QString number = exit.numBs();
    if (number.size() > 8)
        return refused("strmsgNumberTooLong", number);
    if (exit.codeDepot.trimmed().isEmpty())
        return refused("strmsgDestination");
    if (exit.lines.isEmpty())
        return refused("strmsgMissingQtyOrId");
    // A quantity must be finite and above 0; the !(q > 0) form also refuses NaN.
    for (const StockExitLine &l : exit.lines)
        if (l.codeArticle.trimmed().isEmpty() || !(l.quantite > 0) || !std::isfinite(l.quantite))
            return refused("strmsgMissingQtyOrId");

    // Filled inside the work and copied into exit only once the work is kept, so a refused or
    // failed save leaves exit as it was.
    QString savedId;
    QList<int> numbers;
    const Refusal out = dm::lockedUnitOfWork(
        module, QStringLiteral("frmSortieStock"), kExitTables,
        [&](Database &db) -> Refusal {
            const bool creating = exit.id.isEmpty();
            // An update needs the stored exit, still there and not validated.
            if (!creating) {
                const std::optional<StockExit> stored = readExit(db, exit.id);
                if (!stored)
                    return refused("strmsgExitGone");
                if (stored->valider)
                    return refused("strmsgAlreadyValidated");
            }
            // The number must be unique within the year of dateBs, letter case aside: from 1
            // January of that year up to, not including, 1 January of the next; when updating, the
            // exit's own row is left out.
            if (dm::anyRow(
                    db,
                    QStringLiteral("SELECT Id_SortieStock FROM Sortie_Stock WHERE UPPER(Num_BS) = UPPER(?) "
                                   "AND Date_BS >= ? AND Date_BS < ? AND Id_SortieStock <> ?"),
                    {number, QDate(exit.dateBs.year(), 1, 1), QDate(exit.dateBs.year() + 1, 1, 1),
                     creating ? QStringLiteral("") : exit.id}))
                return refused("strmsgBsAlreadyUsed");
            // Each line is checked with its own index, so only a second line with the same article
            // refuses.
            for (int i = 0; i < exit.lines.size(); ++i)
                if (Refusal r = articleRefusal(db, exit, exit.lines[i].codeArticle, i); !r.ok())
                    return r;

            // A new exit takes the next key after the highest stored one; an update keeps its key.
            savedId = creating ? stockDocumentId(module.GetNextIdPiece(
                                     QStringLiteral("SELECT MAX(Id_SortieStock) FROM Sortie_Stock")))
                               : exit.id;
            // The note is cut to 100 characters; the key comes last so the same list fits the
            // UPDATE's WHERE, and the INSERT adds both flags as false.
            const QVariantList header{number, exit.dateBs, exit.codeDepot, exit.note.left(100), savedId};
            if (creating)
                db.exec(QStringLiteral(
                            "INSERT INTO Sortie_Stock (Num_BS, Date_BS, Code_depot, note, Id_SortieStock, "
                            "valider, transferer) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        header + QVariantList{false, false});
            else
                db.exec(QStringLiteral(
                            "UPDATE Sortie_Stock SET Num_BS = ?, Date_BS = ?, Code_depot = ?, note = ? "
                            "WHERE Id_SortieStock = ?"),
                        header);
            // Lines are replaced wholesale: the stored ones go and every line of exit is inserted
            // again.
            db.exec(QStringLiteral("DELETE FROM Detail_Sortie_Stock WHERE Id_SortieStock = ?"), {savedId});
            // Line numbers are unique over the whole table, not per exit: new lines count on from
            // the highest stored number, while lines that have a number keep it. An empty table
            // gives a null maximum, read as 0, so the first line is 1.
            int next =
                db.scalar(QStringLiteral("SELECT MAX(num_ligne) FROM Detail_Sortie_Stock")).toInt() + 1;
            numbers.clear();
            for (const StockExitLine &l : exit.lines) {
                const int n = l.numLigne > 0 ? l.numLigne : next++;
                const auto art = db.rows(QStringLiteral("SELECT PU_REVIENT, Code_UM FROM Article WHERE ") +
                                             dm::sameCode("Code_article"),
                                         {l.codeArticle, l.codeArticle});
                // A line price above 0 is kept; otherwise the article's PU_REVIENT, or the line's
                // own price when the article row is missing.
                const Currency pu = l.pu > Currency() || art.empty()
                                        ? l.pu
                                        : Currency::fromDouble(asDouble(art.front().value(0)));
                // The line's Num_BS column gets the digits only, while the header stores prefix
                // and digits; Code_UM comes from the article, null when the article is missing.
                db.exec(QStringLiteral(
                            "INSERT INTO Detail_Sortie_Stock (num_ligne, Id_SortieStock, Num_BS, Date_BS, "
                            "Qte_Sortie, Pu, Code_article, Code_UM, valider) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {n, savedId, exit.number.trimmed(), exit.dateBs, l.quantite, QVariant::fromValue(pu),
                         l.codeArticle, art.empty() ? QVariant() : art.front().value(1), false});
                // Kept in line order so that each number goes back to its line after the commit.
                numbers << n;
            }
            return {};
        },
        [](const Refusal &r) { return r.ok(); });
    if (!out.ok())
        return out;
    exit.id = savedId;
    for (int i = 0; i < exit.lines.size(); ++i)
        exit.lines[i].numLigne = numbers.value(i);
    // Logged only after a kept save, with the full exit number.
    module.LogTransaction(text("strstrExitSaved") + QStringLiteral(" ") + number);
    return out;
}

// Deletes only an exit that is not validated and none of whose lines IsLinePostedToStock finds
// posted; lines go before the header, in one transaction.
Refusal deleteStockExit(TDataModule1 &module, const QString &id)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    QString number;
    const Refusal out = dm::lockedUnitOfWork(
        module, QStringLiteral("frmListeSortieStock"), kExitTables,
        [&](Database &db) -> Refusal {
            const std::optional<StockExit> x = readExit(db, id);
            if (!x)
                return refused("strmsgExitGone");
            number = x->numBs();
            if (x->valider)
                return refused("strmsgAlreadyValider", QStringLiteral("  ") + number);
            for (const StockExitLine &l : x->lines)
                if (module.IsLinePostedToStock(nullptr, l.numLigne, number, l.codeArticle, x->dateBs, true))
                    return refused("strmsgCannotDeleteLine");
            db.exec(QStringLiteral("DELETE FROM Detail_Sortie_Stock WHERE Id_SortieStock = ?"), {id});
            db.exec(QStringLiteral("DELETE FROM Sortie_Stock WHERE Id_SortieStock = ?"), {id});
            return {};
        },
        [](const Refusal &r) { return r.ok(); });
    if (out.ok())
        module.LogTransaction(text("strstrExitDeleted") + QStringLiteral("  ") + number);
    return out;
}

// Level 4, where the other writes ask 3; the lock also covers the tables the postings write.
Refusal validateStockExit(TDataModule1 &module, const QString &id)
{
    if (UserLevel < 4)
        return refused("strmsgAccessLevel", QStringLiteral("4"));
    QString number;
    const Refusal out = dm::lockedUnitOfWork(
        module, QStringLiteral("frmListeSortieStock"),
        kExitTables + QStringList{QStringLiteral("Article"), QStringLiteral("Mvt_Stk"),
                                  QStringLiteral("Compose"), QStringLiteral("det_dep")},
        [&](Database &db) -> Refusal {
            const std::optional<StockExit> x = readExit(db, id);
            if (!x)
                return refused("strmsgExitGone");
            number = x->numBs();
            // A validated exit is refused with its number, so one exit does not move stock twice.
            if (x->valider)
                return refused("strmsgAlreadyValider", QStringLiteral("  ") + number);
            if (x->lines.isEmpty())
                return refused("strmsgNoLine");

            // Check pass: what each main warehouse must give, summed per article
            // and warehouse, before anything is written.
            struct Need {
                QString depot, code;
                double quantity = 0;
            };
            std::vector<Need> needs;
            // Merges needs by warehouse and article, letter case aside, so shared articles are
            // checked against their sum: a composite line of 3 whose component takes 2 per unit
            // needs 6, and a second line needing 4 of that component from the same warehouse
            // raises it to 10.
            auto need = [&](const QString &depot, const QString &code, double q) {
                for (Need &n : needs)
                    if (n.depot.compare(depot, Qt::CaseInsensitive) == 0 &&
                        n.code.compare(code, Qt::CaseInsensitive) == 0) {
                        n.quantity += q;
                        return;
                    }
                needs.push_back({depot, code, q});
            };
            // One entry per line, in line order; the posting pass reads it by index, so both
            // passes use the same article data and the PAMP written to the lines is the one read
            // before any posting.
            std::vector<StockArticle> facts;
            for (const StockExitLine &l : x->lines) {
                const StockArticle a = stockArticle(db, l.codeArticle);
                if (!a.exists)
                    return refused("strmsgArticleInexistant", l.codeArticle);
                facts.push_back(a);
                // An expanded composite needs its managed components from the composite's main
                // warehouse; an unmanaged plain article needs nothing and is left unposted later.
                if (exploded(a)) {
                    for (const Element &e : elementsOf(db, l.codeArticle))
                        if (stockArticle(db, e.code).managed)
                            need(a.depot, e.code, e.perUnit * l.quantite);
                } else if (a.managed) {
                    need(a.depot, l.codeArticle, l.quantite);
                }
            }
            // Every need is checked before the first write: a missing warehouse row refuses, and a
            // short stock refuses unless StockNegatif allows negative stock.
            for (const Need &n : needs) {
                const std::optional<double> stock = stockAt(db, n.depot, n.code);
                if (!stock)
                    return refused("strmsgArticleInexistant", n.code);
                if (!StockNegatif && *stock < n.quantity)
                    return refused("strmsgStockInsuffisant", n.code);
            }

            // Posting pass: every movement of the exit as one group.
            std::vector<RunPosting> postings;
            std::vector<int> entryOf; // for each line, the index of its last entry posting (-1: none)
            for (int i = 0; i < x->lines.size(); ++i) {
                const StockExitLine &l = x->lines[i];
                const StockArticle &a = facts[size_t(i)];
                // The destination row of the line's own article is made when missing, whether or
                // not the line moves stock.
                ensureWarehouseRow(db, x->codeDepot, l.codeArticle);
                int last = -1;
                // Each managed component gets an entry at the destination and an exit from the
                // composite's main warehouse, both at the component's purchase price; last ends on
                // the entry of the last component.
                if (exploded(a)) {
                    for (const Element &e : elementsOf(db, l.codeArticle)) {
                        const StockArticle ea = stockArticle(db, e.code);
                        if (!ea.managed)
                            continue;
                        const double q = e.perUnit * l.quantite;
                        last = int(postings.size());
                        postings.push_back(leg(e.code, x->codeDepot, "E", q, ea.puAchat,
                                               stockExitElementLabel(l.codeArticle, number), *x, l.numLigne));
                        postings.push_back(
                            leg(e.code, a.depot, "S", q, ea.puAchat, stockExitLabel(number), *x, l.numLigne));
                    }
                } else if (a.managed) {
                    // A plain managed article posts its entry then its exit, last pointing at the
                    // entry.
                    last = int(postings.size());
                    postings.push_back(leg(l.codeArticle, x->codeDepot, "E", l.quantite, a.puAchat,
                                           stockExitEntryLabel(number), *x, l.numLigne));
                    postings.push_back(leg(l.codeArticle, a.depot, "S", l.quantite, a.puAchat,
                                           stockExitLabel(number), *x, l.numLigne));
                }
                entryOf.push_back(last);
            }
            // Only the exit legs are marked to refuse a shortage; entries at the destination are
            // not.
            for (RunPosting &p : postings)
                p.refuseShortage = p.posting.TypeMvt == QLatin1String("S");
            // Posted as one group; the numbers are read by posting index below, and nothing is
            // posted when no line moved stock.
            const QStringList movements = postings.empty() ? QStringList() : postStockGroup(module, postings);
            // Each line gets its entry movement number, or keeps its previous one when it moved
            // nothing, the PAMP read before the postings and its flag; num_ligne alone finds the
            // row because line numbers are unique over the table.
            for (int i = 0; i < x->lines.size(); ++i) {
                const StockExitLine &l = x->lines[i];
                const int k = entryOf[size_t(i)];
                db.exec(QStringLiteral("UPDATE Detail_Sortie_Stock SET num_mvt = ?, Pamp = ?, valider = ? "
                                       "WHERE num_ligne = ?"),
                        {k >= 0 ? QVariant(movements.value(k)) : QVariant(l.numMvt), facts[size_t(i)].pamp,
                         true, l.numLigne});
            }
            // The header flag last, in the same transaction as the postings.
            db.exec(QStringLiteral("UPDATE Sortie_Stock SET valider = ? WHERE Id_SortieStock = ?"),
                    {true, id});
            return {};
        },
        [](const Refusal &r) { return r.ok(); });
    if (out.ok())
        module.LogTransaction(text("strstrExitValidated") + QStringLiteral("  ") + number);
    return out;
}

} // namespace tdv::data
