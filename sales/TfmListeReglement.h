#pragma once
// The payment list of one party's invoices: "Règlements clients" by
// default, "Règlements fournisseurs" with the suppliers' party
// (purchasing/TfmListeReglementFour.h). Every payment line of the party's
// invoices, ticked lines settled, cancelled or validated through the data
// layer's payment units of work, with the listed and settled totals in the
// footer.
//
//   TfmListeReglement list(this);
//   list.Execute();                 // modal; the payment card through onCard (tests fill it)
//   TfmListeReglement suppliers(this, party);   // a party of its own: its rows and routines

#include "datalayer/documents/Payments.h"
#include "platform/ui/Form.h"

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class TfrmFicheReglement;

// What the list shows and runs for one party.
struct PaymentListParty {
    QString systemName;     // the window's system name and translation section
    QString caption;        // French caption
    QString partyType;      // the payment card's party ("C", "F")
    QString partyTitle;     // the name column's French title ("Client")
    QString partyCodeField; // the code column's field ("Code_client")
    std::function<QList<tdv::data::ClientPaymentRow>()> rows;
    std::function<tdv::db::Currency(const QString &party)> creditNotes;
    std::function<tdv::data::Refusal(int line, const tdv::data::PaymentEntry &)> settle;
    std::function<tdv::data::Refusal(const QList<int> &lines)> cancel;
    std::function<tdv::data::Refusal(const QList<int> &lines, int *validated)> validate;

    static PaymentListParty clients();
};

class TfmListeReglement : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmListeReglement(QWidget *owner = nullptr);
    TfmListeReglement(QWidget *owner, PaymentListParty party);
    int Execute();
    // Reads the lines again, keeping the current line and the ticks.
    void refresh();

    // Commands (the buttons call them).
    void mnReglerClick();
    void mnCancelReglementClick();
    void mnValiderClick();

    // Runs the payment card; default: shown modally.
    std::function<int(TfrmFicheReglement &)> onCard;

    // The line ids ticked, in list order; the current line's id (0: none).
    QList<int> tickedLines() const;
    int currentLine() const;
    void tick(int lineId, bool on);
    void setCurrentLine(int lineId);

    QTableWidget *dbgReglement = nullptr;
    QLabel *lblTotal = nullptr;
    QLabel *lblRegle = nullptr;

private:
    void fill();
    void showRefusal(const tdv::data::Refusal &out);
    const tdv::data::ClientPaymentRow *row(int lineId) const;

    PaymentListParty party_;
    QList<tdv::data::ClientPaymentRow> rows_;
};
