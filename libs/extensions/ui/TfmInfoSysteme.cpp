/*
 * Shows read-only facts about the workstation on six tabs: folders, power, memory and disks,
 * system and versions, identification, and processes. The constructor builds every page and its
 * widgets, and leaves the edits empty and the bars at 0. refresh takes one SystemFacts snapshot
 * from `sources` and the given disk folders and writes it into the fields, bars and lists. It runs
 * on every show and on each click of the refresh button, and it replaces each list's contents as a
 * whole.
 */
#include "libs/extensions/ui/TfmInfoSysteme.h"

#include "platform/i18n/Translator.h"
#include "platform/os/Version.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace annexa {

namespace {

// The fields are read-only, so the user can select and copy the text but not change it.
QLineEdit *field(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// A percentage bar over 0..100 that starts at 0 until the first refresh fills it.
QProgressBar *bar(QWidget *parent, const char *name)
{
    auto *b = new QProgressBar(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(0, 100);
    b->setValue(0);
    return b;
}

QListWidget *list(QWidget *parent, const char *name)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Replaces a list's lines with `lines`, its updates suspended meanwhile.
void refill(QListWidget *l, const QStringList &lines)
{
    // Turning updates off means the list repaints once after all lines are in, instead of during
    // the clear and after each added line.
    l->setUpdatesEnabled(false);
    l->clear();
    l->addItems(lines);
    l->setUpdatesEnabled(true);
}

// Pairs a translation key with its French caption.
struct FolderLabel {
    const char *key;
    const char *french;
};
// The order of this table matters: refresh writes the folder facts by index into folderEdits,
// which follow this order, so the nth row shows the nth folder the facts return.
const FolderLabel kFolderLabels[] = {
    {"strstrCurrentFolder", "Dossier courant :"},   {"strstrHomeFolder", "Dossier personnel :"},
    {"strstrTempFolder", "Dossier temporaire :"},   {"strstrConfigFolder", "Dossier de configuration :"},
    {"strstrDataFolder", "Dossier des données :"},  {"strstrCacheFolder", "Dossier cache :"},
    {"strstrFontsFolder", "Dossier des polices :"}, {"strstrDocumentsFolder", "Dossier des documents :"},
};

} // namespace

TfmInfoSysteme::TfmInfoSysteme(QWidget *owner, const QString &engineVersion, const QStringList &diskFolders)
    : Form(owner, QStringLiteral("TfmInfoSysteme")), engineVersion_(engineVersion), diskFolders_(diskFolders)
{
    setWindowTitle(text("Caption", QStringLiteral("Informations système")));
    resize(680, 460);
    auto *layout = new QVBoxLayout(this);
    pageSysInfo = new QTabWidget(this);
    pageSysInfo->setObjectName(QStringLiteral("pageSysInfo"));
    layout->addWidget(pageSysInfo);

    // Creates a tab page with an object name and a translated title; the page is parented to the
    // tab widget.
    const auto page = [this](const char *name, const char *key, const char *french) {
        auto *w = new QWidget(pageSysInfo);
        w->setObjectName(QString::fromLatin1(name));
        pageSysInfo->addTab(w, text(key, QString::fromUtf8(french)));
        return w;
    };
    // Adds a translated caption on the left of a form row, with the widget on the right.
    const auto row = [this](QFormLayout *form, const char *key, const char *french, QWidget *w) {
        form->addRow(text(key, QString::fromUtf8(french)), w);
    };

    auto *folders = page("tsFolders", "strstrFoldersPage", "Dossiers système");
    auto *f = new QFormLayout(folders);
    for (const FolderLabel &l : kFolderLabels) {
        auto *e = field(folders, "edtFolder");
        // The name is rebuilt from the key, so "strstrHomeFolder" becomes "edtHomeFolder" and each
        // folder edit gets a distinct name.
        e->setObjectName(QString::fromLatin1(l.key).replace(QStringLiteral("strstr"), QStringLiteral("edt")));
        // folderEdits is filled in table order, which is the order refresh relies on.
        folderEdits.append(e);
        row(f, l.key, l.french, e);
    }

    auto *power = page("tsPower", "strstrPowerPage", "Alimentation");
    auto *p = new QFormLayout(power);
    edtBatteryStatus = field(power, "edtBatteryStatus");
    pgrsBatteryLife = bar(power, "pgrsBatteryLife");
    row(p, "strstrBatteryStatus", "État de la batterie :", edtBatteryStatus);
    row(p, "strstrBatteryLife", "Charge de la batterie :", pgrsBatteryLife);

    auto *memory = page("tsMemory", "strstrMemoryPage", "Mémoire");
    auto *m = new QFormLayout(memory);
    edtPhysicalTotal = field(memory, "edtPhysicalTotal");
    edtPhysicalFree = field(memory, "edtPhysicalFree");
    pgrsMemLoad = bar(memory, "pgrsMemLoad");
    edtSwapTotal = field(memory, "edtSwapTotal");
    edtSwapFree = field(memory, "edtSwapFree");
    pgrsSwapFileUsage = bar(memory, "pgrsSwapFileUsage");
    lbDisks = list(memory, "lbDisks");
    row(m, "strstrPhysicalTotal", "Total mémoire physique :", edtPhysicalTotal);
    row(m, "strstrPhysicalFree", "Mémoire physique disponible :", edtPhysicalFree);
    row(m, "strstrMemLoad", "Mémoire utilisée :", pgrsMemLoad);
    row(m, "strstrSwapTotal", "Taille de l'espace d'échange :", edtSwapTotal);
    row(m, "strstrSwapFree", "Espace d'échange disponible :", edtSwapFree);
    row(m, "strstrSwapUsage", "Utilisation de l'espace d'échange :", pgrsSwapFileUsage);
    row(m, "strstrDisks", "Disques :", lbDisks);

    auto *system = page("tsSystem", "strstrSystemPage", "Système");
    auto *s = new QFormLayout(system);
    edtDistribution = field(system, "edtDistribution");
    edtKernel = field(system, "edtKernel");
    edtMachine = field(system, "edtMachine");
    edtQtVersion = field(system, "edtQtVersion");
    edtEngineVersion = field(system, "edtEngineVersion");
    edtProgramVersion = field(system, "edtProgramVersion");
    row(s, "strstrDistribution", "Distribution :", edtDistribution);
    row(s, "strstrKernel", "Noyau :", edtKernel);
    row(s, "strstrMachine", "Architecture :", edtMachine);
    row(s, "strstrQtVersion", "Version de Qt :", edtQtVersion);
    row(s, "strstrEngineVersion", "Moteur de base de données :", edtEngineVersion);
    row(s, "strstrProgramVersion", "Version du programme :", edtProgramVersion);

    auto *ident = page("tsIdentification", "strstrIdentificationPage", "Identification de la machine");
    auto *i = new QFormLayout(ident);
    edtHostName = field(ident, "edtHostName");
    edtDomain = field(ident, "edtDomain");
    edtUserName = field(ident, "edtUserName");
    lbMACAddresses = list(ident, "lbMACAddresses");
    row(i, "strstrHostName", "Nom de la machine :", edtHostName);
    row(i, "strstrDomain", "Domaine :", edtDomain);
    row(i, "strstrUserName", "Utilisateur :", edtUserName);
    row(i, "strstrMacAddress", "Adresses MAC :", lbMACAddresses);

    auto *processes = page("tsProcesses", "strstrProcessesPage", "Processus");
    auto *r = new QVBoxLayout(processes);
    r->addWidget(new QLabel(text("strstrProcesses", QStringLiteral("Processus en exécution")), processes));
    lbProcesses = list(processes, "lbProcesses");
    // With stretch factors 3 and 1, the process list takes three quarters of the spare height and
    // the window list takes the rest.
    r->addWidget(lbProcesses, 3);
    r->addWidget(new QLabel(text("strstrTasks", QStringLiteral("Fenêtres du programme")), processes));
    TasksListBox = list(processes, "TasksListBox");
    r->addWidget(TasksListBox, 1);

    auto *cmdRefresh =
        addButton(QStringLiteral("cmdRefresh"), text("strstrRefresh", QStringLiteral("&Rafraîchir")));
    addButton(QStringLiteral("cmdClose"), text("strstrClose", QStringLiteral("&Fermer")), tdv::ui::mrCancel);
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { refresh(); });
    // The first tab, folders, is the one shown when the window opens.
    pageSysInfo->setCurrentIndex(0);
}

void TfmInfoSysteme::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // Refreshing on each show means the facts are current whenever the window appears, not only
    // when it is built.
    refresh();
}

void TfmInfoSysteme::refresh()
{
    // Language 1 is French; the flag is passed to byteText for every size shown.
    const bool french = tdv::i18n::Translator::instance().language() == 1;
    const SystemFacts facts = collectSystemFacts(sources, diskFolders_);
    // The loop stops at the shorter of the two lists. If the facts hold fewer folders, the
    // remaining edits keep their earlier text, and any extra folders are ignored. Each edit takes
    // the second element of its folder pair, in native separators.
    for (int n = 0; n < folderEdits.size() && n < facts.folders.size(); ++n)
        folderEdits[n]->setText(QDir::toNativeSeparators(facts.folders[n].second));

    // An empty battery percentage means no battery was found: a fixed text is shown and the bar is
    // set to 0 and disabled. Otherwise the bar is enabled again, so a battery that reappears is
    // shown normally on the next refresh.
    if (facts.batteryPercent) {
        edtBatteryStatus->setText(facts.batteryStatus);
        pgrsBatteryLife->setValue(*facts.batteryPercent);
        pgrsBatteryLife->setEnabled(true);
    } else {
        edtBatteryStatus->setText(text("strstrNoBattery", QStringLiteral("Pas de batterie")));
        pgrsBatteryLife->setValue(0);
        pgrsBatteryLife->setEnabled(false);
    }

    edtPhysicalTotal->setText(byteText(facts.memoryTotal, french));
    edtPhysicalFree->setText(byteText(facts.memoryAvailable, french));
    // The load and usage percentages come ready-made from the facts, and the bars clip them to
    // 0..100.
    pgrsMemLoad->setValue(facts.memoryLoadPercent());
    edtSwapTotal->setText(byteText(facts.swapTotal, french));
    edtSwapFree->setText(byteText(facts.swapFree, french));
    pgrsSwapFileUsage->setValue(facts.swapUsagePercent());
    QStringList disks;
    // One line per disk, filled as folder, free space and total size, for example "%1 : %2 libres
    // sur %3" with the folder first.
    for (const SystemFacts::Disk &d : facts.disks)
        disks.append(text("strstrDiskLine", QStringLiteral("%1 : %2 libres sur %3"))
                         .arg(QDir::toNativeSeparators(d.folder), byteText(d.available, french),
                              byteText(d.total, french)));
    refill(lbDisks, disks);

    edtDistribution->setText(facts.distribution);
    edtKernel->setText(facts.kernel);
    edtMachine->setText(facts.machine);
    edtQtVersion->setText(facts.qtVersion);
    // The engine version is the text the caller gave when building the window; it is not read
    // again here.
    edtEngineVersion->setText(engineVersion_);
    edtProgramVersion->setText(tdv::os::programVersionText());

    edtHostName->setText(facts.hostName);
    edtDomain->setText(facts.domain);
    edtUserName->setText(facts.userName);
    refill(lbMACAddresses, facts.macAddresses);

    refill(lbProcesses, facts.processes);
    QStringList tasks;
    // The window list holds every visible top-level window with a non-empty title. When refreshed
    // from the button, this window is among them, since it is visible and has a title.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->windowTitle().isEmpty())
            tasks.append(w->windowTitle());
    refill(TasksListBox, tasks);
}

} // namespace annexa
