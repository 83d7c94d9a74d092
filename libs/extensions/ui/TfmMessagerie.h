#pragma once
// The mail composer of the extensions library ("Assistant de messagerie",
// entry fmMessagerie): one message to one or more recipients and copies,
// with the caller's file attached, sent through the program's SMTP client
// (datalayer/reports/MailComposer.h). Its second page edits the mail
// settings, saved once the message has left.
//
//   TfmMessagerie w(owner, dm.Common(), dm.Database1);
//   w.setCall(recipient, mode, attachmentPath);
//   w.execute();
//
// Tests: setCaFile() trusts the test server's authority; send() is the
// "&Envoyer" button; statusTexts() are the wait window's texts of the last
// sending.

#include "datalayer/reports/MailComposer.h"
#include "platform/os/SecretStore.h"
#include "platform/ui/Form.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;
namespace tdv::db {
class Database;
}

namespace annexa {

class TfmMessagerie : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmMessagerie(QWidget *owner, tdv::db::Database &common, tdv::db::Database &company,
                  const tdv::os::SecretStore &store = tdv::os::SecretStore());

    // The caller's arguments: the card's address, "report" from a preview,
    // the file to attach (may be empty).
    void setCall(const QString &recipient, const QString &mode, const QString &attachmentPath);
    void setCaFile(const QString &file) { caFile_ = file; }

    // "&Envoyer": true when the message left (the window then closes).
    bool send();
    // The address picker (clients; suppliers in the "stock" edition).
    void pickAddress();
    QStringList statusTexts() const { return statusTexts_; }

    QTabWidget *PageControl1 = nullptr;
    QLineEdit *EdFrom = nullptr;
    QLineEdit *EdTo = nullptr;
    QLineEdit *edCc = nullptr;
    QLineEdit *edSubject = nullptr;
    QPlainTextEdit *MemoTexte = nullptr;
    QPushButton *cmdClient = nullptr;
    QLineEdit *edHostSmtp = nullptr;
    QSpinBox *EdPortSmtp = nullptr;
    QLineEdit *edHostPop = nullptr;
    QSpinBox *EdPortPop = nullptr;
    QLineEdit *edMail = nullptr;
    QSpinBox *EdTimeOut = nullptr;
    QLineEdit *edUserName = nullptr;
    QLineEdit *edPassword = nullptr;
    QWidget *Panel2 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QPushButton *cmdSend = nullptr;

private:
    QString text(const char *key, const char *french) const;

    tdv::db::Database &common_;
    tdv::db::Database &company_;
    tdv::os::SecretStore store_;
    QString mode_;
    QString attachment_;
    QString caFile_;
    QStringList statusTexts_;
};

// The address picker of the composer ("Liste de clients" / "Liste des
// fournisseurs"): a live filter on the name, OK or a double click chooses.
class TfmListeCliFour : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmListeCliFour(QWidget *owner, tdv::db::Database &company, bool suppliers);
    void filter(const QString &namePrefix);
    QString currentEmail() const;
    int rowCount() const;

    QLineEdit *edSearch = nullptr;
    QTableWidget *grid = nullptr;

private:
    tdv::db::Database &company_;
    bool suppliers_;
    std::vector<AddressBookEntry> rows_;
};

} // namespace annexa
