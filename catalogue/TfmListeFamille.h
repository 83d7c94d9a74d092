#pragma once
// The family list: every article family with its parent, tax and accounts,
// sorted by a click on a column title (again: the other way). It owns the
// family card, which shows its current row.

#include "platform/db/dataset/Query.h"
#include "platform/ui/kit/ListWindow.h"

class QPushButton;
class TfmFamille;

class TfmListeFamille : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmListeFamille(QWidget *owner = nullptr);
    ~TfmListeFamille() override;
    int Execute();

    // Sorts by `column` (a sort column of the list, "F1.Code_famille"...),
    // flipping the direction at each call, and stays on the same family.
    void SortFamilleList(const QString &column);
    // Reads the list again and puts it on the family `id` (when present).
    void reopenOn(int id);
    // The current row's family id, 0 on an empty list.
    int currentId();

    void mnCreerClick();
    void mnConsulterClick();
    void mnSupprimerClick();

    tdv::db::Query QryListFamille;
    TfmFamille *card() const { return card_; }
    QString direction() const { return direction_; }

private:
    QString direction_ = QStringLiteral("DESC");
    QString column_;
    TfmFamille *card_ = nullptr;
};
