// The main window's dashboard, the stock alert check and the tips box. The
// counts and flags come from datalayer/Dashboard.h; nothing here runs SQL.
#include "datalayer/Dashboard.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "shell/HelpLinks.h"
#include "shell/TfmAlerteArticle.h"
#include "shell/TfmTips.h"
#include "shell/TfrmBoiteMessage.h"
#include "shell/app/TMainForm.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

namespace {

// Texts of the TMainForm group; each call passes a French fallback text after the key.
const tdv::ui::Texts mainText(QStringLiteral("TMainForm"));

tdv::db::Database &commonDb()
{
    // Dereferences the session's "quelsor" database without checking, so DataModule1 must be set
    // and openDatabase must return a database.
    return *DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
}

} // namespace

void TMainForm::connectDashboard()
{
    // The spooler and stock buttons trigger the menu action of that name when it exists, then
    // refresh the counts either way.
    connect(spdRefresh, &QToolButton::clicked, this, [this] { RefreshDashboard(); });
    connect(spdSpooler, &QToolButton::clicked, this, [this] {
        if (QAction *a = menuItem(QStringLiteral("mnFileAttente")))
            a->trigger();
        RefreshDashboard();
    });
    connect(spdStock, &QToolButton::clicked, this, [this] {
        if (QAction *a = menuItem(QStringLiteral("mnEncoursStocks")))
            a->trigger();
        RefreshDashboard();
    });
    connect(spdEcheance, &QToolButton::clicked, this, [this] { spdEcheanceClick(); });
}

void TMainForm::RefreshDashboard()
{
    if (!DataModule1)
        return;
    // Language 1 selects the French "not set" texts; every other value shows the English ones.
    const bool french = Language == 1;
    {
        tdv::ui::WaitCursor wait;
        // Each of the three lines shows a live count only when its Check flag is on; otherwise a
        // fixed "not set" text is shown and no query is made.
        if (CheckSpooler)
            lblSpooler->setText(DashboardCount(CountPrintQueue(commonDb())) +
                                mainText("strstrSpooler", " documents en attente d'impression"));
        else
            lblSpooler->setText(french ? QStringLiteral("Documents en attente d'impression")
                                       : QStringLiteral("Reports queued (not set)"));

        if (CheckEncoursStock)
            lblEncoursStock->setText(
                DashboardCount(CountPendingStock(DataModule1->mydb)) +
                mainText("strstrLigneStock", " lignes de stock en attente de validation"));
        else
            lblEncoursStock->setText(
                french ? QStringLiteral("Lignes de stock en attente de validation : (non paramétré)")
                       : QStringLiteral("Stock lines queued (not set)"));

        if (CheckEcheance) {
            // Counts supplier and customer payments falling due within AlertJourEcheance days of
            // today, shown as two lines joined by a newline.
            const DuePayments due =
                CountDuePayments(DataModule1->mydb, AlertJourEcheance, QDate::currentDate());
            lblEcheance->setText(DashboardCount(due.suppliers) +
                                 mainText("strstrEcheanceFour", " règlements fournisseurs à échéance") +
                                 QLatin1Char('\n') + DashboardCount(due.customers) +
                                 mainText("strstrEcheanceClient", " règlements clients à échéance"));
        } else {
            lblEcheance->setText(french ? QStringLiteral("Règlements à échéance : (non paramétré)")
                                        : QStringLiteral("Payments due: (not set)"));
        }
    }
    // Every dashboard widget is shown after its text is set, including the buttons and the version
    // label.
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblSpooler, lblEncoursStock, spdSpooler, spdStock, spdRefresh,
                                          lblEcheance, spdEcheance, Panel5, lblVersion})
        w->show();
}

void TMainForm::spdEcheanceClick()
{
    tdv::ui::defaultBeep();
    TfrmBoiteMessage box(this);
    box.setWindowTitle(mainText("strstrReglementEcheance", "Règlements à échéance"));
    box.cmdButtonYes->setText(mainText("strstrClient", "Clients") + QStringLiteral(" ?"));
    box.cmdButtonNo->setText(mainText("strstrFournisseur", "Fournisseurs") + QStringLiteral(" ?"));
    box.lblMessage->setText(
        mainText("strmsgWouldYouLikeToShowPayement", "Voulez vous afficher la liste des réglements de vos"));
    // Yes opens the customer payments list, No the supplier list, and Cancel does nothing and
    // skips the refresh.
    const int answer = box.Execute();
    if (answer == tdv::ui::mrCancel)
        return;
    const char *item = answer == tdv::ui::mrYes ? "mnListeReglementClient" : "mnListeReglementFour";
    if (QAction *a = menuItem(QString::fromLatin1(item)))
        a->trigger();
    RefreshDashboard();
}

void TMainForm::CheckStockAlerts()
{
    if (!DataModule1)
        return;
    StockFlags flags;
    {
        tdv::ui::WaitCursor wait;
        // The flags are recomputed under a wait cursor. When neither shortage nor surplus is
        // flagged, no window opens.
        flags = RecomputeStockFlags(DataModule1->mydb);
    }
    if (!flags.shortage && !flags.surplus)
        return;
    TfmAlerteArticle window(this, DataModule1->mydb);
    // With both flags set, SetMode is called twice: first "surplus", then "rupture".
    if (flags.surplus)
        window.SetMode(QStringLiteral("surplus"));
    if (flags.shortage)
        window.SetMode(QStringLiteral("rupture"));
    window.execute();
}

void TMainForm::ShowTipOfDay()
{
    // QUrl gives an empty host for an address with no scheme, so the full address is passed on in
    // that case.
    const QString site = QUrl(WebSiteAddress()).host();
    TfmTips tips(this, TipTexts(Language, site.isEmpty() ? WebSiteAddress() : site), ShowTips);
    tdv::ui::defaultBeep();
    tips.execute();
    // The setting is written to the common database only when the user changed the box, so an
    // unchanged choice costs no write.
    if (tips.showAtStart() != ShowTips) {
        ShowTips = tips.showAtStart();
        SaveShowTips(commonDb(), ShowTips);
    }
}
