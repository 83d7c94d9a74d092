// Stock movements, the weighted average cost and the warehouse stock rows.
//
// A posting writes the movement journal, the article, the warehouse row and
// (from the pending-stock screen) the pending row it turns into a movement.
// Those writes go together or not at all: every writer runs in one
// transaction (a savepoint inside the caller's), and PostStockMovement does
// the whole sequence under the tables' write locks in a single one, so that
// two workstations posting the same article never interleave and a failure
// leaves nothing half written. Boxes are shown only once the transaction has
// been rolled back and the locks released.
#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/stock/StockPostings.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/Numbering.h"
#include "platform/db/Currency.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <optional>
#include <type_traits>

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::Transaction;

using namespace tdv::data::dm;

namespace {

// Texts of the posting refusals (section StockPosting of the store).
QString postingText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("StockPosting"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// Money read from a column: the four-decimal value the column holds.
Currency asCurrency(const QVariant &v)
{
    const double d = asDouble(v);
    return std::isfinite(d) ? Currency::fromDouble(d) : Currency();
}

// Per-warehouse stock is kept in these editions only.
bool perWarehouseEdition()
{
    return Edition == QLatin1String("stock") || Edition == QLatin1String("expert");
}

// Bad input found while the transaction was open: shown after the rollback.
struct PostingRefusal {
    QString text;
    bool gone = false; // the pending row of the posting no longer exists
};

// The document lines a pending row is written back to, by document kind.
struct LineTable {
    const char *kind;
    const char *table;
    bool valider; // invoice lines are marked validated too
};
constexpr LineTable kLineTables[] = {{"FF", "facture_ligne_achat", true}, {"FC", "facture_ligne", true},
                                     {"BL", "Detail_Livraison", false},   {"BR", "Detail_Reception", false},
                                     {"CC", "Detail_Commande", false},    {"CF", "Detail_Cde_Four", false}};

const LineTable *lineTable(const QString &kind)
{
    for (const LineTable &t : kLineTables)
        if (kind == QLatin1String(t.kind))
            return &t;
    return nullptr;
}

// The engine-error report of the data module's routines: error log, beep,
// error box with the engine's message and the advice line.
void reportEngineError(const TDataModule1 &module, const EngineError &e, const QString &label)
{
    WriteErrorLog(e.message(), label);
    tdv::ui::warningBeep();
    tdv::ui::messageBox(
        textOr(module.strstrError, "Erreur"),
        e.message() + QLatin1Char('\r') +
            textOr(module.strmsgErrorsLog, "Si le problème persiste, veuillez contacter l'auteur/editeur."),
        tdv::ui::Icon::Error);
}

void refuse(const TDataModule1 &module, const QString &text)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(textOr(module.strstrError, "Erreur"), text, tdv::ui::Icon::Error);
    tdv::abortSilently();
}

// ---- the ledger ------------------------------------------------------------------------------
// The statements of a posting on one connection, inside whatever transaction
// is open there.

// The journal's physical key is numbered as the engine numbers new records:
// one above the highest, inside the insert's transaction.
const QString kMovementColumns = QStringLiteral(
    "Num_Mvt, Type_Mvt, Date_Mvt, Libelle, Operation, Code_Article, Quantite, Pu_Ht, Code_Depot, valider, "
    "ligne_id, num_piece, Date_Piece, Quantite_Avant_Mvt, Quantite_Stock, Pamp_Avant_Mvt, Pamp_Apres_Mvt");
const QString kInsertMovement =
    QStringLiteral("INSERT INTO Mvt_Stk (Row_No, ") + kMovementColumns +
    QStringLiteral(") SELECT COALESCE(MAX(Row_No), 0) + 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? "
                   "FROM Mvt_Stk");

// A journal row, written once everything about the movement is known.
struct MovementRow {
    QString numMvt, typeMvt, libelle, codeArticle, operation, codeDepot, numPiece;
    double quantite = 0;
    Currency pu;
    QDate dateMvt, datePiece;
    bool valider = false;
    int ligneId = 0;

    QVariantList values(double stockBefore, double stockAfter, Currency pampBefore, Currency pampAfter) const
    {
        return {numMvt,
                typeMvt,
                dateMvt,
                libelle,
                operation,
                codeArticle,
                quantite,
                pu.toDouble(),
                codeDepot,
                valider,
                ligneId,
                numPiece,
                datePiece,
                stockBefore,
                stockAfter,
                pampBefore.toDouble(),
                pampAfter.toDouble()};
    }
};

const QString kReadArticle =
    QStringLiteral("SELECT Num_Ligne, Stock_actuel, PAMP, PU_REVIENT, Pu_achat_HT, Pu_Vente_HT, Code_depot "
                   "FROM Article WHERE ") +
    sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne");
const QString kWriteArticleEntry = QStringLiteral(
    "UPDATE Article SET Stock_actuel = ?, PAMP = ?, LAST_USED = ?, Marge = ? WHERE Num_Ligne = ?");
const QString kWriteArticleExit =
    QStringLiteral("UPDATE Article SET Stock_actuel = ?, PAMP = ?, LAST_USED = ? WHERE Num_Ligne = ?");
const QString kDepotRow =
    QStringLiteral(" WHERE Code_depot = ? AND ") + sameCode("Code_article"); // depot, code, code
const QString kReadDepotStock = QStringLiteral("SELECT Stock_actuel FROM det_dep") + kDepotRow;
const QString kWriteDepotStock = QStringLiteral("UPDATE det_dep SET Stock_actuel = ?") + kDepotRow;
// Adds a quantity (clamped at 0 when the first value is true).
const QString kMoveDepotStock =
    QStringLiteral("UPDATE det_dep SET Stock_actuel = CASE WHEN ? <> 0 AND COALESCE(Stock_actuel, 0) + ? < 0 "
                   "THEN 0 ELSE COALESCE(Stock_actuel, 0) + ? END") +
    kDepotRow;
const QString kSumDepotStock =
    QStringLiteral("SELECT SUM(Stock_actuel) FROM det_dep WHERE ") + sameCode("Code_article");
const QString kNextDepotLine = QStringLiteral("SELECT MAX(num_ligne) FROM det_dep");
const QString kArticleMinMax = QStringLiteral("SELECT Stock_Min, Stock_Max FROM Article WHERE ") +
                               sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne");
const QString kInsertDepotRow =
    QStringLiteral("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel, Stock_Max, "
                   "Stock_Min) VALUES (?, ?, ?, ?, ?, ?)");
// The pending row as it stands now, whatever the screen read earlier.
const QString kReadPendingRow = QStringLiteral(
    "SELECT quantite, code_depot, ligne_id, num_piece, date_piece FROM encours_stock WHERE encours_id = ?");
const QString kDeletePendingRow = QStringLiteral("DELETE FROM encours_stock WHERE encours_id = ?");
// The movement counter: the last number given.
const QString kCounterTable = QStringLiteral("compteur_mvt");
const QString kReadCounter = QStringLiteral("SELECT dernier_num FROM compteur_mvt");
const QString kWriteCounter = QStringLiteral("UPDATE compteur_mvt SET dernier_num = ?");
const QString kInsertCounter = QStringLiteral("INSERT INTO compteur_mvt (dernier_num) VALUES (?)");
const QString kMovementNumberUsed = QStringLiteral("SELECT Row_No FROM Mvt_Stk WHERE ") + sameCode("Num_Mvt");

// Lines of a posting run committed together.
constexpr size_t kLinesPerCommit = 100;

QString movementNumber(qint64 n)
{
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

// The translated refusal of an amount the currency cannot hold.
QString outOfRangeText()
{
    return postingText(
        "strmsgAmountOutOfRange",
        "Montant hors limites : la valeur dépasse ce que la monnaie peut contenir. Rien n'a été "
        "enregistré.");
}

} // namespace

// ---- statements kept prepared for a run of postings ------------------------------------------

struct TDataModule1::PostingRun::Statements {
    Database *db = nullptr;
    QHash<QString, QSqlQuery> queries;
    int hasCounter = -1; // whether the folder has the movement counter; -1 not known yet

    QSqlQuery &prepared(const QString &sql)
    {
        auto it = queries.find(sql);
        if (it == queries.end()) {
            QSqlQuery q(db->connection());
            q.setForwardOnly(true);
            if (!q.prepare(sql))
                throwQueryError(q, sql);
            it = queries.insert(sql, q);
        }
        return *it;
    }

    [[noreturn]] static void throwQueryError(const QSqlQuery &q, const QString &sql)
    {
        const QSqlError error = q.lastError();
        const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        throw EngineError(tdv::db::classifyEngineMessage(text), text, sql);
    }
};

namespace {

// The runs alive, by module (the program has one thread).
QHash<const TDataModule1 *, TDataModule1::PostingRun::Statements *> &activeRuns()
{
    static QHash<const TDataModule1 *, TDataModule1::PostingRun::Statements *> runs;
    return runs;
}

} // namespace

TDataModule1::PostingRun::PostingRun(TDataModule1 &module) : module_(module)
{
    if (activeRuns().contains(&module))
        return;
    statements_ = new Statements;
    statements_->db = &companyDb(module.Session1);
    activeRuns().insert(&module, statements_);
}

TDataModule1::PostingRun::~PostingRun()
{
    if (!statements_)
        return;
    activeRuns().remove(&module_);
    delete statements_;
}

namespace {

// The posting of one line, on one connection, inside the transaction open
// there (the caller holds the tables' write locks). Throws PostingRefusal for
// bad input, EngineError, and std::overflow_error / std::domain_error for an
// amount the currency cannot hold; the caller rolls back.
class StockLedger {
public:
    explicit StockLedger(Database &db, TDataModule1::PostingRun::Statements *prepared = nullptr)
        : db_(db), prepared_(prepared && prepared->db == &db ? prepared : nullptr)
    {
    }

    // The step running, for the error report: the routine's label, followed
    // by the statement when the report names it.
    void setStep(const char *routine, const QString *statement = nullptr)
    {
        routine_ = routine;
        // Kept by value: a statement built for one step may not outlive it.
        statement_ = statement ? *statement : QString();
    }
    QString label() const { return QString::fromLatin1(routine_) + statement_; }

    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        return withQuery(sql, params, [](QSqlQuery &q) { return q.next() ? q.value(0) : QVariant(); });
    }
    int exec(const QString &sql, const QVariantList &params)
    {
        return withQuery(sql, params, [](QSqlQuery &q) { return q.numRowsAffected(); });
    }
    // The first row's values; nothing when there is no row.
    std::optional<QVariantList> firstRow(const QString &sql, const QVariantList &params)
    {
        return withQuery(sql, params, [](QSqlQuery &q) -> std::optional<QVariantList> {
            if (!q.next())
                return std::nullopt;
            QVariantList row;
            for (int i = 0, n = q.record().count(); i < n; ++i)
                row << q.value(i);
            return row;
        });
    }

    struct Posted {
        QString number;
        Currency pamp;
    };

    Posted post(const tdv::data::RunPosting &run)
    {
        TDataModule1::StockPosting p = run.posting;
        const QString &writeBackKind = run.writeBackKind;
        const bool shortageRefused = run.refuseShortage;
        const int typeMvt = movementType(p);
        if (p.EncoursId != 0) {
            // The pending row is read and deleted here, under the table's
            // lock: a document saved on another workstation since the screen
            // read it moves what the document says now.
            setStep("TDataModule1.PostStockMovement");
            const std::optional<QVariantList> pending = firstRow(kReadPendingRow, {p.EncoursId});
            // Gone means posted or deleted by another workstation since the
            // screen read it: posting it again would move the stock twice.
            if (!pending)
                throw PostingRefusal{
                    postingText("strmsgPendingRowGone",
                                "Cette ligne d'encours n'existe plus : elle a été validée ou "
                                "supprimée sur un autre poste."),
                    true};
            p.Quantite = asDouble(pending->at(0));
            if (const QString depot = pending->at(1).toString(); !depot.isEmpty())
                p.CodeDepot = depot;
            // The document line as it stands (renumbered since, perhaps), so
            // that the line is known as posted under its current number.
            if (!pending->at(2).isNull())
                p.LigneId = pending->at(2).toInt();
            if (const QString numPiece = pending->at(3).toString(); !numPiece.isEmpty())
                p.NumPiece = numPiece;
            if (const QDate date = tdv::db::dateFromStorage(pending->at(4)); date.isValid())
                p.DatePiece = date;
            exec(kDeletePendingRow, {p.EncoursId});
        }
        if (!std::isfinite(p.Quantite) || p.Quantite <= 0)
            throw PostingRefusal{incorrectMovementText()};
        const LineTable *line = writeBackKind.isEmpty() ? nullptr : lineTable(writeBackKind);
        if (!writeBackKind.isEmpty() && !line)
            throw PostingRefusal{incorrectMovementText()};
        if (shortageRefused && typeMvt == 2 && !StockNegatif)
            refuseShortage(p);
        if (line && writeBackKind == QLatin1String("FF")) {
            // A supplier invoice moves at the article's landed cost as it stands.
            setStep("TDataModule1.GetPuRevient");
            if (const std::optional<QVariantList> a = firstRow(kReadArticle, {p.CodeArticle, p.CodeArticle}))
                p.Pu = asDouble(a->at(3));
        }

        MovementRow row;
        row.typeMvt = p.TypeMvt;
        row.libelle = p.Libelle;
        row.codeArticle = p.CodeArticle;
        row.operation = p.Operation;
        row.codeDepot = p.CodeDepot;
        row.numPiece = p.NumPiece;
        row.quantite = p.Quantite;
        row.pu = Currency::fromDouble(p.Pu); // beyond the currency's range: overflow_error
        row.dateMvt = p.DateMvt.isValid() ? p.DateMvt : QDate::currentDate();
        row.datePiece = p.DatePiece;
        row.valider = p.Valider;
        row.ligneId = p.LigneId;
        row.numMvt = run.draftNumber.isEmpty() ? nextMovementNumber() : replaceDraft(run.draftNumber);
        const Currency pamp = p.WarehouseOnly ? moveWarehouseOnly(row, typeMvt) : moveStock(row, typeMvt);
        if (line)
            writeBack(*line, row, pamp);
        return {row.numMvt, pamp};
    }

    // An exit the stock cannot cover, the stock read as it stands now (rows
    // posted before in the same run have moved it already).
    void refuseShortage(const TDataModule1::StockPosting &p)
    {
        setStep("TDataModule1.GetDepotStock");
        double stock = 0;
        if (!perWarehouseEdition()) {
            if (const std::optional<QVariantList> a = firstRow(kReadArticle, {p.CodeArticle, p.CodeArticle}))
                stock = asDouble(a->at(1));
        } else if (!p.CodeDepot.isEmpty()) {
            stock = asDouble(scalar(kReadDepotStock, {p.CodeDepot, p.CodeArticle, p.CodeArticle}));
        } else {
            return; // no warehouse: refused by the movement itself
        }
        if (stock - p.Quantite >= 0)
            return;
        const QString id = QStringLiteral("%1").arg(p.EncoursId, 3, 10, QLatin1Char('0'));
        throw PostingRefusal{
            postingText("strmsgCannotValidateLine", "Impossible de valider la sortie de stock de la ligne") +
            QStringLiteral(" : ") + id + QLatin1Char('\r') +
            postingText("strmsgQtyInsuffisante", "Quantité insuffisante à l'emplacement spécifié.\rVeuillez "
                                                 "d'abord valider les entrées de stock du même article.")};
    }

    // The document line takes the movement's number and the PAMP after it;
    // the article's prices take the movement's price (not for a supplier
    // invoice, whose prices the invoice set).
    void writeBack(const LineTable &line, const MovementRow &row, Currency pamp)
    {
        const QString sql =
            QStringLiteral("UPDATE %1 SET %2Pamp = ?, num_mvt = ? WHERE num_ligne = ? AND ")
                .arg(QLatin1String(line.table), line.valider ? QStringLiteral("valider = ?, ") : QString()) +
            sameCode("Code_article");
        setStep("TfrmEncoursStocks.cmdValiderClick : ", &sql);
        QVariantList values;
        if (line.valider)
            values << true;
        values << pamp.toDouble() << row.numMvt << row.ligneId << row.codeArticle << row.codeArticle;
        exec(sql, values);
        if (QLatin1String(line.kind) == QLatin1String("FF"))
            return;
        static const QString prices =
            QStringLiteral("UPDATE Article SET PU_REVIENT = ?, Pu_achat_HT = ? WHERE ") +
            sameCode("Code_article");
        setStep("TfrmEncoursStocks.cmdValiderClick : ", &prices);
        exec(prices, {row.pu.toDouble(), row.pu.toDouble(), row.codeArticle, row.codeArticle});
    }

    // 1 entry, 2 exit; bad input refused.
    static int movementType(const TDataModule1::StockPosting &p)
    {
        const int typeMvt = p.TypeMvt == QLatin1String("E") ? 1 : p.TypeMvt == QLatin1String("S") ? 2 : 0;
        if (typeMvt == 0 || p.CodeArticle.isEmpty() || !std::isfinite(p.Pu) ||
            (p.EncoursId == 0 && (!std::isfinite(p.Quantite) || p.Quantite <= 0)))
            throw PostingRefusal{incorrectMovementText()};
        return typeMvt;
    }
    static QString incorrectMovementText()
    {
        return postingText("strmsgIncorrectMovement",
                           "Mouvement de stock incorrect : l'article, le type (entrée ou sortie) et une "
                           "quantité positive sont obligatoires.");
    }

    // The unvalidated manual row `number` of the journal is replaced by the
    // movement, which takes its number. Gone or validated meanwhile: refused.
    QString replaceDraft(const QString &number)
    {
        static const QString remove =
            QStringLiteral(
                "DELETE FROM Mvt_Stk WHERE Operation = 'M' AND (valider IS NULL OR valider = ?) AND ") +
            sameCode("Num_Mvt");
        setStep("TDataModule1.PostStockMovement : ", &remove);
        if (exec(remove, {false, number, number}) != 1)
            throw PostingRefusal{
                postingText("strmsgDraftGone", "Ce mouvement n'existe plus ou a déjà été validé : ") + number,
                true};
        return number;
    }

    // The next movement number from the folder's counter: one above the last
    // number given, found without reading the journal, whatever numbers it
    // holds. A folder without the counter row gets it from the journal once;
    // a number already in the journal (written past the counter) moves the
    // counter beyond the journal's greatest. `count` numbers are taken at
    // once (the first is returned, the others follow it).
    QString nextMovementNumber(qint64 count = 1)
    {
        setStep("TDataModule1.PostStockMovement");
        bool hasCounter = false;
        if (prepared_ && prepared_->hasCounter >= 0) {
            hasCounter = prepared_->hasCounter != 0;
        } else {
            hasCounter = db_.tableExists(kCounterTable);
            if (prepared_)
                prepared_->hasCounter = hasCounter ? 1 : 0;
        }
        if (!hasCounter)
            return movementNumber(tdv::data::greatestMovementNumber(db_) + 1);
        qint64 last = 0;
        const QVariant stored = scalar(kReadCounter);
        if (stored.isNull()) {
            last = tdv::data::greatestMovementNumber(db_);
            exec(kInsertCounter, {last});
        } else {
            last = stored.toLongLong();
        }
        const auto used = [&](qint64 n) {
            const QString number = movementNumber(n);
            return scalar(kMovementNumberUsed, {number, number}).isValid();
        };
        const auto blockUsed = [&](qint64 from) {
            if (count == 1)
                return used(from);
            static const QString inBlock =
                QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk WHERE Num_Mvt >= ? AND Num_Mvt <= ?");
            return asDouble(scalar(inBlock, {movementNumber(from), movementNumber(from + count - 1)})) > 0;
        };
        if (blockUsed(last + 1)) {
            last = std::max(last, tdv::data::greatestMovementNumber(db_));
            while (blockUsed(last + 1))
                ++last;
        }
        exec(kWriteCounter, {last + count});
        return movementNumber(last + 1);
    }

    // Moves the article (type 1 entry, 2 exit), its warehouse row, writes the
    // journal row; returns the PAMP after it.
    Currency moveStock(const MovementRow &row, int typeMvt)
    {
        setStep("TDataModule1.UpdateStock");
        const QString &codeArticle = row.codeArticle;
        const double quantite = row.quantite;
        const std::optional<QVariantList> article = firstRow(kReadArticle, {codeArticle, codeArticle});
        if (!article)
            throw PostingRefusal{postingText("strmsgArticleNotFound", "L'article n'existe pas : ") +
                                 codeArticle};
        const qint64 articleId = article->at(0).toLongLong();
        const double stockBefore = asDouble(article->at(1));
        const Currency pamp = asCurrency(article->at(2));
        const Currency puRevient = asCurrency(article->at(3));
        const Currency puAchat = asCurrency(article->at(4));
        const Currency puVente = asCurrency(article->at(5));
        const QString articleDepot = article->at(6).toString();

        // The basis of the average: the PAMP, else the landed cost, else the
        // purchase price.
        const Currency basis = !pamp.isZero() ? pamp : !puRevient.isZero() ? puRevient : puAchat;
        Currency newPamp = basis;
        double stock = stockBefore;
        using Halves = ExactDecimal::Halves;
        if (typeMvt == 1) {
            if (stock > 0) {
                // Value of the stock and of the entry, each rounded to
                // currency, then their average: halves to the even neighbour.
                const Currency value =
                    (ExactDecimal::of(stock) * ExactDecimal::of(basis)).toCurrency(Halves::ToEven);
                const Currency entering =
                    (ExactDecimal::of(quantite) * ExactDecimal::of(puRevient)).toCurrency(Halves::ToEven);
                newPamp = ExactDecimal::quotient(ExactDecimal::of(value + entering),
                                                 ExactDecimal::of(quantite) + ExactDecimal::of(stock),
                                                 Halves::ToEven);
            } else {
                // Nothing of value is in stock: the goods entering are all
                // there is, at their own cost. (Averaging over |stock| would
                // price them below what they cost.)
                newPamp = puRevient;
            }
        } else if (typeMvt == 2 && stock <= 0 && PampEgalZero) {
            newPamp = Currency();
        }
        stock = typeMvt == 1 ? stock + quantite : stock - quantite;
        if (!StockNegatif && stock < 0)
            stock = 0;

        // The movement's warehouse, else the article's default one.
        QString depot = row.codeDepot;
        if (depot.isEmpty())
            depot = articleDepot;

        // Where stock is kept per warehouse, the article holds the sum of its
        // warehouse rows.
        if (perWarehouseEdition()) {
            if (depot.isEmpty())
                throw PostingRefusal{
                    postingText("strmsgDepotRequired", "Le dépôt du mouvement est obligatoire. Article : ") +
                    codeArticle};
            // The warehouse row moves in place; negative stock is refused
            // there as on the article.
            const double delta = typeMvt == 1 ? quantite : -quantite;
            const bool clamp = !StockNegatif;
            setStep("TDataModule1.UpdateStock : ", &kMoveDepotStock);
            if (exec(kMoveDepotStock, {clamp, delta, delta, depot, codeArticle, codeArticle}) == 0) {
                // No row yet: the movement would otherwise be lost from the
                // article's stock.
                insertDepotRow(depot, codeArticle, clamp && delta < 0 ? 0.0 : delta);
            }
            setStep("TDataModule1.UpdateStock : ", &kSumDepotStock);
            stock = asDouble(scalar(kSumDepotStock, {codeArticle, codeArticle}));
        }

        setStep("TDataModule1.UpdateStock");
        const QDate today = QDate::currentDate();
        if (typeMvt == 1) {
            const Currency marge = puRevient > Currency()
                                       ? ExactDecimal::quotient(ExactDecimal::of(puVente - puRevient) *
                                                                    ExactDecimal::ofInteger(100),
                                                                ExactDecimal::of(puRevient), Halves::ToEven)
                                       : Currency();
            exec(kWriteArticleEntry, {stock, newPamp.toDouble(), today, marge.toDouble(), articleId});
        } else {
            exec(kWriteArticleExit, {stock, newPamp.toDouble(), today, articleId});
        }
        setStep("TDataModule1.MouvementStock : ", &kInsertMovement);
        exec(kInsertMovement, row.values(stockBefore, stock, basis, newPamp));
        return newPamp;
    }

    // A warehouse transfer leg: only the warehouse row moves (the article's
    // stock and PAMP stay); the journal row carries the warehouse's stock
    // before and after, the PAMP basis on both sides and the article's
    // purchase price. A warehouse row left negative is written back as 0.
    Currency moveWarehouseOnly(MovementRow &row, int typeMvt)
    {
        setStep("TDataModule1.UpdateMvtStkFromDepot");
        const QString &code = row.codeArticle;
        const std::optional<QVariantList> article = firstRow(kReadArticle, {code, code});
        if (!article)
            throw PostingRefusal{postingText("strmsgArticleNotFound", "L'article n'existe pas : ") + code};
        if (row.codeDepot.isEmpty())
            throw PostingRefusal{
                postingText("strmsgDepotRequired", "Le dépôt du mouvement est obligatoire. Article : ") +
                code};
        const Currency pamp = asCurrency(article->at(2));
        const Currency puAchat = asCurrency(article->at(4));
        const Currency basis = pamp.isZero() ? puAchat : pamp;
        const double delta = typeMvt == 1 ? row.quantite : -row.quantite;
        if (exec(kMoveDepotStock, {false, delta, delta, row.codeDepot, code, code}) == 0)
            insertDepotRow(row.codeDepot, code, delta);
        const double inDepot = asDouble(scalar(kReadDepotStock, {row.codeDepot, code, code}));
        row.pu = puAchat;
        setStep("TDataModule1.MouvementStock : ", &kInsertMovement);
        exec(kInsertMovement, row.values(inDepot - delta, inDepot, basis, basis));
        if (inDepot < 0) {
            setStep("TDataModule1.UpdateMvtStkFromDepot : ", &kWriteDepotStock);
            exec(kWriteDepotStock, {0.0, row.codeDepot, code, code});
        }
        return basis;
    }

    void insertDepotRow(const QString &codeDepot, const QString &codeArticle, double quantite)
    {
        setStep("TDataModule1.InsertIntoDetailDepot: ", &kInsertDepotRow);
        int next = int(asDouble(scalar(kNextDepotLine))) + 1;
        if (next <= 0)
            next = 1;
        QVariant minimum = 0.0, maximum = 0.0;
        if (const std::optional<QVariantList> limits = firstRow(kArticleMinMax, {codeArticle, codeArticle})) {
            minimum = asDouble(limits->at(0));
            maximum = asDouble(limits->at(1));
        }
        exec(kInsertDepotRow, {next, codeDepot, codeArticle, quantite, maximum, minimum});
    }

private:
    // Runs the statement with its values bound, on a statement kept prepared
    // when a run of postings is on, and hands it to `read`.
    template <typename Read>
    std::invoke_result_t<Read, QSqlQuery &> withQuery(const QString &sql, const QVariantList &params,
                                                      Read read)
    {
        if (!prepared_) {
            QSqlQuery q = db_.run(sql, params);
            return read(q);
        }
        QSqlQuery &q = prepared_->prepared(sql);
        for (int i = 0; i < params.size(); ++i)
            q.bindValue(i, tdv::db::storageValue(params.at(i)));
        if (!q.exec())
            TDataModule1::PostingRun::Statements::throwQueryError(q, sql);
        auto result = read(q);
        q.finish(); // no reading statement stays open between postings
        return result;
    }

    Database &db_;
    TDataModule1::PostingRun::Statements *prepared_;
    const char *routine_ = "TDataModule1";
    QString statement_;
};

QStringList postingTables(bool withPending)
{
    QStringList tables{QStringLiteral("Article"), QStringLiteral("Mvt_Stk"), QStringLiteral("det_dep")};
    if (withPending)
        tables << QStringLiteral("encours_stock");
    return tables;
}

} // namespace

// ---- the posting sequence --------------------------------------------------------------------

QString TDataModule1::PostStockMovement(const StockPosting &posting, double *pamp)
{
    std::vector<double> pamps;
    const QStringList numbers = tdv::data::postStockGroup(*this, {{posting}}, &pamps);
    if (pamp)
        *pamp = pamps.empty() ? 0.0 : pamps.front();
    return numbers.value(0);
}

QStringList tdv::data::takeMovementNumbers(TDataModule1 &module, int count)
{
    QStringList numbers;
    if (count <= 0)
        return numbers;
    Database &db = companyDb(module.Session1);
    StockLedger ledger(db);
    tdv::db::TableLocks locks(db, {QStringLiteral("Mvt_Stk")});
    Transaction tx(db);
    const qint64 first = ledger.nextMovementNumber(count).toLongLong();
    tx.commit();
    for (qint64 n = first; n < first + count; ++n)
        numbers << movementNumber(n);
    return numbers;
}

QStringList tdv::data::postStockGroup(TDataModule1 &module, const std::vector<RunPosting> &postings,
                                      std::vector<double> *pamps)
{
    bool withPending = false;
    try {
        for (const RunPosting &line : postings) {
            StockLedger::movementType(line.posting);
            withPending = withPending || line.posting.EncoursId != 0;
        }
    } catch (const PostingRefusal &r) {
        refuse(module, r.text);
    }

    Database &db = companyDb(module.Session1);
    tdv::ui::WaitCursor wait;
    StockLedger ledger(db, activeRuns().value(&module));
    std::optional<EngineError> failure;
    std::optional<PostingRefusal> refusal;
    std::optional<QString> outOfRange;
    QStringList numbers;
    std::vector<double> after;
    try {
        tdv::db::TableLocks locks(db, postingTables(withPending));
        Transaction tx(db);
        for (const RunPosting &line : postings) {
            const StockLedger::Posted posted = ledger.post(line);
            numbers << posted.number;
            after.push_back(posted.pamp.toDouble());
        }
        tx.commit();
    } catch (const EngineError &e) {
        // Refused at once, nothing written: the caller may try again.
        if (e.code() == ErrorCode::TableBusy)
            throw;
        failure = e;
    } catch (const PostingRefusal &r) {
        refusal = r;
    } catch (const std::overflow_error &e) {
        outOfRange = QString::fromUtf8(e.what());
    } catch (const std::domain_error &e) {
        outOfRange = QString::fromUtf8(e.what());
    }
    if (outOfRange) {
        WriteErrorLog(outOfRangeText() + QStringLiteral(" (") + *outOfRange + QLatin1Char(')'),
                      ledger.label());
        refuse(module, outOfRangeText());
    }
    if (refusal)
        refuse(module, refusal->text);
    if (failure) {
        reportEngineError(module, *failure, ledger.label());
        tdv::abortSilently();
    }
    if (pamps)
        *pamps = after;
    return numbers;
}

std::vector<TDataModule1::PostingOutcome>
TDataModule1::PostStockMovements(const std::vector<StockPosting> &postings,
                                 const std::function<void(size_t)> &progress)
{
    std::vector<tdv::data::RunPosting> lines;
    lines.reserve(postings.size());
    for (const StockPosting &p : postings)
        lines.push_back({p});
    std::vector<PostingOutcome> outcomes;
    outcomes.reserve(postings.size());
    for (const tdv::data::RunOutcome &o :
         tdv::data::postStockRun(*this, lines, progress, tdv::data::RunStop::Never))
        outcomes.push_back({o.numMvt, o.pamp, o.error});
    return outcomes;
}

std::vector<tdv::data::RunOutcome> tdv::data::postStockRun(TDataModule1 &module,
                                                           const std::vector<RunPosting> &postings,
                                                           const std::function<void(size_t)> &progress,
                                                           RunStop stop)
{
    std::vector<RunOutcome> outcomes(postings.size());
    if (postings.empty())
        return outcomes;
    Database &db = companyDb(module.Session1);
    tdv::ui::WaitCursor wait;
    TDataModule1::PostingRun run(module); // statements prepared for the whole run
    StockLedger ledger(db, activeRuns().value(&module));
    // The locks are taken for the whole run: a busy table refuses it before
    // anything is written, and document saves on other workstations meet
    // the pending-stock table busy until the run ends.
    tdv::db::TableLocks locks(db, postingTables(true));
    bool stopped = false; // a line failed and the run stops there
    for (size_t first = 0; first < postings.size() && !stopped; first += kLinesPerCommit) {
        size_t end = std::min(postings.size(), first + kLinesPerCommit);
        try {
            Transaction batch(db);
            for (size_t next = first; next < end; ++next) {
                RunOutcome &outcome = outcomes[next];
                QString logged;
                try {
                    Transaction line(db); // a savepoint: a failing line goes back alone
                    const StockLedger::Posted posted = ledger.post(postings[next]);
                    line.commit();
                    outcome.numMvt = posted.number;
                    outcome.pamp = posted.pamp.toDouble();
                } catch (const PostingRefusal &r) {
                    outcome.error = r.text;
                    outcome.gone = r.gone;
                } catch (const std::overflow_error &e) {
                    outcome.error = outOfRangeText();
                    logged =
                        outcome.error + QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')');
                } catch (const std::domain_error &e) {
                    outcome.error = outOfRangeText();
                    logged =
                        outcome.error + QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')');
                } catch (const EngineError &e) {
                    // Some failures make the engine roll the whole batch
                    // back (a full disk, an I/O error): the lines before
                    // this one are gone with it, and the next ones must not
                    // be written outside the batch.
                    if (db.transactionLost())
                        throw;
                    outcome.error = e.message();
                    logged = e.message();
                }
                if (!logged.isEmpty())
                    WriteErrorLog(logged, ledger.label());
                if (stop == RunStop::AtFirstFailure && !outcome.error.isEmpty() && !outcome.gone) {
                    // The lines before this one are committed with the batch.
                    stopped = true;
                    end = next + 1;
                }
            }
            batch.commit();
        } catch (const EngineError &e) {
            // The batch did not commit: none of its lines moved, whether
            // they ran or not.
            WriteErrorLog(e.message(), QStringLiteral("TDataModule1.PostStockMovements"));
            for (size_t i = first; i < end; ++i) {
                if (outcomes[i].error.isEmpty())
                    outcomes[i].error = e.message();
                outcomes[i].numMvt.clear();
                outcomes[i].pamp = 0;
            }
            stopped = stopped || stop == RunStop::AtFirstFailure;
        }
        // A line is done once its batch has committed or been given up: the
        // outcome reported is then what the database holds.
        if (progress)
            for (size_t i = first; i < end; ++i)
                progress(i);
        if (stopped) {
            for (size_t i = end; i < postings.size(); ++i)
                outcomes[i].notRun = true;
        }
    }
    return outcomes;
}

void TDataModule1::SeedMovementCounter(tdv::db::Database &db)
{
    tdv::data::seedMovementCounter(db);
}

// ---- readers ---------------------------------------------------------------------------------

double TDataModule1::GetStockArticleDepot(const QString &CodeDepot, const QString &CodeArticle)
{
    tdv::ui::WaitCursor wait;
    Database &db = companyDb(Session1);
    if (Edition == QLatin1String("commercial"))
        return asDouble(db.scalar(
            QStringLiteral("SELECT Stock_actuel FROM Article WHERE Code_article = ? ORDER BY Num_Ligne"),
            {CodeArticle}));
    return asDouble(db.scalar(kReadDepotStock, {CodeDepot, CodeArticle, CodeArticle}));
}

double TDataModule1::GetAvailableStock(const QString &CodeDepot, const QString &CodeArticle)
{
    const int articleId = GetArticleId(CodeArticle);
    const double stock = GetStockArticleDepot(CodeDepot, CodeArticle);
    tdv::ui::WaitCursor wait;
    // Only what is waiting to leave is unavailable; goods still to come in
    // are not in stock yet and take nothing away from it.
    const double pendingExits = asDouble(
        companyDb(Session1).scalar(QStringLiteral("SELECT SUM(quantite) FROM encours_stock WHERE code_depot "
                                                  "= ? AND article_id = ? AND type_mvt = ?"),
                                   {CodeDepot, articleId, QStringLiteral("S")}));
    return stock - pendingExits;
}

// ---- warehouse rows --------------------------------------------------------------------------

void TDataModule1::InsertIntoDetailDepot(const QString &CodeDepot, const QString &CodeArticle,
                                         double Quantite)
{
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    StockLedger ledger(db);
    std::optional<EngineError> failure;
    try {
        Transaction tx(db);
        ledger.insertDepotRow(CodeDepot, CodeArticle, Quantite);
        tx.commit();
    } catch (const EngineError &e) {
        failure = e;
    }
    if (failure) {
        reportEngineError(*this, *failure, ledger.label());
        tdv::abortSilently();
    }
}

void TDataModule1::UpdateQuantityDetailDepot(const QString &CodeDepot, const QString &CodeArticle,
                                             double Quantite, bool StockGere)
{
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    StockLedger ledger(db);
    std::optional<EngineError> failure;
    try {
        Transaction tx(db);
        static const QString update = QStringLiteral(
            "UPDATE det_dep SET Stock_actuel = ?, STOCK_GERE = ? WHERE Code_depot = ? AND Code_article = ?");
        ledger.setStep("TDataModule1.UpdateQuantityDetailDepot: ", &update);
        const int rows =
            db.scalar(QStringLiteral("SELECT COUNT(Code_article) FROM det_dep WHERE Code_depot = ? "
                                     "AND Code_article = ?"),
                      {CodeDepot, CodeArticle})
                .toInt();
        if (rows > 0)
            db.exec(update, {Quantite, StockGere, CodeDepot, CodeArticle});
        else
            ledger.insertDepotRow(CodeDepot, CodeArticle, Quantite);
        tx.commit();
    } catch (const EngineError &e) {
        failure = e;
    }
    if (failure) {
        reportEngineError(*this, *failure, ledger.label());
        tdv::abortSilently();
    }
}

// ---- the question box with captions ----------------------------------------------------------

TDataModule1::MessageDlgCaptionsHook &TDataModule1::messageDlgCaptionsHook()
{
    static MessageDlgCaptionsHook hook;
    return hook;
}

int TDataModule1::MessageDlgCaptions(const QString &Msg, MsgDlgType DlgType, const QStringList &Captions,
                                     int Buttons)
{
    struct Kind {
        MsgDlgButton flag;
        QMessageBox::StandardButton standard;
        int result;
    };
    // The order the buttons are made in, which is the order captions go to.
    static const Kind kinds[] = {{mbYes, QMessageBox::Yes, tdv::ui::mrYes},
                                 {mbNo, QMessageBox::No, tdv::ui::mrNo},
                                 {mbOK, QMessageBox::Ok, tdv::ui::mrOk},
                                 {mbCancel, QMessageBox::Cancel, tdv::ui::mrCancel}};

    QMessageBox box(QApplication::activeWindow());
    const QString text = QString(Msg).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);
    switch (DlgType) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(textOr(strstrWarning, "Attention"));
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(textOr(strstrError, "Erreur"));
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(textOr(strstrInformation, "Information"));
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(textOr(strstrConfirmation, "Confirmation"));
        break;
    case mtCustom:
        box.setWindowTitle(QCoreApplication::applicationName());
        break;
    }
    // The buttons stand in the order they are made, whatever their kind: each
    // is given the same role, and remembers its result.
    QStringList shown;
    QHash<QAbstractButton *, int> results;
    QAbstractButton *defaultButton = nullptr;
    QAbstractButton *escapeButton = nullptr;
    int next = 0;
    for (const Kind &k : kinds) {
        if (!(Buttons & k.flag) && !(Buttons == 0 && k.flag == mbOK))
            continue;
        QPushButton *standard = box.addButton(k.standard);
        const QString caption = next < Captions.size() ? Captions.at(next) : standard->text();
        box.removeButton(standard);
        delete standard;
        QPushButton *button = box.addButton(caption, QMessageBox::ActionRole);
        results.insert(button, k.result);
        shown << caption;
        ++next;
        if (k.flag == mbOK || (k.flag == mbYes && !(Buttons & mbOK)))
            defaultButton = button;
        if (k.flag == mbCancel || (k.flag == mbNo && !(Buttons & mbCancel)))
            escapeButton = button;
    }
    if (defaultButton)
        box.setDefaultButton(static_cast<QPushButton *>(defaultButton));
    if (escapeButton)
        box.setEscapeButton(escapeButton);

    if (const MessageDlgCaptionsHook &hook = messageDlgCaptionsHook())
        return hook(text, shown);
    tdv::ui::NormalCursor normal;
    box.exec();
    return results.value(box.clickedButton(), tdv::ui::mrCancel);
}
