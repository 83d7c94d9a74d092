#pragma once
// The designer's small dialogs: page options (paper, orientation, margins),
// the template's variables, and the data sources the template uses.

#include "platform/report/ReportModel.h"
#include "platform/ui/Form.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTableWidget;

namespace tdv::report::detail {

class PageOptionsDialog : public tdv::ui::Form {
    Q_OBJECT
public:
    PageOptionsDialog(QWidget *owner, const ReportPage &page);
    // Writes the choices into `page`.
    void applyTo(ReportPage &page) const;

private:
    void paperChosen(int index);
    void sizeEdited();

    QLineEdit *name_ = nullptr;
    QComboBox *paper_ = nullptr;
    QDoubleSpinBox *width_ = nullptr, *height_ = nullptr;
    QRadioButton *portrait_ = nullptr, *landscape_ = nullptr;
    QDoubleSpinBox *left_ = nullptr, *top_ = nullptr, *right_ = nullptr, *bottom_ = nullptr;
    bool updating_ = false;
};

class VariablesDialog : public tdv::ui::Form {
    Q_OBJECT
public:
    VariablesDialog(QWidget *owner, const QList<ReportVariable> &variables);
    QList<ReportVariable> variables() const;

    // OK only with names present and unique.
    void done(int result) override;

private:
    QTableWidget *grid_ = nullptr;
};

class ReportDataDialog : public tdv::ui::Form {
    Q_OBJECT
public:
    // `available`: the sources the host gives; `used`: the template's list.
    ReportDataDialog(QWidget *owner, const QStringList &available, const QStringList &used);
    QStringList used() const;

private:
    QListWidget *list_ = nullptr;
};

} // namespace tdv::report::detail
