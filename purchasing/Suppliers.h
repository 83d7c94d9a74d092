#pragma once
// The suppliers: the list "Fournisseurs" (search by name, sort by code,
// name or town, delete) and the supplier card (consultation, creation,
// modification; amount due and credit available; the supplier's web site
// and mail). The writes are the data layer's (datalayer/purchasing/Suppliers.h).
//
//   TfmListeFour list(owner);
//   list.Execute();                       // the main window's "Fournisseurs"
//   TfmFour card(owner);
//   card.showSupplier("F0001"); card.execute();

#include "platform/db/dataset/Table.h"
#include "platform/ui/Form.h"
#include "platform/ui/kit/ListWindow.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

class TfmFour : public tdv::ui::Form {
public:
    explicit TfmFour(QWidget *owner = nullptr);
    ~TfmFour() override;

    enum class Mode { Browse, Insert, Edit };
    Mode mode() const { return mode_; }

    // Consultation of supplier `code`; false when there is none.
    bool showSupplier(const QString &code);
    QString shownCode() const { return code_; }

    // The card's commands (buttons and tests call them).
    bool create();      // "Créer": the proposed code, empty fields
    bool modify();      // "Modifier"
    bool save();        // "Sauvegarder": false when refused (told), the mode kept
    void cancel();      // "Annuler"
    bool remove();      // "Supprimer" (consultation)
    bool openWebSite(); // "Site web": http(s) addresses only
    bool sendMail();    // the extensions library's mail composer (consultation)

    // A field's box ("nom", "ville", ...).
    QLineEdit *box(const QString &field) const { return boxes_.value(field.toLower()); }
    QLabel *dueLabel() const { return due_; }
    QLabel *availableLabel() const { return available_; }
    // The question of a name already used; default: a Yes/No box.
    std::function<bool(const QString &text)> confirm;
    // Opens an address in the browser; default: OpenWebPage.
    std::function<bool(const QString &address)> openAddress;

protected:
    bool canClose() override;

private:
    void showValues(const QVariantMap &values);
    void showBalance();
    void setMode(Mode m);
    QString text(const char *key, const char *french) const;

    Mode mode_ = Mode::Browse;
    QString code_, codeAtEdit_;
    QMap<QString, QLineEdit *> boxes_;
    QPlainTextEdit *note_ = nullptr;
    QLabel *due_ = nullptr, *available_ = nullptr;
    std::shared_ptr<void> lock_; // the supplier table, held while creating or modifying
};

class TfmListeFour : public tdv::ui::kit::ListWindow {
public:
    explicit TfmListeFour(QWidget *owner = nullptr);
    ~TfmListeFour() override;
    int Execute();

    // The list's commands.
    void mnNewClick();
    void mnViewClick();
    void mnDeleteClick();
    // The card the list keeps (created with the list).
    TfmFour &card() { return *card_; }
    // Shows the card modally; tests replace it.
    std::function<void(TfmFour &)> showCard;
    // Yes/No questions; tests answer them.
    std::function<bool(const QString &text)> confirm;

    tdv::db::Table tblFour;

private:
    void refreshList(const QString &current = {});
    TfmFour *card_ = nullptr;
};
