#include "shell/TfrmModeleDocument.h"

#include "datalayer/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "shell/GridTicks.h"
#include "shell/HelpLinks.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace tdv;

namespace {

const QString kModule = QStringLiteral("TfrmModeleDocument");

QString text(const char *key)
{
    return i18n::message(kModule, QString::fromLatin1(key));
}

void inform(const char *key)
{
    ui::warningBeep();
    ui::messageBox(text("strstrInformation"), text(key), ui::Icon::Information);
}

} // namespace

db::Database &ReportStoreDatabase()
{
    db::Session *session = db::Session::find(QStringLiteral("MaSession"));
    if (!session)
        throw db::EngineError(db::ErrorCode::NotFound, QStringLiteral("MaSession"));
    return *session->openDatabase(QStringLiteral("quelsor"));
}

TfrmModeleDocument::TfrmModeleDocument(QWidget *owner) : Form(owner, kModule), common_(&ReportStoreDatabase())
{
    qry_.setDatabase(common_);
    qry_.setObjectName(QStringLiteral("QryModele"));
    setSizeGripEnabled(true);
    resize(680, 360);

    auto *layout = new QVBoxLayout(this);
    ds_ = new ui::DataSource(&qry_, this, QStringLiteral("dsModele"));
    grid_ = new ui::DataGrid(ds_, this, QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    grid_->setRowHeight(26);
    ticks_ = new GridTicks(grid_, QStringLiteral("REPORT_ID"));
    layout->addWidget(grid_, 1);

    QPushButton *cmdHelp = addButton(QStringLiteral("cmdHelp"), QString());
    buttonRow()->addStretch();
    QPushButton *cmdActivate = addButton(QStringLiteral("cmdActivate"), QString());
    cmdActivate->setDefault(true);
    addButton(QStringLiteral("cmdCancel"), QString(), ui::mrCancel);
    ui::connectAction(cmdActivate, &QPushButton::clicked, this, [this] { activate(); });
    ui::connectAction(cmdHelp, &QPushButton::clicked, this,
                      [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/documentsetting")); });

    translate(kModule, [this] { retitle(); });
    retitle();
}

TfrmModeleDocument::~TfrmModeleDocument()
{
    qry_.close();
}

void TfrmModeleDocument::retitle()
{
    grid_->setColumns({
        {"REPORT_ID", text("colReportId"), 50},
        {"REPORT_NAME", text("colReportName"), 220},
        {"ACTIF_REPORT", text("colActifReport"), 120},
        {"DESCRIPTION", text("colDescription"), 240},
    });
}

void TfrmModeleDocument::SetModule(const QString &module)
{
    module_ = module;
    reopen();
}

void TfrmModeleDocument::reopen()
{
    qry_.close();
    // The active column names the module's active template on its row (a
    // stray second link must not list the template twice).
    qry_.setSql(
        QStringLiteral("SELECT R.DESCRIPTION, R.REPORT_ID, R.REPORT_NAME, (SELECT MIN(A.REPORT_NAME) FROM "
                       "actif_report A WHERE A.REPORT_ID = R.REPORT_ID AND A.MODULE = :param1) AS "
                       "ACTIF_REPORT FROM Report R WHERE R.MODULE = :param2 ORDER BY R.REPORT_ID"));
    qry_.setParam(QStringLiteral("param1"), module_);
    qry_.setParam(QStringLiteral("param2"), module_);
    qry_.open();
}

void TfrmModeleDocument::activate()
{
    CheckAccessLevel(4);
    const QVariantList ticked = ticks_->tickedKeys();
    if (ticked.isEmpty()) {
        inform("strmsgSelectLine");
        return;
    }
    if (ticked.size() > 1) {
        inform("strmsgOnlyOneLine");
        return;
    }
    const int reportId = ticked.front().toInt();
    {
        db::Transaction tx(*common_);
        const QVariant name = common_->scalar(
            QStringLiteral("SELECT REPORT_NAME FROM Report WHERE REPORT_ID = ? AND MODULE = ?"),
            {reportId, module_});
        if (!name.isValid()) {
            // Deleted meanwhile on another workstation: the list shows what is left.
            reopen();
            return;
        }
        common_->exec(QStringLiteral("DELETE FROM actif_report WHERE MODULE = ?"), {module_});
        common_->exec(
            QStringLiteral("INSERT INTO actif_report (REPORT_NAME, REPORT_ID, MODULE) VALUES (?, ?, ?)"),
            {name, double(reportId), module_});
        tx.commit();
    }
    setModalResult(ui::mrOk);
}
