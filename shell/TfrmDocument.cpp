#include "shell/TfrmDocument.h"

#include "datalayer/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"
#include "shell/TfrmDuplicateDoc.h"
#include "shell/TfrmModeleDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

using namespace tdv;

namespace {

const QString kModule = QStringLiteral("TfrmDocument");

QString text(const char *key)
{
    return i18n::message(kModule, QString::fromLatin1(key));
}

void inform(const QString &message)
{
    ui::warningBeep();
    ui::messageBox(text("strstrInformation"), message, ui::Icon::Information);
}

[[noreturn]] void refuse(const QString &message)
{
    ui::warningBeep();
    ui::messageBox(text("strstrError"), message, ui::Icon::Error);
    abortSilently();
}

// Template keys are given here, as the engine gives them to a new record:
// one above `lastId`, the greatest key the store has used (run inside the
// caller's transaction). Returns the new key.
int insertTemplate(db::Database &db, int lastId, const QVariant &name, const QVariant &description,
                   const QVariant &stored, const QVariant &initial, const QVariant &module)
{
    const int id = lastId + 1;
    db.exec(QStringLiteral("INSERT INTO Report (REPORT_ID, REPORT_NAME, DESCRIPTION, STORED_REPORT, "
                           "INI_STORED_REPORT, MODULE, ACTIF_REPORT) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {id, name, description, stored, initial, module, false});
    return id;
}

int lastTemplateId(db::Database &db)
{
    return db.scalar(QStringLiteral("SELECT MAX(REPORT_ID) FROM Report")).toInt();
}

struct SourceTemplate {
    QVariant name, description, module, delivered;
};

// The templates of the import source, in the source's key order. Read in a
// session of its own, so that the program's session never sees the folder.
std::vector<SourceTemplate> readImportSource(const QString &folder)
{
    std::vector<SourceTemplate> rows;
    db::Session session(QStringLiteral("Import-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    db::Database source(&session, QStringLiteral("Import"));
    source.setDirectory(folder);
    source.open();
    for (QVariantList &row : source.rows(QStringLiteral("SELECT REPORT_NAME, DESCRIPTION, MODULE, "
                                                        "INI_STORED_REPORT FROM Report ORDER BY REPORT_ID")))
        rows.push_back({row.at(0), row.at(1), row.at(2), row.at(3)});
    source.close();
    return rows;
}

} // namespace

TfrmDocument::TfrmDocument(QWidget *owner) : Form(owner, kModule), common_(&ReportStoreDatabase())
{
    setSizeGripEnabled(true);
    resize(1080, 540);
    qryReports_.setDatabase(common_);
    qryReports_.setObjectName(QStringLiteral("QryReport"));
    qryReports_.setSql(QStringLiteral("SELECT REPORT_ID, REPORT_NAME, MODULE, DESCRIPTION FROM Report "
                                      "ORDER BY REPORT_ID"));
    qryLinks_.setDatabase(common_);
    qryLinks_.setObjectName(QStringLiteral("QryActifReport"));
    qryLinks_.setSql(
        QStringLiteral("SELECT REPORT_ID, REPORT_NAME, MODULE FROM actif_report ORDER BY REPORT_ID"));

    auto *layout = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    layout->addLayout(lists, 1);

    auto makeList = [this, lists](const char *boxName, const char *gridName, const char *navName,
                                  tdv::db::Query &query, int stretch) {
        auto *box = ui::named(new QGroupBox(this), QString::fromLatin1(boxName));
        auto *boxLayout = new QVBoxLayout(box);
        auto *source = new ui::DataSource(&query, this, QStringLiteral("ds") + query.objectName());
        auto *grid = new ui::DataGrid(source, box, QString::fromLatin1(gridName));
        grid->setReadOnly(true);
        if (RowHeight > 0)
            grid->setRowHeight(RowHeight);
        boxLayout->addWidget(grid, 1);
        auto *row = new QHBoxLayout;
        auto *nav = new ui::DBNavigator(source, box, QString::fromLatin1(navName));
        nav->setVisibleButtons(ui::NavigateButton::First | ui::NavigateButton::Prior |
                               ui::NavigateButton::Next | ui::NavigateButton::Last);
        row->addWidget(nav);
        row->addStretch();
        boxLayout->addLayout(row);
        lists->addWidget(box, stretch);
        return std::pair{grid, row};
    };
    auto [reportGrid, reportRow] = makeList("GroupBox1", "DBGrid1", "DBNavigator1", qryReports_, 3);
    auto [linkGrid, linkRow] = makeList("GroupBox2", "DBGrid2", "DBNavigator2", qryLinks_, 2);
    gridReports_ = reportGrid;
    gridLinks_ = linkGrid;

    QPushButton *cmdActivate = addButton(QStringLiteral("cmdActivate"), QString(), ui::mrNone, reportRow);
    QPushButton *cmdDuplicate = addButton(QStringLiteral("cmdDuplicate"), QString(), ui::mrNone, reportRow);
    QPushButton *cmdDeactivate = addButton(QStringLiteral("cmdDeactivate"), QString(), ui::mrNone, linkRow);

    auto *options = new QHBoxLayout;
    layout->addLayout(options);
    auto *languageBox = ui::named(new QGroupBox(this), QStringLiteral("GroupBox3"));
    auto *languageLayout = new QHBoxLayout(languageBox);
    cbEditorLanguage_ = ui::named(new QComboBox(languageBox), QStringLiteral("cbEditorLanguage"));
    cbEditorLanguage_->addItems(
        {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("Spanish")});
    cbEditorLanguage_->setCurrentIndex(
        QStringList{QStringLiteral("ENGLISH"), QStringLiteral("FRENCH"), QStringLiteral("SPANISH")}.indexOf(
            ReportLang));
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

    QPushButton *cmdHelp = addButton(QStringLiteral("cmdHelp"), QString());
    buttonRow()->addStretch();
    addButton(QStringLiteral("cmdClose"), QString(), ui::mrCancel);

    ui::connectAction(cmdActivate, &QPushButton::clicked, this, [this] { activate(); });
    ui::connectAction(cmdDuplicate, &QPushButton::clicked, this, [this] { duplicate(); });
    ui::connectAction(cmdDeactivate, &QPushButton::clicked, this, [this] { deactivate(); });
    ui::connectAction(cmdImport, &QPushButton::clicked, this,
                      [this] { importTemplates(chkEmptyTable_->isChecked()); });
    ui::connectAction(cmdHelp, &QPushButton::clicked, this,
                      [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/documentsetting")); });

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
    gridReports_->setColumns({
        {"REPORT_ID", text("colReportId"), 44},
        {"REPORT_NAME", text("colReportName"), 180},
        {"MODULE", text("colModule"), 110},
        {"DESCRIPTION", text("colDescription"), 190},
    });
    gridLinks_->setColumns({
        {"REPORT_ID", text("colReportId"), 44},
        {"REPORT_NAME", text("colReportName"), 180},
        {"MODULE", text("colLinkModule"), 110},
    });
}

void TfrmDocument::reopen(db::Query &query, const QString &keyField)
{
    QVariant key;
    if (query.isActive() && !query.isEmpty())
        key = query.fieldByName(keyField)->value();
    query.close();
    query.open();
    if (key.isValid())
        query.locate(keyField, key);
}

void TfrmDocument::refresh()
{
    reopen(qryReports_, QStringLiteral("REPORT_ID"));
    reopen(qryLinks_, QStringLiteral("REPORT_ID"));
}

void TfrmDocument::activate()
{
    CheckAccessLevel(4);
    if (!qryReports_.isActive() || qryReports_.isEmpty())
        return;
    const int reportId = qryReports_.fieldByName(QStringLiteral("REPORT_ID"))->value().toInt();
    QString refusal;
    {
        // Checked and written in one transaction: no box while it is open.
        db::Transaction tx(*common_);
        const auto rows = common_->rows(
            QStringLiteral("SELECT REPORT_NAME, MODULE FROM Report WHERE REPORT_ID = ?"), {reportId});
        if (rows.empty()) {
            refresh(); // deleted meanwhile on another workstation
            return;
        }
        const QVariant name = rows.front().at(0);
        const QVariant module = rows.front().at(1);
        if (common_
                ->scalar(QStringLiteral("SELECT COUNT(*) FROM actif_report WHERE REPORT_ID = ?"), {reportId})
                .toInt() > 0) {
            refusal = text("strmsgDocumentAlreadyActive") + QStringLiteral("  ") + name.toString();
        } else if (common_
                       ->scalar(QStringLiteral("SELECT COUNT(*) FROM actif_report WHERE MODULE = ?"),
                                {module})
                       .toInt() > 0) {
            refusal = text("strmsgDocLier");
        } else {
            common_->exec(
                QStringLiteral("INSERT INTO actif_report (REPORT_NAME, REPORT_ID, MODULE) VALUES (?, ?, ?)"),
                {name, double(reportId), module});
            tx.commit();
        }
    }
    if (!refusal.isEmpty()) {
        inform(refusal);
        return;
    }
    reopen(qryLinks_, QStringLiteral("REPORT_ID"));
}

void TfrmDocument::deactivate()
{
    CheckAccessLevel(4);
    if (!qryLinks_.isActive() || qryLinks_.isEmpty())
        return;
    common_->exec(QStringLiteral("DELETE FROM actif_report WHERE REPORT_ID = ? AND MODULE = ?"),
                  {qryLinks_.fieldByName(QStringLiteral("REPORT_ID"))->value(),
                   qryLinks_.fieldByName(QStringLiteral("MODULE"))->value()});
    reopen(qryLinks_, QStringLiteral("REPORT_ID"));
}

void TfrmDocument::duplicate()
{
    CheckAccessLevel(5);
    if (qryReports_.isEmpty())
        return;
    const int sourceId = qryReports_.fieldByName(QStringLiteral("REPORT_ID"))->value().toInt();
    TfrmDuplicateDoc dialog(this, qryReports_.fieldByName(QStringLiteral("REPORT_NAME"))->asString(),
                            qryReports_.fieldByName(QStringLiteral("MODULE"))->asString());
    if (dialog.execute() != ui::mrOk)
        return;
    duplicateTemplate(sourceId, dialog.edName->text().trimmed(), dialog.edDescription->text());
}

bool TfrmDocument::duplicateTemplate(int sourceId, const QString &name, const QString &description)
{
    CheckAccessLevel(5);
    const auto source =
        common_->rows(QStringLiteral("SELECT REPORT_NAME, STORED_REPORT, INI_STORED_REPORT, MODULE "
                                     "FROM Report WHERE REPORT_ID = ?"),
                      {sourceId});
    if (source.empty() || name.trimmed().isEmpty())
        return false;
    const QString sourceName = source.front().at(0).toString();
    auto nameUsed = [this, &name] {
        return common_->scalar(QStringLiteral("SELECT COUNT(*) FROM Report WHERE REPORT_NAME = ?"), {name})
                   .toInt() > 0;
    };
    if (nameUsed()) {
        inform(text("strmsgAlreadyUsed"));
        qryReports_.locate(QStringLiteral("REPORT_ID"), sourceId);
        return false;
    }
    ui::warningBeep();
    if (ui::messageBox(text("strstrConfirmation"),
                       text("strmsgAreYouSur") + QStringLiteral("  ") + sourceName, ui::Icon::Question,
                       ui::Buttons::YesNo) != ui::mrYes)
        return false;
    bool taken = false;
    {
        ui::WaitCursor wait;
        db::Transaction tx(*common_);
        // Checked again in the transaction: another workstation may have
        // taken the name while the question was on screen.
        taken = nameUsed();
        if (!taken) {
            const QVariantList &row = source.front();
            insertTemplate(*common_, lastTemplateId(*common_), name, description, row.at(1), row.at(2),
                           row.at(3));
            tx.commit();
        }
    }
    if (taken) {
        inform(text("strmsgAlreadyUsed"));
        return false;
    }
    refresh();
    qryReports_.locate(QStringLiteral("REPORT_NAME"), name);
    return true;
}

QString TfrmDocument::importFolder()
{
    return AppDir + QStringLiteral("Import");
}

QString TfrmDocument::importFile()
{
    return importFolder() + QLatin1Char('/') + QString::fromLatin1(db::kDatabaseFileName);
}

int TfrmDocument::importTemplates(bool emptyFirst)
{
    CheckAccessLevel(5);
    if (!QFileInfo(importFolder()).isDir())
        refuse(text("strmsgFolderNotFound"));
    if (!QFileInfo(importFile()).isFile())
        refuse(text("strmsgFileNotFound"));

    ui::WaitCursor wait;
    std::vector<SourceTemplate> sources;
    try {
        sources = readImportSource(importFolder());
    } catch (const db::EngineError &e) {
        ui::NormalCursor normal;
        WriteErrorLog(e.message(), QStringLiteral("cmdImportClick"));
        refuse(e.message() + QStringLiteral("\r") +
               i18n::message(QStringLiteral("TDataModule1"), QStringLiteral("strmsgErrorsLog")));
    }

    int inserted = 0;
    {
        // All or nothing: a failure leaves the store as it was.
        db::Transaction tx(*common_);
        // Keys are never given twice, even after emptying the store: an old
        // link must not name a new template by chance.
        int lastId = lastTemplateId(*common_);
        if (emptyFirst)
            common_->exec(QStringLiteral("DELETE FROM Report"));
        // The names before the import: two new source rows of one name both go in.
        QSet<QString> existing;
        for (const QVariantList &row : common_->rows(QStringLiteral("SELECT REPORT_NAME FROM Report")))
            existing.insert(row.at(0).toString());
        for (const SourceTemplate &s : sources) {
            if (existing.contains(s.name.toString()))
                continue;
            lastId =
                insertTemplate(*common_, lastId, s.name, s.description, s.delivered, s.delivered, s.module);
            ++inserted;
        }
        // A link to a template that is gone would print nothing: it goes too.
        if (emptyFirst)
            common_->exec(
                QStringLiteral("DELETE FROM actif_report WHERE REPORT_ID IS NULL OR REPORT_ID NOT IN "
                               "(SELECT REPORT_ID FROM Report)"));
        tx.commit();
    }
    refresh();
    ui::NormalCursor normal;
    ui::defaultBeep();
    ui::messageBox(text("strstrInformation"),
                   QStringLiteral("%1  ").arg(inserted, 2, 10, QLatin1Char('0')) +
                       text("strmsgNewDocsInserted"),
                   ui::Icon::Information);
    return inserted;
}
