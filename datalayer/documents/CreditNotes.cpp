/*
 * Manages client credit notes written against invoices: the card's edit session, what each invoice
 * still leaves to credit, validation with stock return, deletion, removal of one article, refund,
 * and the list. creditableLines is the central rule: per article, the quantity invoiced less what
 * other credit notes already credit. setInvoice, takeInvoiceLines, addArticle and save all measure
 * against it, and save checks it again under the Facture lock in beforeCommit. A CreditNoteEdit is
 * opened by open or openNew, then set up with setClient, setInvoice and its lines, and save closes
 * it on success. Refusals are keys into kTexts, and validation, deletion and refund log a
 * transaction when they succeed.
 */
#include "datalayer/documents/CreditNotes.h"
#include "datalayer/documents/SalesWork_p.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockPostings.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;

namespace {

// Section name both for kTexts and for every Refusal built here, so each key is resolved in this
// section.
const char *const kModule = "CreditNotes";

// French texts of section "CreditNotes" (the store gives the other languages).
const RefusalTexts kTexts(
    kModule,
    {
        {"strmsgAccessLevel", "Accés refusé !! Niveau requis : "},
        {"strmsgNotFound", "L'avoir n'existe pas."},
        {"strmsgSelectCustomerFromList", "Vous devez sélectionner un client depuis la liste"},
        {"strmsgNoInvoice", "Choisissez la facture du client à créditer."},
        {"strmsgInvoiceNotOfClient", "La facture choisie n'est pas une facture de ce client."},
        {"strmsgNothingLeft", "Tout ce que porte la facture a déjà été crédité."},
        {"strmsgBeyondInvoiced", "Quantité au-delà de ce qui reste à créditer sur la facture : "},
        {"strmsgNoInuput", "Aucune saisie d'articles effectuée !"},
        {"strmsgMissingCodeArticleOrQty",
         "Code article et/ou qté manquant. Vérifiez les lignes de détails : "},
        {"strstrDateIncorrect", "Date incorrecte !"},
        {"strmsgPleaseEnterFactureId", "Numéro de l'avoir obligatoire !"},
        {"strmsgNumeroAlreadyUsed", "Le numéro de l'avoir est utilisé pour l'année en cours : "},
        {"strmsgNumberInvalid", "Numéro incorrect : "},
        {"strmsgNumberTooLong", "Le numéro est trop long pour être enregistré : "},
        {"strmsgCounterOutOfOrder", "Le compteur des avoirs est en désordre : le numéro suivant est refusé."},
        {"strmsgPieceValider", "Les modifications ne sont pas autorisées sur une pièce validée."},
        {"strmsgCannotDeleteWhenValidated",
         "La suppression n'est pas autorisée lorsque la pièce est validée."},
        {"strmsgAvoirValidated", "Avoir déjà validé : "},
        {"strmsgCannotRembourse", "Le remboursement est impossible. Motif :\navoir non validé."},
        {"strmsgAlreadyRembourser", "Avoir déjà remboursé : "},
        {"strmsgAvoirIsInPayment", "Avoir utilisé dans un règlement : "},
        {"strmsgArclieBloquer", "Article bloqué : "},
        {"strmsgArticleInserted", "Article déjà inséré. Voulez-vous le rajouter ? "},
        {"strmsgPrixIndefini", "Insertion impossible. PU de vente non défini : "},
        {"strmsgArticleUnknown", "L'article n'existe pas : "},
        {"strmsgEngineError", "Erreur de la base de données : "},
        {"strmsgOperationRefused", "Opération abandonnée : rien n'a été enregistré."},
    });

// Every refusal in this file passes through here. The detail travels with the key, for example the
// required level or an article code.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// The levels used below are 3 to open, create or remove an article, and 4 to validate, delete or
// refund.
Refusal needLevel(int level)
{
    return refused("strmsgAccessLevel", QString::number(level));
}

Currency money(const QVariant &v)
{
    // A null column gives a default Currency(), and any other value goes through double into
    // Currency.
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

QString fieldText(tdv::db::DataSet &t, const char *f)
{
    return t.fieldByName(QString::fromLatin1(f))->asString();
}

bool onlyDigits(const QString &s)
{
    // Both helpers accept an empty string, because all_of over nothing is true, so an empty prefix
    // or number passes save's first check.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}
bool onlyLetters(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetter(); });
}

constexpr int kNumberSize = 8;    // Avoir.Num_Avoir
constexpr int kLabelSize = 50;    // Mvt_Stk.Libelle
constexpr double kEpsilon = 1e-9; // quantities compared as typed

QString articleKey(const QString &code)
{
    // Articles are matched across invoice lines, credit lines and the Article table by trimmed,
    // upper-case code, so " ab1 " and "AB1" are one key.
    return code.trimmed().toUpper();
}

// The part of an Avoir row the operations below need. invoiceId is 0 when id_fact is null, which
// the callers treat as having no invoice.
struct Head {
    QString number, client, invoiceNumber;
    QDate date;
    int invoiceId = 0;
    bool validated = false, refunded = false;
};

std::optional<Head> readHead(Database &db, int id)
{
    // Reads by Num_Ligne, the row identifier, not by the printed number, and yields nullopt when
    // no row matches.
    const auto rows =
        db.rows(QStringLiteral("SELECT Num_Avoir, Code_Client, Num_Fact, Date_avoir, id_fact, Valider, "
                               "Rembourser FROM Avoir WHERE Num_Ligne = ?"),
                {id});
    if (rows.empty())
        return std::nullopt;
    const QVariantList &r = rows.front();
    return Head{r.value(0).toString(), r.value(1).toString(),
                r.value(2).toString(), tdv::db::dateFromStorage(r.value(3)),
                r.value(4).toInt(),    r.value(5).toBool(),
                r.value(6).toBool()};
}

// The invoice names the last of its credit notes still stored (none: it is
// free for another one).
void relinkInvoice(Database &db, int invoiceId)
{
    // Ids of zero or below stand for no invoice, so there is nothing to relink.
    if (invoiceId <= 0)
        return;
    // Takes the newest credit note, by Num_Ligne, still pointing at the invoice. A null result
    // stores an empty Num_Avoir and sets Transf_avoir to false.
    const QVariant last = db.scalar(
        QStringLiteral("SELECT Num_Avoir FROM Avoir WHERE id_fact = ? ORDER BY Num_Ligne DESC LIMIT 1"),
        {invoiceId});
    const QString number = last.isNull() ? QString() : last.toString();
    db.exec(QStringLiteral("UPDATE Facture SET Num_Avoir = ?, Transf_avoir = ? WHERE Num_Ligne = ?"),
            {number, !number.isEmpty(), invoiceId});
}

// The stored totals from the stored lines (the data module's rule).
void storeTotals(TDataModule1 &dm, Database &db, int id)
{
    // Only HT and VAT are stored here. The stamp and the discount are added when creditNoteTotals
    // reads the note back.
    const CreditNoteLineSums sums = creditNoteLineSums(dm, id);
    db.exec(QStringLiteral("UPDATE Avoir SET Total_HT = ?, Total_TVA = ? WHERE Num_Ligne = ?"),
            {sums.ht.toVariant(), sums.vat.toVariant(), id});
}

// The quantities of `lines` by article.
QHash<QString, double> quantitiesByArticle(tdv::db::Table &lines)
{
    QHash<QString, double> out;
    // Walks from first to eof, so the cursor is left at the end. Repeated articles add up: two
    // lines of AB1 with quantities 2 and 3 give AB1 → 5.
    for (lines.first(); !lines.eof(); lines.next())
        out[articleKey(fieldText(lines, "Code_article"))] +=
            lines.fieldByName(QStringLiteral("Qte_commande"))->asFloat();
    return out;
}

// An article of `wanted` beyond what the invoice leaves to credit; empty: none.
QString beyondInvoiced(Database &db, int invoiceId, int creditNoteId, const QHash<QString, double> &wanted)
{
    QHash<QString, double> left;
    // What is left per article, leaving out creditNoteId's own stored lines so the quantities
    // being saved are not counted twice.
    for (const CreditableLine &l : creditableLines(db, invoiceId, creditNoteId))
        left.insert(articleKey(l.article), l.remaining());
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        if (it.value() > left.value(it.key(), 0.0) + kEpsilon)
            return it.key();
    return {};
}

} // namespace

Refusal creditNoteRefusal(const char *key, const QString &detail)
{
    return refused(key, detail);
}

QString creditNoteText(const char *key)
{
    // The text alone with no detail, for callers that show or compose the message themselves.
    return refused(key).text();
}

// ---- what an invoice leaves to credit ---------------------------------------------------------

QList<CreditableLine> creditableLines(Database &db, int invoiceId, int exceptCreditNote)
{
    // One CreditableLine per article key, in the order the articles first appear on the invoice.
    // Price, VAT rate, depot and Pamp come from that first line, while quantities add up over all
    // of the article's lines.
    QList<CreditableLine> out;
    QHash<QString, int> at;
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT Code_article, Qte_commande, Pu, taux_tva, code_depot, Pamp FROM "
                                "facture_ligne WHERE id_fact = ? ORDER BY num_ligne"),
                 {invoiceId})) {
        const QString code = r.value(0).toString();
        // Lines without an article code are never creditable and do not appear in the result.
        if (code.trimmed().isEmpty())
            continue;
        const QString key = articleKey(code);
        if (!at.contains(key)) {
            at.insert(key, int(out.size()));
            CreditableLine l;
            l.article = code;
            l.pu = money(r.value(2));
            l.vatRate = r.value(3).toDouble();
            l.depot = r.value(4).toString().trimmed();
            l.pamp = money(r.value(5));
            out << l;
        }
        out[at.value(key)].invoiced += r.value(1).toDouble();
    }
    // The credited quantity counts every other credit note on the invoice, validated or not.
    // exceptCreditNote leaves out the note being edited, and articles absent from the invoice are
    // ignored.
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT d.Code_article, d.Qte_commande FROM Detail_avoir d INNER JOIN Avoir a "
                            "ON a.Num_Ligne = d.ID_AVOIR WHERE a.id_fact = ? AND a.Num_Ligne <> ?"),
             {invoiceId, exceptCreditNote})) {
        const auto it = at.constFind(articleKey(r.value(0).toString()));
        if (it != at.constEnd())
            out[it.value()].credited += r.value(1).toDouble();
    }
    return out;
}

QList<CreditableInvoice> creditableInvoices(Database &db, const QString &client)
{
    QList<CreditableInvoice> out;
    // Invoices of the client, compared ignoring case and surrounding spaces, ordered by number and
    // then by row.
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT Num_Ligne, Num_Fact, Date_fact, Total_ht, Montant_Remise, Total_tva, "
                                "Montant_timbre FROM Facture WHERE UPPER(Code_client) = UPPER(?) ORDER BY "
                                "Num_Fact, Num_Ligne"),
                 {client.trimmed()})) {
        const int id = r.value(0).toInt();
        const QList<CreditableLine> lines = creditableLines(db, id);
        // An invoice whose every article is fully credited, within kEpsilon, is left out of the
        // choice.
        if (std::none_of(lines.begin(), lines.end(),
                         [](const CreditableLine &l) { return l.remaining() > kEpsilon; }))
            continue;
        CreditableInvoice inv;
        inv.id = id;
        inv.number = r.value(1).toString();
        inv.date = tdv::db::dateFromStorage(r.value(2));
        inv.totalHt = money(r.value(3));
        // Net HT is total HT less Montant_Remise, and TTC adds VAT and stamp to the net. Example:
        // HT 100, discount 10, VAT 17.1, stamp 0.6 → net 90, TTC 107.7.
        inv.netHt = inv.totalHt - money(r.value(4));
        inv.totalTva = money(r.value(5));
        inv.totalTtc = inv.netHt + inv.totalTva + money(r.value(6));
        out << inv;
    }
    return out;
}

namespace {
QVariantList lineFigures(tdv::db::DataSet &l)
{
    // The triple's order (price, quantity, VAT rate) is the one creditNoteLineSums takes for a
    // line, and the print code builds the same order.
    return {l.fieldByName(QStringLiteral("Pu"))->asCurrency().toVariant(),
            l.fieldByName(QStringLiteral("Qte_commande"))->asFloat(),
            l.fieldByName(QStringLiteral("Taux_tva"))->asFloat()};
}
} // namespace

void addCreditNoteLineFields(tdv::db::DataSet &lines)
{
    // Designation holds up to 160 characters, and the three amounts are Currency fields filled by
    // the handler below on each calculation.
    lines.addCalculatedField(QStringLiteral("Designation"), tdv::db::FieldType::Alpha, 160);
    for (const char *f : {"Montant_HT", "Montant_TVA", "Montant_TTC"})
        lines.addCalculatedField(QString::fromLatin1(f), tdv::db::FieldType::Currency);
    // The handler reads the global DataModule1. With no data module it blanks Designation and
    // leaves the amounts unset.
    TDataModule1::chainEvent(lines.onCalcFields, [](tdv::db::DataSet &ds) {
        const QString code = ds.fieldByName(QStringLiteral("Code_article"))->asString();
        ds.fieldByName(QStringLiteral("Designation"))
            ->setAsString(code.isEmpty() || !DataModule1 ? QString() : DataModule1->ArticleDesignation(code));
        if (!DataModule1)
            return;
        // One line's sums through the same rule as the stored totals, and TTC is HT plus VAT.
        const CreditNoteLineSums line = creditNoteLineSums(*DataModule1, {lineFigures(ds)});
        ds.fieldByName(QStringLiteral("Montant_HT"))->setAsCurrency(line.ht);
        ds.fieldByName(QStringLiteral("Montant_TVA"))->setAsCurrency(line.vat);
        ds.fieldByName(QStringLiteral("Montant_TTC"))->setAsCurrency(line.ht + line.vat);
    });
}

CreditNoteTotals draftCreditNoteTotals(TDataModule1 &dm, tdv::db::DataSet &lines)
{
    // Sums the lines as they stand in the dataset, saved or not. An inactive dataset gives zero
    // totals.
    std::vector<QVariantList> figures;
    if (lines.isActive()) {
        // The bookmark and disableControls keep the user's current row and stop bound views from
        // following the scan. The bookmark is checked first because that row may no longer exist.
        const tdv::db::Bookmark at = lines.bookmark();
        lines.disableControls();
        for (lines.first(); !lines.eof(); lines.next())
            figures.push_back(lineFigures(lines));
        if (lines.bookmarkValid(at))
            lines.gotoBookmark(at);
        lines.enableControls();
    }
    const CreditNoteLineSums sums = creditNoteLineSums(dm, figures);
    CreditNoteTotals t;
    t.totalHt = sums.ht;
    t.totalTva = sums.vat;
    // Drafts carry no stamp or discount, so TTC and the credited total are both HT + VAT.
    t.totalTtc = t.totalAvoir = sums.ht + sums.vat;
    return t;
}

CreditNoteTotals creditNoteTotals(Database &db, int creditNoteId)
{
    CreditNoteTotals t;
    const auto rows = db.rows(
        QStringLiteral("SELECT timbre, Total_HT, Total_TVA, Taux_remise FROM Avoir WHERE Num_Ligne = ?"),
        {creditNoteId});
    // An unknown id gives all-default totals.
    if (rows.empty())
        return t;
    const QVariantList &r = rows.front();
    t.stamp = money(r.value(0));
    t.totalHt = money(r.value(1));
    t.totalTva = money(r.value(2));
    // TTC is stamp + HT + VAT, and the discount is Taux_remise percent of TTC, rounded by
    // RoundCurrency. Example: stamp 0.6, HT 100, VAT 19 → TTC 119.6, and at 5 % the discount is
    // 5.98, so totalAvoir is 113.62.
    t.totalTtc = t.stamp + t.totalHt + t.totalTva;
    t.remise = Currency::fromDouble(RoundCurrency(t.totalTtc.toDouble() * r.value(3).toDouble() / 100.0));
    t.totalAvoir = t.totalTtc - t.remise;
    return t;
}

// ---- the card's edit --------------------------------------------------------------------------

CreditNoteEdit::CreditNoteEdit(TDataModule1 &dm) : DocumentKindEdit(dm, *documentKind(u"AV"))
{
    // Every lines table the edit opens gets the calculated fields, so designations and amounts
    // show while editing.
    edit_->prepareLines = [](tdv::db::Table &lines) { addCreditNoteLineFields(lines); };
}

CreditNoteEdit::~CreditNoteEdit() = default;

int CreditNoteEdit::id() const
{
    // toInt gives 0 for a key that is not a number.
    return edit_->key().toInt();
}

Refusal CreditNoteEdit::openNew()
{
    // The level first: a refused user never holds a lock.
    if (UserLevel < 3)
        return needLevel(3);
    edit_->openNew();
    tdv::db::Table &h = header();
    // A new note starts unvalidated, not refunded, with no stamp and no discount. The post stores
    // these defaults before the user edits the header.
    h.fieldByName(QStringLiteral("Valider"))->setValue(false);
    h.fieldByName(QStringLiteral("Rembourser"))->setValue(false);
    h.fieldByName(QStringLiteral("timbre"))->setAsCurrency(Currency());
    h.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(0);
    h.post();
    // With no kept number, save numbers a new note through the counter or, under AllowInputCode,
    // the typed number, never by renumbering.
    keptNumber_.clear();
    return {};
}

Refusal CreditNoteEdit::open(int creditNoteId)
{
    if (UserLevel < 3)
        return needLevel(3);
    // Read before taking the lock so a validated note is refused without locking. The header is
    // checked again once the edit holds it.
    const auto head = readHead(dm_.mydb, creditNoteId);
    if (!head)
        return refused("strmsgNotFound");
    if (head->validated)
        return refused("strmsgPieceValider");
    edit_->open(creditNoteId);
    // Validated meanwhile by another workstation, before the lock was ours.
    if (header().fieldByName(QStringLiteral("Valider"))->asBoolean()) {
        edit_->close();
        return refused("strmsgPieceValider");
    }
    // The number as opened. save compares the typed number with it to decide whether the note is
    // renumbered.
    keptNumber_ = fieldText(header(), "Num_Avoir");
    return {};
}

void CreditNoteEdit::cancel()
{
    // Closes the edit; nothing is saved here.
    edit_->close();
}

void CreditNoteEdit::setClient(const QString &client)
{
    tdv::db::Table &h = header();
    // The client is not checked against the chosen invoice here; setInvoice and save perform that
    // check.
    h.edit();
    h.fieldByName(QStringLiteral("Code_Client"))->setAsString(client.trimmed());
    h.post();
}

Refusal CreditNoteEdit::setInvoice(int invoiceId)
{
    tdv::db::Table &h = header();
    const QString client = fieldText(h, "Code_Client").trimmed();
    // The client must be set first. The invoice must then belong to that client, ignoring case and
    // spaces, and still leave something to credit.
    if (client.isEmpty())
        return refused("strmsgSelectCustomerFromList");
    const auto rows = dm_.mydb.rows(
        QStringLiteral("SELECT Num_Fact, Code_client, Date_fact FROM Facture WHERE Num_Ligne = ?"),
        {invoiceId});
    if (rows.empty() || rows.front().value(1).toString().trimmed().compare(client, Qt::CaseInsensitive) != 0)
        return refused("strmsgInvoiceNotOfClient");
    // id() leaves out this note's stored lines, so reopening a note does not count its own
    // quantities as already credited.
    const QList<CreditableLine> left = creditableLines(dm_.mydb, invoiceId, id());
    if (std::none_of(left.begin(), left.end(),
                     [](const CreditableLine &l) { return l.remaining() > kEpsilon; }))
        return refused("strmsgNothingLeft", QStringLiteral(" ") + rows.front().value(0).toString());
    h.edit();
    h.fieldByName(QStringLiteral("id_fact"))->setAsInteger(invoiceId);
    h.fieldByName(QStringLiteral("Num_Fact"))->setAsString(rows.front().value(0).toString());
    // Date_fact is taken from the invoice through dateFromStorage, like the other stored dates.
    h.fieldByName(QStringLiteral("Date_fact"))->setValue(tdv::db::dateFromStorage(rows.front().value(2)));
    h.post();
    return {};
}

Refusal CreditNoteEdit::takeInvoiceLines()
{
    tdv::db::Table &h = header();
    const int invoiceId = h.fieldByName(QStringLiteral("id_fact"))->asInteger();
    if (invoiceId <= 0)
        return refused("strmsgNoInvoice");
    tdv::db::Table &l = lines();
    // Posts a pending line so the user's current entry counts in held.
    if (l.isEditing())
        l.post();
    // What this credit note already holds is not taken twice.
    QHash<QString, double> held = quantitiesByArticle(l);
    const bool exempt = dm_.IsClientExonere(fieldText(h, "Code_Client"));
    bool any = false;
    for (const CreditableLine &c : creditableLines(dm_.mydb, invoiceId, id())) {
        // Only the part not yet held is appended. Example: the invoice leaves 5 of AB1 and the
        // note holds 2, so one line of 3 is added; holding 5 or more adds nothing.
        const double quantity = c.remaining() - held.value(articleKey(c.article), 0.0);
        if (quantity <= kEpsilon)
            continue;
        l.append();
        l.fieldByName(QStringLiteral("Code_article"))->setAsString(c.article);
        l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(quantity);
        l.fieldByName(QStringLiteral("Pu"))->setAsCurrency(c.pu);
        // An exempt client gets VAT 0, and other clients keep the invoice line's rate.
        l.fieldByName(QStringLiteral("Taux_tva"))->setAsFloat(exempt ? 0.0 : c.vatRate);
        l.post();
        any = true;
    }
    // If no line was appended, the call is refused even though setInvoice accepted the invoice.
    return any ? Refusal() : refused("strmsgNothingLeft");
}

Refusal CreditNoteEdit::addArticle(const QString &code, bool again)
{
    tdv::db::Table &h = header();
    tdv::db::Table &l = lines();
    if (h.isEditing())
        h.post();
    // A new line still without article (Enter on the quantity appended it)
    // gives way to the article's line.
    if (l.state() == tdv::db::DataSetState::Insert && fieldText(l, "Code_article").trimmed().isEmpty())
        l.cancel();
    // Pending header and line edits are posted first, so the checks below see what the user typed.
    if (l.isEditing())
        l.post();
    const QString client = fieldText(h, "Code_Client").trimmed();
    if (client.isEmpty())
        return refused("strmsgSelectCustomerFromList");
    const int invoiceId = h.fieldByName(QStringLiteral("id_fact"))->asInteger();
    if (invoiceId <= 0)
        return refused("strmsgNoInvoice");
    const auto rows =
        dm_.mydb.rows(QStringLiteral("SELECT Code_article, Pu_Vente_HT, Taux_Taxe, BLOQUE FROM Article WHERE "
                                     "UPPER(Code_article) = UPPER(?)"),
                      {code.trimmed()});
    if (rows.empty())
        return refused("strmsgArticleUnknown", code);
    const QVariantList &a = rows.front();
    const QString article = a.value(0).toString();
    // A blocked article is refused only while the ArticleBloque setting is on.
    if (a.value(3).toBool() && ArticleBloque)
        return refused("strmsgArclieBloquer", article);
    const QHash<QString, double> held = quantitiesByArticle(l);
    // An article already held is refused with strmsgArticleInserted, which asks whether to add it
    // again. A call with again set to true adds it.
    if (held.contains(articleKey(article)) && !again)
        return refused("strmsgArticleInserted", article);
    // Price and VAT rate come from the Article card here, not from the invoice line as in
    // takeInvoiceLines. A zero, negative or null price refuses the article.
    const Currency pu = money(a.value(1));
    if (!(pu > Currency()))
        return refused("strmsgPrixIndefini", article);
    double left = 0;
    // With no invoice line for the article, left stays 0 and the article is refused as beyond what
    // was invoiced.
    for (const CreditableLine &c : creditableLines(dm_.mydb, invoiceId, id()))
        if (articleKey(c.article) == articleKey(article))
            left = c.remaining() - held.value(articleKey(article), 0.0);
    if (left <= kEpsilon)
        return refused("strmsgBeyondInvoiced", article);
    l.append();
    l.fieldByName(QStringLiteral("Code_article"))->setAsString(article);
    // Proposes one unit, or the fraction left when less than one remains. Example: 0.5 left →
    // quantity 0.5.
    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(std::min(1.0, left));
    l.fieldByName(QStringLiteral("Pu"))->setAsCurrency(pu);
    l.fieldByName(QStringLiteral("Taux_tva"))
        ->setAsFloat(dm_.IsClientExonere(client) ? 0.0 : a.value(2).toDouble());
    l.post();
    return {};
}

CreditNoteSave CreditNoteEdit::save()
{
    return save(SaveInput());
}

CreditNoteSave CreditNoteEdit::save(const SaveInput &in)
{
    // Calling save with nothing open is a caller error, so it throws rather than returning a
    // refusal.
    if (!edit_->isOpen())
        throw EngineError(ErrorCode::InvalidState, QStringLiteral("No credit note is open"));
    // CreditNoteSave derives from Refusal, so refuse copies the refusal into an otherwise empty
    // result.
    const auto refuse = [](const Refusal &r) {
        CreditNoteSave s;
        static_cast<Refusal &>(s) = r;
        return s;
    };
    tdv::db::Table &h = header();
    tdv::db::Table &l = lines();
    if (h.isEditing())
        h.post();
    if (l.isEditing())
        l.post();
    const bool creating = edit_->isNew();

    const QString prefix = in.prefix.trimmed().toUpper();
    const QString typed = in.number.trimmed();
    // The prefix must be letters and the typed number digits. Example: " av" with "12" passes as
    // AV12, while "A1" with "2" is refused.
    if (!onlyLetters(prefix) || !onlyDigits(typed))
        return refuse(refused("strmsgNumberInvalid", prefix + typed));
    // An existing note must keep a number; a new one may leave its number to the counter.
    if (!creating && typed.isEmpty())
        return refuse(refused("strmsgPleaseEnterFactureId"));
    const QString client = fieldText(h, "Code_Client").trimmed();
    if (client.isEmpty())
        return refuse(refused("strmsgSelectCustomerFromList"));
    const int invoiceId = h.fieldByName(QStringLiteral("id_fact"))->asInteger();
    if (invoiceId <= 0)
        return refuse(refused("strmsgNoInvoice"));

    // Lines without an article are dropped; a line without a positive
    // quantity is for the user to correct.
    for (l.first(); !l.eof();) {
        if (fieldText(l, "Code_article").trimmed().isEmpty()) {
            l.deleteRecord();
            continue;
        }
        // Checks stop at the first line whose quantity is not positive, and its article code goes
        // in the refusal's detail.
        if (!(l.fieldByName(QStringLiteral("Qte_commande"))->asFloat() > 0))
            return refuse(refused("strmsgMissingCodeArticleOrQty", fieldText(l, "Code_article")));
        l.next();
    }
    if (l.isEmpty())
        return refuse(refused("strmsgNoInuput"));
    const QDate date = h.fieldByName(QStringLiteral("Date_avoir"))->asDate();
    if (!date.isValid())
        return refuse(refused("strstrDateIncorrect"));

    QString typedNumber;
    // A typed number is used when editing, or when creating only if AllowInputCode allows typed
    // codes; otherwise the counter numbers a new note.
    if (!typed.isEmpty() && (!creating || AllowInputCode))
        typedNumber = prefix + typed;
    // Example: "AV" with "0000012" makes 9 characters, more than 8, and is refused before anything
    // is written.
    if (typedNumber.size() > kNumberSize)
        return refuse(refused("strmsgNumberTooLong", typedNumber));
    // Only an existing note whose number changed is renumbered. NumPieceExistsInYear looks for the
    // number within the year of the note's date.
    const bool renumbered = !creating && typedNumber != keptNumber_;
    if (renumbered && dm_.NumPieceExistsInYear(QStringLiteral("avoir"), QStringLiteral("num_avoir"),
                                               QStringLiteral("date_avoir"), typedNumber, date))
        return refuse(refused("strmsgNumeroAlreadyUsed", typedNumber));

    // The lines repeat the header's invoice and client; an exempt client's
    // lines carry no VAT.
    const QString invoiceNumber = fieldText(h, "Num_Fact");
    const bool exempt = dm_.IsClientExonere(client);
    for (l.first(); !l.eof(); l.next()) {
        l.edit();
        l.fieldByName(QStringLiteral("Num_Fact"))->setAsString(invoiceNumber);
        l.fieldByName(QStringLiteral("Code_client"))->setAsString(client);
        if (exempt)
            l.fieldByName(QStringLiteral("Taux_tva"))->setAsFloat(0);
        l.post();
    }
    // The new number goes on the header and on every line so they stay matched.
    if (renumbered) {
        h.edit();
        h.fieldByName(QStringLiteral("Num_Avoir"))->setAsString(typedNumber);
        h.post();
        for (l.first(); !l.eof(); l.next()) {
            l.edit();
            l.fieldByName(QStringLiteral("Num_Avoir"))->setAsString(typedNumber);
            l.post();
        }
    }
    // The wanted quantities are taken after blank lines are dropped, so they are exactly what will
    // be stored.
    const QHash<QString, double> wanted = quantitiesByArticle(l);
    // The invoice the stored note pointed at before this save. If the user changed the invoice,
    // both the old and the new one are relinked.
    const int keptInvoice =
        creating ? 0
                 : dm_.mydb.scalar(QStringLiteral("SELECT id_fact FROM Avoir WHERE Num_Ligne = ?"), {id()})
                       .toInt();

    std::optional<Refusal> inside;
    // The hook captures locals by reference, so every path out of save resets beforeCommit to
    // nullptr. A failed check stores its refusal in inside and throws SilentAbort, which the catch
    // below turns back into that refusal.
    edit_->beforeCommit = [&](DocumentEdit &e) {
        Database &db = e.database();
        const int id = e.key().toInt();
        // Under the invoices' lock: the invoice is the client's and every
        // article stays within what it leaves to credit.
        const QVariant owner =
            db.scalar(QStringLiteral("SELECT Code_client FROM Facture WHERE Num_Ligne = ?"), {invoiceId});
        if (owner.isNull() || owner.toString().trimmed().compare(client, Qt::CaseInsensitive) != 0) {
            inside = refused("strmsgInvoiceNotOfClient");
            throw tdv::SilentAbort();
        }
        if (const QString over = beyondInvoiced(db, invoiceId, id, wanted); !over.isEmpty()) {
            inside = refused("strmsgBeyondInvoiced", over);
            throw tdv::SilentAbort();
        }
        // Totals and invoice links are written inside the same commit as the lines.
        storeTotals(dm_, db, id);
        relinkInvoice(db, invoiceId);
        if (keptInvoice != invoiceId)
            relinkInvoice(db, keptInvoice);
    };

    CreditNoteSave out;
    try {
        // Facture stays locked for the whole save, so the checks in beforeCommit and the commit
        // see the same invoices.
        tdv::db::TableLocks locks(dm_.mydb, {QStringLiteral("Facture")});
        // Passes the codification prefix of "Code_avoir_client" and, for a new note only, the
        // typed number. An existing note's number is already on its header and lines.
        out.number = edit_->save(
            {dm_.codificationPrefix("Code_avoir_client").trimmed(), creating ? typedNumber : QString()});
    } catch (const EngineError &e) {
        edit_->beforeCommit = nullptr;
        // TableBusy goes up to the caller, and every other engine error becomes a refusal.
        if (e.code() == ErrorCode::TableBusy)
            throw;
        // A key violation on save is reported as the number being already in use, with the
        // engine's message as detail.
        if (e.code() == ErrorCode::KeyViolation)
            return refuse(refused("strmsgNumeroAlreadyUsed", e.message()));
        // InvalidValue on Num_Avoir means the number is too long. Any other InvalidValue is
        // reported as the counter being out of order.
        if (e.code() == ErrorCode::InvalidValue &&
            e.context().compare(QLatin1String("Num_Avoir"), Qt::CaseInsensitive) == 0)
            return refuse(refused("strmsgNumberTooLong", e.message()));
        if (e.code() == ErrorCode::InvalidValue)
            return refuse(refused("strmsgCounterOutOfOrder"));
        WriteErrorLog(e.message(), QStringLiteral("CreditNoteEdit.save"));
        return refuse(refused("strmsgEngineError", e.message()));
    } catch (const tdv::SilentAbort &) {
        edit_->beforeCommit = nullptr;
        // A check under the locks, or a routine that told the user already.
        return refuse(inside ? *inside : refused("strmsgOperationRefused"));
    } catch (const std::overflow_error &e) {
        // An amount out of Currency's range becomes a refusal through amountOutOfRange, which gets
        // this method's name.
        edit_->beforeCommit = nullptr;
        return refuse(amountOutOfRange(e, QStringLiteral("CreditNoteEdit.save")));
    }
    edit_->beforeCommit = nullptr;
    // The key is read before close() ends the edit.
    out.id = edit_->key().toInt();
    edit_->close();
    return out;
}

CreditNoteSave creditWholeInvoice(TDataModule1 &dm, const QString &client, int invoiceId, const QDate &date,
                                  const CreditNoteEdit::SaveInput &in)
{
    // Performs the card's steps with no user: new note, client, optional date, invoice, every
    // remaining invoice line, then save. An invalid date keeps the header's default date.
    CreditNoteEdit note(dm);
    CreditNoteSave out;
    const auto refusedWith = [&](const Refusal &r) {
        static_cast<Refusal &>(out) = r;
        return out;
    };
    // Each step's refusal returns at once, with whatever the note holds left unsaved.
    if (Refusal r = note.openNew(); !r.ok())
        return refusedWith(r);
    note.setClient(client);
    if (date.isValid()) {
        note.header().edit();
        note.header().fieldByName(QStringLiteral("Date_avoir"))->setValue(date);
        note.header().post();
    }
    if (Refusal r = note.setInvoice(invoiceId); !r.ok())
        return refusedWith(r);
    if (Refusal r = note.takeInvoiceLines(); !r.ok())
        return refusedWith(r);
    out = note.save(in);
    return out;
}

// ---- validation and stock return ---------------------------------------------------------------

Refusal validateCreditNote(TDataModule1 &dm, int creditNoteId, bool returnStock)
{
    if (UserLevel < 4)
        return needLevel(4);
    QString number;
    const QStringList tables{
        QStringLiteral("Avoir"),   QStringLiteral("Detail_avoir"), QStringLiteral("Reglement_Client"),
        QStringLiteral("Facture"), QStringLiteral("Article"),      QStringLiteral("Mvt_Stk"),
        QStringLiteral("det_dep")};
    // The checks and writes all run in one short unit of work over the tables listed above.
    Refusal out = shortUnitOfWork(dm, tables, "validateCreditNote", [&](Database &db) -> Refusal {
        const auto head = readHead(db, creditNoteId);
        if (!head)
            return refused("strmsgNotFound");
        number = head->number;
        if (head->validated)
            return refused("strmsgAvoirValidated", head->number);

        // Validation marks the note, its invoice (validated, credit validated, note number) and
        // every client payment of that invoice found by id_fact.
        db.exec(QStringLiteral("UPDATE Avoir SET Valider = ? WHERE Num_Ligne = ?"), {true, creditNoteId});
        if (head->invoiceId > 0) {
            db.exec(QStringLiteral("UPDATE Facture SET Avoir_Valider = ?, Valider = ?, Num_Avoir = ? WHERE "
                                   "Num_Ligne = ?"),
                    {true, true, head->number, head->invoiceId});
            // The invoice's own payments, by its identifier.
            db.exec(QStringLiteral("UPDATE Reglement_Client SET Avoir = ?, Valider = ? WHERE id_fact = ?"),
                    {true, true, head->invoiceId});
        }
        // Without a stock return, validation ends here.
        if (!returnStock)
            return {};

        // Each article goes back where its invoice line took it from, at
        // that line's cost.
        QHash<QString, CreditableLine> sold;
        // Per article key, the invoice's first line gives the depot and Pamp used for the return.
        if (head->invoiceId > 0)
            for (const CreditableLine &c : creditableLines(db, head->invoiceId))
                sold.insert(articleKey(c.article), c);
        // Cut to 50 characters, the size of Mvt_Stk.Libelle.
        const QString label = (QStringLiteral("Retour stock sur avoir : ") + head->number +
                               QStringLiteral(" Facture n° : ") + head->invoiceNumber)
                                  .left(kLabelSize);
        // Kit components are returned only when ModeGestionNomen is "v".
        const bool kits = ModeGestionNomen == QLatin1String("v");
        std::vector<RunPosting> postings;
        // linePostings and lineCosts are parallel: entry i ties a posting's index to a credit-note
        // line and its cost, so the movement number and cost can be written back to that line.
        std::vector<std::pair<size_t, int>> linePostings; // posting index, credit-note line
        std::vector<Currency> lineCosts;
        const auto posting = [&](const QString &code, const QString &depot, double quantity, double pu,
                                 const QString &text, int lineId) {
            TDataModule1::StockPosting p;
            p.CodeArticle = code;
            p.CodeDepot = depot;
            p.TypeMvt = QStringLiteral("E");
            p.Quantite = quantity;
            p.Pu = pu;
            p.Libelle = text;
            p.Operation = QStringLiteral("A");
            p.Valider = true;
            p.LigneId = lineId;
            p.NumPiece = head->number;
            p.DatePiece = head->date;
            RunPosting run;
            run.posting = p;
            postings.push_back(run);
        };
        for (const QVariantList &line :
             db.rows(QStringLiteral("SELECT Num_Ligne, Code_article, Qte_commande FROM Detail_avoir WHERE "
                                    "ID_AVOIR = ? ORDER BY Num_Ligne"),
                     {creditNoteId})) {
            const int lineId = line.value(0).toInt();
            const QString code = line.value(1).toString();
            const double quantity = line.value(2).toDouble();
            const auto article =
                db.rows(QStringLiteral("SELECT STOCK_GERE, Compose, Code_depot, PAMP FROM Article WHERE "
                                       "Code_article = ?"),
                        {code});
            // A line whose article no longer exists or whose quantity is not positive posts
            // nothing.
            if (article.empty() || quantity <= 0)
                continue;
            const bool managed = article.front().value(0).toBool();
            const bool composed = article.front().value(1).toBool();
            const CreditableLine origin = sold.value(articleKey(code));
            // Depot and cost come from the invoice line when it has them, otherwise from the
            // article card. Example: sold from depot D2 at Pamp 12.5 → the article returns to D2
            // at 12.5 even if the card now says D1 and 13.
            const QString depot =
                !origin.depot.isEmpty() ? origin.depot : article.front().value(2).toString();
            const Currency cost = !origin.pamp.isZero() ? origin.pamp : money(article.front().value(3));
            // Only stock-managed articles get their own movement, and only those movements are
            // tied back to a line.
            if (managed) {
                linePostings.push_back({postings.size(), lineId});
                lineCosts.push_back(cost);
                posting(code, depot, quantity, cost.toDouble(), label, lineId);
            }
            // Each stock-managed component gets a movement of its quantity times the line's
            // quantity, at its purchase price, in the line's depot, with line id 0. Example: 3
            // kits of 2 screws return 6 screws.
            if (composed && kits) {
                const QString componentLabel =
                    (QStringLiteral("Composant de l'article : ") + code).left(kLabelSize);
                for (const QVariantList &c : db.rows(
                         QStringLiteral("SELECT Code_Element, Quantite FROM Compose WHERE Code_Article = ? "
                                        "ORDER BY num_ligne"),
                         {code}))
                    if (dm.IsStockManaged(c.value(0).toString()))
                        posting(c.value(0).toString(), depot, c.value(1).toDouble() * quantity,
                                dm.GetArticlePuAchat(c.value(0).toString()), componentLabel, 0);
            }
        }
        if (postings.empty())
            return {};
        // Entries are matched to postings by index; numbers.value gives an empty string for an
        // index it lacks.
        const QStringList numbers = postStockGroup(dm, postings);
        for (size_t i = 0; i < linePostings.size(); ++i)
            db.exec(QStringLiteral("UPDATE Detail_avoir SET Num_Mvt = ?, Pamp = ? WHERE Num_Ligne = ?"),
                    {numbers.value(int(linePostings[i].first)), lineCosts[i].toVariant(),
                     linePostings[i].second});
        return {};
    });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Validation avoir ") + number);
    return out;
}

// ---- deletion, article cancellation, refund -----------------------------------------------------

Refusal deleteCreditNote(TDataModule1 &dm, int creditNoteId)
{
    if (UserLevel < 4)
        return needLevel(4);
    QString number;
    const Refusal out = shortUnitOfWork(
        dm, {QStringLiteral("Avoir"), QStringLiteral("Detail_avoir"), QStringLiteral("Facture")},
        "deleteCreditNote", [&](Database &db) -> Refusal {
            const auto head = readHead(db, creditNoteId);
            if (!head)
                return refused("strmsgNotFound");
            number = head->number;
            if (head->validated)
                return refused("strmsgCannotDeleteWhenValidated");
            // DeleteAvoir removes the note; relinkInvoice then points the invoice at its last
            // remaining note or clears the link.
            dm.DeleteAvoir(creditNoteId, head->invoiceId, head->number);
            relinkInvoice(db, head->invoiceId);
            return {};
        });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Suppression avoir ") + number);
    return out;
}

Refusal removeCreditNoteArticle(TDataModule1 &dm, int creditNoteId, const QString &article)
{
    if (UserLevel < 3)
        return needLevel(3);
    return shortUnitOfWork(
        dm, {QStringLiteral("Avoir"), QStringLiteral("Detail_avoir"), QStringLiteral("Facture")},
        "removeCreditNoteArticle", [&](Database &db) -> Refusal {
            const auto head = readHead(db, creditNoteId);
            if (!head)
                return refused("strmsgNotFound");
            if (head->validated)
                return refused("strmsgPieceValider");
            // Counts lines of other articles. None left means removing this article would empty
            // the note, so the whole note is deleted instead.
            const int others =
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_avoir WHERE ID_AVOIR = ? AND "
                                         "UPPER(Code_article) <> UPPER(?)"),
                          {creditNoteId, article.trimmed()})
                    .toInt();
            if (others == 0) {
                dm.DeleteAvoir(creditNoteId, head->invoiceId, head->number);
                relinkInvoice(db, head->invoiceId);
                return {};
            }
            // Removes every line of the article, ignoring case, then recomputes the stored totals
            // from what remains.
            db.exec(QStringLiteral("DELETE FROM Detail_avoir WHERE ID_AVOIR = ? AND UPPER(Code_article) = "
                                   "UPPER(?)"),
                    {creditNoteId, article.trimmed()});
            storeTotals(dm, db, creditNoteId);
            return {};
        });
}

Refusal refundCreditNote(TDataModule1 &dm, int creditNoteId)
{
    if (UserLevel < 4)
        return needLevel(4);
    QString number;
    const Refusal out = shortUnitOfWork(
        dm, {QStringLiteral("Avoir"), QStringLiteral("Remboursement"), QStringLiteral("Reglement_Client")},
        "refundCreditNote", [&](Database &db) -> Refusal {
            const auto head = readHead(db, creditNoteId);
            if (!head)
                return refused("strmsgNotFound");
            number = head->number;
            // Only a validated note that is not yet refunded and that no client payment uses may
            // be refunded.
            if (!head->validated)
                return refused("strmsgCannotRembourse");
            if (head->refunded)
                return refused("strmsgAlreadyRembourser", head->number);
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Reglement_Client WHERE UPPER(Code_client) = "
                                         "UPPER(?) AND Num_Avoir = ?"),
                          {head->client.trimmed(), head->number})
                    .toInt() > 0)
                return refused("strmsgAvoirIsInPayment", head->number);
            // The refund amount is totalAvoir: stamp + HT + VAT, less the discount.
            const Currency amount = creditNoteTotals(db, creditNoteId).totalAvoir;
            // The next number is the highest plus one. On an empty table MAX is null, toInt gives
            // 0, and the first refund gets 1.
            const int next =
                db.scalar(QStringLiteral("SELECT MAX(Num_Remboursement) FROM Remboursement")).toInt() + 1;
            db.exec(QStringLiteral("INSERT INTO Remboursement (Num_Remboursement, Date_Remboursement, "
                                   "Montant_Remboursement, Num_Avoir) VALUES (?, ?, ?, ?)"),
                    {next, QDate::currentDate(), amount.toVariant(), head->number});
            db.exec(
                QStringLiteral("UPDATE Avoir SET Rembourser = ?, Montant_rembourser = ? WHERE Num_Ligne = ?"),
                {true, amount.toVariant(), creditNoteId});
            return {};
        });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Remboursement avoir ") + number);
    return out;
}

int creditNoteIdByNumber(Database &db, const QString &number)
{
    // Several notes may share a number, for example across years, so the newest row wins. No match
    // gives 0.
    return db
        .scalar(QStringLiteral("SELECT Num_Ligne FROM Avoir WHERE UPPER(Num_Avoir) = UPPER(?) ORDER BY "
                               "Num_Ligne DESC LIMIT 1"),
                {number.trimmed()})
        .toInt();
}

// ---- the list ----------------------------------------------------------------------------------

QList<CreditNoteListRow> creditNoteList(Database &db, const CreditNoteListFilter &filter)
{
    // WHERE 1 = 1 lets every filter append an AND clause with its own bound value.
    QString sql = QStringLiteral(
        "SELECT a.Num_Ligne, a.Num_Avoir, a.Date_avoir, a.Num_Fact, a.Code_Client, c.nom, a.Valider, "
        "a.Rembourser, a.Montant_rembourser FROM Avoir a LEFT JOIN Client c ON c.Code_client = a.Code_Client "
        "WHERE 1 = 1");
    QVariantList params;
    if (!filter.client.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND UPPER(a.Code_Client) = UPPER(?)");
        params << filter.client.trimmed();
    }
    if (filter.state != CreditNoteListFilter::Both) {
        // A null Valider counts as false: COALESCE binds false, and the result is compared with
        // the wanted state.
        sql += QStringLiteral(" AND COALESCE(a.Valider, ?) = ?");
        params << false << (filter.state == CreditNoteListFilter::Validated);
    }
    if (filter.from.isValid()) {
        sql += QStringLiteral(" AND a.Date_avoir >= ?");
        params << filter.from;
    }
    if (filter.to.isValid()) {
        // The bound is exclusive on the day after to, so a note stored later on the last day is
        // still included.
        sql += QStringLiteral(" AND a.Date_avoir < ?");
        params << filter.to.addDays(1);
    }
    sql += QStringLiteral(" ORDER BY a.Num_Avoir, a.Num_Ligne");
    QList<CreditNoteListRow> out;
    for (const QVariantList &r : db.rows(sql, params)) {
        CreditNoteListRow row;
        row.id = r.value(0).toInt();
        row.number = r.value(1).toString();
        row.date = tdv::db::dateFromStorage(r.value(2));
        row.invoice = r.value(3).toString();
        row.client = r.value(4).toString();
        row.clientName = r.value(5).toString();
        row.validated = r.value(6).toBool();
        row.refunded = r.value(7).toBool();
        row.refund = money(r.value(8));
        // Each row reads its totals again, one query per note, so the amount includes stamp and
        // discount.
        row.amount = creditNoteTotals(db, row.id).totalAvoir;
        out << row;
    }
    return out;
}

CreditNoteListTotals creditNoteListTotals(const QList<CreditNoteListRow> &rows)
{
    CreditNoteListTotals t;
    for (const CreditNoteListRow &r : rows) {
        // A refunded note counts with its refunded amount, and any other note with its credited
        // total.
        t.notes += r.refunded ? r.refund : r.amount;
        if (r.refunded)
            t.refunded += r.refund;
    }
    return t;
}

} // namespace tdv::data
