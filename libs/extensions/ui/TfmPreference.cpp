/*
 * Builds the user-preferences window over one snapshot, loaded_, which LoadUserPreferences reads
 * for UserId. The constructor spreads that snapshot over six tabs. values() starts from loaded_
 * and overwrites only what the widgets edit, so fields with no widget pass through unchanged.
 * save() validates with CheckUserPreferences, writes through SaveUserPreferences, adopts the
 * written values as the new loaded_ and reloads the user globals; apply() and ok() both call it,
 * and ok() also closes the window on success. The backup folder is held apart in backupFolder_,
 * changed only by defineBackupFolder once CheckBackupFolder accepts it, and showFolder renders it
 * against the backup period.
 */
#include "libs/extensions/ui/TfmPreference.h"

#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace annexa {

using tdv::ui::Icon;

// Keys are looked up under the "TfmPreference" context, falling back to the French text read as
// UTF-8.
QString TfmPreference::text(const char *key, const char *french) const
{
    return tdv::i18n::message(QStringLiteral("TfmPreference"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

TfmPreference::TfmPreference(QWidget *owner, tdv::db::Database &company, tdv::db::Database &common)
    : Form(owner, QStringLiteral("TfmPreference")), company_(company), common_(common)
{
    setWindowTitle(text("strstrUserPreferences", "Préférences de l'utilisateur") + QStringLiteral("  :  ") +
                   UserName);
    // backupFolder_ is copied out because the folder is chosen through a dialog rather than held
    // in a widget, and values() reads it from here.
    loaded_ = LoadUserPreferences(company_, UserId);
    backupFolder_ = loaded_.backupFolder;
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    // check creates a box already set to the loaded value and adds it to the given layout.
    const auto check = [](QWidget *parent, QLayout *l, const QString &caption, const char *name, bool on) {
        auto *c = new QCheckBox(caption, parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(on);
        l->addWidget(c);
        return c;
    };
    // Loaded values outside a spin box's range are clamped before display. For example, a stored
    // row height of 10 shows, and is later saved, as 18.
    const auto spin = [](QWidget *parent, const char *name, int min, int max, int value) {
        auto *s = new QSpinBox(parent);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(min, max);
        s->setValue(std::clamp(value, min, max));
        return s;
    };
    // Each pair gets its own QButtonGroup, so its two radio buttons exclude each other without
    // affecting other pairs on the same page.
    const auto pair = [](QWidget *parent, QLayout *l, const QString &a, const char *an, const QString &b,
                         const char *bn, QRadioButton **ra, QRadioButton **rb) {
        *ra = new QRadioButton(a, parent);
        (*ra)->setObjectName(QString::fromLatin1(an));
        *rb = new QRadioButton(b, parent);
        (*rb)->setObjectName(QString::fromLatin1(bn));
        auto *g = new QButtonGroup(parent);
        g->addButton(*ra);
        g->addButton(*rb);
        l->addWidget(*ra);
        l->addWidget(*rb);
    };

    // ---- messages ----
    auto *messages = new QWidget(PageControl1);
    auto *m = new QVBoxLayout(messages);
    m->addWidget(
        new QLabel(text("strstrChoisissez", "Choisissez les messages à afficher en saisies."), messages));
    chkArticleBloque = check(messages, m, text("strstrArticleBloque", "Article bloqué"), "chkArticleBloque",
                             loaded_.articleBloque);
    chkClientBloque = check(messages, m, text("strstrClientBloque", "Client bloqué"), "chkClientBloque",
                            loaded_.clientBloque);
    chkAlerteStock =
        check(messages, m, text("strstrAlerteStock", "Quantité en stock insuffisante ou surstockée"),
              "chkAlerteStock", loaded_.alerteStock);
    chkAlerteTarif =
        check(messages, m, text("strstrAlerteTarif", "Alerte sur gestion des tarifs des articles"),
              "chkAlerteTarif", loaded_.alerteTarif);
    chkAlerteStockDialog =
        check(messages, m, text("strstrAlerteDialog", "Activer la boîte de dialogue alerte stocks"),
              "chkAlerteStockDialog", loaded_.alerteStockDialogBox);
    m->addStretch();
    PageControl1->addTab(messages, text("strstrMessages", "&Messages"));

    // ---- stocks ----
    auto *stocks = new QWidget(PageControl1);
    auto *st = new QVBoxLayout(stocks);
    auto *pamp = new QGroupBox(text("strstrGestionPamp", "Gestion du PAMP"), stocks);
    auto *pl = new QVBoxLayout(pamp);
    pair(pamp, pl, QStringLiteral("PAMP = 0"), "rbPampZero", text("strstrDernierPamp", "PAMP = dernier PAMP"),
         "rbPampDernier", &rbPampZero, &rbPampDernier);
    (loaded_.pampZero ? rbPampZero : rbPampDernier)->setChecked(true);
    auto *nomen = new QGroupBox(text("strstrModeNomen", "Mode de gestion des nomenclatures"), stocks);
    auto *nl = new QVBoxLayout(nomen);
    pair(nomen, nl, text("strstrProduction", "Production"), "rbProduction", text("strstrVente", "Vente"),
         "rbVente", &rbProduction, &rbVente);
    (loaded_.nomenMode == QLatin1String("v") ? rbVente : rbProduction)->setChecked(true);
    // Any nomenclature mode other than "v" checks Production, and values() writes that choice back
    // as "f".
    st->addWidget(pamp);
    st->addWidget(nomen);
    chkStockNegatif = check(stocks, st, text("strstrStockNegatif", "Accepter les stocks négatifs"),
                            "chkStockNegatif", loaded_.stockNegatif);
    st->addStretch();
    // The tab index is kept so the invoicing edition can hide this page further down.
    const int stockPage = PageControl1->addTab(stocks, text("strstrStocks", "&Stocks"));

    // ---- backup ----
    auto *backup = new QWidget(PageControl1);
    auto *b = new QFormLayout(backup);
    const auto dateText = [this](const QDate &d) {
        // Invalid dates, and dates not after 30 December 1899, show as "Aucune". Other dates use
        // the locale's weekday, day, month name and year.
        return d.isValid() && d > QDate(1899, 12, 30)
                   ? QLocale().toString(d, QStringLiteral("dddd dd MMMM yyyy"))
                   : text("strstrAucune", "Aucune");
    };
    lblLastBackup = new QLabel(dateText(loaded_.lastBackup), backup);
    lblLastRestore = new QLabel(dateText(loaded_.lastRestore), backup);
    // The "#00" pattern pads the backup number to at least two digits, so 7 shows as 07.
    lblBackupNumber = new QLabel(tdv::db::formatNumber(loaded_.backupNumber, QStringLiteral("#00")), backup);
    b->addRow(text("strstrDerniereSauvegarde", "Dernière sauvegarde :"), lblLastBackup);
    b->addRow(text("strstrDerniereRestauration", "Dernière restauration :"), lblLastRestore);
    b->addRow(text("strstrNumeroSauvegarde", "N° de sauvegarde :"), lblBackupNumber);
    nbJour = spin(backup, "nbJour", 0, 365, loaded_.backupDays);
    b->addRow(text("strstrPeriodeSauvegarde", "Période de sauvegarde (jours) :"), nbJour);
    lblBackupFolder = new QLabel(backup);
    lblBackupFolder->setObjectName(QStringLiteral("lblBackupFolder"));
    cmdDefinir = new QPushButton(text("strstrDefinir", "Définir..."), backup);
    cmdDefinir->setObjectName(QStringLiteral("cmdDefinir"));
    b->addRow(text("strstrDossierSauvegarde", "Dossier de sauvegarde :"), lblBackupFolder);
    b->addRow(QString(), cmdDefinir);
    auto *frequency = new QGroupBox(text("strstrFrequence", "Fréquence de sauvegarde"), backup);
    auto *fl = new QVBoxLayout(frequency);
    pair(frequency, fl, text("strstrUneFois", "Une fois la journée"), "rbUneFois",
         text("strstrChaqueFermeture", "A chaque fermeture du dossier"), "rbChaqueFermeture", &rbUneFois,
         &rbChaqueFermeture);
    // everyTimeBackup is optional. When it is unset, neither frequency button is checked, and
    // values() maps that state back to nullopt.
    if (loaded_.everyTimeBackup)
        (*loaded_.everyTimeBackup ? rbChaqueFermeture : rbUneFois)->setChecked(true);
    b->addRow(frequency);
    const int backupPage = PageControl1->addTab(backup, text("strstrSauvegarde", "S&auvegarde"));

    // ---- folder ----
    auto *files = new QWidget(PageControl1);
    auto *f = new QFormLayout(files);
    f->addRow(text("strstrDossierProgramme", "Dossier du programme :"), new QLabel(AppDir, files));
    const QString mb = text("strstrMo", "Mo");
    // The program folder's size is divided by 1 048 576 to show in "Mo"; a value of 5 242 880 is
    // formatted from 5 with three decimals.
    f->addRow(text("strstrTailleProgramme", "Taille :"),
              new QLabel(tdv::db::formatNumber(double(FolderSize(AppDir, true)) / 1048576.0,
                                               QStringLiteral("# 000.000")) +
                             QStringLiteral("  ") + mb,
                         files));
    FileSize = spin(files, "FileSize", 0, 100000, loaded_.journalMegabytes);
    f->addRow(text("strstrPrevenir", "Me prévenir lorsque le fichier des transactions atteindra (Mo) :"),
              FileSize);
    chkAutoReindex =
        new QCheckBox(text("strstrReindexer", "Réindexer les tables à l'ouverture du dossier"), files);
    chkAutoReindex->setObjectName(QStringLiteral("chkAutoReindex"));
    chkAutoReindex->setChecked(loaded_.autoReindex);
    f->addRow(chkAutoReindex);
    PageControl1->addTab(files, text("strstrDossierFichiers", "D&ossier/Fichiers"));

    // ---- display ----
    auto *display = new QWidget(PageControl1);
    auto *d = new QFormLayout(display);
    seRowHeight = spin(display, "seRowHeight", 18, 70, loaded_.rowHeight);
    seFontSize = spin(display, "seFontSize", 2, 50, loaded_.fontSize);
    chkShowHint =
        new QCheckBox(text("strstrActiverAffichage", "Activer l'affichage des infos bulles"), display);
    chkShowHint->setObjectName(QStringLiteral("chkShowHint"));
    chkShowHint->setChecked(loaded_.showHint);
    seHintPause = spin(display, "seHintPause", 0, 60000, loaded_.hintPause);
    seHintHidePause = spin(display, "seHintHidePause", 0, 60000, loaded_.hintHidePause);
    // Both hint delays move in steps of 100 ms within 0 to 60 000.
    for (QSpinBox *s : {seHintPause, seHintHidePause})
        s->setSingleStep(100);
    d->addRow(text("strstrHauteurLignes", "hauteur lignes"), seRowHeight);
    d->addRow(text("strstrCaracteres", "caractères"), seFontSize);
    d->addRow(chkShowHint);
    d->addRow(text("strstrApparait", "apparaît au bout de (ms)"), seHintPause);
    d->addRow(text("strstrDisparait", "disparaît au bout de (ms)"), seHintHidePause);
    // The delay boxes are enabled only while hints are on, both at start and on every toggle of
    // the check box.
    const auto hintsOn = [this](bool on) {
        seHintPause->setEnabled(on);
        seHintHidePause->setEnabled(on);
    };
    connect(chkShowHint, &QCheckBox::toggled, this, hintsOn);
    hintsOn(loaded_.showHint);
    PageControl1->addTab(display, text("strstrAffichage", "&Affichage"));

    // ---- miscellaneous ----
    auto *misc = new QWidget(PageControl1);
    auto *mi = new QVBoxLayout(misc);
    mi->addWidget(new QLabel(text("strstrConcatHint", "Vous pouvez indiquer le ou les caractère(s) liant la "
                                                      "désignation et sa référence"),
                             misc));
    edConcat = new QLineEdit(loaded_.concatArticle, misc);
    edConcat->setObjectName(QStringLiteral("edConcat"));
    edConcat->setMaxLength(30);
    lblExample = new QLabel(misc);
    lblExample->setObjectName(QStringLiteral("lblExample"));
    mi->addWidget(edConcat);
    mi->addWidget(lblExample);
    mi->addStretch();
    // The example joins "Boulons", the separator and "8 mm", so " - " gives "Boulons - 8 mm". It
    // is refreshed on each edit.
    const auto example = [this] {
        lblExample->setText(text("strstrBoulons", "Boulons") + edConcat->text() + text("strstr8mm", "8 mm"));
    };
    connect(edConcat, &QLineEdit::textChanged, this, example);
    example();
    PageControl1->addTab(misc, text("strstrDivers", "&Divers"));

    // ---- buttons ----
    auto *cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    addButton(QStringLiteral("cmdCancel"), text("strstrAnnuler", "&Annuler"), tdv::ui::mrCancel);
    auto *cmdApply = addButton(QStringLiteral("cmdApply"), text("strstrAppliquer", "A&ppliquer"));
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] { ok(); });
    tdv::ui::connectAction(cmdApply, &QPushButton::clicked, this, [this] { apply(); });
    tdv::ui::connectAction(cmdDefinir, &QPushButton::clicked, this, [this] { defineBackupFolder(); });
    // A positive period with no frequency chosen selects "Une fois", so a frequency is saved. The
    // folder label is refreshed because a zero period shows it as undefined.
    connect(nbJour, &QSpinBox::valueChanged, this, [this](int days) {
        if (days > 0 && !rbUneFois->isChecked() && !rbChaqueFermeture->isChecked())
            rbUneFois->setChecked(true);
        showFolder();
    });

    // The invoicing edition has neither stock nor backup pages.
    if (Edition == QLatin1String("facturation")) {
        // Only the tabs are hidden; their widgets still exist, and values() still reads them.
        PageControl1->setTabVisible(backupPage, false);
        PageControl1->setTabVisible(stockPage, false);
    }
    if (SingleUserModeSet(common_)) {
        // In single-user mode, the backup folder, period, frequency and auto-reindex controls are
        // disabled, so their loaded values are saved unchanged.
        for (QWidget *w : std::initializer_list<QWidget *>{cmdDefinir, nbJour, rbUneFois, rbChaqueFermeture,
                                                           chkAutoReindex})
            w->setEnabled(false);
    }
    showFolder();
    resize(560, 420);
}

void TfmPreference::showFolder()
{
    // There are three outcomes. "non défini" shows when the period is 0 or no folder is set; the
    // folder as BackupFolderShown renders it shows when the path is an existing directory;
    // otherwise the incorrect-path text shows.
    if (nbJour->value() == 0 || backupFolder_.isEmpty())
        lblBackupFolder->setText(text("strstrUndefined", "non défini"));
    else if (QFileInfo(backupFolder_).isDir())
        lblBackupFolder->setText(BackupFolderShown(backupFolder_));
    else
        lblBackupFolder->setText(
            text("strstrIncorrectBackupPath", "chemin du dossier de sauvegarde incorrect."));
}

UserPreferences TfmPreference::values() const
{
    // Copying loaded_ first carries over every field that has no widget here.
    UserPreferences p = loaded_;
    p.articleBloque = chkArticleBloque->isChecked();
    p.clientBloque = chkClientBloque->isChecked();
    p.alerteStock = chkAlerteStock->isChecked();
    p.alerteTarif = chkAlerteTarif->isChecked();
    p.alerteStockDialogBox = chkAlerteStockDialog->isChecked();
    p.pampZero = rbPampZero->isChecked();
    p.nomenMode = rbVente->isChecked() ? QStringLiteral("v") : QStringLiteral("f");
    p.stockNegatif = chkStockNegatif->isChecked();
    p.backupDays = nbJour->value();
    p.backupFolder = backupFolder_;
    // A checked "A chaque fermeture" gives true, a checked "Une fois" gives false, and neither
    // checked gives nullopt.
    p.everyTimeBackup = rbChaqueFermeture->isChecked() ? std::optional<bool>(true)
                        : rbUneFois->isChecked()       ? std::optional<bool>(false)
                                                       : std::nullopt;
    p.journalMegabytes = FileSize->value();
    p.autoReindex = chkAutoReindex->isChecked();
    p.rowHeight = seRowHeight->value();
    p.fontSize = seFontSize->value();
    p.showHint = chkShowHint->isChecked();
    p.hintPause = seHintPause->value();
    // With hints off, the hide delay is saved as 0 while the show delay keeps the box's value.
    p.hintHidePause = p.showHint ? seHintHidePause->value() : 0;
    p.concatArticle = edConcat->text();
    return p;
}

bool TfmPreference::save()
{
    const UserPreferences p = values();
    // A refusal brings its own title and text, and nothing is written.
    if (const auto refusal = CheckUserPreferences(p, AppDir)) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(refusal->title, refusal->text, Icon::Warning, tdv::ui::Buttons::Ok, this);
        return false;
    }
    // The journal row goes with the first save that goes through.
    QString journal;
    // saved_ is set only after a write succeeds, so the journal text goes with the first
    // successful save of this window and later saves pass an empty journal. The text comes from
    // LoadLangString, or from the French default when that is empty.
    if (!saved_) {
        journal = LoadLangString(1792);
        if (journal.isEmpty())
            journal = text("strstrJournal", "Modification des préférences");
    }
    const bool done =
        tdv::ui::guarded([&] { SaveUserPreferences(company_, UserId, p, UserName, journal, AppDir); });
    // When guarded reports failure, saved_ and loaded_ keep their state, so the next attempt still
    // carries the journal text.
    if (!done)
        return false;
    saved_ = true;
    // loaded_ becomes what was written, so a later values() starts from the saved state.
    loaded_ = p;
    // What the library's windows read from now on.
    tdv::data::loadUserGlobals(company_, UserId);
    return true;
}

// Saves without closing; the window stays open whether or not the save went through.
bool TfmPreference::apply()
{
    return save();
}

// Closes with mrOk only when the save went through. A refused or failed save leaves the window
// open.
bool TfmPreference::ok()
{
    if (!save())
        return false;
    done(tdv::ui::mrOk);
    return true;
}

void TfmPreference::defineBackupFolder()
{
    // A folder can be defined only once a period is set. With 0 days the user is warned and
    // nothing changes.
    if (nbJour->value() == 0) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrBackup", "Sauvegarde"),
                            text("strmsgBackupPeriod", "Veuillez indiquer la période de sauvegarde"),
                            Icon::Warning, tdv::ui::Buttons::Ok, this);
        return;
    }
    // When chooseFolder is set, it replaces the directory dialog, so the choice can be supplied
    // without opening one.
    const QString folder =
        chooseFolder
            ? chooseFolder()
            : QFileDialog::getExistingDirectory(this, text("strstrBakupFolder", "Dossier de sauvegarde"));
    // An empty result, as from a cancelled dialog, leaves the folder unchanged.
    if (folder.isEmpty())
        return;
    // CheckBackupFolder judges the folder against AppDir; on a refusal the previous folder is
    // kept.
    if (const auto refusal = CheckBackupFolder(folder, AppDir)) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(refusal->title, refusal->text, Icon::Warning, tdv::ui::Buttons::Ok, this);
        return;
    }
    // The new folder is only held here until save() writes it along with the rest of values().
    backupFolder_ = folder;
    showFolder();
}

} // namespace annexa
