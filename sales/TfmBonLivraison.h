#pragma once
// The client delivery-note card "Traitement livraisons client" on the
// document frame: the kind of a new note (direct, from an order, from an
// invoice), the order or the client and its invoice, the number, the lines
// (catalogue articles, or lines of the order or invoice with what they leave
// to deliver), and the modes: consultation of the stored notes, creation and
// modification. Saving, cancelling a note or one of its saved lines are the
// data layer's units of work (DeliveryNoteEdit, cancelDeliveryNote,
// cancelDeliveryLine); the card shows their refusals and keeps what was typed.
//
//   TfmBonLivraison card(owner, *DataModule1);
//   if (card.createNote()) card.execute();
//   card.showNote("00000007"); card.execute();

#include "shell/kit/KindDocumentWindow.h"

#include "datalayer/documents/DeliveryNotes.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class TfrmDepotRetrait;

class TfmBonLivraison : public KindDocumentWindow<tdv::data::DeliveryNoteEdit, QString> {
public:
    TfmBonLivraison(QWidget *owner, TDataModule1 &dm);

    bool createNote() { return createDocument(); }
    bool modifyNote() { return modifyShown(); }
    bool deleteShownNote() { return removeShown(); }
    bool showNote(const QString &id) { return !id.isEmpty() && showStored(id); }
    QString shownNote() const { return shownKey().toString(); }

    // The kind of a new note (the radio buttons).
    void setKind(tdv::data::DeliveryOrigin kind);
    // The pick-lists (edition): the order, the client, the invoice.
    void pickOrder();
    void pickClient();
    void pickInvoice();
    // A line of the note: a catalogue article (direct note), else a line of
    // the order or invoice chosen in the lines picker.
    bool addLine();
    // "&Annuler ligne" in consultation: the current saved line after a
    // question, its quantity given back.
    void cancelSavedLine();
    // "N° de séries" of the shown note: the serial-number window the stock
    // side installs here. While none is installed the command is disabled
    // and its tooltip says why.
    static inline std::function<void(QWidget *owner, const QString &noteId)> serialNumbers;
    void enterSerialNumbers();
    // "Changer le dépôt de retrait de l'article" in consultation, where the
    // pending stock is fed by the notes: the line warehouse dialog on the
    // current line once the data layer allows it (tests answer the dialog
    // with onWarehouse; by default it is executed).
    void changeLineWarehouse();
    std::function<int(TfrmDepotRetrait &)> onWarehouse;

    // Pick-lists (tests answer them): an order number, a client code, an
    // invoice id, an origin line among those offered, a catalogue article.
    std::function<std::optional<QString>()> orderPicker, clientPicker;
    std::function<std::optional<int>(const QString &client)> invoicePicker;
    std::function<std::optional<int>(const QList<tdv::data::DeliverableLine> &)> linePicker;
    std::function<std::optional<QString>()> catalogueArticle;

protected:
    void startNew() override;
    void rebound() override;

private:
    void updateButtons();

    tdv::data::DeliveryNoteEdit &note_;
    QRadioButton *rbDirect_ = nullptr, *rbCommande_ = nullptr, *rbFacture_ = nullptr;
    QLineEdit *order_ = nullptr, *invoice_ = nullptr;
    QToolButton *orderButton_ = nullptr, *invoiceButton_ = nullptr, *serialButton_ = nullptr;
    QToolButton *warehouseButton_ = nullptr;
    QLabel *clientName_ = nullptr, *validated_ = nullptr, *invoiced_ = nullptr;
};
