#pragma once
// The supplier invoice list "Factures fournisseurs": every supplier invoice
// of the company (those turned into a credit note in yellow with red text),
// filtered by supplier, state and period, searched by number, sorted by any
// column. Its commands run the data layer's units of work on the current
// invoice: create or open it in the supplier invoice card, validate, post
// to accounting, delete, turn it into a reception or a credit note, and
// undo that credit note.
//
//   TfmListeFactureFour list(owner);
//   list.Execute();

#include "sales/InvoiceListFrame.h"

#include "datalayer/purchasing/SupplierInvoiceList.h"

#include <QDate>

#include <functional>
#include <memory>
#include <optional>

class TfmFactureFour;

class TfmListeFactureFour : public InvoiceListFrame {
    Q_OBJECT
public:
    explicit TfmListeFactureFour(QWidget *owner = nullptr);
    ~TfmListeFactureFour() override;
    int Execute();

    // The id of the current invoice ("00000007"); empty: none.
    QString currentInvoice() const;
    void selectInvoice(const QString &id);

    void mnNewClick();
    void mnConsulterClick();
    void mnValiderClick();
    void mnComptabiliserClick();
    void mnSupprimerClick();
    void mnTransfertReceptionClick();
    void mnTransfertAvoirClick();
    void mnAnnulerTransfertClick();

    // The card the list keeps; shown modally by showCard (tests replace it).
    TfmFactureFour &card() { return *card_; }
    std::function<void(TfmFactureFour &)> showCard;

private:
    const tdv::data::SupplierInvoiceListRow *current() const;

    std::shared_ptr<QList<tdv::data::SupplierInvoiceListRow>> invoices_;
    TfmFactureFour *card_ = nullptr;
};
