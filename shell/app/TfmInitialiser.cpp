/*
 * Runs a wizard that permanently purges chosen families of records from the open company database,
 * either all of them or only those in a date period, then reports the outcome. The constructor
 * builds the pages in a QStackedWidget, and showPage is the one place that retitles the window and
 * enables the buttons. cmdNextClick and cmdPreviousClick move between pages, and cmdValiderClick
 * collects the checked family boxes into a PurgeRequest, confirms twice, runs purgeCompany on
 * DataModule1's database and shows any refusal. The running_ flag blocks navigation while a purge
 * runs, and finish resets the choices once something was deleted.
 */
#include "shell/app/TfmInitialiser.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/Purge.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/i18n/PictureLibrary.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "shell/HelpLinks.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using tdv::ui::Buttons;
using tdv::ui::Icon;
using tdv::ui::messageBox;
using tdv::ui::named;

namespace {

// One check box: its name becomes the box's object name, which is also the family name sent in the
// purge request, and its caption carries an & mnemonic.
struct BoxSpec {
    const char *name;
    const char *caption;
};

// Pages 2 to 4; the names are those tdv::data::purgeFamilies() gives.
const BoxSpec kClientBoxes[] = {
    {"chkCommandeClient", "&Commandes"},   {"chkBP", "&Bons de caisse"},
    {"chkFactureClient", "&Factures"},     {"chkProforma", "&Proformas"},
    {"chkAvoirClient", "&Avoirs"},         {"chkRemboursementClient", "&Remboursements"},
    {"chkREglementClient", "R&èglements"}, {"chkLivraisonClient", "Bons de &livraison"},
};
// Six supplier families, so familyPage lays them out in three rows of two columns.
const BoxSpec kSupplierBoxes[] = {
    {"chkCommandeFour", "&Commandes"},   {"chkFactureFour", "&Factures"},
    {"chkReglementFour", "&Règlements"}, {"chkLivraisonFour", "&Bons de réception"},
    {"chkAvoirFour", "&Avoirs"},         {"chkRemboursementFour", "R&emboursements"},
};
// Eight families give four rows; the Articles and Toutes row is then placed at row four, just
// below them.
const BoxSpec kOtherBoxes[] = {
    {"chkNumSerie", "&Numéros de série"},    {"chkMarque", "&Marques"},
    {"chkMvtStk", "Mou&vements de stock"},   {"chkEntreeSTock", "&Entrées de stock"},
    {"chkSortieStock", "&Sorties de stock"}, {"chkProduction", "&Production"},
    {"chkTrans", "&Transactions"},           {"chkInventaire", "&Inventaires"},
};

// Turns on word wrap and top-left alignment, then returns the same label so it can be used inline.
QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Puts a 48-pixel WARNING1 picture in a fixed 64-pixel column; pages 1 and 6 each use one.
QLabel *warningPicture(QWidget *parent, const QString &name)
{
    auto *picture = named(new QLabel(parent), name);
    picture->setPixmap(tdv::i18n::picture(QStringLiteral("WARNING1"), 48));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    picture->setFixedWidth(64);
    return picture;
}

} // namespace

// backupNow_ may be empty; cmdValiderClick then treats a missing backup as refused.
TfmInitialiser::TfmInitialiser(QWidget *owner, std::function<bool()> backupNow)
    : Form(owner, QStringLiteral("TfmInitialiser")), backupNow_(std::move(backupNow))
{
    resize(560, 420);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = named(new QStackedWidget(this), QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    // 1: introduction
    auto *intro = named(new QWidget(PageControl1), QStringLiteral("tsIntro"));
    auto *introLayout = new QHBoxLayout(intro);
    introLayout->addWidget(warningPicture(intro, QStringLiteral("Image1")));
    auto *introTexts = new QVBoxLayout;
    auto *lblTexte1 = wrapped(named(new QLabel(intro), QStringLiteral("lblTexte1")));
    auto *lblTexte2 = wrapped(named(new QLabel(intro), QStringLiteral("lblTexte2")));
    introTexts->addWidget(lblTexte1);
    introTexts->addSpacing(12);
    introTexts->addWidget(lblTexte2);
    introTexts->addStretch(1);
    introLayout->addLayout(introTexts, 1);
    PageControl1->addWidget(intro);

    // 2 to 4: the families, two columns of boxes in a titled frame
    auto familyPage = [this](const QString &name, const QString &title, const auto &boxes,
                             QLabel *note) -> QGroupBox * {
        auto *page = named(new QWidget(PageControl1), name);
        auto *pageLayout = new QVBoxLayout(page);
        auto *frame = named(new QGroupBox(title, page), name + QStringLiteral("Frame"));
        auto *grid = new QGridLayout(frame);
        int i = 0;
        // Rounds up to hold all boxes in two columns: 8 boxes give 4 rows, 6 boxes give 3.
        const int rows = int((std::size(boxes) + 1) / 2);
        for (const BoxSpec &spec : boxes) {
            auto *box =
                named(new QCheckBox(QString::fromUtf8(spec.caption), frame), QString::fromLatin1(spec.name));
            // families_ keeps page order and is the only list cmdValiderClick reads, so a box
            // built outside this lambda never reaches a request.
            families_ << box;
            // Fills column by column: with 6 boxes and 3 rows, i = 3 goes to row 0, column 1.
            grid->addWidget(box, i % rows, i / rows);
            ++i;
        }
        // The stretch below the last row keeps the boxes packed at the top of the frame.
        grid->setRowStretch(rows, 1);
        // A note is created without a parent, so it is reparented to this page before being laid
        // out above the frame.
        if (note) {
            note->setParent(page);
            pageLayout->addWidget(wrapped(note));
        }
        pageLayout->addWidget(frame, 1);
        PageControl1->addWidget(page);
        return frame;
    };
    familyPage(QStringLiteral("tsClients"), QStringLiteral("Clients"), kClientBoxes, nullptr);
    familyPage(QStringLiteral("tsFournisseurs"), QStringLiteral("Fournisseurs"), kSupplierBoxes, nullptr);
    auto *lblTexte3 = named(new QLabel, QStringLiteral("lblTexte3"));
    QGroupBox *others =
        familyPage(QStringLiteral("tsTables"), QStringLiteral("Tables permanentes"), kOtherBoxes, lblTexte3);
    // Articles and "everything" are shown but never purged here: a row of
    // their own under the families.
    auto *grid = static_cast<QGridLayout *>(others->layout());
    // Same row index familyPage gave its stretch; that stretch is cleared here and moved one row
    // lower at the end.
    const int row = int((std::size(kOtherBoxes) + 1) / 2);
    grid->setRowStretch(row, 0);
    int column = 0;
    for (const BoxSpec &spec : {BoxSpec{"chkArticles", "Articles"}, BoxSpec{"chkToutes", "Toutes"}}) {
        auto *box =
            named(new QCheckBox(QString::fromUtf8(spec.caption), others), QString::fromLatin1(spec.name));
        // Disabled and kept out of families_, so these boxes can never be checked or enter a purge
        // request.
        box->setEnabled(false);
        grid->addWidget(box, row, column++);
    }
    grid->setRowStretch(row + 1, 1);

    // 5: period
    auto *periodPage = named(new QWidget(PageControl1), QStringLiteral("tsPeriode"));
    auto *periodLayout = new QVBoxLayout(periodPage);
    auto *periodFrame =
        named(new QGroupBox(QStringLiteral("Périodes"), periodPage), QStringLiteral("gbPeriode"));
    tdv::ui::kit::FormRows rows(periodFrame);
    chkPeriode = named(new QCheckBox(QStringLiteral("&Suppression par période"), periodFrame),
                       QStringLiteral("chkPeriode"));
    rows.addWide(chkPeriode);
    edDateFrom = new tdv::ui::DateEdit(periodFrame, QStringLiteral("edDateFrom"));
    edDateTo = new tdv::ui::DateEdit(periodFrame, QStringLiteral("edDateTo"));
    rows.add(QStringLiteral("lblDateFrom"), QStringLiteral("&Début :"), edDateFrom);
    rows.add(QStringLiteral("lblDateTo"), QStringLiteral("&Fin :"), edDateTo);
    edDateFrom->setEnabled(false);
    edDateTo->setEnabled(false);
    // The date fields are enabled only while the period box is checked; periodAccepted ignores
    // them otherwise.
    connect(chkPeriode, &QCheckBox::toggled, edDateFrom, &QWidget::setEnabled);
    connect(chkPeriode, &QCheckBox::toggled, edDateTo, &QWidget::setEnabled);
    periodLayout->addWidget(periodFrame);
    periodLayout->addStretch(1);
    PageControl1->addWidget(periodPage);

    // 6: confirmation and progress
    auto *confirm = named(new QWidget(PageControl1), QStringLiteral("tsConfirmation"));
    auto *confirmLayout = new QHBoxLayout(confirm);
    confirmLayout->addWidget(warningPicture(confirm, QStringLiteral("Image2")));
    auto *confirmTexts = new QVBoxLayout;
    auto *lblTexte4 = wrapped(named(new QLabel(confirm), QStringLiteral("lblTexte4")));
    confirmTexts->addWidget(lblTexte4);
    confirmTexts->addStretch(1);
    lblProgress =
        named(new QLabel(QStringLiteral("Suppression ......."), confirm), QStringLiteral("lblProgress"));
    ProgressBar1 = named(new QProgressBar(confirm), QStringLiteral("ProgressBar1"));
    // Progress widgets stay hidden until cmdValiderClick starts a purge.
    lblProgress->hide();
    ProgressBar1->hide();
    confirmTexts->addWidget(lblProgress);
    confirmTexts->addWidget(ProgressBar1);
    confirmLayout->addLayout(confirmTexts, 1);
    PageControl1->addWidget(confirm);

    // The two warnings blink under the pages while the window is active.
    lblWarning =
        named(new QLabel(QStringLiteral("Attention !!!     Suppression définitive des données"), this),
              QStringLiteral("lblWarning"));
    lblBackup =
        named(new QLabel(QStringLiteral("Faites une sauvegarde !!"), this), QStringLiteral("lblBackup"));
    for (QLabel *l : {lblWarning, lblBackup}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: #b00000"));
        l->setAlignment(Qt::AlignHCenter);
        // Hidden or shown, the line keeps its height.
        QSizePolicy keep = l->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        l->setSizePolicy(keep);
        layout->addWidget(l);
    }
    blink_ = new QTimer(this);
    blink_->setInterval(600);
    connect(blink_, &QTimer::timeout, this, [this] {
        // While the window is inactive the warnings stay shown; while it is active each 600 ms
        // tick flips them, so they blink.
        const bool show = !isActiveWindow() || !lblWarning->isVisible();
        lblWarning->setVisible(show);
        lblBackup->setVisible(show);
    });
    blink_->start();

    // Help stands apart, at the start of the row.
    cmdHelp = addButton(QStringLiteral("cmdHelp"), QStringLiteral("&Aide"));
    // addButton appends to the row; removing Help and inserting it at index 0 moves it to the
    // front.
    buttonRow()->removeWidget(cmdHelp);
    buttonRow()->insertWidget(0, cmdHelp);
    cmdPrevious = addButton(QStringLiteral("cmdPrevious"), QStringLiteral("&Précédent"));
    cmdNext = addButton(QStringLiteral("cmdNext"), QStringLiteral("&Suivant"));
    cmdValider = addButton(QStringLiteral("cmdValider"), QStringLiteral("&OK"));
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    cmdValider->setEnabled(false); // page 6 only
    cmdNext->setDefault(true);
    connect(cmdHelp, &QPushButton::clicked, this, [] { OpenHelpPage(QStringLiteral("/purge-de-fichiers")); });
    tdv::ui::connectAction(cmdNext, &QPushButton::clicked, this, [this] { cmdNextClick(); });
    tdv::ui::connectAction(cmdPrevious, &QPushButton::clicked, this, [this] { cmdPreviousClick(); });
    tdv::ui::connectAction(cmdValider, &QPushButton::clicked, this, [this] { cmdValiderClick(); });

    // Runs again whenever the texts are translated; the closing showPage call rebuilds the window
    // title with the current step.
    translate({}, [this, lblTexte1, lblTexte2, lblTexte3, lblTexte4] {
        lblTexte1->setText(
            text(QStringLiteral("strstrTexte1_part1"),
                 QStringLiteral(
                     "Cet assistant supprime définitivement des fichiers du dossier ouvert les pièces "
                     "et les écritures que vous choisissez, toutes ou seulement celles d'une période. ")) +
            text(QStringLiteral("strstrTexte1_part2"),
                 QStringLiteral(
                     "Il sert à la clôture d'un exercice : le nouvel exercice commence sans les pièces "
                     "de l'exercice précédent.")));
        lblTexte2->setText(
            text(QStringLiteral("strstrTexte2"),
                 QStringLiteral("Cliquez sur « Suivant » pour choisir ce qui doit être supprimé.")));
        lblTexte3->setText(
            text(QStringLiteral("strstrTexte3"),
                 QStringLiteral("Les fichiers de stock, de production, le journal des transactions "
                                "et les inventaires. Les articles ne sont jamais supprimés ici.")));
        lblTexte4->setText(
            text(QStringLiteral("strstrTexte4"),
                 QStringLiteral("Cliquez sur « OK » pour lancer la suppression. Une purge qui laisserait "
                                "des règlements, avoirs ou remboursements sans leur pièce est refusée en "
                                "entier.")));
        showPage(PageControl1->currentIndex());
    });
    // The title starts at step 1 with Previous disabled.
    showPage(0);
}

TfmInitialiser::~TfmInitialiser() = default;

// Searches every child check box by object name, including Articles and Toutes; returns null when
// nothing matches.
QCheckBox *TfmInitialiser::box(const QString &name) const
{
    return findChild<QCheckBox *>(name);
}

// One-based, so on the last page it equals kPageCount.
int TfmInitialiser::page() const
{
    return PageControl1->currentIndex() + 1;
}

// Sets the page and rebuilds the title, e.g. index 2 ends with "(Etape 3/" followed by kPageCount;
// during a purge both navigation buttons stay disabled.
void TfmInitialiser::showPage(int index)
{
    PageControl1->setCurrentIndex(index);
    setWindowTitle(text(QStringLiteral("strstrTitle"), QStringLiteral("Assistant purge de tables")) +
                   QStringLiteral("   (") + text(QStringLiteral("strstrStep"), QStringLiteral("Etape")) +
                   QLatin1Char(' ') + QString::number(index + 1) + QLatin1Char('/') +
                   QString::number(kPageCount) + QLatin1Char(')'));
    cmdPrevious->setEnabled(index > 0 && !running_);
    cmdNext->setEnabled(index < kPageCount - 1 && !running_);
    // OK is only ever enabled here, on the last page; leaving that page backward relies on
    // cmdPreviousClick to disable it again.
    if (index == kPageCount - 1)
        cmdValider->setEnabled(!running_);
}

// Returns true at once when no period is asked for. Otherwise both dates must be valid and the end
// must not come before the start, so equal dates pass. The first failure beeps, shows its message,
// focuses the faulty field and returns false.
bool TfmInitialiser::periodAccepted()
{
    if (!chkPeriode->isChecked())
        return true;
    auto refuse = [this](tdv::ui::DateEdit *field, const QString &titleKey, const QString &title,
                         const QString &key, const QString &french) {
        tdv::ui::warningBeep();
        messageBox(text(titleKey, title), text(key, french), Icon::Warning);
        field->setFocus();
        return false;
    };
    if (!edDateFrom->date().isValid())
        return refuse(edDateFrom, QStringLiteral("strstrDateFrom"), QStringLiteral("Date début"),
                      QStringLiteral("strmsgEnterDateFrom"),
                      QStringLiteral("Saisie de la date de début est obligatoire"));
    if (!edDateTo->date().isValid())
        return refuse(edDateTo, QStringLiteral("strstrDateTo"), QStringLiteral("Date fin"),
                      QStringLiteral("strmsgEnterDateTo"),
                      QStringLiteral("Saisie de la date de fin est obligatoire"));
    if (edDateTo->date() < edDateFrom->date())
        return refuse(edDateTo, QStringLiteral("strstrInterval"), QStringLiteral("Intervalle"),
                      QStringLiteral("strmsgIncorrectInterval"),
                      QStringLiteral("La période n'est pas correcte"));
    return true;
}

void TfmInitialiser::cmdNextClick()
{
    const int index = PageControl1->currentIndex();
    if (index >= kPageCount - 1 || running_)
        return;
    // Index 4 is the period page, so the user cannot move forward from it with an incomplete or
    // reversed period.
    if (index == 4 && !periodAccepted())
        return;
    showPage(index + 1);
}

void TfmInitialiser::cmdPreviousClick()
{
    const int index = PageControl1->currentIndex();
    if (index == 0 || running_)
        return;
    // showPage never disables OK, so it is disabled here before leaving the last page.
    cmdValider->setEnabled(false);
    showPage(index - 1);
}

bool TfmInitialiser::cmdValiderClick()
{
    // Ignored unless the last page is shown and no purge is running.
    if (running_ || page() != kPageCount)
        return false;
    tdv::data::PurgeRequest request;
    // The request holds the object names of the checked boxes in page order, e.g.
    // "chkFactureClient" and "chkMarque".
    for (QCheckBox *b : families_)
        if (b->isChecked())
            request.families << b->objectName();
    if (request.families.isEmpty()) {
        tdv::ui::defaultBeep();
        messageBox(text(QStringLiteral("strstrImpossible"), QStringLiteral("Impossible")),
                   text(QStringLiteral("strmsgHaventSelectPart"),
                        QStringLiteral("Vous n'avez sélectionné aucune pièce.")),
                   Icon::Warning);
        return false;
    }
    // The period is checked again: it may have been changed on its page
    // without leaving it forward.
    if (!periodAccepted())
        return false;
    if (chkPeriode->isChecked()) {
        request.from = edDateFrom->date();
        request.to = edDateTo->date();
    }
    const QString warning = text(QStringLiteral("strstrWarning"), QStringLiteral("Attention"));
    tdv::ui::warningBeep();
    // An answer other than Yes leads to backupNow_. If that callback is empty or returns false,
    // the dialog ends with mrCancel and nothing is purged. If it returns true, the second
    // confirmation follows.
    if (messageBox(warning,
                   text(QStringLiteral("strmsgHaveYouBackedup"),
                        QStringLiteral("Avez-vous fait une sauvegarde de vos données ?")),
                   Icon::Question, Buttons::YesNo, this) != tdv::ui::mrYes) {
        // The backup is offered now; without one the purge does not run.
        if (!backupNow_ || !backupNow_()) {
            tdv::ui::defaultBeep();
            messageBox(text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
                       text(QStringLiteral("strmsgMustBackup"),
                            QStringLiteral("Veuillez procéder à la sauvegarde du dossier\rPuis réexécutez la "
                                           "commande Purge.")),
                       Icon::Information);
            setModalResult(tdv::ui::mrCancel);
            return false;
        }
    }
    tdv::ui::warningBeep();
    if (messageBox(warning,
                   text(QStringLiteral("strmsgAreYouSurToContinue"),
                        QStringLiteral("Êtes-vous sûr de vouloir continuer ?")),
                   Icon::Question, Buttons::YesNo, this) != tdv::ui::mrYes)
        return false;
    // With no data module the method returns false after both confirmations, and nothing has
    // changed.
    if (!DataModule1)
        return false;
    TDataModule1 &dm = *DataModule1;

    // running_ is set before the widgets are disabled so showPage and both navigation handlers
    // refuse to act during the purge.
    running_ = true;
    PageControl1->setEnabled(false);
    blink_->stop();
    lblWarning->hide();
    lblBackup->hide();
    cmdPrevious->setEnabled(false);
    cmdValider->setEnabled(false);
    cmdCancel->setEnabled(false);
    lblProgress->show();
    ProgressBar1->setRange(0, int(request.families.size()) + 1);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // Processing events without user input repaints the bar after each family while clicks and
    // keys stay blocked.
    request.familyDone = [this](const QString &) {
        ProgressBar1->setValue(ProgressBar1->value() + 1);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    tdv::data::PurgeResult out;
    {
        tdv::ui::WaitCursor wait;
        try {
            // No dataset of the data module may hold a table meanwhile.
            dm.mydb.closeDataSets();
            dm.mydb.close();
            dm.mydb.open();
            out = tdv::data::purgeCompany(dm.mydb, request);
        } catch (const tdv::db::EngineError &e) {
            out.refusal = tdv::data::Refusal::refused("TfmInitialiser", "strstrError", e.message());
        }
    }
    ProgressBar1->setValue(ProgressBar1->maximum());

    // Strips mnemonics, so "&Factures" becomes "Factures"; falls back to the raw family name when
    // no box has that name.
    auto caption = [this](const QString &family) {
        QCheckBox *b = box(family);
        return b ? b->text().remove(QLatin1Char('&')) : family;
    };
    // A transaction is logged only when at least one family was purged, even if a later family was
    // refused.
    if (!out.purged.isEmpty()) {
        const QString done = LoadLangString(1254);
        dm.LogTransaction(done + QStringLiteral(" : ") + AliasName);
    }
    const tdv::data::Refusal &refusal = out.refusal;
    // For linked rows, the message text is built without the detail, then followed by the family's
    // caption and the still-linked table in parentheses.
    if (refusal.is("strmsgPurgeLeavesLinkedRows")) {
        // The family by its box's caption, then the table still linked.
        tdv::ui::warningBeep();
        messageBox(warning,
                   tdv::data::Refusal{refusal.module, refusal.key, {}}.text() + QStringLiteral("\r") +
                       caption(out.family) + QStringLiteral(" (") + refusal.detail + QLatin1Char(')'),
                   Icon::Warning);
    } else if (!refusal.ok()) {
        // Other refusals are written to the error log with the failing family before the error box
        // is shown.
        WriteErrorLog(refusal.detail, QStringLiteral("TfmInitialiser.DeleteTable : ") + out.family);
        tdv::ui::warningBeep();
        messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")),
                   refusal.detail + QStringLiteral("\r") +
                       (out.family.isEmpty() ? QString() : caption(out.family)),
                   Icon::Error);
    }
    // The interface is restored in every outcome, refused or not.
    running_ = false;
    lblProgress->hide();
    ProgressBar1->hide();
    PageControl1->setEnabled(true);
    cmdCancel->setEnabled(true);
    blink_->start();
    // Staying on the last page, showPage re-enables OK so the same choices can be submitted again.
    if (out.purged.isEmpty()) {
        // Nothing deleted: the choices stay for another try.
        showPage(PageControl1->currentIndex());
        return false;
    }
    // Returns true only when something was purged and no refusal came back; a partial purge still
    // ends the wizard's run.
    finish();
    return out.refusal.ok();
}

// Disables OK and relabels Cancel as Terminer while it still closes with mrCancel. Every family
// box is cleared, so a second run needs fresh choices, and Previous is enabled to reach them.
void TfmInitialiser::finish()
{
    cmdValider->setEnabled(false);
    cmdCancel->setText(QStringLiteral("&") +
                       text(QStringLiteral("strstrFinish"), QStringLiteral("Terminer")));
    for (QCheckBox *b : families_)
        b->setChecked(false);
    cmdPrevious->setEnabled(true);
}
