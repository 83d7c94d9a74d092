#pragma once
// Number edits: an unbound one (amounts and quantities typed in a window) and
// a data-aware one. Both show their value with a display format (see
// tdv::db::formatNumber: "# ### ##0.00") while they do not have the focus, and
// the plain number, with at most `decimals` decimals, while they do. A typed
// number may use a comma or a point as decimal separator and spaces between
// digit groups; it is rounded (half away from zero) to `decimals` decimals
// when decimals >= 0. The tag is free for the windows (10 marks quantities).

#include "platform/ui/DBEdit.h"

#include <QLineEdit>

#include <optional>

namespace tdv::ui {

// "1 234,5" -> 1234.5; nullopt for an empty or malformed text.
std::optional<double> parseNumber(const QString &text);
// The number as typed back: at most `decimals` decimals (all significant
// ones when decimals < 0), no group separators.
QString numberEditText(double value, int decimals);
// Rounds half away from zero to `decimals` decimals (unchanged when < 0).
double roundToDecimals(double value, int decimals);

class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumericEdit(QWidget *parent = nullptr, const QString &objectName = {});

    double value() const { return value_; }
    void setValue(double value);

    QString displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString &format);
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Reads what was typed: false (beep, previous value shown) when it is not
    // a number. An empty text reads as 0.
    bool commit();

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void updateValidator();

    double value_ = 0;
    QString displayFormat_;
    int decimals_ = -1;
    int tag_ = 0;
};

class DBNumericEdit : public DBEdit {
    Q_OBJECT
public:
    explicit DBNumericEdit(QWidget *parent = nullptr);
    DBNumericEdit(DataSource *source, const QString &fieldName, QWidget *parent = nullptr,
                  const QString &objectName = {});

    // Empty: the field's own display format.
    QString displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString &format);
    // < 0: the field's edit text and no rounding.
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    QString fieldEditText(db::Field &field) const override;
    QString fieldDisplayText(db::Field &field) const override;
    void storeText(db::Field &field, const QString &text) override;

private:
    void updateValidator();

    QString displayFormat_;
    int decimals_ = -1;
    int tag_ = 0;
};

} // namespace tdv::ui
