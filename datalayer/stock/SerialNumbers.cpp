/*
 * Reads and writes the num_serie rows of one article for the serial-number dialog of document
 * cards, and finds the stored document line that dialog is opened for. The three writers first
 * refuse while the calling card is editing, then run one statement or a short read-then-write
 * inside serialUnit, under the write lock of num_serie and the label "TfmNumeroSerie". serialLine
 * picks one of five joined queries by source; a delivery-note line taken from an order or invoice
 * is looked up again as that line. kWords ties each source to its mode word, read in both
 * directions.
 */
#include "datalayer/stock/SerialNumbers.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/documents/DeliveryNotes.h"
#include "datalayer/stock/StockWork_p.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"

namespace tdv::data {

namespace {

using db::Database;

constexpr const char *kModule = "SerialNumbers";

// Texts of the refusals raised here, under the keys the callers test.
const RefusalTexts
    kTexts(kModule,
           {
               {"strmsgMustExecuteOnBrowseMode", "Veuillez effectuer cette opération en mode consultation."},
               {"strmsgEnterSerialNo", "Saisissez le n° de série, cliquez sur supprimer  sinon."},
               {"strmsgNoArticle", "Code article obligatoire"},
               {"strmsgSerialGone", "Ce numéro de série n'existe plus."},
           });

// Every refusal of this file carries the module name "SerialNumbers"; detail stays empty unless
// given.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

const QString kLabel = QStringLiteral("TfmNumeroSerie");
const QStringList kTables{QStringLiteral("num_serie")};

// Runs `work` as one unit on the module, with kTables locked for writing and kLabel as its label;
// the work's Refusal is judged by ok() to tell a successful unit.
template <class Work> Refusal serialUnit(TDataModule1 &module, Work &&work)
{
    return dm::lockedUnitOfWork(module, kLabel, kTables, std::forward<Work>(work),
                                [](const Refusal &r) { return r.ok(); });
}

} // namespace

QList<SerialNumber> serialNumbers(TDataModule1 &module, const QString &codeArticle)
{
    QList<SerialNumber> out;
    // dm::sameCode is the only placeholder part, so the article is bound twice; the LEFT JOIN
    // keeps numbers whose empl_id matches no place, their placeName then empty.
    for (const QVariantList &r :
         dm::companyDb(module.Session1)
             .rows(QStringLiteral("SELECT S.num_ligne, S.Num_Serie, S.Code_article, S.livrer, "
                                  "S.Num_Commande, S.Date_Piece, S.code_fab, S.empl_id, E.EMPL_LIBELLE "
                                  "FROM num_serie S LEFT JOIN emplacement E ON E.EMPL_ID = S.empl_id "
                                  "WHERE ") +
                       dm::sameCode("S.Code_article") + QStringLiteral(" ORDER BY S.num_ligne"),
                   {codeArticle, codeArticle})) {
        SerialNumber s;
        s.id = r.value(0).toInt();
        s.numSerie = r.value(1).toString();
        s.codeArticle = r.value(2).toString();
        s.livrer = r.value(3).toBool();
        s.numCommande = r.value(4).toString();
        s.datePiece = db::dateFromStorage(r.value(5));
        s.codeFab = r.value(6).toString();
        s.emplId = r.value(7).toInt();
        s.placeName = r.value(8).toString();
        out.append(s);
    }
    return out;
}

Refusal addSerialNumber(TDataModule1 &module, const SerialDocument &doc, const QString &numSerie, int *id)
{
    // All checks run before the unit, so a refused call takes no lock and writes nothing.
    if (doc.editing)
        return refused("strmsgMustExecuteOnBrowseMode");
    if (numSerie.trimmed().isEmpty())
        return refused("strmsgEnterSerialNo");
    if (doc.codeArticle.isEmpty())
        return refused("strmsgNoArticle");
    // Set inside the work and copied to *id only on success, so a failing unit leaves *id as it
    // was.
    int key = 0;
    const Refusal out = serialUnit(module, [&](Database &db) -> Refusal {
        // The next key is the greatest num_ligne plus one, read inside the locked unit just before
        // the insert: keys 4 and 9 give 10; on an empty table MAX is NULL, toInt gives 0, the key
        // 1.
        key = db.scalar(QStringLiteral("SELECT MAX(num_ligne) FROM num_serie")).toInt() + 1;
        // The number is trimmed and cut to 30 characters and the document number to 15; livrer
        // true marks it in stock, and an invalid document date stores NULL.
        db.exec(
            QStringLiteral("INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, livrer, Num_Commande, "
                           "Date_Piece) VALUES (?, ?, ?, ?, ?, ?)"),
            {key, numSerie.trimmed().left(30), doc.codeArticle, true, doc.number.left(15),
             doc.date.isValid() ? QVariant(doc.date) : QVariant()});
        return {};
    });
    if (out.ok() && id)
        *id = key;
    return out;
}

Refusal toggleSerialNumber(TDataModule1 &module, const SerialDocument &doc, int id)
{
    if (doc.editing)
        return refused("strmsgMustExecuteOnBrowseMode");
    return serialUnit(module, [&](Database &db) -> Refusal {
        // The current livrer is read inside the unit, so the toggle acts on the stored state; a
        // row deleted meanwhile gives strmsgSerialGone.
        const auto rows = db.rows(QStringLiteral("SELECT livrer FROM num_serie WHERE num_ligne = ?"), {id});
        if (rows.empty())
            return refused("strmsgSerialGone");
        // Example: livrer true becomes false with this document's number and date; livrer false
        // becomes true with an empty Num_Commande and a NULL Date_Piece, whatever document it
        // named.
        if (rows.front().value(0).toBool())
            db.exec(QStringLiteral("UPDATE num_serie SET Num_Commande = ?, Date_Piece = ?, livrer = ? WHERE "
                                   "num_ligne = ?"),
                    {doc.number.left(15), doc.date.isValid() ? QVariant(doc.date) : QVariant(), false, id});
        else
            db.exec(QStringLiteral("UPDATE num_serie SET Num_Commande = ?, Date_Piece = ?, livrer = ? WHERE "
                                   "num_ligne = ?"),
                    {QString(), QVariant(), true, id});
        return {};
    });
}

Refusal deleteSerialNumber(TDataModule1 &module, const SerialDocument &doc, int id)
{
    if (doc.editing)
        return refused("strmsgMustExecuteOnBrowseMode");
    return serialUnit(module, [&](Database &db) -> Refusal {
        // An id with no row deletes nothing and the unit still returns ok.
        db.exec(QStringLiteral("DELETE FROM num_serie WHERE num_ligne = ?"), {id});
        return {};
    });
}

namespace {

struct SourceWord {
    SerialSource source;
    const char *word;
};
// Each source appears once; both lookups below walk the table and take the first match.
constexpr SourceWord kWords[] = {{SerialSource::ClientOrder, "commande"},
                                 {SerialSource::StockExit, "SortieStock"},
                                 {SerialSource::ClientInvoice, "FactureClient"},
                                 {SerialSource::SupplierInvoice, "factureAchat"},
                                 {SerialSource::DeliveryNote, "BonLivraison"}};

// Number, date and article of the line, its header joined: one statement
// per source, the line's key bound.
const char *lineQuery(SerialSource source)
{
    switch (source) {
    case SerialSource::ClientOrder:
        return "SELECT H.Num_Commande, H.Date_Commande, L.Code_article FROM Detail_Commande L "
               "JOIN Commande_Client H ON H.Num_Commande = L.Num_commande WHERE L.num_ligne = ?";
    case SerialSource::StockExit:
        return "SELECT H.Num_BS, H.Date_BS, L.Code_article FROM Detail_Sortie_Stock L "
               "JOIN Sortie_Stock H ON H.Id_SortieStock = L.Id_SortieStock WHERE L.num_ligne = ?";
    case SerialSource::ClientInvoice:
        return "SELECT H.Num_Fact, H.Date_fact, L.Code_article FROM facture_ligne L "
               "JOIN Facture H ON H.Num_Ligne = L.id_fact WHERE L.num_ligne = ?";
    case SerialSource::SupplierInvoice:
        return "SELECT H.Num_Fact, H.Date_fact, L.Code_article FROM facture_ligne_achat L "
               "JOIN Facture_Achat H ON H.Id_Facture = L.Id_Facture WHERE L.num_ligne = ?";
    case SerialSource::DeliveryNote:
        return "SELECT H.Num_Livraison, H.Date_Livraison, L.Code_article FROM Detail_Livraison L "
               "JOIN Livraison H ON H.Id_Livraison = L.Id_Livraison WHERE L.num_ligne = ?";
    }
    // Reached only by a value outside the five enumerators, giving an empty statement.
    return "";
}

} // namespace

std::optional<SerialSource> serialSourceOf(const QString &mode)
{
    // The comparison is exact, letter case included: "Commande" gives nullopt.
    for (const SourceWord &w : kWords)
        if (mode == QLatin1String(w.word))
            return w.source;
    return std::nullopt;
}

QString serialModeWord(SerialSource source)
{
    for (const SourceWord &w : kWords)
        if (w.source == source)
            return QString::fromLatin1(w.word);
    return {};
}

std::optional<SerialLine> serialLine(TDataModule1 &module, SerialSource source, int lineId)
{
    Database &db = dm::companyDb(module.Session1);
    // A delivery-note line is first traced to its origin; an order or invoice origin is read as
    // that line instead, with source set to it, and the recursion stops there since that source is
    // no longer DeliveryNote. Any other origin reads the note's own line.
    if (source == SerialSource::DeliveryNote) {
        const LineOrigin origin = deliveryLineOrigin(db, lineId);
        if (origin.origin == DeliveryOrigin::Order)
            return serialLine(module, SerialSource::ClientOrder, origin.lineId);
        if (origin.origin == DeliveryOrigin::Invoice)
            return serialLine(module, SerialSource::ClientInvoice, origin.lineId);
    }
    const auto rows = db.rows(QString::fromLatin1(lineQuery(source)), {lineId});
    if (rows.empty())
        return std::nullopt;
    const QVariantList &r = rows.front();
    SerialLine out;
    out.source = source;
    // The document number is trimmed of padding; the article code is kept as stored.
    out.document.number = r.value(0).toString().trimmed();
    out.document.date = db::dateFromStorage(r.value(1));
    out.document.codeArticle = r.value(2).toString();
    // Orders and exits show the article's name; invoices its name with the reference.
    const bool simple = source == SerialSource::ClientOrder || source == SerialSource::StockExit ||
                        source == SerialSource::DeliveryNote;
    out.document.articleName = module.ArticleDesignation(out.document.codeArticle, simple);
    return out;
}

int locateSerialNumber(const QList<SerialNumber> &numbers, const QString &text)
{
    // Blank text finds nothing instead of matching a blank number; both sides are trimmed and
    // compared whole, letter case aside, so " sn-001 " finds "SN-001"; the first match wins.
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < numbers.size(); ++i)
        if (numbers[i].numSerie.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace tdv::data
