#pragma once
// The goods reception card "Réception marchandise" on the document frame:
// a reception "depuis une commande" takes its lines from the chosen supplier
// order (what remains of each order line, in the dialog "Marchandise à
// réceptionner"); a "directe" one takes articles from the article picker.
// Consultation of the stored receptions, creation and modification.
//
//   TfmReception card(owner, *DataModule1);
//   if (card.createReception()) card.execute();
//   card.showReception(id); card.execute();

#include "shell/kit/DocumentWindow.h"

#include "datalayer/purchasing/Receptions.h"
#include "platform/ui/Form.h"

#include <functional>
#include <optional>

class QLineEdit;
class QLabel;
class QRadioButton;
class QTableWidget;
class QToolButton;
namespace tdv::ui::kit {
class RowTable;
}

// "Marchandise à réceptionner": the lines of one order, those fully
// received painted lime; OK on such a line is refused with its message.
class TfmArticleReceptionner : public tdv::ui::Form {
public:
    TfmArticleReceptionner(QWidget *owner, const QList<tdv::data::OrderLineToReceive> &lines);
    int Execute();
    // The chosen order line's key; 0: none.
    int chosenKey() const { return chosen_; }
    // OK on row `row` (tests call it): false, told, for a fully received line.
    bool choose(int row);
    QTableWidget *grid = nullptr;

private:
    QList<tdv::data::OrderLineToReceive> lines_;
    int chosen_ = 0;
};

class TfmReception : public DocumentWindow {
public:
    TfmReception(QWidget *owner, TDataModule1 &dm);
    ~TfmReception() override;

    bool createReception();
    bool modifyReception();
    bool showReception(const QString &id) { return !id.isEmpty() && showStored(id); }
    QString shownReception() const { return shownKey().toString(); }

    // "directe" (true) or "depuis une commande" (false), while a new
    // reception has no line.
    void setDirect(bool direct);
    bool isDirect() const;
    // The order the reception receives (its pick-list by default).
    bool chooseOrder(const QString &orderId);
    // A line of the chosen order (its key), or of an article for a direct one.
    bool takeOrderLine(int key);
    bool addArticle(const QString &code);
    // A scanned article: a direct reception's new line, or the first line of
    // the chosen order that carries it and remains to receive.
    bool receiveArticle(const QString &code);
    // "Annuler ligne": while editing, the current line leaves the reception
    // (at the save); in consultation, after a question, the shown
    // reception's current line is cancelled at once (the last one cancels
    // the reception).
    bool cancelLine();
    // The current line's storage place (its picker; edition only).
    bool chooseLinePlace();
    // F11 "Voir livraisons cde en cours" (consultation): every reception
    // line of the shown reception's order in place of the lines; again:
    // the lines. A double click on a row shows that row's reception.
    void toggleDeliveries();
    bool deliveriesShown() const;
    tdv::ui::kit::RowTable *deliveriesGrid() const { return deliveries_; }
    // "Supprimer" in consultation: the list's cancellation of the shown reception.
    bool cancelShownReception();
    void printShown(int mode);

    QLineEdit *prefixBox() const { return prefix_; }
    QLineEdit *numberBox() const { return number_; }
    QLineEdit *deliveryBox() const { return delivery_; }

    std::function<bool(const QString &caption, const QString &text)> confirm;
    // The order pick-list (an order id); default: the shared search dialog.
    std::function<std::optional<QString>()> orderPicker;
    // The storage-place pick-list (a place id); default: the shared search dialog.
    std::function<std::optional<int>()> placePicker;
    // The order line to take (a key); default: the dialog.
    std::function<std::optional<int>(const QList<tdv::data::OrderLineToReceive> &)> orderLinePicker;

protected:
    void startNew() override;
    void startEdit(const QVariant &key) override;
    QString commit() override;
    void rollback() override;
    void finish() override;
    void rebound() override;

private:
    bool tell(const tdv::data::PurchaseOutcome &out);
    void pickLine();

    tdv::data::ReceptionEdit reception_;
    QLineEdit *prefix_ = nullptr, *number_ = nullptr, *delivery_ = nullptr, *order_ = nullptr;
    QRadioButton *rbDirect_ = nullptr, *rbOrder_ = nullptr;
    QLabel *total_ = nullptr;
    tdv::ui::kit::RowTable *deliveries_ = nullptr;
    QToolButton *deliveriesButton_ = nullptr;
};
