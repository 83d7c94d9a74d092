#pragma once
// The duplication dialog of the document set-up window: the source
// template's name and module, the new name and description. OK is refused
// while the name is empty; the caller reads edName and edDescription after OK.

#include "platform/ui/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmDuplicateDoc : public tdv::ui::Form {
    Q_OBJECT
public:
    TfrmDuplicateDoc(QWidget *owner, const QString &sourceName, const QString &module);

    QLabel *lblSource = nullptr;
    QLineEdit *edModule = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edDescription = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;
};
