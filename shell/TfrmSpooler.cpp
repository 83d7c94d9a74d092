#include "shell/TfrmSpooler.h"

#include "datalayer/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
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

namespace {

const QString kModule = QStringLiteral("TfrmSpooler");

QString text(const char *key)
{
    return i18n::message(kModule, QString::fromLatin1(key));
}

const char *const kSelect =
    "SELECT Spl.ID, Spl.Alias_Name, Spl.Report_Date, Spl.Report_Time, Spl.User_Id, Spl.Type_Piece, "
    "Spl.Piece_Id, Spl.REPORT_TITLE, Spl.NUM_PIECE, Spl.DATE_PIECE, Spl.CODE_TIERS, Spl.NOM_TIERS, "
    "Users.UserName FROM spl Spl INNER JOIN users Users ON (Spl.User_Id = Users.Number)";

// The order part of each sortable column; the ID breaks ties so that the
// list keeps one order from one refresh to the next.
QString orderFor(const QString &field)
{
    static const QList<QPair<QString, QString>> orders = {
        {"ID", "Spl.ID ASC"},
        {"Alias_Name", "Spl.Alias_Name"},
        {"Type_Piece", "Spl.Type_Piece"},
        {"REPORT_TITLE", "Spl.REPORT_TITLE"},
        {"NUM_PIECE", "Spl.NUM_PIECE"},
        {"DATE_PIECE", "Spl.DATE_PIECE"},
        {"CODE_TIERS", "Spl.CODE_TIERS"},
        {"Report_Date", "Spl.Report_Date ASC"},
        {"Report_Time", "Spl.Report_Time ASC"},
    };
    for (const auto &o : orders)
        if (o.first.compare(field, Qt::CaseInsensitive) == 0)
            return QStringLiteral(" ORDER BY ") + o.second + QStringLiteral(", Spl.ID");
    return {};
}

} // namespace

TfrmSpooler::TfrmSpooler(QWidget *owner) : Form(owner, kModule)
{
    if (!DataModule1)
        throw db::EngineError(db::ErrorCode::NotFound, QStringLiteral("TDataModule1"));
    common_ = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    qry_.setDatabase(common_);
    qry_.setObjectName(QStringLiteral("QrySpooler"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(1080, 520);

    auto *layout = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    rdAll_ = ui::named(new QRadioButton(this), QStringLiteral("rdAllCompanies"));
    rdCurrent_ = ui::named(new QRadioButton(this), QStringLiteral("rdCurrentCompany"));
    filters->addWidget(rdAll_);
    filters->addSpacing(24);
    filters->addWidget(rdCurrent_);
    filters->addStretch();
    layout->addLayout(filters);

    ds_ = new ui::DataSource(&qry_, this, QStringLiteral("dsSpooler"));
    grid_ = new ui::DataGrid(ds_, this, QStringLiteral("DBGrid1"));
    grid_->setReadOnly(true);
    if (RowHeight > 0)
        grid_->setRowHeight(RowHeight);
    ticks_ = new GridTicks(grid_, QStringLiteral("ID"));
    layout->addWidget(grid_, 1);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("PopupMenu1"));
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
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { menu_->popup(grid_->viewport()->mapToGlobal(p)); });
    ui::connectAction(grid_, &ui::DataGrid::recordDoubleClicked, this, [this] { preview(); });
    ui::connectAction(grid_, &ui::DataGrid::titleClicked, this,
                      [this](int, const QString &field) { sortBy(field); });

    auto *buttons = buttonRow();
    lblStatus_ = ui::named(new QLabel(this), QStringLiteral("lblStatus"));
    buttons->addWidget(lblStatus_, 1);
    QPushButton *cmdHelp = addButton(QStringLiteral("cmdHelp"), QString());
    addButton(QStringLiteral("cmdClose"), QString(), ui::mrCancel);
    ui::connectAction(cmdHelp, &QPushButton::clicked, this,
                      [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/online-manual/fileattente")); });

    rdAll_->setChecked(true);
    ui::connectAction(rdAll_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            showAllFolders(true);
    });
    ui::connectAction(rdCurrent_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            showAllFolders(false);
    });

    translate(kModule, [this] { retitle(); });
    retitle();
    reopen();
}

TfrmSpooler::~TfrmSpooler()
{
    qry_.close();
    if (DataModule1)
        DataModule1->Spooler.close();
}

void TfrmSpooler::retitle()
{
    grid_->setColumns({
        {"ID", text("colID"), 44},
        {"Alias_Name", text("colAliasName"), 90},
        {"REPORT_TITLE", text("colReportTitle"), 150},
        {"NUM_PIECE", text("colNumPiece"), 90},
        {"DATE_PIECE", text("colDatePiece"), 108},
        {"NOM_TIERS", text("colNomTiers"), 150},
        {"CODE_TIERS", text("colCodeTiers"), 80},
        {"Report_Date", text("colReportDate"), 105},
        {"Report_Time", text("colReportTime"), 70},
        {"UserName", text("colUserName"), 100},
    });
    for (QAction *a : menu_->actions())
        if (!a->isSeparator())
            a->setText(text(a->objectName().toLatin1().constData()));
}

bool TfrmSpooler::showsAllFolders() const
{
    return rdAll_->isChecked();
}

QString TfrmSpooler::selectPart() const
{
    QString sql = QString::fromLatin1(kSelect);
    if (!showsAllFolders())
        sql += QStringLiteral(" WHERE Spl.Alias_Name = :param1");
    return sql;
}

QString TfrmSpooler::defaultOrder() const
{
    return showsAllFolders()
               ? QStringLiteral(" ORDER BY Spl.Alias_Name, Spl.Type_Piece, Spl.CODE_TIERS, Spl.ID")
               : QStringLiteral(" ORDER BY Spl.Type_Piece, Spl.CODE_TIERS, Spl.ID");
}

void TfrmSpooler::showAllFolders(bool all)
{
    if (rdAll_->isChecked() != all) {
        const QSignalBlocker blockAll(rdAll_), blockCurrent(rdCurrent_);
        rdAll_->setChecked(all);
        rdCurrent_->setChecked(!all);
    }
    orderPart_.clear();
    reopen();
}

void TfrmSpooler::sortBy(const QString &fieldName)
{
    const QString order = orderFor(fieldName);
    if (!order.isEmpty())
        orderPart_ = order;
    reopen();
}

void TfrmSpooler::refresh()
{
    reopen();
}

void TfrmSpooler::reopen()
{
    ui::WaitCursor wait;
    qry_.close();
    qry_.setSql(selectPart() + (orderPart_.isEmpty() ? defaultOrder() : orderPart_));
    if (!showsAllFolders())
        qry_.setParam(QStringLiteral("param1"), AliasName);
    qry_.open();
    // The data module's queue table is read again from the queue as it now is.
    DataModule1->Spooler.close();
}

QList<int> TfrmSpooler::listedIds()
{
    QList<int> ids;
    if (!qry_.isActive())
        return ids;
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
    struct ClearStatus {
        QLabel *label;
        ~ClearStatus() { label->clear(); }
    } clearStatus{lblStatus_};
    for (int id : ids) {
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
    const QList<int> ids = listedIds();
    qry_.first();
    qry_.disableControls();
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
    CheckAccessLevel(3);
    ui::warningBeep();
    if (ui::messageBox(text("strstrConfirmation"), text("strmsgConfirmDelete").arg(ids.size()),
                       ui::Icon::Question, ui::Buttons::YesNo) != ui::mrYes)
        return;
    {
        ui::WaitCursor wait;
        // All or nothing: a failure (reported by the data module) keeps every row.
        db::Transaction tx(*common_);
        for (int id : ids)
            DataModule1->DeleteDocFromSpooler(id, false);
        tx.commit();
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
