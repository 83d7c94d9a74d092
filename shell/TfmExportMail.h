#pragma once
// "Exportation par mail": sends the prepared pages of a report as an e-mail
// attachment in one of five formats. The checks, the account, the histories
// and the sending are the data layer's (datalayer/reports/MailExport.h); the window
// gathers the fields and shows the outcome.
//
//   TfmExportMail w(owner, common);
//   w.SetReport(&pages);
//   w.SetNomFichier(module);
//   w.execute();
//
// The previews mail their pages through ShowMailExport (one path).

#include "datalayer/reports/MailExport.h"
#include "platform/ui/Form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace tdv::report {
class PreparedReport;
}

class TfmExportMail : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmExportMail(QWidget *owner, tdv::db::Database &common,
                  const tdv::os::SecretStore &store = tdv::os::SecretStore());
    ~TfmExportMail() override;

    void SetReport(const tdv::report::PreparedReport *pages) { pages_ = pages; }
    void SetNomFichier(const QString &name);

    // The sending ("&Envoyer"): true when the message was sent (the window
    // then closes).
    bool cmdSendClick();
    void cmdPreparerClick();
    // "Charger depuis un fichier....": a text file chosen by the user fills
    // the message box.
    void cmdChargerClick();

    // Tests: an extra trusted authority for the server's certificate.
    void setCaFile(const QString &file) { caFile_ = file; }

    QComboBox *cboEmail = nullptr;
    QComboBox *cboSujet = nullptr;
    QPlainTextEdit *memMessage = nullptr;
    QPushButton *cmdCharger = nullptr;
    QLineEdit *edNomPieceJointe = nullptr;
    QComboBox *cboFormat = nullptr;
    QCheckBox *chkJournal = nullptr;
    QLabel *lblJournal = nullptr; // the log file, while the log is on
    QLineEdit *edExpEmail = nullptr;
    QLineEdit *edExpNom = nullptr;
    QLineEdit *edHost = nullptr;
    QSpinBox *sePort = nullptr;
    QLineEdit *edLogin = nullptr;
    QLineEdit *edPassword = nullptr;
    QSpinBox *seTimeOut = nullptr;
    QPlainTextEdit *memSignature = nullptr;
    QPushButton *cmdEnvoyer = nullptr;

private:
    QString writeAttachment(const QString &folder, const QString &fileName);
    QString body() const;

    tdv::db::Database &common_;
    tdv::os::SecretStore store_;
    const tdv::report::PreparedReport *pages_ = nullptr;
    QString caFile_;
};

// The mail export of a preview's pages: the window on the common database
// of the central data module's session, given the pages and the
// attachment's name (without extension), shown modally.
void ShowMailExport(QWidget *owner, const tdv::report::PreparedReport &pages, const QString &attachmentName);
