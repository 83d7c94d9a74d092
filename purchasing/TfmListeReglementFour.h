#pragma once
// The supplier payment list "Règlements fournisseurs": the client payment
// list's window over the supplier invoices' payment lines (Reglement_Four),
// settled, cancelled and validated through the supplier payment routines
// (datalayer/purchasing/SupplierPayments.h: levels 3 and 4, numbers with
// the supplier payment prefix).
//
//   TfmListeReglementFour list(this);
//   list.Execute();

#include "sales/TfmListeReglement.h"

class TfmListeReglementFour : public TfmListeReglement {
public:
    explicit TfmListeReglementFour(QWidget *owner = nullptr);
    static PaymentListParty suppliers();
};
