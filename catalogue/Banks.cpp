/*
 * Card and list windows for the bank table of the common database. The list opens the data
 * module's banque, creates, views and deletes through the card, and logs each change. The card
 * fills its edits from the current banque row, or leaves them blank for a new bank. On accept it
 * writes through saveBank to the common database together with the company folders' databases.
 * Editing an existing bank and deleting one both gather every company folder first, since a
 * payment in any folder may hold the bank's Initial.
 */
#include "catalogue/Banks.h"

#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/References.h"

#include <QColor>
#include <QLineEdit>
#include <QPushButton>

using namespace tdv::ui;

namespace {

// The message is followed by the folder names joined by ", ". With folders A and B, the default
// text reads "Dossier inaccessible : A, B".
QString unreachableText(const QString &module, const QStringList &folders)
{
    return tdv::i18n::message(module, QStringLiteral("strmsgFolderUnreachable"),
                              QStringLiteral("Dossier inaccessible :")) +
           QLatin1Char(' ') + folders.join(QStringLiteral(", "));
}

} // namespace

// ---- the card --------------------------------------------------------------------------------

TfmBanque::TfmBanque(QWidget *owner) : CardWindow(owner, QStringLiteral("TfmBanque"))
{
    setWindowTitle(QStringLiteral("Banque"));
    // Each edit is named and capped at its field size, for example 50 characters for the name.
    const auto edit = [this](const char *name, int size) {
        auto *e = named(new QLineEdit(this), QString::fromLatin1(name));
        e->setMaxLength(size);
        return e;
    };
    edNom = edit("edNom", 50);
    edCompte = edit("edCompte", 30);
    edInitial = edit("edInitial", 10);
    edAgence = edit("edAgence", 15);
    edAdresse = edit("edAdresse", 50);
    edVille = edit("edVille", 30);
    edTitulaire = edit("edTitulaire", 30);
    rows().add(QStringLiteral("lblNom"), QStringLiteral("Nom"), edNom);
    rows().add(QStringLiteral("lblCompte"), QStringLiteral("Compte"), edCompte);
    rows().add(QStringLiteral("lblInitial"), QStringLiteral("Initiale"), edInitial);
    rows().add(QStringLiteral("lblAgence"), QStringLiteral("Code agence"), edAgence);
    rows().add(QStringLiteral("lblAdresse"), QStringLiteral("Adresse"), edAdresse);
    rows().add(QStringLiteral("lblVille"), QStringLiteral("Ville"), edVille);
    rows().add(QStringLiteral("lblTitulaire"), QStringLiteral("Compte société"), edTitulaire);
    addStandardButtons([] { OpenHelpPage(QString()); });
    translate();
}

int TfmBanque::Execute()
{
    return exec();
}

void TfmBanque::load(bool create)
{
    // code_ 0 marks a new bank. apply passes it to saveBank, which writes the stored code back
    // into it.
    code_ = 0;
    for (QLineEdit *e : {edNom, edCompte, edInitial, edAgence, edAdresse, edVille, edTitulaire})
        e->clear();
    if (create)
        return;
    // Reads the current banque row, so the caller must have positioned it (View checks the dataset
    // is not empty).
    tdv::db::DataSet &t = dm().banque;
    code_ = t.fieldByName(QStringLiteral("Code_banque"))->asInteger();
    edNom->setText(t.fieldByName(QStringLiteral("Nom_banque"))->asString());
    edCompte->setText(t.fieldByName(QStringLiteral("No_Compte_Banque"))->asString());
    edInitial->setText(t.fieldByName(QStringLiteral("Initial"))->asString());
    edAgence->setText(t.fieldByName(QStringLiteral("Code_agence"))->asString());
    edAdresse->setText(t.fieldByName(QStringLiteral("Adresse"))->asString());
    edVille->setText(t.fieldByName(QStringLiteral("Ville"))->asString());
    edTitulaire->setText(t.fieldByName(QStringLiteral("Titulaire_compte"))->asString());
}

bool TfmBanque::validate()
{
    // Saving a bank writes a table common to every company.
    tdv::ui::kit::ListWindow::checkAccess(5);
    return true;
}

void TfmBanque::apply()
{
    const QVariantMap values{{QStringLiteral("Nom_banque"), edNom->text()},
                             {QStringLiteral("No_Compte_Banque"), edCompte->text()},
                             {QStringLiteral("Initial"), edInitial->text()},
                             {QStringLiteral("Code_agence"), edAgence->text()},
                             {QStringLiteral("Adresse"), edAdresse->text()},
                             {QStringLiteral("Ville"), edVille->text()},
                             {QStringLiteral("Titulaire_compte"), edTitulaire->text()}};
    // The folders are gathered once and serve both the reachability check and the list of
    // databases saved alongside.
    tdv::data::CompanyFolders folders(dm().Session1, commonDatabase(), &dm().mydb);
    // Only an existing bank is refused when a folder is unreachable. A new bank (code_ 0) goes to
    // whatever databases the folders list.
    if (code_ != 0 && !folders.unreachable().isEmpty())
        tdv::ui::kit::refuse(QStringLiteral("Erreur"), unreachableText(objectName(), folders.unreachable()));
    // On success saveBank stores the bank's code through the last argument, and Create and View
    // later locate it by that code. A false return is reported as the bank being used in payments.
    if (!tdv::data::saveBank(commonDatabase(), code_, values, folders.databases(), &code_))
        tdv::ui::kit::refuse(
            QStringLiteral("Erreur"),
            QStringLiteral("Modification Interdite !\n") +
                tdv::i18n::message(objectName(), QStringLiteral("strmsgBankAlreadyUsed"),
                                   QStringLiteral("Cette banque est utilisée dans les règlements.")));
}

// ---- the list --------------------------------------------------------------------------------

TfmListeBanque::TfmListeBanque(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmListeBanque"))
{
    setWindowTitle(QStringLiteral("Liste des banques"));
    addGrid(&dm().dsBanque, QStringLiteral("dbgBanque"));
    grid()->setAlternateRowColor(QColor(191, 255, 191));
    // The Code column stays in the grid's columns but is hidden, so rows can still be located by
    // Code_banque.
    kit::setColumns(grid(), objectName(),
                    {{"Code_banque", "Code", 0},
                     {"Nom_banque", "Nom de la banque", 180},
                     {"Initial", "Initial", 70},
                     {"Code_agence", "Code agence", 80},
                     {"Adresse", "Adresse", 150},
                     {"Ville", "Ville", 90}});
    grid()->setColumnHidden(0, true);
    addLiveSearch(QStringLiteral("Nom_banque"));
    // Both write commands require level 5. View does not, since only saving from the card checks
    // the level.
    addWriteCommand(QStringLiteral("cmdCreate"), QStringLiteral("créer banque"), 5, [this] { Create(); });
    addWriteCommand(QStringLiteral("cmdDelete"), QStringLiteral("supprimer banque"), 5, [this] { Remove(); });
    auto *view = addButton(QStringLiteral("cmdView"), QStringLiteral("visualiser"));
    connectAction(view, &QPushButton::clicked, this, [this] {
        View();
        // Refreshes after every View, even a cancelled one.
        refresh();
    });
    addNavigator();
    addButtonGap();
    addStandardButton(kit::StandardButton::Help);
    onHelp = [] { OpenHelpPage(QStringLiteral("banque")); };
    addStandardButton(kit::StandardButton::Close);
    connect(grid(), &DataGrid::recordDoubleClicked, this, [this] {
        // A double-click closes the list with OK only in picker mode; otherwise it does nothing.
        if (picker)
            setModalResult(mrOk);
    });
    translate();
}

int TfmListeBanque::Execute()
{
    // Opens banque if closed, so the list has rows on its first call.
    if (!dm().banque.isActive())
        dm().banque.open();
    return exec();
}

void TfmListeBanque::Create()
{
    TfmBanque card(this);
    card.load(true);
    // onCard, when set, replaces the card's modal run. Any result but OK writes and logs nothing.
    if ((onCard ? onCard(card) : card.Execute()) != mrOk)
        return;
    dm().LogTransaction(text("strstrLogAdd", QStringLiteral("Création banque")));
    refresh();
    // Moves to the bank just saved, using the code that saveBank wrote into the card.
    dataSet()->locate(QStringLiteral("Code_banque"), card.savedCode());
}

// Consulting needs no level; saving from the card asks level 5.
void TfmListeBanque::View()
{
    tdv::db::DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    TfmBanque card(this);
    card.load(false);
    if ((onCard ? onCard(card) : card.Execute()) != mrOk)
        return;
    dm().LogTransaction(text("strstrLogEdit", QStringLiteral("Modification banque")));
    refresh();
    dataSet()->locate(QStringLiteral("Code_banque"), card.savedCode());
}

void TfmListeBanque::Remove()
{
    // Refreshes first so the code and Initial read below are current.
    refresh();
    tdv::db::DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    const int code = ds->fieldByName(QStringLiteral("Code_banque"))->asInteger();
    const QString initial = ds->fieldByName(QStringLiteral("Initial"))->asString();
    const QString impossible = text("strstrImpossible", QStringLiteral("Impossible"));
    const auto folders = everyCompanyFolder(objectName(), impossible);
    const QString used =
        text("strmsgBankAlreadyUsed", QStringLiteral("Cette banque est utilisée dans les règlements."));
    // A bank whose Initial any folder still holds is refused before the confirmation is asked.
    if (!tdv::data::referenceRefusal(tdv::data::banks(), initial, folders->databases()).isEmpty())
        kit::refuse(impossible, used);
    warningBeep();
    if (messageBox(text("strstrWarning", QStringLiteral("Attention")),
                   text("strmsgDoYouConfirmDeleting", QStringLiteral("Confirmez-vous la suppression")) +
                       QLatin1Char(' ') + initial + QStringLiteral(" ?"),
                   Icon::Question, Buttons::YesNo) != mrYes)
        return;
    // A failed delete gets the same in-use message, and the log line is not written.
    if (!tdv::data::deleteReference(commonDatabase(), tdv::data::banks(), code, folders->databases()).ok())
        kit::refuse(impossible, used);
    dm().LogTransaction(text("strstrLogDelete", QStringLiteral("Suppression banque")) + QLatin1Char(' ') +
                        initial);
}
