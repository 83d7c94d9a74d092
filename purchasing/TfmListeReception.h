#pragma once
// The reception list "Liste des Bons de réception": every reception, blue
// when carried by a supplier order, yellow when validated. Its commands open
// the reception card, cancel a reception not validated, validate one once
// its supplier invoice is validated, and group the ticked receptions of one
// supplier into a new supplier order (quantities cumulated unless asked).
//
//   TfmListeReception list(owner);
//   list.Execute();

#include "shell/kit/DocumentList.h"

#include "datalayer/purchasing/Receptions.h"

#include <functional>
#include <memory>
#include <optional>

class TfmReception;

class TfmListeReception : public DocumentListFrame {
    Q_OBJECT
public:
    explicit TfmListeReception(QWidget *owner = nullptr);
    ~TfmListeReception() override;
    int Execute();

    QString currentReception() const;
    void selectReception(const QString &id);

    void mnNewClick();
    void mnViewClick();
    void mnCancelClick();
    void mnValidateClick();
    // "Créer une commande": the ticked receptions (the current one when none
    // is ticked) grouped into a new supplier order.
    void mnGroupClick();

    TfmReception &card() { return *card_; }
    std::function<void(TfmReception &)> showCard;
    std::function<bool(const QString &caption, const QString &text)> confirm;
    // The grouping's confirmation; the answer and whether to cumulate the
    // quantities (nothing: cancelled).
    std::function<std::optional<bool>(int count)> askGrouping;

private:
    QString idOf(int rowId) const;
    bool tell(const tdv::data::PurchaseOutcome &out);
    std::shared_ptr<QList<tdv::data::ReceptionRow>> receptions_;
    TfmReception *card_ = nullptr;
};
