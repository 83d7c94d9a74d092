/*
 * Builds the catalogue window and sends every command through one guarded path with its access
 * check. Choosing between all articles and one family enables or disables the family code field
 * and its picker. The picker, opened by its button or by F12, fills the code and the family's
 * label from the tree dialog. Preview and print both run RunCatalogue, which builds the article
 * source, the company settings record and the global settings, then hands them to the data
 * module's report loader for the catalogue module. Design opens the designer on the same module
 * with no data sources.
 */
#include "shell/TfrmEditionCatalogue.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleSheet.h"
#include "datalayer/articles/Catalogue.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/report/DataSetSource.h"
#include "platform/report/DataSource.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "shell/ShellReportHooks.h"
#include "shell/TPrevi.h"
#include "shell/TfmExportMail.h"
#include "shell/TfrmDialogTree.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Module key under which the report store keeps the catalogue's template; preview, print, mail
// export and design all pass it.
const QString kModule = QStringLiteral("catalogue_article");

const tdv::ui::Texts text(QStringLiteral("TfrmEditionCatalogue"));

} // namespace

TfrmEditionCatalogue::TfrmEditionCatalogue(QWidget *owner)
    : Form(owner, QStringLiteral("TfrmEditionCatalogue"))
{
    setWindowTitle(text("Caption", "Edition du catalogue des articles"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QMenuBar(this);
    QMenu *printing = bar->addMenu(text("mnImpression.Caption", "&Impression"));
    mnApercu = printing->addAction(text("mnApercu.Caption", "Aperçu"));
    mnApercu->setObjectName(QStringLiteral("mnApercu"));
    mnImprimer = printing->addAction(text("mnImprimer.Caption", "Imprimer"));
    mnImprimer->setObjectName(QStringLiteral("mnImprimer"));
    mnModifier = printing->addAction(text("mnModifier.Caption", "Modifier document"));
    mnModifier->setObjectName(QStringLiteral("mnModifier"));
    printing->addSeparator();
    QAction *close = printing->addAction(text("mnFermer.Caption", "Fermer"));
    layout->setMenuBar(bar);

    auto *group = new QGroupBox(text("gbEditer.Caption", "Editer le catalogue :"), this);
    auto *grid = new QGridLayout(group);
    rbFamille = new QRadioButton(text("rbFamille.Caption", "des articles de la famille "), group);
    rbFamille->setObjectName(QStringLiteral("rbFamille"));
    edFamille = new QLineEdit(group);
    edFamille->setObjectName(QStringLiteral("edFamille"));
    edFamille->setMaxLength(8);
    spdFamille = new QToolButton(group);
    spdFamille->setObjectName(QStringLiteral("spdFamille"));
    spdFamille->setText(QStringLiteral("..."));
    lblFamille = new QLabel(group);
    lblFamille->setObjectName(QStringLiteral("lblFamille"));
    rbTous = new QRadioButton(text("rbTous.Caption", "de tous les articles"), group);
    rbTous->setObjectName(QStringLiteral("rbTous"));
    grid->addWidget(rbFamille, 0, 0);
    grid->addWidget(edFamille, 0, 1);
    grid->addWidget(spdFamille, 0, 2);
    grid->addWidget(lblFamille, 0, 3);
    grid->addWidget(rbTous, 1, 0, 1, 4);
    layout->addWidget(group);

    buttonRow();
    cmdApercu = addButton(QStringLiteral("cmdApercu"), text("cmdApercu.Caption", "&Aperçu"));
    cmdImprimer = addButton(QStringLiteral("cmdImprimer"), text("cmdImprimer.Caption", "&Imprimer"));
    cmdModifier = addButton(QStringLiteral("cmdModifier"), text("cmdModifier.Caption", "&Modifier"));
    addButton(QStringLiteral("cmdFermer"), text("cmdFermer.Caption", "&Fermer"), tdv::ui::mrCancel);

    const auto setFamilyEnabled = [this] {
        edFamille->setEnabled(rbFamille->isChecked());
        spdFamille->setEnabled(rbFamille->isChecked());
    };
    connect(rbFamille, &QRadioButton::toggled, this, setFamilyEnabled);
    // The explicit call is needed: rbFamille was already unchecked, so checking rbTous emits no
    // toggled from it, and the family controls would otherwise stay enabled at start.
    rbTous->setChecked(true);
    setFamilyEnabled();

    // Every command runs inside tdv::ui::guarded, so an exception from a level check or from the
    // report engine is handled there instead of leaving the Qt slot.
    const auto preview = [this] { guarded([this] { RunCatalogue(1); }); };
    const auto print = [this] { guarded([this] { RunCatalogue(2); }); };
    const auto design = [this] { guarded([this] { DesignCatalogue(); }); };
    connect(cmdApercu, &QPushButton::clicked, this, preview);
    connect(mnApercu, &QAction::triggered, this, preview);
    connect(cmdImprimer, &QPushButton::clicked, this, print);
    connect(mnImprimer, &QAction::triggered, this, print);
    // The menu item and the button are the same command, with the same
    // level check: the template designer changes what every user prints.
    connect(cmdModifier, &QPushButton::clicked, this, design);
    connect(mnModifier, &QAction::triggered, this, design);
    connect(spdFamille, &QToolButton::clicked, this, [this] { guarded([this] { ChooseFamily(); }); });
    // Fermer in the menu ends the dialog with the same cancel result as the Fermer button.
    connect(close, &QAction::triggered, this, [this] { done(tdv::ui::mrCancel); });
}

void TfrmEditionCatalogue::guarded(const std::function<void()> &command)
{
    tdv::ui::guarded(command);
}

void TfrmEditionCatalogue::keyPressEvent(QKeyEvent *event)
{
    // F12 opens the family picker only while the code field has the focus and is enabled, that is
    // while one family is chosen; every other key goes on to Form.
    if (event->key() == Qt::Key_F12 && edFamille->hasFocus() && edFamille->isEnabled()) {
        guarded([this] { ChooseFamily(); });
        return;
    }
    Form::keyPressEvent(event);
}

void TfrmEditionCatalogue::ChooseFamily()
{
    TfrmDialogTree tree(this);
    // Cancelling the tree leaves the code and the label as they were.
    if (tree.Execute() != tdv::ui::mrOk)
        return;
    tdv::db::DataSet *families = tree.dataSet();
    // Both values come from the current record of the tree's dataset, the family chosen there.
    edFamille->setText(families->fieldByName(QStringLiteral("Code_famille"))->asString());
    lblFamille->setText(families->fieldByName(QStringLiteral("Libelle"))->asString());
}

void TfrmEditionCatalogue::RunCatalogue(int mode)
{
    // Mode 1 (preview) needs level 1; any other mode, print being 2, needs level 2.
    CheckAccessLevel(mode == 1 ? 1 : 2);
    TDataModule1 &dm = *DataModule1;
    // The family code is passed trimmed, and it is passed even when all articles are chosen; the
    // flag from rbFamille decides whether it is used.
    auto articles = CatalogueArticles(dm.mydb, rbFamille->isChecked(), edFamille->text().trimmed());
    // Closing and reopening reloads the company settings so the report gets their current values;
    // the source reads only the current record.
    dm.parametre.close();
    dm.parametre.open();
    tdv::report::DataSetSource societe(QStringLiteral("ParametreSociete"), &dm.parametre,
                                       tdv::report::DataSetSource::Range::CurrentRecord);
    auto globaux = tdv::data::globalParametersSource(dm.ConfigApp);
    TDataModule1::ReportComponent catalogue;
    catalogue.sources = {articles.get(), &societe, globaux.get()};
    // The catalogue's preview can be mailed and has the calculator at hand.
    // The preview's own e-mail button runs the catalogue's mail export too.
    PreviewExtras extras([this](TPrevi &preview) {
        preview.setMailCommand([this, &preview] { MailCatalogue(preview.pages()); });
        preview.addToolButton(
            QStringLiteral("tlbEmail"), text("strstrEmail", "E-Mail"), QIcon(),
            [this, &preview] { guarded([this, &preview] { MailCatalogue(preview.pages()); }); });
        preview.addToolButton(QStringLiteral("tlbCalc"), text("strstrCalc", "Calculette"), QIcon(),
                              [&preview] { preview.calculator(); });
    });
    // parametre is closed on every exit: before the exception is rethrown when loading fails, and
    // after the load when it succeeds.
    try {
        dm.LoadReport(catalogue, mode, kModule);
    } catch (...) {
        dm.parametre.close();
        throw;
    }
    dm.parametre.close();
}

void TfrmEditionCatalogue::MailCatalogue(const tdv::report::PreparedReport &pages)
{
    // Level 3 sits above print: mailing the previewed pages needs more than printing them.
    CheckAccessLevel(3);
    ShowMailExport(this, pages, kModule);
}

void TfrmEditionCatalogue::DesignCatalogue()
{
    // The component carries no data sources: the designer works on the template stored for the
    // module.
    CheckAccessLevel(4);
    TDataModule1::ReportComponent catalogue;
    DataModule1->DesignReport(catalogue, kModule);
}
