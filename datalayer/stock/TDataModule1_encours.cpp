// Pending stock: the document lines waiting on encours_stock to become stock
// movements, whether a line has already moved, and the ordered and
// theoretical quantities of the articles.
//
// A pending row is keyed by its document line (ligne_id, type_piece,
// num_piece, date_piece) and the article it moves: a composed article sold
// in bill-of-materials mode "v" gives one row per managed element, all on the
// same line. Once a movement carries the line, the line is frozen: saves
// leave its rows alone.
#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/schema/DocumentKind.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/TheoreticalStock.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/LockGuard.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <exception>
#include <optional>

using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::Transaction;

using namespace tdv::data::dm;

namespace {

// The document kinds that queue pending stock.
using PieceKind = tdv::data::DocumentKind;

const PieceKind *kindOf(const QString &typePiece)
{
    return tdv::data::pendingStockKind(typePiece);
}

bool isSales(const PieceKind &kind)
{
    return kind.stock == tdv::data::StockDirection::Out;
}

// Saves check it is not held by a posting run on another workstation.
const QString kPendingTable = QStringLiteral("encours_stock");

// The journal rows of a document line (code, code, line, number[, date]).
const QString kPostedLineAnyDate = QStringLiteral("SELECT ligne_id FROM Mvt_Stk WHERE ") +
                                   sameCode("Code_Article") +
                                   QStringLiteral(" AND ligne_id = ? AND num_piece = ?");
const QString kPostedLine = kPostedLineAnyDate + QStringLiteral(" AND Date_Piece = ?");
// Whatever article moved for the line (line, number, date).
const QString kMovedLine =
    QStringLiteral("SELECT ligne_id FROM Mvt_Stk WHERE ligne_id = ? AND num_piece = ? AND Date_Piece = ?");

// Writing a pending row, new or queued before.
const QString kInsertPending = QStringLiteral(
    "INSERT INTO encours_stock (encours_id, ligne_id, num_piece, date_piece, type_piece, quantite, "
    "code_tiers, article_id, type_mvt, modified, utilisateur, nomenclature, code_depot, nom_tiers, "
    "nom_depot, "
    "pu) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kUpdatePending = QStringLiteral(
    "UPDATE encours_stock SET num_piece = ?, date_piece = ?, nomenclature = ?, type_piece = ?, quantite = ?, "
    "code_tiers = ?, nom_tiers = ?, nom_depot = ?, article_id = ?, type_mvt = ?, modified = ?, "
    "utilisateur = ?, code_depot = ?, pu = ? WHERE ligne_id = ? AND type_piece = ? AND num_piece = ? AND "
    "date_piece = ? AND article_id = ?");

} // namespace

// ---- writing the rows of a document ----------------------------------------------------------

int TDataModule1::UpdateEncoursStock(tdv::db::DataSet &Lines, const QString &TypePiece,
                                     const QString &CodeTiers, const QString &NumPiece,
                                     const QString &TypeMvt, const QString & /*Mode*/, const QDate &DatePiece)
{
    // Only the document kind the company settings name as the stock-moving
    // stage queues its lines.
    const PieceKind *kind = kindOf(TypePiece);
    if (!kind || TypeMvt != kind->typeMvt())
        return 0;
    const QString stage = isSales(*kind) ? ValidationStockVente : ValidationStockAchat;
    if (stage != QLatin1String(kind->pendingStage))
        return 0;

    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    const QDateTime modified = QDateTime::currentDateTime();
    const bool expandKits = isSales(*kind) && ModeGestionNomen == QLatin1String("v");
    const QString noteText = QStringLiteral("Elément composant l'article : ");
    const QString user = UserName.left(15);

    // The rows are gathered first, then written: what every row shares (the
    // party's name, the warehouses' names, the document's rows already
    // queued, the new rows' numbers) is read once for the whole document.
    struct Row {
        int ligneId;
        int articleId;
        QString note;
        double quantite;
        QString codeDepot;
    };
    std::vector<Row> rows;
    Lines.disableControls();
    try {
        Transaction tx(db);
        // A posting run holds the table: the save meets it busy and writes
        // nothing, rather than change a line the run is moving.
        db.checkWritable(kPendingTable);
        // The line's article, with the warehouse of the stored line in the
        // same statement.
        const QString articleOfLine =
            QStringLiteral("SELECT Num_Ligne, Compose, STOCK_GERE, Code_article, (SELECT code_depot FROM %1 "
                           "WHERE num_ligne = ?) FROM Article WHERE ")
                .arg(QString::fromLatin1(kind->linesTable)) +
            sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne LIMIT 1");
        // A line already moved is never rewritten (a composed article's line
        // also when one of its elements has moved).
        const auto add = [&](int ligneId, int articleId, const QString &articleCode, bool composed,
                             const QString &note, double quantite, const QString &codeDepot) {
            if (!IsLinePostedToStock(nullptr, ligneId, NumPiece, articleCode, DatePiece, composed))
                rows.push_back({ligneId, articleId, note, quantite, codeDepot});
        };
        QSet<int> documentLines;
        for (Lines.first(); !Lines.eof(); Lines.next()) {
            const QString code = Lines.fieldByName(QStringLiteral("code_article"))->asString();
            const int ligneId = Lines.fieldByName(QStringLiteral("num_ligne"))->asInteger();
            const double quantite = Lines.fieldByName(QString::fromLatin1(kind->quantityField))->asFloat();
            documentLines.insert(ligneId);

            const std::vector<QVariantList> article = db.rows(articleOfLine, {ligneId, code, code});
            if (article.empty())
                continue; // a line without a known article moves nothing
            const int articleId = article[0].at(0).toInt();
            const bool composed = article[0].at(1).toBool();
            const bool managed = article[0].at(2).toBool();
            const QString articleCode = article[0].at(3).toString();
            if (!managed && !(expandKits && composed))
                continue;
            const QString codeDepot = article[0].at(4).toString();
            if (managed)
                add(ligneId, articleId, articleCode, composed, QString(), quantite, codeDepot);
            if (expandKits && composed) {
                const std::vector<QVariantList> elements = db.rows(
                    QStringLiteral("SELECT A.Num_Ligne, C.Quantite, A.STOCK_GERE, A.Code_article, A.Compose "
                                   "FROM Compose C INNER JOIN Article A ON C.Code_Element = A.Code_article "
                                   "WHERE C.Code_Article = ? ORDER BY C.num_ligne"),
                    {code});
                for (const QVariantList &e : elements)
                    if (e.at(2).toBool())
                        add(ligneId, e.at(0).toInt(), e.at(3).toString(), e.at(4).toBool(), noteText + code,
                            asDouble(e.at(1)) * quantite, codeDepot);
            }
        }

        // The document's rows already queued, by line and article. A row
        // that no line of the document asks for any more (its line deleted,
        // given another article, or an article whose stock is not managed)
        // goes: posting it would move stock the document no longer moves.
        // Rows of a line whose stock has moved stay, as the line does.
        QSet<QPair<int, int>> wanted;
        for (const Row &r : rows)
            wanted.insert({r.ligneId, r.articleId});
        QSet<QPair<int, int>> queued;
        for (const QVariantList &r :
             db.rows(QStringLiteral("SELECT encours_id, ligne_id, article_id FROM encours_stock WHERE "
                                    "type_piece = ? AND num_piece = ? AND date_piece = ?"),
                     {TypePiece, NumPiece, DatePiece})) {
            const QPair<int, int> key{r.at(1).toInt(), r.at(2).toInt()};
            if (wanted.contains(key)) {
                queued.insert(key);
                continue;
            }
            if (documentLines.contains(key.first) && anyRow(db, kMovedLine, {key.first, NumPiece, DatePiece}))
                continue;
            db.exec(QStringLiteral("DELETE FROM encours_stock WHERE encours_id = ?"), {r.at(0)});
        }

        if (!rows.empty()) {
            const QString nomTiers =
                db.scalar(QStringLiteral("SELECT nom FROM %1 WHERE %2 = ?")
                              .arg(QLatin1String(kind->partyTable), QLatin1String(kind->partyKey)),
                          {CodeTiers})
                    .toString();
            QSet<QPair<int, int>> made;
            for (const Row &r : rows)
                if (!queued.contains({r.ligneId, r.articleId}))
                    made.insert({r.ligneId, r.articleId});
            const int fresh = int(made.size());
            // The new rows' numbers, taken together: never the number of a
            // row posted or deleted since (a posting screen still showing that
            // row must not post this one).
            qint64 nextId = 0;
            if (fresh > 0) {
                nextId = db.nextAutoIncrement(kPendingTable, QStringLiteral("encours_id"));
                if (fresh > 1)
                    db.setAutoIncrementMark(kPendingTable, QStringLiteral("encours_id"), nextId + fresh - 1);
            }
            QHash<QString, QString> depotNames;
            for (const Row &r : rows) {
                auto depot = depotNames.find(r.codeDepot);
                if (depot == depotNames.end())
                    depot = depotNames.insert(
                        r.codeDepot,
                        r.codeDepot.isEmpty()
                            ? QString()
                            : db.scalar(QStringLiteral("SELECT nom_depot FROM Depot WHERE Code_depot = ?"),
                                        {r.codeDepot})
                                  .toString());
                const double pu = GetPuEncoursStock(TypePiece, NumPiece, DatePiece, r.articleId, r.ligneId);
                if (!queued.contains({r.ligneId, r.articleId})) {
                    db.exec(kInsertPending, {nextId++, r.ligneId, NumPiece, DatePiece, TypePiece, r.quantite,
                                             CodeTiers, r.articleId, TypeMvt, modified, user, r.note,
                                             r.codeDepot, nomTiers, *depot, pu});
                    // A kit's element may come twice on one line: the second
                    // updates the row the first made.
                    queued.insert({r.ligneId, r.articleId});
                } else {
                    db.exec(kUpdatePending,
                            {NumPiece, DatePiece, r.note, TypePiece, r.quantite, CodeTiers, nomTiers, *depot,
                             r.articleId, TypeMvt, modified, user, r.codeDepot, pu, r.ligneId, TypePiece,
                             NumPiece, DatePiece, r.articleId});
                }
            }
        }
        tx.commit();
    } catch (...) {
        Lines.enableControls();
        throw;
    }
    Lines.enableControls();
    Lines.first();
    return 0;
}

void TDataModule1::WriteEncoursStockLigne(int LigneId, int ArticleId, const QString &TypePiece,
                                          const QString &CodeTiers, const QString &NumPiece,
                                          const QString &Utilisateur, const QString & /*Mode*/,
                                          const QString &TypeMvt, const QString &Note, const QDate &DatePiece,
                                          const QDateTime &Modified, double Quantite)
{
    Database &db = companyDb(Session1);
    const PieceKind *kind = kindOf(TypePiece);
    // The checks and the write in one transaction: a posting on another
    // workstation cannot slip in between, and two workstations saving the
    // same document never both insert the row.
    Transaction tx(db);
    db.checkWritable(kPendingTable);
    const QString codeArticle = GetCodeArticleById(ArticleId);
    // A line already moved is never rewritten.
    if (IsLinePostedToStock(nullptr, LigneId, NumPiece, codeArticle, DatePiece, true))
        return;
    QString nomTiers, codeDepot, nomDepot;
    if (kind) {
        nomTiers = db.scalar(QStringLiteral("SELECT nom FROM %1 WHERE %2 = ?")
                                 .arg(QLatin1String(kind->partyTable), QLatin1String(kind->partyKey)),
                             {CodeTiers})
                       .toString();
        codeDepot = db.scalar(QStringLiteral("SELECT code_depot FROM %1 WHERE num_ligne = ?")
                                  .arg(QLatin1String(kind->linesTable)),
                              {LigneId})
                        .toString();
    }
    if (!codeDepot.isEmpty())
        nomDepot = db.scalar(QStringLiteral("SELECT nom_depot FROM Depot WHERE Code_depot = ?"), {codeDepot})
                       .toString();

    const QVariantList key{LigneId, TypePiece, NumPiece, DatePiece, ArticleId};
    const bool exists =
        anyRow(db,
               QStringLiteral("SELECT encours_id FROM encours_stock WHERE ligne_id = ? AND type_piece "
                              "= ? AND num_piece = ? AND date_piece = ? AND article_id = ?"),
               key);
    const double pu = GetPuEncoursStock(TypePiece, NumPiece, DatePiece, ArticleId, LigneId);
    const QString user = Utilisateur.left(15);
    if (!exists) {
        // Never the number of a row posted or deleted since: a posting screen
        // still showing that row must not post this one.
        const qint64 id = db.nextAutoIncrement(QStringLiteral("encours_stock"), QStringLiteral("encours_id"));
        db.exec(kInsertPending, {id, LigneId, NumPiece, DatePiece, TypePiece, Quantite, CodeTiers, ArticleId,
                                 TypeMvt, Modified, user, Note, codeDepot, nomTiers, nomDepot, pu});
    } else {
        db.exec(kUpdatePending,
                QVariantList{NumPiece, DatePiece, Note, TypePiece, Quantite, CodeTiers, nomTiers, nomDepot,
                             ArticleId, TypeMvt, Modified, user, codeDepot, pu} +
                    key);
    }
    tx.commit();
}

// ---- deleting, moving and renumbering --------------------------------------------------------

int TDataModule1::DeleteEncoursStockLigne(int LigneId, const QString &TypePiece, const QString &NumPiece,
                                          const QString & /*CodeArticle*/, const QDate &DatePiece)
{
    try {
        LockTableOrAbort(encours_stock, QStringLiteral("Encours des stocks"));
    } catch (const tdv::SilentAbort &) {
        return 0; // busy: its box has been shown, the caller goes on
    }
    tdv::db::DataSetLockGuard unlock(encours_stock, tdv::db::adoptLock);
    tdv::ui::WaitCursor wait;
    // The article's own row and its element rows alike.
    return companyDb(Session1).exec(
        QStringLiteral("DELETE FROM encours_stock WHERE ligne_id = ? AND type_piece = ? "
                       "AND num_piece = ? AND date_piece = ?"),
        {LigneId, TypePiece, NumPiece, DatePiece});
}

bool TDataModule1::UpdateDepotEncoursStock(int LigneId, const QString &TypePiece,
                                           const QString & /*CodeArticle*/, const QString &NumPiece,
                                           const QString &CodeDepot, const QDate &DatePiece)
{
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    Transaction tx(db);
    db.checkWritable(kPendingTable);
    const QString nomDepot =
        db.scalar(QStringLiteral("SELECT nom_depot FROM Depot WHERE Code_depot = ?"), {CodeDepot}).toString();
    const bool changed =
        db.exec(
            QStringLiteral("UPDATE encours_stock SET code_depot = ?, nom_depot = ? WHERE ligne_id = ? AND "
                           "type_piece = ? AND num_piece = ? AND date_piece = ?"),
            {CodeDepot, nomDepot, LigneId, TypePiece, NumPiece, DatePiece}) > 0;
    tx.commit();
    return changed;
}

void TDataModule1::UpdateNumPieceEncoursStock(const QString &PrevNumPiece, const QString &NewNumPiece,
                                              const QString &CodeTiers, const QDate &DatePiece,
                                              const QString &TypePiece)
{
    tdv::ui::WaitCursor wait;
    // Another kind of document may carry the same number, party and date (a
    // delivery note and its invoice): its rows are not this document's.
    Database &db = companyDb(Session1);
    Transaction tx(db);
    db.checkWritable(kPendingTable);
    db.exec(QStringLiteral("UPDATE encours_stock SET num_piece = ?, date_piece = ? WHERE "
                           "num_piece = ? AND code_tiers = ? AND date_piece = ? AND type_piece = ?"),
            {NewNumPiece, DatePiece, PrevNumPiece, CodeTiers, DatePiece, TypePiece});
    tx.commit();
}

// ---- has the line moved ----------------------------------------------------------------------

bool TDataModule1::IsLinePostedToStock(tdv::db::DataSet *Lines, int LigneId, const QString &NumPiece,
                                       const QString &CodeArticle, const QDate &DatePiece, bool CheckElements)
{
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    if (Lines) {
        // Any line of the document; elements are always looked at. The
        // dataset stays on the first line found.
        for (Lines->first(); !Lines->eof(); Lines->next()) {
            const int ligneId = Lines->fieldByName(QStringLiteral("num_ligne"))->asInteger();
            const QString code = Lines->fieldByName(QStringLiteral("code_article"))->asString();
            if (anyRow(db, kPostedLineAnyDate, {code, code, ligneId, NumPiece}) ||
                IsComposantPostedToStock(ligneId, NumPiece, code, DatePiece))
                return true;
        }
        return false;
    }
    if (anyRow(db, kPostedLine, {CodeArticle, CodeArticle, LigneId, NumPiece, DatePiece}))
        return true;
    return CheckElements && IsComposantPostedToStock(LigneId, NumPiece, CodeArticle, DatePiece);
}

bool TDataModule1::IsComposantPostedToStock(int LigneId, const QString &NumPiece, const QString &CodeArticle,
                                            const QDate &DatePiece)
{
    Database &db = companyDb(Session1);
    if (!db.scalar(QStringLiteral("SELECT Compose FROM Article WHERE ") + sameCode("Code_article") +
                       QStringLiteral(" ORDER BY Num_Ligne"),
                   {CodeArticle, CodeArticle})
             .toBool())
        return false;
    // One level: elements of elements are not followed.
    const std::vector<QVariantList> elements =
        db.rows(QStringLiteral("SELECT Code_Element FROM Compose WHERE ") + sameCode("Code_Article"),
                {CodeArticle, CodeArticle});
    for (const QVariantList &e : elements)
        if (IsLinePostedToStock(nullptr, LigneId, NumPiece, e.at(0).toString(), DatePiece, false))
            return true;
    return false;
}

// ---- prices and theoretical stock ------------------------------------------------------------

double TDataModule1::GetPuEncoursStock(const QString &TypePiece, const QString & /*NumPiece*/,
                                       const QDate & /*DatePiece*/, int ArticleId, int LigneId)
{
    try {
        const PieceKind *kind = kindOf(TypePiece);
        if (!kind)
            return 0;
        Database &db = companyDb(Session1);
        if (isSales(*kind)) {
            const char *field = TypePuCalculPamp == QLatin1String("ACHAT")     ? "Pu_achat_HT"
                                : TypePuCalculPamp == QLatin1String("REVIENT") ? "PU_REVIENT"
                                : TypePuCalculPamp == QLatin1String("PAMP")    ? "PAMP"
                                                                               : nullptr;
            if (!field)
                return 0;
            return asDouble(db.scalar(
                QStringLiteral("SELECT %1 FROM Article WHERE Num_Ligne = ?").arg(QLatin1String(field)),
                {ArticleId}));
        }
        const QString codeArticle = GetCodeArticleById(ArticleId);
        const bool revient = TypePiece == QLatin1String("FF") && TypePuCalculPamp == QLatin1String("REVIENT");
        return asDouble(
            db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE num_ligne = ? AND Code_article = ?")
                          .arg(QLatin1String(revient ? "pu_revient" : "Pu"), QLatin1String(kind->linesTable)),
                      {LigneId, codeArticle}));
    } catch (const std::exception &) {
        return 0;
    }
}

void TDataModule1::UpdateStockTheorique(const std::function<void()> &step)
{
    const std::vector<tdv::data::StockStatement> statements = tdv::data::theoreticalStockStatements();
    Database &db = companyDb(Session1);
    for (const auto &s : statements) {
        std::optional<EngineError> failure;
        {
            tdv::ui::WaitCursor wait;
            try {
                db.exec(s.sql, s.params);
            } catch (const EngineError &e) {
                failure = e;
            }
        }
        if (failure) {
            WriteErrorLog(failure->message(), QStringLiteral("TDataModule1.UpdateStockTheorique") + s.sql);
            tdv::ui::warningBeep();
            tdv::ui::messageBox(
                textOr(strstrError, "Erreur"),
                failure->message() + QLatin1Char('\r') +
                    textOr(strmsgErrorsLog, "Si le problème persiste, veuillez contacter l'auteur/editeur."),
                tdv::ui::Icon::Error);
            tdv::abortSilently();
        }
        if (step)
            step();
    }
}
