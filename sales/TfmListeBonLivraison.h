#pragma once
// The client delivery-note list "Liste des livraisons (toutes)": every note,
// those from an order light blue, those turned into an invoice lime, the
// validated ones yellow; filtered by client, state and period, or searched by
// order. Its commands run the data layer's units of work on the current note
// (validate, cancel) or on the ticked notes ("Transformer en facture": one
// invoice of one client's notes); the card shows and creates notes and prints
// them.
//
//   TfmListeBonLivraison list(this);
//   list.Execute();

#include "shell/kit/DocumentList.h"

#include "datalayer/documents/DeliveryNoteList.h"

#include <functional>
#include <memory>
#include <optional>

class TfmListeBonLivraison : public DocumentListFrame {
public:
    explicit TfmListeBonLivraison(QWidget *owner = nullptr);
    int Execute();

    // Shows the card modally on note `id` (empty: a new one); by default
    // the delivery-note card.
    std::function<void(const QString &id)> openCard;
    // Previews (1), prints (2) or queues (3) note `id`; by default through the card.
    std::function<void(const QString &id, int mode)> printNote;
    // The confirmations (tests answer them): the validation's; the
    // grouping's, which gives whether to add up the quantities of the same
    // article (nothing: cancelled; `count` notes, the choice offered only
    // for more than one).
    std::function<bool(const QString &caption, const QString &body)> confirmValidation;
    std::function<std::optional<bool>(int count)> confirmGrouping;
    // "de la cde": the order whose notes the list shows (nothing:
    // cancelled); by default the order picker.
    std::function<std::optional<QString>()> pickOrder;
    // The user's password typed again (nothing: abandoned); default: a box.
    std::function<std::optional<QString>(const QString &caption)> askPassword;

    void mnCreerClick();
    void mnConsulterClick();
    void mnAnnulerClick();
    void mnValiderClick();
    void mnFactureClick();
    void mnApercuClick();
    void mnImprimerClick();
    void mnSpoolerClick();
    // "Activer la multi-séléction": several rows selected at once (the
    // notes "Transformer en facture" groups); "Valider" is refused meanwhile.
    void mnMultiSelectClick(bool on);
    // "Modifier document": the password again and level 5, then the
    // designer on the delivery-note template; "Modèles des documents": the
    // choice of the active template.
    void mnEditDocClick();
    void mnModeleClick();
    // The search by order: only the notes of the order picked, with the
    // panel's state and period, until another selection is executed.
    void searchOrder();
    QString searchedOrder() const { return *order_; }

    QString currentNote() const; // Id_Livraison; empty: none

private:
    bool ask(const QString &caption, const QString &question);
    void done(const QString &message);
    void refuse(const QString &text);
    // A refusal told (refuse), else the closing information.
    void finish(const tdv::data::Refusal &out);
    const tdv::data::DeliveryListRow *row(int id) const;

    std::shared_ptr<QList<tdv::data::DeliveryListRow>> notes_ =
        std::make_shared<QList<tdv::data::DeliveryListRow>>();
    std::shared_ptr<QString> order_ = std::make_shared<QString>();
    bool multiSelect_ = false;
    QPushButton *multiSelectButton_ = nullptr;
    QList<int> selectedIds() const; // ticked rows, else the selected ones with multi-selection
};
