#pragma once
// The first-start and new-company assistant (entry frmFirstStartAssist):
// twelve pages moved through with "< &Précédent" and "&Suivant >", each
// page's refusal keeping the user on it (datalayer/folders/FirstStartSetup.h),
// and the save on the last page writing the installation's settings, the
// engine's entries and the company's parameters and counters once. In the
// new-company mode the global steps are disabled and a notice says so.
// "&Annuler" (or closing the window) leaves at any page without writing.
//
//   TfrmFirstStartAssist w(owner, company, common, newDossier, Language);
//   if (!w.admit()) return;        // first-start state, or a level-5 login typed again
//   w.execute();

#include "datalayer/folders/FirstStartSetup.h"
#include "platform/ui/Form.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
namespace tdv::db {
class Database;
}

namespace annexa {

class TfrmFirstStartAssist : public tdv::ui::Form {
    Q_OBJECT
public:
    TfrmFirstStartAssist(QWidget *owner, tdv::db::Database &company, tdv::db::Database &common,
                         bool newDossier, int language);

    // Whether the assistant may run: the installation's first-start state,
    // or a user of level 5 who types the password again (askLogin). A
    // refusal is shown; false: the window is not to be shown.
    bool admit();
    // Asks a user name and password; false when cancelled. Tests replace it.
    std::function<bool(QString &user, QString &password)> askLogin;

    void next(); // checks the page, then the next one; on the last page, the save
    void previous();
    int page() const;
    // What the help button of `page` explains (entity, regional, fiscal,
    // counters and last pages; none elsewhere), in French for language 1,
    // in English otherwise.
    static QStringList helpLines(int page, int language);
    // The help window on those lines (modal).
    void showHelp(int page);
    bool saved() const { return saved_; }
    tdv::data::FirstStartValues values() const;

    QStackedWidget *pages = nullptr;
    QLabel *lblWelcome = nullptr, *Label1 = nullptr;
    QRadioButton *rbAdvanced = nullptr, *rbStandard = nullptr, *rbStock = nullptr;
    QRadioButton *rbDepot = nullptr, *rbMagasin = nullptr, *rbService = nullptr, *rbAutre = nullptr;
    QLineEdit *edAutre = nullptr;
    QLabel *lblNote = nullptr, *lblPostal = nullptr, *lblPostalNote = nullptr, *lblStampNote = nullptr;
    QRadioButton *rbAlgerie = nullptr, *rbFrance = nullptr, *rbTunisie = nullptr, *rbMaroc = nullptr;
    QRadioButton *rbOui = nullptr, *rbNon = nullptr, *rbManuel = nullptr;
    QLineEdit *edMonnaie = nullptr, *edSymbole = nullptr;
    QComboBox *cboSubCurrencyName = nullptr;
    QSpinBox *edCurrencyDecimal = nullptr, *edQuantite = nullptr;
    QLabel *lblCurrencyDecimal = nullptr, *lblQuantite = nullptr;
    QList<QLineEdit *> companyEdits; // one per kFirstStartCompanyFields, named edNomSociete, …
    QLineEdit *edNomSociete = nullptr;
    QLabel *lblRC = nullptr, *lblArtImpo = nullptr, *lblCodeFiscal = nullptr, *lblNIS = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateTo = nullptr;
    QList<QSpinBox *> counters; // in the order of kCompanyCounters
    QCheckBox *chkAllowManualInput = nullptr, *chkCheckSequential = nullptr;
    QPushButton *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdCancel = nullptr;

    // A date box with no date shows blank.
    static QDate noDate();
    // Renames one of the four fiscal labels (its double click).
    void renameLabel(QLabel *label, const char *titleKey, const char *title, const char *promptKey,
                     const char *prompt);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPage(int index);
    void load();
    QString entityWord(int choice) const;

    tdv::db::Database &company_;
    tdv::db::Database &common_;
    bool newDossier_;
    int language_;
    QString actingUser_;
    tdv::data::FirstStartValues stored_;
    bool saved_ = false;
    bool noticeShown_ = false;
};

} // namespace annexa
