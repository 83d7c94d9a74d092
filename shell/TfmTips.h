#pragma once
// The tips box ("Trucs et astuces"): one tip at a time, "&Suivant" goes to
// the next (after the last, back to the first), "&Afficher au démarrage"
// mirrors the show-at-start option. The caller reads showAtStart() after
// execute() and stores it only when it changed.

#include "platform/ui/Form.h"

#include <QStringList>

class QCheckBox;
class QLabel;

class TfmTips : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmTips(QWidget *owner, const QStringList &tips, bool showAtStart);

    bool showAtStart() const;
    int current() const { return current_; }
    void next();

    QLabel *lblTip = nullptr;
    QCheckBox *chkShowAtStart = nullptr;

private:
    QStringList tips_;
    int current_ = 0;
};
