/*
 * Manages report templates with ReportStore on the program database. Two queries are shown in
 * panels with their own grids and navigators: a wider template list and a list of active module
 * links. Buttons activate a template, deactivate a link, duplicate a template through
 * TfrmDuplicateDoc, or import templates from the Import folder, and each one checks an access
 * level first. Affected lists are reopened through reopen, which keeps the selected REPORT_ID.
 * inform and refuse beep and then show a message; refuse never returns.
 */
#include "shell/TfrmDocument.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"
#include "shell/TfrmDuplicateDoc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tdv;
using data::ReportStore;
using ui::kit::keyed;

namespace {

const QString kModule = QStringLiteral("TfrmDocument");

const tdv::ui::Texts text(kModule);

// Shows the message and returns, so the caller decides what happens next.
void inform(const QString &message)
{
    ui::warningBeep();
    ui::messageBox(text("strstrInformation"), message, ui::Icon::Information);
}

// Declared noreturn: nothing after a call to refuse runs.
[[noreturn]] void refuse(const QString &message)
{
    ui::warningBeep();
    ui::messageBox(text("strstrError"), message, ui::Icon::Error);
    abortSilently();
}

// Both queries share this key column; it is used to keep the selection across reopening and to
// pick the template to act on.
const QString kKey = QStringLiteral("REPORT_ID");

} // namespace

TfrmDocument::TfrmDocument(QWidget *owner)
    : ListWindow(owner, kModule), store_(ReportStore::programDatabase())
{
    resize(1080, 540);
    qryReports_.setObjectName(QStringLiteral("QryReport"));
    qryLinks_.setObjectName(QStringLiteral("QryActifReport"));

    auto *lists = new QHBoxLayout;
    topArea()->addLayout(lists, 1);
    auto list = [this, lists](tdv::db::Query &query, const char *box, const char *grid, const char *navigator,
                              int stretch) {
        Panel panel = addPanel(new ui::DataSource(&query, this, QStringLiteral("ds") + query.objectName()),
                               lists, QString::fromLatin1(box), QString::fromLatin1(grid),
                               QString::fromLatin1(navigator), stretch);
        // RowHeight is a global, and only a positive value overrides the grid's own row height.
        if (RowHeight > 0)
            panel.grid->setRowHeight(RowHeight);
        return panel;
    };
    const Panel reports = list(qryReports_, "GroupBox1", "DBGrid1", "DBNavigator1", 3);
    const Panel links = list(qryLinks_, "GroupBox2", "DBGrid2", "DBNavigator2", 2);
    gridReports_ = reports.grid;
    gridLinks_ = links.grid;

    QPushButton *cmdActivate =
        addButton(QStringLiteral("cmdActivate"), QString(), ui::mrNone, reports.buttons);
    QPushButton *cmdDuplicate =
        addButton(QStringLiteral("cmdDuplicate"), QString(), ui::mrNone, reports.buttons);
    QPushButton *cmdDeactivate =
        addButton(QStringLiteral("cmdDeactivate"), QString(), ui::mrNone, links.buttons);

    auto *options = new QHBoxLayout;
    bottomArea()->addLayout(options);
    auto *languageBox = ui::named(new QGroupBox(this), QStringLiteral("GroupBox3"));
    auto *languageLayout = new QHBoxLayout(languageBox);
    cbEditorLanguage_ = ui::named(new QComboBox(languageBox), QStringLiteral("cbEditorLanguage"));
    cbEditorLanguage_->addItems(
        {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("Spanish")});
    // If ReportLang is none of the three names, indexOf gives -1, which leaves the combo with no
    // selection.
    cbEditorLanguage_->setCurrentIndex(
        QStringList{QStringLiteral("ENGLISH"), QStringLiteral("FRENCH"), QStringLiteral("SPANISH")}.indexOf(
            ReportLang));
    // The combo is disabled, so it only shows the editor language.
    cbEditorLanguage_->setEnabled(false);
    cbEditorLanguage_->setMinimumWidth(140);
    languageLayout->addWidget(cbEditorLanguage_);
    options->addWidget(languageBox);
    auto *importBox = ui::named(new QGroupBox(this), QStringLiteral("GroupBox4"));
    auto *importLayout = new QHBoxLayout(importBox);
    QPushButton *cmdImport = addButton(QStringLiteral("cmdImport"), QString(), ui::mrNone, importLayout);
    chkEmptyTable_ = ui::named(new QCheckBox(importBox), QStringLiteral("chkEmptyTable"));
    importLayout->addWidget(chkEmptyTable_);
    importLayout->addStretch();
    options->addWidget(importBox, 1);

    addStandardButton(ui::kit::StandardButton::Help);
    addStandardButton(ui::kit::StandardButton::Close);
    onHelp = [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/documentsetting")); };

    ui::connectAction(cmdActivate, &QPushButton::clicked, this, [this] { activate(); });
    ui::connectAction(cmdDuplicate, &QPushButton::clicked, this, [this] { duplicate(); });
    ui::connectAction(cmdDeactivate, &QPushButton::clicked, this, [this] { deactivate(); });
    ui::connectAction(cmdImport, &QPushButton::clicked, this,
                      [this] { importTemplates(chkEmptyTable_->isChecked()); });

    // retitle is passed to translate so the column titles follow a change of language. It is also
    // called once now, and refresh then opens both lists.
    translate(kModule, [this] { retitle(); });
    retitle();
    refresh();
}

TfrmDocument::~TfrmDocument()
{
    qryReports_.close();
    qryLinks_.close();
}

void TfrmDocument::retitle()
{
    // Each entry maps a field name to a translated title key and a width. The link list's MODULE
    // column uses its own title key.
    ui::kit::setColumns(gridReports_, kModule,
                        {keyed("REPORT_ID", "colReportId", 44), keyed("REPORT_NAME", "colReportName", 180),
                         keyed("MODULE", "colModule", 110), keyed("DESCRIPTION", "colDescription", 190)});
    ui::kit::setColumns(gridLinks_, kModule,
                        {keyed("REPORT_ID", "colReportId", 44), keyed("REPORT_NAME", "colReportName", 180),
                         keyed("MODULE", "colLinkModule", 110)});
}

void TfrmDocument::reopen(db::Query &query)
{
    QVariant key;
    // A closed or empty query leaves the key invalid, and the reopened query then stays wherever
    // opening places it.
    if (query.isActive() && !query.isEmpty())
        key = query.fieldByName(kKey)->value();
    // Which query was passed decides which store call fills it.
    if (&query == &qryReports_)
        store_.openTemplates(query);
    else
        store_.openLinks(query);
    if (key.isValid())
        query.locate(kKey, key);
}

void TfrmDocument::refresh()
{
    reopen(qryReports_);
    reopen(qryLinks_);
}

void TfrmDocument::activate()
{
    CheckAccessLevel(4);
    if (!qryReports_.isActive() || qryReports_.isEmpty())
        return;
    QString name;
    // The store fills name, and the AlreadyActive message uses it.
    switch (store_.activate(qryReports_.fieldByName(kKey)->value().toInt(), &name)) {
    case ReportStore::Activation::Gone:
        refresh(); // deleted meanwhile on another workstation
        return;
    case ReportStore::Activation::AlreadyActive:
        inform(text("strmsgDocumentAlreadyActive") + QStringLiteral("  ") + name);
        return;
    case ReportStore::Activation::ModuleLinked:
        inform(text("strmsgDocLier"));
        return;
    case ReportStore::Activation::Done:
        break;
    }
    // Only the links change, so the template list is not reopened.
    reopen(qryLinks_);
}

void TfrmDocument::deactivate()
{
    CheckAccessLevel(4);
    if (!qryLinks_.isActive() || qryLinks_.isEmpty())
        return;
    // A link is identified by its report id and its module together.
    store_.deactivate(qryLinks_.fieldByName(kKey)->value(),
                      qryLinks_.fieldByName(QStringLiteral("MODULE"))->value());
    reopen(qryLinks_);
}

void TfrmDocument::duplicate()
{
    CheckAccessLevel(5);
    if (qryReports_.isEmpty())
        return;
    // The id is read before the dialog opens, so the copy is made from the row selected when the
    // button was pressed.
    const int sourceId = qryReports_.fieldByName(kKey)->value().toInt();
    TfrmDuplicateDoc dialog(this, qryReports_.fieldByName(QStringLiteral("REPORT_NAME"))->asString(),
                            qryReports_.fieldByName(QStringLiteral("MODULE"))->asString());
    if (dialog.execute() != ui::mrOk)
        return;
    // The name is trimmed, and the description is passed as typed.
    duplicateTemplate(sourceId, dialog.edName->text().trimmed(), dialog.edDescription->text());
}

bool TfrmDocument::duplicateTemplate(int sourceId, const QString &name, const QString &description)
{
    CheckAccessLevel(5);
    const std::optional<ReportStore::TemplateInfo> source = store_.templateInfo(sourceId);
    // A template that has gone, or a blank name, gives false with no message.
    if (!source || name.trimmed().isEmpty())
        return false;
    if (store_.nameUsed(name)) {
        inform(text("strmsgAlreadyUsed"));
        // After the refusal, the source template is selected again.
        qryReports_.locate(kKey, sourceId);
        return false;
    }
    ui::warningBeep();
    if (ui::messageBox(text("strstrConfirmation"),
                       text("strmsgAreYouSur") + QStringLiteral("  ") + source->name, ui::Icon::Question,
                       ui::Buttons::YesNo) != ui::mrYes)
        return false;
    ReportStore::Duplication result;
    {
        // The wait cursor covers only the copy, so the messages that follow show the normal
        // cursor.
        ui::WaitCursor wait;
        result = store_.duplicate(sourceId, name, description);
    }
    // The store can report NameUsed even after the check above; in that case the lists are not
    // refreshed.
    if (result == ReportStore::Duplication::NameUsed) {
        inform(text("strmsgAlreadyUsed"));
        return false;
    }
    // The lists are refreshed on any other outcome, but only Done selects the new template by its
    // name.
    refresh();
    if (result != ReportStore::Duplication::Done)
        return false;
    qryReports_.locate(QStringLiteral("REPORT_NAME"), name);
    return true;
}

QString TfrmDocument::importFolder()
{
    // AppDir is joined with no separator, so it must already end in one for this path to be a
    // subfolder.
    return AppDir + QStringLiteral("Import");
}

QString TfrmDocument::importFile()
{
    return importFolder() + QLatin1Char('/') + QString::fromLatin1(db::kDatabaseFileName);
}

int TfrmDocument::importTemplates(bool emptyFirst)
{
    CheckAccessLevel(5);
    // Because refuse never returns, a missing folder or file stops the import before the wait
    // cursor appears.
    if (!QFileInfo(importFolder()).isDir())
        refuse(text("strmsgFolderNotFound"));
    if (!QFileInfo(importFile()).isFile())
        refuse(text("strmsgFileNotFound"));

    ui::WaitCursor wait;
    std::vector<ReportStore::SourceTemplate> sources;
    try {
        sources = ReportStore::readImportSource(importFolder());
    } catch (const db::EngineError &e) {
        // The normal cursor is restored while the wait cursor is still in scope, so the error box
        // shows an ordinary pointer. The error is logged under the name cmdImportClick.
        ui::NormalCursor normal;
        WriteErrorLog(e.message(), QStringLiteral("cmdImportClick"));
        refuse(e.message() + QStringLiteral("\r") +
               i18n::message(QStringLiteral("TDataModule1"), QStringLiteral("strmsgErrorsLog")));
    }
    // All or nothing: a failure leaves the store as it was.
    const int inserted = store_.importTemplates(sources, emptyFirst);
    refresh();
    ui::NormalCursor normal;
    ui::defaultBeep();
    ui::messageBox(text("strstrInformation"),
                   QStringLiteral("%1  ").arg(inserted, 2, 10, QLatin1Char('0')) +
                       text("strmsgNewDocsInserted"),
                   ui::Icon::Information);
    // The number of inserted templates is returned to the caller as well as shown.
    return inserted;
}
