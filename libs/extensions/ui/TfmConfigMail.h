#pragma once
// The mail settings window ("Configuration de la messagerie", entry
// fmConfigMail, level 5): the server, the account and the time-out kept in
// config_db, the password in the secret store (datalayer/reports/MailComposer.h).
//
//   TfmConfigMail w(owner, dm.Common(), dm.Database1);
//   w.edPortSmtp->setText("587"); w.save();   // false: refused (box shown), window open

#include "platform/os/SecretStore.h"
#include "platform/ui/Form.h"

class QCheckBox;
class QLineEdit;
namespace tdv::db {
class Database;
}

namespace annexa {

class TfmConfigMail : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmConfigMail(QWidget *owner, tdv::db::Database &common, tdv::db::Database &company,
                  const tdv::os::SecretStore &store = tdv::os::SecretStore());

    // "&OK": checks, saves under the lock of config_db and closes; false
    // (window open) when refused.
    bool save();
    // Offered when the sender address is empty: the company's address
    // (askCompanyAddress answers; by default a Yes/No box).
    void offerCompanyAddress();

    QLineEdit *edHostSmtp = nullptr;
    QLineEdit *edPortSmtp = nullptr;
    QLineEdit *edHostPop = nullptr;
    QLineEdit *edPortPop = nullptr;
    QLineEdit *edTimeOut = nullptr;
    QCheckBox *chkDeleteMail = nullptr;
    QLineEdit *edMail = nullptr;
    QLineEdit *edUserName = nullptr;
    QLineEdit *edPassword = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString text(const char *key, const char *french) const;

    tdv::db::Database &common_;
    tdv::db::Database &company_;
    tdv::os::SecretStore store_;
};

} // namespace annexa
