/*
 * Shows the print queue in a list window over qry_, filled by the report store's openQueue. The
 * constructor builds the folder radio buttons, the grid with its ID-keyed tick column, the context
 * menu and the status label. Filter changes, sorting, refreshes, prints of the whole list and
 * deletions all end in reopen, which reruns the query with the current filter and sortField_.
 * Documents reach the data module by ID: mode 1 previews and mode 2 prints.
 */
#include "shell/TfrmSpooler.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/GridTicks.h"
#include "shell/HelpLinks.h"
#include "shell/ShellReportHooks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace tdv;
using ui::kit::StandardButton;

namespace {

const QString kModule = QStringLiteral("TfrmSpooler");

const tdv::ui::Texts text(kModule);

// The common database of the data module's session.
tdv::db::Database &commonDatabase()
{
    // This runs in store_'s initializer, so without the data module the constructor throws before
    // any widget exists.
    if (!DataModule1)
        throw db::EngineError(db::ErrorCode::NotFound, QStringLiteral("TDataModule1"));
    return *DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
}

} // namespace

TfrmSpooler::TfrmSpooler(QWidget *owner) : ListWindow(owner, kModule), store_(commonDatabase())
{
    qry_.setObjectName(QStringLiteral("QrySpooler"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1080, 520);

    auto *filters = new QHBoxLayout;
    rdAll_ = ui::named(new QRadioButton(this), QStringLiteral("rdAllCompanies"));
    rdCurrent_ = ui::named(new QRadioButton(this), QStringLiteral("rdCurrentCompany"));
    filters->addWidget(rdAll_);
    filters->addSpacing(24);
    filters->addWidget(rdCurrent_);
    filters->addStretch();
    topArea()->addLayout(filters);

    ui::DataGrid *list =
        addGrid(new ui::DataSource(&qry_, this, QStringLiteral("dsSpooler")), QStringLiteral("DBGrid1"));
    if (RowHeight > 0)
        list->setRowHeight(RowHeight);
    // Ticks are keyed on the ID field; selectedIds reads them back as IDs.
    ticks_ = new GridTicks(list, QStringLiteral("ID"));

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("PopupMenu1"));
    // Items are created with empty text. retitle later fills each one from the texts keyed by its
    // object name.
    auto addItem = [this](const char *name, void (TfrmSpooler::*command)()) {
        QAction *a = menu_->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        ui::connectAction(a, &QAction::triggered, this, [this, command] { (this->*command)(); });
    };
    addItem("mnuPreview", &TfrmSpooler::preview);
    menu_->addSeparator();
    addItem("mnuPrintSelection", &TfrmSpooler::printSelection);
    addItem("mnuPrintAll", &TfrmSpooler::printAll);
    menu_->addSeparator();
    addItem("mnuDeleteSelection", &TfrmSpooler::deleteSelection);
    addItem("mnuDeleteAll", &TfrmSpooler::deleteAll);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint &p) { menu_->popup(list->viewport()->mapToGlobal(p)); });
    ui::connectAction(list, &ui::DataGrid::recordDoubleClicked, this, [this] { preview(); });
    ui::connectAction(list, &ui::DataGrid::titleClicked, this,
                      [this](int, const QString &field) { sortBy(field); });
    // Mode 1 previews the current row; any other mode prints the selection.
    onPrint = [this](int mode) { mode == 1 ? preview() : printSelection(); };

    lblStatus_ = ui::named(new QLabel(this), QStringLiteral("lblStatus"));
    buttonRow()->addWidget(lblStatus_, 1);
    addStandardButton(StandardButton::Help);
    addStandardButton(StandardButton::Close);
    onHelp = [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/online-manual/fileattente")); };

    // The default is checked before the toggled handlers are connected, so it starts no reopen;
    // the single first reopen comes at the end.
    rdAll_->setChecked(true);
    ui::connectAction(rdAll_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            showAllFolders(true);
    });
    ui::connectAction(rdCurrent_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            showAllFolders(false);
    });

    // Registering retitle with translate makes column titles and menu texts follow a language
    // change. The direct call sets them the first time.
    translate(kModule, [this] { retitle(); });
    retitle();
    reopen();
}

TfrmSpooler::~TfrmSpooler()
{
    // Both the query and the data module's queue table are closed when the window goes.
    qry_.close();
    if (DataModule1)
        DataModule1->Spooler.close();
}

void TfrmSpooler::retitle()
{
    using ui::kit::keyed;
    ui::kit::setColumns(grid(), kModule,
                        {keyed("ID", "colID", 44), keyed("Alias_Name", "colAliasName", 90),
                         keyed("REPORT_TITLE", "colReportTitle", 150), keyed("NUM_PIECE", "colNumPiece", 90),
                         keyed("DATE_PIECE", "colDatePiece", 108), keyed("NOM_TIERS", "colNomTiers", 150),
                         keyed("CODE_TIERS", "colCodeTiers", 80), keyed("Report_Date", "colReportDate", 105),
                         keyed("Report_Time", "colReportTime", 70), keyed("UserName", "colUserName", 100)});
    // Separators have no text key. The others use their object name, for example "mnuPreview".
    for (QAction *a : menu_->actions())
        if (!a->isSeparator())
            a->setText(text(a->objectName().toLatin1().constData()));
}

bool TfrmSpooler::showsAllFolders() const
{
    return rdAll_->isChecked();
}

void TfrmSpooler::showAllFolders(bool all)
{
    // Signals are blocked so that setting the buttons here does not call back into this method
    // through the toggled handlers. When called from a toggle, the buttons already match and this
    // step is skipped.
    if (rdAll_->isChecked() != all) {
        const QSignalBlocker blockAll(rdAll_), blockCurrent(rdCurrent_);
        rdAll_->setChecked(all);
        rdCurrent_->setChecked(!all);
    }
    // A change of filter drops the column order and returns to the filter's default order.
    sortField_.clear();
    reopen();
}

void TfrmSpooler::sortBy(const QString &fieldName)
{
    // An unsortable column leaves sortField_ as it was, but the list is still read again.
    if (tdv::data::ReportStore::isQueueSortField(fieldName))
        sortField_ = fieldName;
    reopen();
}

void TfrmSpooler::refresh()
{
    reopen();
}

void TfrmSpooler::reopen()
{
    ui::WaitCursor wait;
    store_.openQueue(qry_, showsAllFolders(), AliasName, sortField_);
    // The data module's queue table is read again from the queue as it now is.
    DataModule1->Spooler.close();
}

QList<int> TfrmSpooler::listedIds()
{
    QList<int> ids;
    if (!qry_.isActive())
        return ids;
    // Every pending row is fetched first, so rowCount covers the whole result. With 3 queued
    // documents this returns 3 IDs in list order.
    while (qry_.canFetchMore())
        qry_.fetchMore();
    const int idField = qry_.fieldByName(QStringLiteral("ID"))->index();
    for (int row = 0; row < qry_.rowCount(); ++row)
        ids << qry_.rowValue(row, idField).toInt();
    return ids;
}

QList<int> TfrmSpooler::selectedIds()
{
    QList<int> ids;
    // With no rows there is nothing to select, and an empty list makes deleteIds return at once.
    if (!qry_.isActive() || qry_.isEmpty())
        return ids;
    for (const QVariant &id : ticks_->tickedKeys())
        ids << id.toInt();
    if (ids.isEmpty())
        ids << qry_.fieldByName(QStringLiteral("ID"))->value().toInt();
    return ids;
}

void TfrmSpooler::preview()
{
    if (!qry_.isActive() || qry_.isEmpty())
        return;
    DataModule1->LoadReportFromSpooler(report_, 1, QString(),
                                       qry_.fieldByName(QStringLiteral("ID"))->value().toInt());
}

void TfrmSpooler::printIds(const QList<int> &ids)
{
    ui::WaitCursor wait;
    // The queue prints on the printer in use, without asking for each document.
    UnattendedPrinting unattended;
    lblStatus_->setText(text("strstrPrinting"));
    // The status label is cleared on every exit, whether the loop finishes or throws.
    struct ClearStatus {
        QLabel *label;
        ~ClearStatus() { label->clear(); }
    } clearStatus{lblStatus_};
    for (int id : ids) {
        // The current row follows the document being printed. processEvents lets the status text
        // and the grid repaint between documents.
        qry_.locate(QStringLiteral("ID"), id);
        QApplication::processEvents();
        // A document that cannot be printed stops the run (the data module
        // has told the user); the documents after it are not printed.
        DataModule1->LoadReportFromSpooler(report_, 2, QString(), id);
    }
}

void TfrmSpooler::printSelection()
{
    if (!qry_.isActive() || qry_.isEmpty())
        return;
    printIds(selectedIds());
}

void TfrmSpooler::printAll()
{
    if (!qry_.isActive() || qry_.isEmpty())
        return;
    // The IDs are gathered before the controls are disabled and the loop moves the current row.
    const QList<int> ids = listedIds();
    qry_.first();
    qry_.disableControls();
    // Controls are enabled again even if printing throws.
    struct Enable {
        tdv::db::Query &q;
        ~Enable() { q.enableControls(); }
    } enable{qry_};
    printIds(ids);
    qry_.first();
    refresh();
}

void TfrmSpooler::deleteIds(const QList<int> &ids)
{
    if (ids.isEmpty())
        return;
    // The level is checked before the beep and the question.
    CheckAccessLevel(3);
    ui::warningBeep();
    // The question carries the number of documents, for example 3 when three rows are ticked.
    if (ui::messageBox(text("strstrConfirmation"), text("strmsgConfirmDelete").arg(ids.size()),
                       ui::Icon::Question, ui::Buttons::YesNo) != ui::mrYes)
        return;
    {
        // The wait cursor ends with the deletion. refresh sets its own for the reload.
        ui::WaitCursor wait;
        // All or nothing: a failure (reported by the data module) keeps every row.
        DataModule1->DeleteDocsFromSpooler(ids);
    }
    refresh();
}

void TfrmSpooler::deleteSelection()
{
    if (!qry_.isActive() || qry_.isEmpty())
        return;
    deleteIds(selectedIds());
}

void TfrmSpooler::deleteAll()
{
    if (!qry_.isActive() || qry_.isEmpty())
        return;
    deleteIds(listedIds());
}
