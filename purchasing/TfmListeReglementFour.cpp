/*
 * Configures the shared payment list window for suppliers. suppliers() fills a PaymentListParty
 * with the window name, captions, party type "F" and the supplier code field. It also supplies
 * functions that fetch the rows and credit notes and that settle, cancel and validate payment
 * lines through the supplier payment routines. The constructor hands that description to
 * TfmListeReglement, which drives the window.
 */
#include "purchasing/TfmListeReglementFour.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/SupplierPayments.h"

PaymentListParty TfmListeReglementFour::suppliers()
{
    PaymentListParty p;
    p.systemName = QStringLiteral("TfmListeReglementFour");
    p.caption = QStringLiteral("Règlements fournisseurs");
    p.partyType = QStringLiteral("F");
    p.partyTitle = QStringLiteral("Fournisseur");
    p.partyCodeField = QStringLiteral("Code_four");
    p.rows = [] { return tdv::data::supplierPaymentList(*DataModule1); };
    p.creditNotes = [](const QString &supplier) {
        return tdv::data::availableSupplierCreditNotes(DataModule1->mydb, supplier);
    };
    // Settle, cancel and validate each wrap the routine's result in tdv::data::Refusal, so the
    // generic window gets one result type. Validate passes done straight through to its routine.
    p.settle = [](int line, const tdv::data::PaymentEntry &e) {
        return tdv::data::Refusal(tdv::data::settleSupplierPayment(*DataModule1, line, e));
    };
    p.cancel = [](const QList<int> &lines) {
        return tdv::data::Refusal(tdv::data::cancelSupplierSettlements(*DataModule1, lines));
    };
    p.validate = [](const QList<int> &lines, int *done) {
        return tdv::data::Refusal(tdv::data::validateSupplierPayments(*DataModule1, lines, done));
    };
    return p;
}

TfmListeReglementFour::TfmListeReglementFour(QWidget *owner) : TfmListeReglement(owner, suppliers()) {}
