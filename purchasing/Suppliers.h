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
#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TfmStatus;

// The card's modes are the kit's (CardWindow): consultation, creation and
// modification, the supplier table write-locked from "Créer" or "Modifier"
// to the save or the cancel.
class TfmFour : public tdv::ui::kit::CardWindow {
public:
    explicit TfmFour(QWidget *owner = nullptr);
    ~TfmFour() override;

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

    // The pickers of the legal status, province, country and bank
    // (edition only; refused in consultation). Each stores its choice's code
    // and shows its name in its box.
    bool pickStatus();
    bool pickProvince();
    bool pickCountry();
    bool pickBank();
    // The code chosen for "code_status", "code_wil", "code_pays" or
    // "code_banque"; null when none.
    QVariant chosen(const QString &field) const { return chosen_.value(field.toLower()); }

    // A field's box ("nom", "ville", ...).
    QLineEdit *box(const QString &field) const { return boxes_.value(field.toLower()); }
    QLabel *dueLabel() const { return due_; }
    QLabel *availableLabel() const { return available_; }
    // The question of a name already used; default: a Yes/No box.
    std::function<bool(const QString &text)> confirm;
    // The legal-status dialog (tests answer it); default: shown modally.
    std::function<int(TfmStatus &)> onStatusDialog;
    // The catalogue's pick-list of an entry (tests answer it); default: pickCode.
    std::function<std::optional<QString>(const QString &entry, const QString &filter)> codePicker;
    // Opens an address in the browser; default: OpenWebPage.
    std::function<bool(const QString &address)> openAddress;

private:
    void showValues(const QVariantMap &values);
    void showBalance();
    QString text(const char *key, const char *french) const;

    QString code_, codeAtEdit_;
    QMap<QString, QLineEdit *> boxes_;
    QPlainTextEdit *note_ = nullptr;
    QLabel *due_ = nullptr, *available_ = nullptr;
    // The picked codes by field (lower case) and the boxes showing their names.
    QMap<QString, QVariant> chosen_;
    QMap<QString, QLineEdit *> choiceBoxes_;
    void showChoice(const QString &field, const QVariant &code);
    bool pick(const QString &field, const QString &entry, const QString &filter = {});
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
