/*
 * A folder maintenance dialog. The alias list is read from the common "quelsor" database, and
 * choosing an alias (chooseAlias) opens that folder as its own database in folder_ and lists its
 * tables. RebuildBtnClick then runs a TableRepair pass (rebuild, reindex or pack) over one table
 * or all of them. While it runs, the log is streamed into Memo1 and progress is shown in PBRebuild
 * and MessageLB; afterwards the log is saved under AppDir. folder_ is the shared state:
 * showTableSize and RebuildBtnClick do nothing useful until chooseAlias has opened it.
 */
#include "shell/app/TFrmRepairTablex.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/TableRepair.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "shell/HelpLinks.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

using tdv::ui::named;

// Builds the widgets, then fills the alias list. No alias is selected at the end, so no folder is
// open until the user picks one.
TFrmRepairTablex::TFrmRepairTablex(QWidget *owner) : Form(owner, QStringLiteral("TFrmRepairTablex"))
{
    setWindowTitle(QStringLiteral("Tradivo - Maintenance de dossiers"));
    resize(620, 560);
    auto *layout = new QVBoxLayout(this);

    // The folder, and what the folder list says of it.
    auto *folderBox = named(new QGroupBox(QStringLiteral("Dossier"), this), QStringLiteral("gbFolder"));
    // FormRows lays each caption and its widget out as a labelled row inside folderBox.
    tdv::ui::kit::FormRows info(folderBox);
    AliasCombo = named(new QComboBox(folderBox), QStringLiteral("AliasCombo"));
    AliasCombo->setMinimumContentsLength(24);
    AliasCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblCreated = named(new QLabel(folderBox), QStringLiteral("lblCreated"));
    lblLocation = named(new QLabel(folderBox), QStringLiteral("lblLocation"));
    lblLocation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblFolderSize = named(new QLabel(folderBox), QStringLiteral("lblFolderSize"));
    lblTableSize = named(new QLabel(folderBox), QStringLiteral("lblTableSize"));
    info.add(QStringLiteral("lblAlias"), QStringLiteral("&Dossier :"), AliasCombo);
    info.add(QStringLiteral("lblCreatedTitle"), QStringLiteral("Date de création :"), lblCreated);
    info.add(QStringLiteral("lblLocationTitle"), QStringLiteral("Localisation :"), lblLocation);
    info.add(QStringLiteral("lblFolderSizeTitle"), QStringLiteral("Taille du dossier :"), lblFolderSize);
    info.add(QStringLiteral("lblTableSizeTitle"), QStringLiteral("Enregistrements de la table :"),
             lblTableSize);
    layout->addWidget(folderBox);

    auto *scope = new QHBoxLayout;
    rbAllTable =
        named(new QRadioButton(QStringLiteral("&toutes les tables"), this), QStringLiteral("rbAllTable"));
    rbTable = named(new QRadioButton(QStringLiteral("&de la table ..."), this), QStringLiteral("rbTable"));
    TableCombo = named(new QComboBox(this), QStringLiteral("TableCombo"));
    // The table list is enabled only while rbTable is checked, through the toggled connection set
    // up below.
    TableCombo->setEnabled(false);
    scope->addWidget(rbAllTable);
    scope->addWidget(rbTable);
    scope->addWidget(TableCombo, 1);
    layout->addLayout(scope);

    auto *kinds = named(new QGroupBox(QStringLiteral("Maintenance"), this), QStringLiteral("gbKind"));
    auto *kindLayout = new QVBoxLayout(kinds);
    auto *kindRow = new QHBoxLayout;
    rbRebuild =
        named(new QRadioButton(QStringLiteral("R&econstruction"), kinds), QStringLiteral("rbRebuild"));
    rbCompacter =
        named(new QRadioButton(QStringLiteral("&Compactage"), kinds), QStringLiteral("rbCompacter"));
    rbReindex = named(new QRadioButton(QStringLiteral("&Réindexation"), kinds), QStringLiteral("rbReindex"));
    rbDeleteRecord =
        named(new QRadioButton(QStringLiteral("&Nettoyage"), kinds), QStringLiteral("rbDeleteRecord"));
    rbDeleteRecord->setEnabled(false);
    for (QRadioButton *rb : {rbRebuild, rbCompacter, rbReindex, rbDeleteRecord})
        kindRow->addWidget(rb);
    kindRow->addStretch(1);
    kindLayout->addLayout(kindRow);
    lblDescription = named(new QLabel(kinds), QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    kindLayout->addWidget(lblDescription);
    layout->addWidget(kinds);

    chkSkipVerif = named(new QCheckBox(QStringLiteral("&Ignorer la vérification des tables"), this),
                         QStringLiteral("chkSkipVerif"));
    // Checked by default; its state is passed to repair.run as the flag that skips table
    // verification.
    chkSkipVerif->setChecked(true);
    layout->addWidget(chkSkipVerif);
    MessageLB = named(new QLabel(this), QStringLiteral("MessageLB"));
    layout->addWidget(MessageLB);
    PBRebuild = named(new QProgressBar(this), QStringLiteral("PBRebuild"));
    PBRebuild->setRange(0, 100);
    PBRebuild->setValue(0);
    layout->addWidget(PBRebuild);
    Memo1 = named(new QPlainTextEdit(this), QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1, 1);

    // Help stands apart, at the start of the row.
    cmdHelp = addButton(QStringLiteral("cmdHelp"), QStringLiteral("&Aide"));
    // Removing the button and inserting it at index 0 moves Help ahead of the buttons added after
    // it.
    buttonRow()->removeWidget(cmdHelp);
    buttonRow()->insertWidget(0, cmdHelp);
    RebuildBtn = addButton(QStringLiteral("RebuildBtn"), QStringLiteral("&Exécuter"));
    // Stays disabled until chooseAlias has opened a folder.
    RebuildBtn->setEnabled(false);
    RebuildBtn->setDefault(true);
    addButton(QStringLiteral("cmdClose"), QStringLiteral("&Quitter"), tdv::ui::mrCancel);

    connect(rbTable, &QRadioButton::toggled, TableCombo, &QComboBox::setEnabled);
    connect(AliasCombo, &QComboBox::currentTextChanged, this, &TFrmRepairTablex::chooseAlias);
    connect(TableCombo, &QComboBox::currentTextChanged, this, [this] { showTableSize(); });
    for (QRadioButton *rb : {rbRebuild, rbCompacter, rbReindex})
        connect(rb, &QRadioButton::toggled, this, [this] { showDescription(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { OpenHelpPage(QStringLiteral("/repair")); });
    tdv::ui::connectAction(RebuildBtn, &QPushButton::clicked, this, [this] { RebuildBtnClick(); });

    // Without a data module the alias list stays empty, and nothing can be run.
    if (DataModule1) {
        tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
        // The blocker keeps currentTextChanged from calling chooseAlias for each added alias. With
        // index -1, no alias is chosen and every folder label stays empty.
        const QSignalBlocker blocker(AliasCombo);
        for (const QString &alias : tdv::data::companyAliases(*common))
            AliasCombo->addItem(alias);
        AliasCombo->setCurrentIndex(-1);
    }
    translate({}, [this] { showDescription(); });
}

TFrmRepairTablex::~TFrmRepairTablex() = default;

namespace {

// Divides by 1048576 (2^20) and formats with two decimals in the current locale. For example,
// 5242880 bytes gives "5.00  Mo" in an English locale and "5,00  Mo" in a French one.
QString megabytes(qint64 bytes, const QString &unit)
{
    return QLocale().toString(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral("  ") + unit;
}

} // namespace

// Everything shown for the previous folder is cleared first, so a failed or empty choice never
// leaves the old folder open or its figures visible.
void TFrmRepairTablex::chooseAlias(const QString &alias)
{
    folder_.reset();
    TableCombo->clear();
    RebuildBtn->setEnabled(false);
    for (QLabel *l : {lblCreated, lblLocation, lblFolderSize, lblTableSize, MessageLB})
        l->clear();
    PBRebuild->setValue(0);
    // An empty alias (the list cleared or index -1) stops here, with no folder and Execute
    // disabled.
    if (alias.isEmpty())
        return;
    try {
        if (DataModule1) {
            // The creation date, location and size come from the common database's folder list and
            // are shown only when the data module exists.
            tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
            const tdv::data::CompanyFolderInfo info = tdv::data::companyFolderInfo(*common, alias);
            lblCreated->setText(info.created.toString(QStringLiteral("dd/MM/yyyy")));
            lblLocation->setText(QDir::toNativeSeparators(info.folder));
            lblFolderSize->setText(
                megabytes(info.dataBytes, text(QStringLiteral("strstrSiseMega"), QStringLiteral("Mo"))));
        }
        // The database is built locally and moved into folder_ only after open() succeeds, so an
        // engine error during open leaves folder_ null.
        auto db = std::make_unique<tdv::db::Database>(nullptr, QStringLiteral("repair"));
        db->setAliasName(alias);
        db->open();
        folder_ = std::move(db);
        // Blocked so that filling the list does not call showTableSize once per table; it is
        // called once below for the first table.
        const QSignalBlocker blocker(TableCombo);
        TableCombo->addItems(tdv::data::TableRepair(*folder_).tables());
        showTableSize();
        RebuildBtn->setEnabled(true);
    } catch (const tdv::db::EngineError &e) {
        // Reset again because the error may come from listing the tables after folder_ was set;
        // Execute stays disabled in that case.
        folder_.reset();
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")), e.message(),
                            tdv::ui::Icon::Error);
    }
}

// A negative count from rowCount leaves the label empty, as does having no folder or no table
// selected.
void TFrmRepairTablex::showTableSize()
{
    lblTableSize->clear();
    if (!folder_ || TableCombo->currentText().isEmpty())
        return;
    const int rows = tdv::data::TableRepair(*folder_).rowCount(TableCombo->currentText());
    if (rows >= 0)
        lblTableSize->setText(TableCombo->currentText() + QStringLiteral(" : ") + QLocale().toString(rows));
}

// Nettoyage is not handled here, so when no listed kind is checked the text is cleared.
void TFrmRepairTablex::showDescription()
{
    if (rbRebuild->isChecked())
        lblDescription->setText(text(QStringLiteral("strstrUpdateIndexes"),
                                     QStringLiteral("Reconstruit la table d'après sa définition : champs et "
                                                    "index remis à jour, enregistrements conservés.")));
    else if (rbCompacter->isChecked())
        lblDescription->setText(text(QStringLiteral("strstrOptimizeSpace"),
                                     QStringLiteral("Réduit l'espace occupé par la table en l'optimisant.")));
    else if (rbReindex->isChecked())
        lblDescription->setText(
            text(QStringLiteral("strstrSpeedTable"),
                 QStringLiteral("Recrée les index de la table : accélère son chargement.")));
    else
        lblDescription->clear();
}

// Returns the path of the saved log. It returns an empty string when a run is already going on,
// when a check refuses, or when the log could not be saved.
QString TFrmRepairTablex::RebuildBtnClick(bool ask)
{
    if (busy_)
        return {};
    // Each refusal beeps, shows an information box and returns an empty path, which ends the
    // method before anything runs.
    auto refuse = [this](const QString &key, const QString &french) {
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
                            text(key, french));
        return QString();
    };
    if (!folder_)
        return refuse(QStringLiteral("strmsgSelectFolderToRepair"),
                      QStringLiteral("Veuillez sélectionner le dossier à réparer."));
    if (!rbAllTable->isChecked() && !rbTable->isChecked())
        return refuse(QStringLiteral("strmsgChoice"),
                      QStringLiteral("Veuillez faire un choix (toutes les tables/de la table...)"));
    if (!rbRebuild->isChecked() && !rbCompacter->isChecked() && !rbReindex->isChecked())
        return refuse(QStringLiteral("strmsgTypeMaintenance"),
                      QStringLiteral("Veuillez sélectionner le type de maintenance"));

    // The header lines noted here go into repair.log() ahead of the run's own lines, so they head
    // both the memo and the saved log.
    tdv::data::TableRepair repair(*folder_);
    const QDateTime now = QDateTime::currentDateTime();
    repair.note(text(QStringLiteral("strstrDateTime"), QStringLiteral("Date/heure")) + QStringLiteral(" : ") +
                now.toString(QStringLiteral("dd/MM/yyyy:HH:mm:ss")));
    repair.note(text(QStringLiteral("strstrDatabase"), QStringLiteral("Base de données")) +
                QStringLiteral(" : ") + AliasCombo->currentText());
    repair.note(QString());
    repair.note(QString(60, QLatin1Char('-')));
    repair.note(QString());
    // With "de la table ..." only the selected table is processed; otherwise every table that
    // TableRepair lists for the folder.
    const QStringList tables =
        rbTable->isChecked() ? QStringList{TableCombo->currentText()} : repair.tables();
    // Pack is the fallback kind, which matches Compactage because one of the three kinds was
    // checked above.
    const tdv::data::RepairKind kind = rbRebuild->isChecked()   ? tdv::data::RepairKind::Rebuild
                                       : rbReindex->isChecked() ? tdv::data::RepairKind::Reindex
                                                                : tdv::data::RepairKind::Pack;
    Memo1->clear();
    // shown counts the log lines already appended, so each call to showLog adds only the new lines
    // instead of rewriting the memo.
    int shown = 0;
    auto showLog = [&] {
        for (; shown < repair.log().size(); ++shown)
            Memo1->appendPlainText(repair.log()[shown]);
        // The latest line stays in sight.
        Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
        Memo1->horizontalScrollBar()->setValue(0);
    };
    // The choices stay as they are while the run goes on.
    busy_ = true;
    // Each widget's own enabled state is recorded and restored afterwards. For example, TableCombo
    // stays disabled after the run when "toutes les tables" was chosen.
    const QList<QWidget *> choices{AliasCombo,  rbAllTable, rbTable,      TableCombo, rbRebuild,
                                   rbCompacter, rbReindex,  chkSkipVerif, RebuildBtn};
    QList<bool> wasEnabled;
    for (QWidget *w : choices) {
        wasEnabled << w->isEnabled();
        w->setEnabled(false);
    }
    tdv::data::RepairRunResult result;
    {
        // The wait cursor lasts only for the run; it is gone before any message box appears.
        tdv::ui::WaitCursor wait;
        const QString checking = text(QStringLiteral("strstrCheckingTable"), QStringLiteral("Vérification"));
        const QString working =
            kind == tdv::data::RepairKind::Rebuild
                ? text(QStringLiteral("strstrRebuildingTable"), QStringLiteral("Reconstruction table"))
            : kind == tdv::data::RepairKind::Reindex
                ? text(QStringLiteral("strstrReindexingTable"), QStringLiteral("Réindexation table"))
                : text(QStringLiteral("strstrCompactageTable"), QStringLiteral("Compactage table"));
        result = repair.run(kind, tables, chkSkipVerif->isChecked(), [&](const tdv::data::RepairProgress &p) {
            showLog();
            // max(1, total) keeps the range non-empty. With total 0, Qt would show a range of 0 to
            // 0 as a busy indicator.
            PBRebuild->setRange(0, std::max(1, p.total));
            PBRebuild->setValue(p.done);
            // done is zero-based, so it is shown plus one. For example, done 2 and total 5 while
            // verifying give "Vérification : <table>  (3/5)".
            MessageLB->setText(p.table.isEmpty() ? QString()
                                                 : QStringLiteral("%1 : %2  (%3/%4)")
                                                       .arg(p.verifying ? checking : working, p.table)
                                                       .arg(p.done + 1)
                                                       .arg(p.total));
            // Lets the labels, bar and memo repaint during the blocking run; user input is
            // excluded, so clicks are not handled mid-run.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        // Picks up the log lines written after the last progress callback.
        showLog();
    }
    for (int i = 0; i < choices.size(); ++i)
        choices[i]->setEnabled(wasEnabled[i]);
    busy_ = false;
    PBRebuild->setValue(0);
    // The summary line gets the refusal text appended when the run did not end ok; that same text
    // is shown in the first box below.
    MessageLB->setText(result.refusal.ok() ? result.result
                                           : result.result + QStringLiteral("  ") + result.refusal.text());
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
    // Shown again because a rebuild or pack may have changed the selected table's row count.
    showTableSize();
    // The log is saved whether or not the run succeeded; an empty path means it could not be
    // written.
    const QString path = repair.saveLog(AppDir);
    // With ask false, no box is shown and only the path is returned.
    if (ask) {
        const QString information = text(QStringLiteral("strstrInformation"), QStringLiteral("Information"));
        tdv::ui::warningBeep();
        tdv::ui::messageBox(information, MessageLB->text(),
                            result.refusal.ok() ? tdv::ui::Icon::Information : tdv::ui::Icon::Warning);
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(information,
                            path.isEmpty()
                                ? text(QStringLiteral("strmsgLogNotSaved"),
                                       QStringLiteral("Le journal n'a pas pu être enregistré dans le dossier "
                                                      "log du programme."))
                                : text(QStringLiteral("strmsgSavedLogAs"),
                                       QStringLiteral("Le journal est enregistré sous :")) +
                                      QLatin1Char('\r') + QDir::toNativeSeparators(path));
        tdv::ui::defaultBeep();
        // Answering Yes ends the dialog with mrOk; No keeps it open for another run.
        if (tdv::ui::messageBox(information,
                                text(QStringLiteral("strmsgDidYouFinishedRepairing"),
                                     QStringLiteral("Avez-vous terminé la maintenance ?")),
                                tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this) == tdv::ui::mrYes)
            setModalResult(tdv::ui::mrOk);
    }
    return path;
}
