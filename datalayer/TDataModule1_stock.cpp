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

#include "datalayer/Uroutine.h"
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
};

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
    "ligne_id, num_piece, Date_Piece");
const QString kInsertMovement =
    QStringLiteral("INSERT INTO Mvt_Stk (Row_No, ") + kMovementColumns +
    QStringLiteral(") SELECT COALESCE(MAX(Row_No), 0) + 1, ?, ?, ?, ?, ?, ?, ?, ?, "
                   "?, ?, ?, ?, ? FROM Mvt_Stk");
// The same with the stock and cost before and after, for a posting that
// writes its row once everything is known.
const QString kInsertPostedMovement =
    QStringLiteral("INSERT INTO Mvt_Stk (Row_No, ") + kMovementColumns +
    QStringLiteral(
        ", Quantite_Avant_Mvt, Quantite_Stock, Pamp_Avant_Mvt, Pamp_Apres_Mvt) SELECT "
        "COALESCE(MAX(Row_No), 0) + 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? FROM Mvt_Stk");

// A journal row as the caller gives it.
struct MovementRow {
    QString numMvt, typeMvt, libelle, codeArticle, operation, codeDepot, numPiece;
    double quantite = 0;
    double pu = 0;
    QDate dateMvt, datePiece;
    bool valider = false;
    int ligneId = 0;

    QVariantList values() const
    {
        return {numMvt,    typeMvt,     dateMvt,  libelle,
                operation, codeArticle, quantite, asCurrency(pu).toDouble(),
                codeDepot, valider,     ligneId,  numPiece,
                datePiece};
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
const QString kMovementDepot = QStringLiteral("SELECT Code_Depot FROM Mvt_Stk WHERE ") + sameCode("Num_Mvt");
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
const QString kCompleteMovement =
    QStringLiteral("UPDATE Mvt_Stk SET Quantite_Avant_Mvt = ?, Quantite_Stock = ?, Pamp_Avant_Mvt = ?, "
                   "Pamp_Apres_Mvt = ? WHERE ") +
    sameCode("Num_Mvt");
const QString kNextDepotLine = QStringLiteral("SELECT MAX(num_ligne) FROM det_dep");
const QString kArticleMinMax = QStringLiteral("SELECT Stock_Min, Stock_Max FROM Article WHERE ") +
                               sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne");
const QString kInsertDepotRow =
    QStringLiteral("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel, Stock_Max, "
                   "Stock_Min) VALUES (?, ?, ?, ?, ?, ?)");

} // namespace

// ---- statements kept prepared for a run of postings ------------------------------------------

struct TDataModule1::PostingRun::Statements {
    Database *db = nullptr;
    QHash<QString, QSqlQuery> queries;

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
        statement_ = statement;
    }
    QString label() const { return QString::fromLatin1(routine_) + (statement_ ? *statement_ : QString()); }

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

    void insertMovement(const MovementRow &m)
    {
        setStep("TDataModule1.MouvementStock : ", &kInsertMovement);
        exec(kInsertMovement, m.values());
    }

    // Moves the article by the movement `numMvt` (type 1 entry, 2 exit) and
    // completes the movement row; returns the PAMP after it. With
    // `toInsert`, the movement row is not written yet: it is inserted whole
    // at the end.
    Currency updateStock(const QString &numMvt, const QString &codeArticle, double quantite, int typeMvt,
                         const MovementRow *toInsert = nullptr)
    {
        setStep("TDataModule1.UpdateStock");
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
        if (typeMvt == 1) {
            if (stock > 0) {
                const double divisor = quantite + stock;
                if (quantite != 0 && divisor > 0)
                    newPamp = (basis * stock + puRevient * quantite) / divisor;
            } else if (quantite > 0) {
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
        QString depot = toInsert ? toInsert->codeDepot : scalar(kMovementDepot, {numMvt, numMvt}).toString();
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
            const double delta = typeMvt == 1 ? quantite : typeMvt == 2 ? -quantite : 0.0;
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
            const Currency marge =
                puRevient > Currency() ? (puVente - puRevient) * 100.0 / puRevient.toDouble() : Currency();
            exec(kWriteArticleEntry, {stock, newPamp.toDouble(), today, marge.toDouble(), articleId});
        } else {
            exec(kWriteArticleExit, {stock, newPamp.toDouble(), today, articleId});
        }
        if (toInsert) {
            setStep("TDataModule1.MouvementStock : ", &kInsertPostedMovement);
            exec(kInsertPostedMovement,
                 toInsert->values() + QVariantList{stockBefore, stock, basis.toDouble(), newPamp.toDouble()});
        } else {
            exec(kCompleteMovement,
                 {stockBefore, stock, basis.toDouble(), newPamp.toDouble(), numMvt, numMvt});
        }
        return newPamp;
    }

    // The next movement number: the greatest six-digit number plus one, read
    // from the end of the journal's number index instead of sorting the whole
    // journal. Numbers of another length or form at the top of the index (or
    // none at all, or the last six-digit number reached) are left to
    // NextKeyNumber, which reads them all.
    std::optional<QString> nextMovementNumber()
    {
        setStep("TDataModule1.PostStockMovement");
        // The greatest number that begins with a digit (':' follows '9').
        static const QString greatestSql =
            QStringLiteral("SELECT Num_Mvt FROM Mvt_Stk WHERE Num_Mvt%1 < ? ORDER BY Num_Mvt%1 DESC")
                .arg(tdv::db::SqlDialect::foldCollate());
        const QString greatest = scalar(greatestSql, {QStringLiteral(":")}).toString();
        if (greatest.size() != 6)
            return std::nullopt;
        for (const QChar c : greatest)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        const qint64 next = greatest.toLongLong() + 1;
        if (next > 999999)
            return std::nullopt;
        return QStringLiteral("%1").arg(next, 6, 10, QLatin1Char('0'));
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
    const QString *statement_ = nullptr;
};

} // namespace

// ---- the posting sequence --------------------------------------------------------------------

QString TDataModule1::PostStockMovement(const StockPosting &posting, double *pamp)
{
    const int typeMvt = posting.TypeMvt == QLatin1String("E")   ? 1
                        : posting.TypeMvt == QLatin1String("S") ? 2
                                                                : 0;
    if (typeMvt == 0 || !std::isfinite(posting.Quantite) || posting.Quantite <= 0 ||
        !std::isfinite(posting.Pu) || std::abs(posting.Pu) > 1e14 || posting.CodeArticle.isEmpty())
        refuse(*this, postingText("strmsgIncorrectMovement",
                                  "Mouvement de stock incorrect : l'article, le type (entrée ou sortie) et "
                                  "une quantité positive sont obligatoires."));

    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    StockLedger ledger(db, activeRuns().value(this));
    std::optional<EngineError> failure;
    std::optional<PostingRefusal> refusal;
    QString number;
    Currency newPamp;
    try {
        QStringList tables{QStringLiteral("Article"), QStringLiteral("Mvt_Stk"), QStringLiteral("det_dep")};
        if (posting.EncoursId != 0)
            tables << QStringLiteral("encours_stock");
        tdv::db::TableLocks locks(db, tables);
        Transaction tx(db);
        if (posting.EncoursId != 0) {
            // Gone means posted or deleted by another workstation since the
            // screen read it: posting it again would move the stock twice.
            ledger.setStep("TDataModule1.PostStockMovement");
            if (ledger.exec(QStringLiteral("DELETE FROM encours_stock WHERE encours_id = ?"),
                            {posting.EncoursId}) == 0)
                throw PostingRefusal{postingText(
                    "strmsgPendingRowGone", "Cette ligne d'encours n'existe plus : elle a été validée ou "
                                            "supprimée sur un autre poste.")};
        }
        if (const std::optional<QString> next = ledger.nextMovementNumber())
            number = *next;
        else
            NextKeyNumber(QStringLiteral("database"), QStringLiteral("Mvt_Stk"), QStringLiteral("Num_Mvt"),
                          QString(), number);
        MovementRow row;
        row.numMvt = number;
        row.typeMvt = posting.TypeMvt;
        row.libelle = posting.Libelle;
        row.codeArticle = posting.CodeArticle;
        row.operation = posting.Operation;
        row.codeDepot = posting.CodeDepot;
        row.numPiece = posting.NumPiece;
        row.quantite = posting.Quantite;
        row.pu = posting.Pu;
        row.dateMvt = posting.DateMvt.isValid() ? posting.DateMvt : QDate::currentDate();
        row.datePiece = posting.DatePiece;
        row.valider = posting.Valider;
        row.ligneId = posting.LigneId;
        newPamp = ledger.updateStock(number, posting.CodeArticle, posting.Quantite, typeMvt, &row);
        tx.commit();
    } catch (const EngineError &e) {
        // Refused at once, nothing written: the caller may try again.
        if (e.code() == ErrorCode::TableBusy)
            throw;
        failure = e;
    } catch (const PostingRefusal &r) {
        refusal = r;
    }
    if (refusal)
        refuse(*this, refusal->text);
    if (failure) {
        reportEngineError(*this, *failure, ledger.label());
        tdv::abortSilently();
    }
    if (pamp)
        *pamp = newPamp.toDouble();
    return number;
}

// ---- the routines one by one -----------------------------------------------------------------

void TDataModule1::MouvementStock(const QString &NumMvt, const QString &TypeMvt, const QString &Libelle,
                                  const QString &CodeArticle, const QString &Operation,
                                  const QString &CodeDepot, const QString &NumPiece, double Quantite,
                                  double Pu, const QDate &DateMvt, const QDate &DatePiece, bool Valider,
                                  int LigneId)
{
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    StockLedger ledger(db);
    std::optional<EngineError> failure;
    try {
        Transaction tx(db);
        MovementRow row;
        row.numMvt = NumMvt;
        row.typeMvt = TypeMvt;
        row.libelle = Libelle;
        row.codeArticle = CodeArticle;
        row.operation = Operation;
        row.codeDepot = CodeDepot;
        row.numPiece = NumPiece;
        row.quantite = Quantite;
        row.pu = Pu;
        row.dateMvt = DateMvt;
        row.datePiece = DatePiece;
        row.valider = Valider;
        row.ligneId = LigneId;
        ledger.insertMovement(row);
        tx.commit();
    } catch (const EngineError &e) {
        failure = e;
    }
    if (failure) {
        reportEngineError(*this, *failure, ledger.label());
        tdv::abortSilently();
    }
}

double TDataModule1::UpdateStock(const QString &NumMvt, const QString &CodeArticle, double /*Price*/,
                                 double Quantite, int TypeMvt)
{
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    StockLedger ledger(db);
    std::optional<EngineError> failure;
    std::optional<PostingRefusal> refusal;
    Currency newPamp;
    try {
        Transaction tx(db);
        newPamp = ledger.updateStock(NumMvt, CodeArticle, Quantite, TypeMvt);
        tx.commit();
    } catch (const EngineError &e) {
        failure = e;
    } catch (const PostingRefusal &r) {
        refusal = r;
    }
    if (refusal)
        refuse(*this, refusal->text);
    if (failure) {
        reportEngineError(*this, *failure, ledger.label());
        tdv::abortSilently();
    }
    return newPamp.toDouble();
}

void TDataModule1::UpdateMvtStkFromDepot(const QString &NumMvt, const QString &CodeArticle, double Quantite,
                                         const QString &CodeDepot, int TypeMvt)
{
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    Transaction tx(db);
    Currency puAchat, basis;
    {
        QSqlQuery article = db.run(QStringLiteral("SELECT Pu_achat_HT, PAMP FROM Article WHERE ") +
                                       sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne"),
                                   {CodeArticle, CodeArticle});
        if (article.next()) {
            puAchat = asCurrency(article.value(0));
            const Currency pamp = asCurrency(article.value(1));
            basis = pamp.isZero() ? puAchat : pamp;
        }
    }
    double inDepot = asDouble(db.scalar(kReadDepotStock, {CodeDepot, CodeArticle, CodeArticle}));
    const double before = TypeMvt == 1 ? inDepot - Quantite : inDepot + Quantite;
    db.exec(
        QStringLiteral("UPDATE Mvt_Stk SET Quantite_Avant_Mvt = ?, Quantite_Stock = ?, Pamp_Avant_Mvt = ?, "
                       "Pamp_Apres_Mvt = ?, Pu_Ht = ? WHERE ") +
            sameCode("Num_Mvt"),
        {before, inDepot, basis.toDouble(), basis.toDouble(), puAchat.toDouble(), NumMvt, NumMvt});
    if (inDepot < 0) {
        inDepot = 0;
        db.exec(kWriteDepotStock, {inDepot, CodeDepot, CodeArticle, CodeArticle});
    }
    tx.commit();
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
