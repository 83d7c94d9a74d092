#pragma once
// "Traitement des fichiers" (entry fmMaintenance): the list of file
// treatments, of which there is one, the update of the VAT rates of open
// client orders, run by the two-step assistant TfmMajTvaCommande. Both run
// only while the user is alone on the company folder
// (datalayer/documents/VatRateUpdate.h), which the data layer checks again.
//
//   TfmMaintenance w(owner, pm.program(), pm.Common());
//   w.ok();                       // refused while others are connected, else the assistant

#include "platform/ui/Form.h"

#include <QDate>

class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TDataModule1;
namespace tdv::db {
class Database;
}

namespace annexa {

class TfmMajTvaCommande : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmMajTvaCommande(QWidget *owner, TDataModule1 &dm, tdv::db::Database &common, const QDate &from,
                      const QDate &to);

    void next();
    void previous();
    // "&OK": the checks, the backup question, then the update; closes when
    // done, when cancelled at the question or when no order answers.
    void ok();
    int page() const;

    QStackedWidget *pages = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QCheckBox *chkCommandeClient = nullptr, *chkCommandeFour = nullptr, *chkProforma = nullptr;
    QPushButton *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdOk = nullptr;

private:
    void showPage(int index);
    TDataModule1 &dm_;
    tdv::db::Database &common_;
};

class TfmMaintenance : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmMaintenance(QWidget *owner, TDataModule1 &dm, tdv::db::Database &common);

    // "&OK" or a double click: the chosen treatment, then the window closes.
    void ok();
    // The assistant, shown modally (tests replace it to drive the window).
    std::function<void(TfmMajTvaCommande &)> showAssistant;

    QListWidget *ListBox1 = nullptr;

private:
    TDataModule1 &dm_;
    tdv::db::Database &common_;
    QDate from_, to_;
};

} // namespace annexa
