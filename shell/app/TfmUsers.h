#pragma once
// User management ("Gestion des utilisateurs") and the logged-in user's own
// password change ("Changement de mot de passe"). Both windows only gather
// what is typed and call tdv::data::UserAccounts, which checks and writes.

#include "datalayer/folders/UserAccounts.h"
#include "platform/ui/kit/CardWindow.h"

#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class TfmUsers : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmUsers(QWidget *owner = nullptr);
    ~TfmUsers() override;

    QTreeWidget *grdUsers = nullptr; // "Utilisateur", "niveau d'accés"
    QLineEdit *edUserName = nullptr;
    QLineEdit *edPassWord = nullptr;
    QLineEdit *edConfirm = nullptr;
    std::array<QRadioButton *, 5> rbLevel{};
    QCheckBox *chkLocked = nullptr;
    QGroupBox *gbMenus = nullptr;
    std::array<QCheckBox *, tdv::data::kMenuGroups.size()> chkMenus{};
    QPushButton *tblInsert = nullptr;
    QPushButton *tblEdit = nullptr;
    QPushButton *tblCancel = nullptr;
    QPushButton *tblSave = nullptr;
    QPushButton *tblDelete = nullptr;
    QPushButton *cmdClose = nullptr;

    void tblInsertClick();
    void tblEditClick();
    void tblCancelClick();
    // True when the row was written.
    bool tblSaveClick();
    // `confirm`: ask first (the window's button); tests pass false.
    bool tblDeleteClick(bool confirm = true);
    void reload(int selectNumber = 0);

private:
    void retranslateModes();
    void showRow();
    int currentNumber() const;

    std::unique_ptr<tdv::data::UserAccounts> accounts_;
    QList<tdv::data::UserRow> rows_;
};

class TfmChangePassWord : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmChangePassWord(QWidget *owner = nullptr);
    ~TfmChangePassWord() override;

    QLabel *lblUser = nullptr;
    QLineEdit *edOld = nullptr;
    QLineEdit *edNew = nullptr;
    QLineEdit *edConfirm = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

    // True when the password was changed (the window then closes).
    bool cmdOkClick();

private:
    std::unique_ptr<tdv::data::UserAccounts> accounts_;
};
