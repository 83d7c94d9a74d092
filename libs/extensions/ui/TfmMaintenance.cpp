/*
 * Builds the VAT-rate maintenance windows. TfmMaintenance lists the treatments and, on OK, has the
 * data layer check that the user is alone on the common database, then opens the two-page
 * TfmMajTvaCommande assistant for the first row. The assistant collects a date range on page one
 * and the piece types on page two, where only client orders can be ticked. Its ok() asks whether a
 * backup was made, then hands the two dates to updateOpenOrderVatRates while a wait window follows
 * the per-order progress callback. Both windows keep references to the data module and the common
 * database they were given, so those must outlive them.
 */
#include "libs/extensions/ui/TfmMaintenance.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/VatRateUpdate.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/ui/Guard.h"
#include "shell/TfmWait.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace annexa {

using tdv::data::Refusal;

// ---- the assistant ------------------------------------------------------------------------------

TfmMajTvaCommande::TfmMajTvaCommande(QWidget *owner, TDataModule1 &dm, tdv::db::Database &common,
                                     const QDate &from, const QDate &to)
    : Form(owner, QStringLiteral("TfmMajTvaCommande")), dm_(dm), common_(common)
{
    // Two stacked pages hold the steps, and showPage switches between them; next(), previous() and
    // the title all rely on the indexes being exactly 0 and 1.
    auto *layout = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(pages);

    auto *step1 = new QWidget(pages);
    auto *s1 = new QVBoxLayout(step1);
    s1->addWidget(
        new QLabel(text("lblTexte1", QStringLiteral("Ce traitement permet la mise à jour des taux de TVA "
                                                    "figurant dans les lignes\nde détail des pièces "
                                                    "commerciales créées avant le changement de taux.")),
                   step1));
    auto *selection =
        new QLabel(text("lblSelection", QStringLiteral("Sélection des pièces commerciales")), step1);
    QFont bold = selection->font();
    bold.setBold(true);
    selection->setFont(bold);
    s1->addWidget(selection);
    s1->addWidget(
        new QLabel(text("lblTexte2", QStringLiteral("Seules les lignes non validées des commandes clients\n"
                                                    "sont concernées par ce traitement.")),
                   step1));
    s1->addWidget(new QLabel(text("lblTexte3", QStringLiteral("Sélectionnez la période des pièces\n"
                                                              "concernées par la mise à jour.")),
                             step1));
    auto *dates = new QFormLayout;
    // Each date editor falls back to today when the caller's date is invalid, so a
    // default-constructed QDate opens the range on the current day.
    const auto dateEdit = [step1](const char *name, const QDate &d) {
        auto *e = new QDateEdit(step1);
        e->setObjectName(QString::fromLatin1(name));
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setDate(d.isValid() ? d : QDate::currentDate());
        return e;
    };
    edFrom = dateEdit("edFrom", from);
    edTo = dateEdit("edTo", to);
    dates->addRow(text("lblFrom", QStringLiteral("Du")), edFrom);
    dates->addRow(text("lblTo", QStringLiteral("Au")), edTo);
    s1->addLayout(dates);
    s1->addStretch();
    pages->addWidget(step1);

    auto *step2 = new QWidget(pages);
    auto *s2 = new QVBoxLayout(step2);
    s2->addWidget(new QLabel(text("lblselection2", QStringLiteral("Type de pièces")), step2));
    // Only the client-order box starts enabled. The supplier-order and quote boxes are shown but
    // cannot be ticked, and ok() reads only the client one.
    const auto check = [step2, s2](const char *name, const QString &caption, bool enabled) {
        auto *c = new QCheckBox(caption, step2);
        c->setObjectName(QString::fromLatin1(name));
        c->setEnabled(enabled);
        s2->addWidget(c);
        return c;
    };
    chkCommandeClient =
        check("chkCommandeClient", text("chkCommandeClient", QStringLiteral("Commandes clients")), true);
    chkCommandeFour =
        check("chkCommandeFour", text("chkCommandeFour", QStringLiteral("Commandes fournisseurs")), false);
    chkProforma = check("chkProforma", text("chkProforma", QStringLiteral("Devis/proforma")), false);
    s2->addStretch();
    pages->addWidget(step2);

    cmdPrevious =
        addButton(QStringLiteral("cmdPrevious"), text("cmdPrevious", QStringLiteral("< &Précédent")));
    cmdNext = addButton(QStringLiteral("cmdNext"), text("cmdNext", QStringLiteral("&Suivant >")));
    // OK is the default button on both pages, so Enter runs ok() whichever step is shown. Cancel
    // carries mrCancel directly and has no handler of its own.
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setDefault(true);
    addButton(QStringLiteral("cmdCancel"), text("cmdCancel", QStringLiteral("&Annuler")), tdv::ui::mrCancel);
    tdv::ui::connectAction(cmdNext, &QPushButton::clicked, this, [this] { next(); });
    tdv::ui::connectAction(cmdPrevious, &QPushButton::clicked, this, [this] { previous(); });
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] { ok(); });
    // Showing page 0 here sets the initial button states and the "Etape 1/2" title.
    showPage(0);
}

int TfmMajTvaCommande::page() const
{
    return pages->currentIndex();
}

// Previous is enabled only on page 1 and Next only on page 0.
void TfmMajTvaCommande::showPage(int index)
{
    pages->setCurrentIndex(index);
    cmdPrevious->setEnabled(index == 1);
    cmdNext->setEnabled(index == 0);
    // Each title part is cut (60 and 10 characters) before joining. With the French defaults,
    // index 1 gives "M.A.J des taux de tva des pièces commerciales   (Etape 2/2)".
    setWindowTitle(
        text("strstrTitle", QStringLiteral("M.A.J des taux de tva des pièces commerciales")).left(60) +
        QStringLiteral("   (") + text("strstrEtape", QStringLiteral("Etape")).left(10) +
        (index == 0 ? QStringLiteral(" 1/2)") : QStringLiteral(" 2/2)")));
}

// Moves forward only from page 0; on page 1 the call does nothing, as does previous() on page 0.
void TfmMajTvaCommande::next()
{
    if (page() == 0)
        showPage(1);
}

void TfmMajTvaCommande::previous()
{
    if (page() == 1)
        showPage(0);
}

void TfmMajTvaCommande::ok()
{
    const QString information = text("strstrInformation", QStringLiteral("Information"));
    // When client orders are not ticked, page 2 is brought forward so the user sees the box the
    // message is about.
    if (!chkCommandeClient->isChecked()) {
        showPage(1);
        refuseBox(information,
                  text("strmsgSelectPartType", QStringLiteral("Veuillez sélectionner le type de pièces.")),
                  tdv::ui::Icon::Information);
    }
    // The backup question defaults to yes. A "no" closes the assistant with mrCancel before any
    // order is touched.
    if (!askYesNo(
            text("strstrWarning", QStringLiteral("Attention")),
            text("strmsgHasBeenBackedUp", QStringLiteral("Avez-vous fait une sauvegarde de vos données ?")),
            true)) {
        informBox(information, text("strmsgCanceledByUser", QStringLiteral("Traitement annulé.")));
        setModalResult(tdv::ui::mrCancel);
        return;
    }
    // The braces around the wait window destroy it as soon as the update returns, before any
    // result box appears.
    Refusal out;
    {
        // The orders are re-rated one by one: the wait window names each.
        TfmWait wait(this);
        wait.setWindowTitle(text("strstrWaitCaption", QStringLiteral("Mise à jour commandes clients")));
        const QString word = text("strstrCommandes", QStringLiteral("Commandes"));
        wait.Label1->setText(word);
        wait.PbProgress->show();
        wait.show();
        // The callback receives the count done, the total and the current order number. The bar's
        // maximum is set again on each call, so a total that changes during the run is followed.
        out =
            tdv::data::updateOpenOrderVatRates(dm_, common_, edFrom->date(), edTo->date(), nullptr,
                                               [&](int done, int total, const QString &order) {
                                                   wait.PbProgress->setMaximum(total);
                                                   wait.Label1->setText(word + QStringLiteral("  ") + order);
                                                   wait.SetProgress(done);
                                               });
    }
    // A "no criteria" refusal means no order matched the dates. It is shown as information, not as
    // an error, and the assistant closes with mrCancel.
    if (out.is("strmsgNoCriteria")) {
        informBox(information, out.text());
        setModalResult(tdv::ui::mrCancel);
        return;
    }
    // Any other refusal is shown in an error box with the data layer's own text.
    if (!out.ok())
        refuseBox(text("strstrError", QStringLiteral("Erreur")), out.text(), tdv::ui::Icon::Error);
    informBox(text("strstrConfirm", QStringLiteral("Confirmation")),
              text("strmsgSuccessfully", QStringLiteral("Traitement bien effectué !")));
    setModalResult(tdv::ui::mrOk);
}

// ---- the list of treatments ---------------------------------------------------------------------

TfmMaintenance::TfmMaintenance(QWidget *owner, TDataModule1 &dm, tdv::db::Database &common)
    : Form(owner, QStringLiteral("TfmMaintenance")), dm_(dm), common_(common), from_(DebutExercice),
      to_(FinExercice)
{
    // from_ and to_ were copied from DebutExercice and FinExercice when this window was built, so
    // the assistant receives those values and not later ones.
    setWindowTitle(text("Caption", QStringLiteral("Traitement des fichiers")));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text("lblListe", QStringLiteral("Liste des fichiers à traiter")), this));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->addItem(
        text("strstrUpdateTaux", QStringLiteral("M.A.J des taux de tva des pièces commerciales")));
    // Row 0 is preselected so OK works without a click; ok() dispatches on this row index.
    ListBox1->setCurrentRow(0);
    layout->addWidget(ListBox1);
    auto *cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setDefault(true);
    addButton(QStringLiteral("cmdCancel"), text("cmdCancel", QStringLiteral("&Annuler")), tdv::ui::mrCancel);
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] { ok(); });
    tdv::ui::connectAction(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ok(); });
    // By default the assistant runs modally through execute(). Replacing showAssistant lets the
    // assistant be driven without a modal loop.
    showAssistant = [](TfmMajTvaCommande &assistant) { assistant.execute(); };
}

void TfmMaintenance::ok()
{
    // The alone-check runs against the common database on every OK, and its refusal text comes
    // from the data layer.
    if (const Refusal alone = tdv::data::checkMaintenanceAlone(common_); !alone.ok())
        refuseBox(text("strstrError", QStringLiteral("Erreur")), alone.text(), tdv::ui::Icon::Error);
    if (ListBox1->currentRow() == 0) {
        // The assistant lives on the stack for this call only. The maintenance window then closes
        // with mrOk whatever the assistant returned.
        TfmMajTvaCommande assistant(this, dm_, common_, from_, to_);
        showAssistant(assistant);
    }
    setModalResult(tdv::ui::mrOk);
}

} // namespace annexa
