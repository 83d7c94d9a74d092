#pragma once
// A code typed or picked, with the name it stands for beside it: a code edit
// (bound to a field when a data source is given), a "…" button (or F4 in
// the edit) that opens a picker, and a label with the name.
//
//   auto *client = new kit::LookupField(dsFacture, "Code_client", this, "lkClient");
//   client->setPicker([](const QString &current) { return pickCode("client", current); });
//   client->setNameLookup([](const QString &code) { return pickerName("client", code); });
//
// The picker returns the chosen code, or nothing when the user cancelled;
// the name follows the code whenever it changes (typed, picked or moved to
// another record). Children: "<name>Code", "<name>Pick", "<name>Name".

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tdv::ui {
class DataSource;
}

namespace tdv::ui::kit {

class LookupField : public QWidget {
    Q_OBJECT
public:
    using Picker = std::function<std::optional<QString>(const QString &current)>;
    using NameLookup = std::function<QString(const QString &code)>;

    // An unbound field.
    LookupField(QWidget *parent, const QString &objectName);
    // The code is the field `fieldName` of the source's current record.
    LookupField(DataSource *source, const QString &fieldName, QWidget *parent, const QString &objectName);

    void setPicker(Picker picker) { picker_ = std::move(picker); }
    void setNameLookup(NameLookup lookup);

    QString code() const;
    // Sets the code (writes the field when bound) and shows its name.
    void setCode(const QString &code);
    QString name() const;

    // Opens the picker; true when a code was chosen.
    bool pick();

    QLineEdit *codeEdit() const { return edit_; }
    QToolButton *pickButton() const { return button_; }
    QLabel *nameLabel() const { return label_; }

Q_SIGNALS:
    void codeChanged(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(QLineEdit *edit);
    void showName();

    QLineEdit *edit_ = nullptr;
    QToolButton *button_ = nullptr;
    QLabel *label_ = nullptr;
    Picker picker_;
    NameLookup nameLookup_;
    QString shownFor_;
    bool nameShown_ = false;
};

} // namespace tdv::ui::kit
