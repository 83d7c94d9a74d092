#pragma once
// The client pro-forma (quote: Proforma_Client, its lines Detail_Proforma and
// its other taxes proforma_taxe) as units of work: the card's figures, its
// save (number from the "PC" counter, header and lines, stored totals, all in
// one transaction), deletion, recalculation and the removal of an article or
// of the payment mode.
//
//   using namespace tdv::data;
//   ProformaEdit pro(*DataModule1);
//   if (auto out = pro.openNew(); !out.ok()) return show(out.text());   // level 3, then the locks
//   pro.chooseClient("CL01");                 // unknown, blocked (setting on): refused
//   pro.addArticle("A1");                     // quantity 1, sale price, VAT rate (0 when exempt)
//   ProformaSave s = pro.save({.freight = Currency::fromDouble(20), .freightRate = 19});
//   if (!s.ok()) show(s.text());              // still editing, every lock kept
//   ProformaTotals t = proformaTotals(*DataModule1, s.id);               // the card's boxes
//   deleteProforma(*DataModule1, s.id);       // header, lines and tax rows, one transaction
//
// Refusals carry the translation key of their text (section "Proformas");
// nothing is written when a routine refuses. A busy table raises EngineError
// TableBusy with nothing written.

#include "datalayer/documents/DocumentService.h"
#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

class TDataModule1;

namespace tdv::db {
class Database;
class DataSet;
class Table;
} // namespace tdv::db

namespace tdv::data {

Refusal proformaRefusal(const char *key, const QString &detail = {});

// The figures of the pro-forma card. The freight's VAT is the freight times
// its rate, to the rounding step; "Total TTC" holds the goods after discount,
// their VAT, the other taxes, the freight and its VAT, never the stamp duty
// (shown on its own).
struct ProformaTotals {
    tdv::db::Currency totalHt, remise, netHt, totalTva, autreTaxe, freight, freightVat, freightTtc,
        totauxTaxes, totalTtc, timbre, soldeDu, totalAPayer;
    double freightRate = 0; // percent
    int lines = 0;
};
// From the figures of the header (stored or being edited); an exempt
// client pays no VAT on the freight either.
ProformaTotals proformaFigures(tdv::db::Currency totalHt, tdv::db::Currency remise,
                               tdv::db::Currency totalTva, tdv::db::Currency autreTaxe,
                               tdv::db::Currency freight, double freightRate, tdv::db::Currency timbre,
                               bool exempt);
// From the stored header and lines; a missing pro-forma gives zeros.
ProformaTotals proformaTotals(TDataModule1 &dm, const QString &id);

// Recomputes and stores the pro-forma's totals from its stored lines and
// other-tax rows: each tax amount (on the net before tax), then Total_ht,
// Total_tva, Montant_remise, montant_autre_taxe and the stamp duty
// (RecalculerProforma: only for a cash payment mode "ESP"; neither VAT nor
// stamp for an exempt client). Runs inside the caller's transaction.
void storeProformaTotals(TDataModule1 &dm, const QString &id);

// The figures of lines as they stand (a pro-forma being edited), rounded as
// the stored totals are; no stamp until saved.
ProformaTotals proformaDraftTotals(TDataModule1 &dm, tdv::db::DataSet &lines, const QString &client,
                                   tdv::db::Currency autreTaxe, tdv::db::Currency freight,
                                   double freightRate);

// The stored pro-forma as the commands read it.
struct StoredProforma {
    QString id, number, client, numCommande, codeReg, note;
    QDate date;
    bool transferred = false;
    tdv::db::Currency freight;
    double freightRate = 0;
};
std::optional<StoredProforma> readProforma(tdv::db::Database &db, const QString &id);

struct ProformaSave : Refusal {
    QString number;
    QString id; // Id_Proforma
};

class ProformaEdit : public DocumentKindEdit {
public:
    explicit ProformaEdit(TDataModule1 &dm);
    ~ProformaEdit();
    ProformaEdit(const ProformaEdit &) = delete;
    ProformaEdit &operator=(const ProformaEdit &) = delete;

    // A new pro-forma dated today, not transferred, without freight. Level 3
    // before any lock; the pro-forma tables stay locked until the edit ends.
    Refusal openNew();
    // A stored pro-forma for modification: level 3, then the locks; a
    // transferred one is refused (it is modified as the order it became).
    Refusal open(const QString &id);
    QString id() const;
    // The number the pro-forma had when the modification began.
    QString keptNumber() const { return keptNumber_; }

    // Unknown client refused; a blocked one while the user's setting checks it.
    Refusal chooseClient(const QString &code);
    bool hasArticle(const QString &article);
    // A new line: quantity 1, the article's sale price, its VAT rate (0 for
    // an exempt client). Refused without client, for an unknown article, a
    // blocked one while the setting checks it, one without a sale price.
    Refusal addArticle(const QString &article);

    struct SaveInput {
        QString prefix; // prefix box
        QString number; // number box (a new pro-forma: only when typed numbers are allowed)
        // The freight and its VAT rate as the boxes show them; 0 is stored as 0.
        tdv::db::Currency freight;
        double freightRate = 0;
    };
    // Checks (date, lines with article and quantity, client, the number of a
    // modified pro-forma: required, and refused when another pro-forma of the
    // same year bears it), then one transaction: number (new: the prefix of
    // codification.Code_proforma and the "PC" counter), header, lines and the
    // stored totals (RecalculerProforma). No shipping mode stores no delay.
    // Success ends the edit; a refusal keeps everything pending and locked.
    ProformaSave save(const SaveInput &in);
    void cancel();

private:
    QString keptNumber_;
};

// Deletes the pro-forma with its lines and other-tax rows, in one
// transaction; level 3. Failures come back as a refusal with the engine's
// message, nothing deleted.
Refusal deleteProforma(TDataModule1 &dm, const QString &id);
// Recomputes and stores the pro-forma's totals (RecalculerProforma); level 3;
// failures come back as a refusal.
Refusal recalculateProforma(TDataModule1 &dm, const QString &id);
// Removes every line of the article from a saved, not transferred
// pro-forma and stores its totals; its only article deletes the pro-forma
// (*deleted set).
Refusal removeProformaArticle(TDataModule1 &dm, const QString &id, const QString &article,
                              bool *deleted = nullptr);
// Clears the payment mode and the stamp duty of a saved pro-forma.
Refusal clearProformaPaymentMode(TDataModule1 &dm, const QString &id);

} // namespace tdv::data
