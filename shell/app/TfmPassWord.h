#pragma once

#include <functional>
// The login dialog ("Identification "): the one instance is created at
// program start and shown by every caller through AskPassword.
//
//   if (!AskPassword(tr("Paramètres société")))
//       return;                                  // refused: go no further
//   // UserName, UserId and UserLevel now name the authenticated user
//
// A success flags the user connected in the common table users (workstation
// and time) under that table's write lock. Three failed attempts close the
// dialog with No; each failure before says so and counts down the attempts
// left in the heading. A locked account or an already-connected user is
// refused with a message and is not counted as an attempt. Failures are
// written to the error log (name and workstation); after three failures in a
// row every further attempt, in this showing or a later one, waits longer
// (doubling, at most 30 s) until a login succeeds. The typed password lives
// only in the password box (up to kMaxPasswordLength characters).

#include "platform/ui/Form.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace tdv::db {
class Table;
} // namespace tdv::db
namespace tdv::ui {
class DataGrid;
class DataSource;
class NormalCursor;
} // namespace tdv::ui

class TfmPassWord : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmPassWord(QWidget *owner = nullptr);
    ~TfmPassWord() override;

    // Shows the dialog modally: 1 OK (a user is logged in), 7 No (Cancel or
    // third failed attempt), 2 Cancel (Escape or the close box).
    int Execute() { return execute(); }

    // The attempt about to be made (1 to 3); reset each time the dialog shows.
    int attempt() const { return attempt_; }
    // Failed attempts since the last successful login (kept across showings).
    int failuresInARow() const { return failuresInARow_; }
    // The wait before the next attempt, in milliseconds (0 before three failures).
    int failureDelayMs() const;
    // The first wait; the following ones double it (tests shorten it).
    void setBaseFailureDelayMs(int ms) { baseDelayMs_ = ms; }
    // The clock the wait reads, in milliseconds (tests move it themselves
    // instead of sleeping); by default the monotonic clock.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

    // The dialog's own view of the common table users (session "MaSession").
    std::unique_ptr<tdv::db::Table> tblUsers;
    tdv::ui::DataSource *dsUsers = nullptr;

    QLabel *Image1 = nullptr;      // picture "IMAGE1"
    QLabel *Image2 = nullptr;      // picture "USER2"
    QLabel *lblTitre = nullptr;    // "Identifiez-vous  (03 essais)"
    QLabel *lblUser = nullptr;     // "&Utilisateur :"
    QLabel *lblPassWord = nullptr; // "&Mot de passe :"
    QComboBox *cboUserName = nullptr;
    QLineEdit *edPassWord = nullptr; // shown as '*'
    QLabel *lblEchec = nullptr;      // why the last attempt failed, and the attempts left
    QLabel *lblConnected = nullptr;  // "Utilisateurs connectés"
    tdv::ui::DataGrid *DBGrid1 = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

    // The login attempt of the OK button (also run by Enter in the password box).
    void cmdOkClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void failedAttempt(const QString &name);
    void waitBeforeAttempt();
    void showAttemptsLeft();
    void setColumns();

    int attempt_ = 1;
    int failuresInARow_ = 0;
    int baseDelayMs_ = 1000;
    std::function<qint64()> clock_;
    std::unique_ptr<tdv::ui::NormalCursor> normalCursor_; // while shown
};

// The one instance, created at program start and freed with the application.
extern TfmPassWord *fmPassWord;

// Sets the dialog's caption and shows it modally; true only when it ends with
// OK (a user is logged in: UserName/UserId/UserLevel set). False when
// cancelled or when fmPassWord is null.
bool AskPassword(const QString &caption);
