#pragma once
// The client credit note as units of work: what an invoice still allows to
// credit, the save (number, header, lines, stored totals, the invoice's
// flags in one transaction), the validation with its stock return, the
// deletion, the cancellation of one article, the refund and the rows of the
// credit-note list.
//
//   using namespace tdv::data;
//   CreditNoteEdit note(*DataModule1);
//   if (auto out = note.openNew(); !out.ok()) return show(out.text());   // level 3, then the locks
//   note.setClient("CL01"); note.setInvoice(12);            // the invoice of that client
//   note.takeInvoiceLines();                                // "Insérer tous les articles": what remains
//   CreditNoteSave s = note.save();                         // "AV0007", every lock released
//   if (!s.ok()) show(s.text());                            // still editing: correct and save again
//
//   validateCreditNote(*DataModule1, s.id, /*returnStock*/ true);   // flags and stock: all or nothing
//   deleteCreditNote(*DataModule1, id);  refundCreditNote(*DataModule1, id);
//
// Every unit checks the user's level before it takes a lock, then its
// refusals under the locks; a refusal writes nothing. A busy table raises
// EngineError TableBusy with nothing written. Refusals carry keys of the
// translation section "CreditNotes".

#include "datalayer/documents/DocumentService.h"
#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

#include <QVariantList>

#include <memory>
#include <vector>

class TDataModule1;

namespace tdv::db {
class Database;
class DataSet;
class Table;
} // namespace tdv::db

namespace tdv::data {

// A refusal of section "CreditNotes"; the text of one of its keys.
Refusal creditNoteRefusal(const char *key, const QString &detail = {});
QString creditNoteText(const char *key);

// What an invoice still allows to credit, article by article (in the order
// of their first invoice line): the quantity invoiced less what every other
// credit note of the invoice credits. The price, VAT rate, warehouse and
// cost are those of the article's first invoice line.
struct CreditableLine {
    QString article;
    double invoiced = 0, credited = 0;
    tdv::db::Currency pu, pamp;
    double vatRate = 0;
    QString depot;
    double remaining() const { return invoiced - credited; }
};
QList<CreditableLine> creditableLines(tdv::db::Database &db, int invoiceId, int exceptCreditNote = 0);

// The client's invoices a credit note may still be made from: those with a
// quantity left to credit, in number order.
struct CreditableInvoice {
    int id = 0;
    QString number;
    QDate date;
    tdv::db::Currency totalHt, netHt, totalTva, totalTtc;
};
QList<CreditableInvoice> creditableInvoices(tdv::db::Database &db, const QString &client);

// The amount and VAT of credit note `creditNoteId`'s stored lines, each
// line's rounded once from the exact price x quantity (x rate): what the
// data module's UpdateTotalAvoir stores. An amount beyond the currency:
// box, SilentAbort.
struct CreditNoteLineSums {
    tdv::db::Currency ht, vat;
};
CreditNoteLineSums creditNoteLineSums(TDataModule1 &dm, int creditNoteId);
// The same sums of lines given as (Pu, Qte_commande, Taux_tva) rows.
CreditNoteLineSums creditNoteLineSums(TDataModule1 &dm, const std::vector<QVariantList> &lines);

// The lines' calculated fields a card shows: Designation (the article's),
// Montant_HT, Montant_TVA, Montant_TTC (the line's own sums).
void addCreditNoteLineFields(tdv::db::DataSet &lines);
// The totals of lines being edited (nothing stored yet): HT, VAT, TTC, the
// credit note's amount.
struct CreditNoteTotals;
CreditNoteTotals draftCreditNoteTotals(TDataModule1 &dm, tdv::db::DataSet &lines);

// The figures of a stored credit note: the total with tax (stamp, HT, VAT),
// the discount at its rate (rounded to the currency), the credit note's amount.
struct CreditNoteTotals {
    tdv::db::Currency totalHt, totalTva, stamp, totalTtc, remise, totalAvoir;
};
// A missing credit note gives zeros.
CreditNoteTotals creditNoteTotals(tdv::db::Database &db, int creditNoteId);

struct CreditNoteSave : Refusal {
    QString number;
    int id = 0;
};

class CreditNoteEdit : public DocumentKindEdit {
public:
    explicit CreditNoteEdit(TDataModule1 &dm);
    ~CreditNoteEdit();
    CreditNoteEdit(const CreditNoteEdit &) = delete;
    CreditNoteEdit &operator=(const CreditNoteEdit &) = delete;

    // A new credit note dated today: level 3, then the locks of the credit
    // notes, their lines and the invoices.
    Refusal openNew();
    // A stored credit note for modification: level 3, a validated one
    // refused, then the locks.
    Refusal open(int creditNoteId);
    int id() const;

    // The client (its exemption puts the lines at 0 % VAT at the save).
    void setClient(const QString &client);
    // The credited invoice: refused when it is not the client's or has
    // nothing left to credit.
    Refusal setInvoice(int invoiceId);
    // "Insérer tous les articles": one line per article of the invoice with
    // what remains to credit of it (nothing already credited twice).
    Refusal takeInvoiceLines();
    // An article picked for a new line: its sale price, its VAT rate (0 for
    // an exempt client), quantity 1 (or what remains when less). Refused
    // without client or invoice, for an unknown article, a blocked one
    // while the user's setting refuses them ("strmsgArclieBloquer"), one
    // already among the lines unless `again` ("strmsgArticleInserted": the
    // window asks), one without sale price, or one the invoice leaves
    // nothing of to credit.
    Refusal addArticle(const QString &code, bool again = false);

    struct SaveInput {
        QString prefix; // prefix box (letters); used with a typed number
        QString number; // number box: typed digits (a new note: only when typed numbers are allowed)
    };
    // Checks (client, invoice, date, lines: one without article dropped, a
    // quantity not above 0 refused, no article beyond what the invoice leaves
    // to credit), then one transaction: the number (counter "AV" with
    // Code_avoir_client, or the typed one), header and lines (an exempt
    // client's lines at 0 % VAT), stored totals, the invoice's Num_Avoir and
    // Transf_avoir. Success closes the edit; a refusal keeps everything
    // pending and locked.
    CreditNoteSave save(const SaveInput &in);
    CreditNoteSave save();
    void cancel();

private:
    QString keptNumber_;
};

// "Insérer tous les articles" of the card in one step: a credit note of
// `client`'s invoice dated `date` with what remains to credit of every
// article, saved at once (CreditNoteEdit's locks, checks and save).
CreditNoteSave creditWholeInvoice(TDataModule1 &dm, const QString &client, int invoiceId, const QDate &date,
                                  const CreditNoteEdit::SaveInput &in = {});

// Validates the credit note (level 4): refused when already validated.
// In one transaction under the locks of the credit notes, their lines, the
// client payments, the invoices and the stock postings: the credit note
// and its invoice flagged, the invoice's payments flagged (by the invoice's
// identifier), and with `returnStock` one entry per stock-managed line
// through the stock postings (consecutive numbers, each stored on its line
// with its cost): into the warehouse of the article's invoice line, at that
// line's cost (else the article's PAMP); a composed article sold as a kit
// (user setting "v") returns its components there too. A posting the
// ledger refuses shows its box and ends in SilentAbort, nothing written.
Refusal validateCreditNote(TDataModule1 &dm, int creditNoteId, bool returnStock);

// Deletes a credit note that is not validated (level 4) with its lines; its
// invoice is free again (or names the invoice's other credit note).
Refusal deleteCreditNote(TDataModule1 &dm, int creditNoteId);

// Cancels every line of `article` of a saved credit note (level 3); the
// credit note goes whole when that was its last article. Refused when
// validated.
Refusal removeCreditNoteArticle(TDataModule1 &dm, int creditNoteId, const QString &article);

// Refunds a validated credit note not refunded and not used in a client
// payment (level 4): exactly one refund row of the credit note's amount,
// dated today, and the credit note marked refunded.
Refusal refundCreditNote(TDataModule1 &dm, int creditNoteId);

// The credit note numbered `number` (letter case aside); 0 when none.
int creditNoteIdByNumber(tdv::db::Database &db, const QString &number);

// The rows of the credit-note list.
struct CreditNoteListFilter {
    QString client; // empty: every client
    enum State { Both, Validated, NotValidated } state = Both;
    QDate from, to; // both invalid: every date
};
struct CreditNoteListRow {
    int id = 0;
    QString number, invoice, client, clientName;
    QDate date;
    bool validated = false, refunded = false;
    tdv::db::Currency amount, refund;
};
QList<CreditNoteListRow> creditNoteList(tdv::db::Database &db, const CreditNoteListFilter &filter = {});
// The list's totals: "Avoirs" (refund for a refunded note, amount
// otherwise) and "Rembourser" (the refunds).
struct CreditNoteListTotals {
    tdv::db::Currency notes, refunded;
};
CreditNoteListTotals creditNoteListTotals(const QList<CreditNoteListRow> &rows);

} // namespace tdv::data
