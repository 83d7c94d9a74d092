#pragma once
// The client order list "Commandes clients": every order of the company,
// coloured (invoiced, blocked, at the counter, credit note), filtered by
// client, state (invoiced or not) and period, searched by number, sorted by
// any column, exported to a spreadsheet. Its commands open the order card,
// delete, duplicate and convert the current order (invoice, delivery note),
// pay its invoice in cash, cancel its down payment, and run the counter
// sale (transfer, cancel, payment) and print its counter voucher.
//
//   TfmListeCommande list(owner);
//   list.Execute();
//
// Every command is a unit of work of the data layer
// (datalayer/documents/OrderList.h); the list asks its questions first and
// shows the refusals.

#include "shell/kit/DocumentList.h"

#include "datalayer/documents/OrderList.h"
#include "datalayer/documents/OrderPrint.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class TfmCommande;

class TfmListeCommande : public DocumentListFrame {
    Q_OBJECT
public:
    explicit TfmListeCommande(QWidget *owner = nullptr);
    ~TfmListeCommande() override;
    int Execute();

    // The number of the current order; empty: none.
    QString currentOrder() const;
    void selectOrder(const QString &number);

    void mnCreerClick();
    void mnVoirClick();
    void mnSupprimerClick();
    void mnDupliquerClick();
    void mnCancelAcompteClick();
    void mnTransfertFactureClick();
    void mnTransfertBLClick();
    void mnRegAutoClick();
    void mnTransfertComptoirClick();
    void mnCancelTransfertClick();
    void mnReglementComptoirClick();
    // "Activer la multi-sélection": several rows may be selected; the
    // transfer, payment and counter commands refuse to run meanwhile.
    void mnMultiSelectClick(bool on);
    bool multiSelection() const { return multiSelect_; }
    // The counter voucher of the current order: preview (1) or print (2)
    // on the template of module "comptoir"; queued, then printed.
    void printVoucher(int mode);
    void mnSendSpoulerClick();
    // "Modifier Bon de caisse": the password again and level 5, then the
    // designer on the voucher template.
    void mnEditDocClick();
    // The spreadsheet of the listed orders, written to `fileName` (empty:
    // the file the user chooses).
    bool mnExportClick(const QString &fileName = {});

    // The card the list keeps; shown modally by showCard (tests replace it).
    TfmCommande &card() { return *card_; }
    std::function<void(TfmCommande &)> showCard;
    // Yes/No questions (tests answer them); default: a box.
    std::function<bool(const QString &caption, const QString &text)> confirm;
    // The spreadsheet's file; default: the save dialog.
    std::function<QString()> exportFile;
    // The user's password typed again (nothing: abandoned); default: a box.
    std::function<std::optional<QString>(const QString &caption)> askPassword;

private:
    // Runs a command on the current order; a blocked order is offered to be
    // unblocked first (the command runs again with `unblock`).
    void run(const char *caption,
             const std::function<tdv::data::Refusal(const QString &, bool unblock)> &work,
             const QString &done = {});
    bool tell(const char *caption, const tdv::data::Refusal &out);
    // The transfer, payment and counter commands' refusal while several
    // rows may be selected (told); false when they may run.
    bool refusedForMultiSelection(const char *caption);
    // The current order's voucher sources; null (told) when it has none.
    std::unique_ptr<tdv::data::VoucherReportSources> currentVoucher();
    QPushButton *multiSelectButton_ = nullptr;
    bool multiSelect_ = false;

    std::shared_ptr<QHash<int, QString>> numbers_; // row id (COMMANDE_ID) -> order number
    std::shared_ptr<QList<tdv::data::OrderListRow>> orders_;
    TfmCommande *card_ = nullptr;
};
