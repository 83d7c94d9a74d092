/*
 * Lists one module's templates in a grid whose rows are ticked by REPORT_ID, and activates the
 * single ticked one. SetModule must be called before use: it stores the module and opens the query
 * on that module's templates. The activate button runs activate, which checks the level, demands
 * exactly one tick and asks the store to make that template the only active one. Success closes
 * the window with OK. The column titles are set again whenever the window is translated.
 */
#include "shell/TfrmModeleDocument.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/GridTicks.h"
#include "shell/HelpLinks.h"

#include <QPushButton>

using namespace tdv;
using ui::kit::StandardButton;

namespace {

const QString kModule = QStringLiteral("TfrmModeleDocument");

// Beeps, then shows an information box whose text is the message stored under key in this window's
// translations.
void inform(const char *key)
{
    ui::warningBeep();
    ui::messageBox(i18n::message(kModule, QStringLiteral("strstrInformation")),
                   i18n::message(kModule, QString::fromLatin1(key)), ui::Icon::Information);
}

} // namespace

TfrmModeleDocument::TfrmModeleDocument(QWidget *owner)
    : ListWindow(owner, kModule), store_(data::ReportStore::programDatabase())
{
    qry_.setObjectName(QStringLiteral("QryModele"));
    resize(680, 360);
    ui::DataGrid *list =
        addGrid(new ui::DataSource(&qry_, this, QStringLiteral("dsModele")), QStringLiteral("DBGrid1"));
    list->setRowHeight(26);
    ticks_ = new GridTicks(list, QStringLiteral("REPORT_ID"));

    addStandardButton(StandardButton::Help);
    QPushButton *cmdActivate = addButton(QStringLiteral("cmdActivate"), QString());
    cmdActivate->setDefault(true);
    addStandardButton(StandardButton::Cancel);
    ui::connectAction(cmdActivate, &QPushButton::clicked, this, [this] { activate(); });
    onHelp = [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/documentsetting")); };

    translate(kModule, [this] { retitle(); });
    retitle();
}

TfrmModeleDocument::~TfrmModeleDocument()
{
    qry_.close();
}

void TfrmModeleDocument::retitle()
{
    ui::kit::setColumns(grid(), kModule,
                        {ui::kit::keyed("REPORT_ID", "colReportId", 50),
                         ui::kit::keyed("REPORT_NAME", "colReportName", 220),
                         ui::kit::keyed("ACTIF_REPORT", "colActifReport", 120),
                         ui::kit::keyed("DESCRIPTION", "colDescription", 240)});
}

void TfrmModeleDocument::SetModule(const QString &module)
{
    module_ = module;
    store_.openModuleTemplates(qry_, module_);
}

void TfrmModeleDocument::activate()
{
    CheckAccessLevel(4);
    const QVariantList ticked = ticks_->tickedKeys();
    if (ticked.isEmpty()) {
        inform("strmsgSelectLine");
        return;
    }
    // Two or more ticks are refused outright rather than activating one of them.
    if (ticked.size() > 1) {
        inform("strmsgOnlyOneLine");
        return;
    }
    if (!store_.makeOnlyActive(ticked.front().toInt(), module_)) {
        // Deleted meanwhile on another workstation: the list shows what is left.
        store_.openModuleTemplates(qry_, module_);
        // No box is shown in this case; the window stays open on the reopened list.
        return;
    }
    setModalResult(ui::mrOk);
}
