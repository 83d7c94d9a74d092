#pragma once
// The client payment list "Règlements clients": every payment line of the
// company's client invoices, ticked lines settled, cancelled or validated
// through the data layer's payment units of work, with the listed and
// settled totals in the footer.
//
//   TfmListeReglement list(this);
//   list.Execute();                 // modal; the payment card through onCard (tests fill it)

#include "datalayer/documents/Payments.h"
#include "platform/ui/Form.h"

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class TfrmFicheReglement;

class TfmListeReglement : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmListeReglement(QWidget *owner = nullptr);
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

    QList<tdv::data::ClientPaymentRow> rows_;
};
