/*
 * Shows the family query in a grid whose column titles sort it, and opens the family card on a
 * double-click, Enter or "Voir fiche...". SortFamilleList and reopenOn both reopen the query
 * through openFamilyList with the remembered column and direction, then return to a family id.
 * SortFamilleList also flips the direction, while reopenOn keeps it. The family card is created
 * once, after the first sort, and is reused by create and view. Deleting checks access level 4,
 * the family's articles and a confirmation before the data layer removes the family.
 */
#include "catalogue/TfmListeFamille.h"

#include "catalogue/TfmFamille.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/articles/Families.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"
#include "shell/kit/DataModule.h"

#include <QPushButton>
#include <QShortcut>

using namespace tdv::ui;

TfmListeFamille::TfmListeFamille(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmListeFamille"))
{
    setWindowTitle(QStringLiteral("Familles d'articles"));
    resize(900, 480);
    auto *grid = addGrid(new DataSource(&QryListFamille, this, QStringLiteral("dsListFamille")),
                         QStringLiteral("DBGrid1"));
    kit::setColumns(grid, objectName(),
                    {{"Code_famille", "Code", 80},
                     {"Libelle", "Famille courante", 200},
                     {"FamilleParente", "Famille parente", 180},
                     {"description", "Description", 150},
                     {"Taux", "tx taxe (%)", 80, "#0.00"},
                     {"LibelleTaxe", "Libellé taxe", 160},
                     {"Compte_Vente", "Compte vente", 100},
                     {"Compte_Achat", "Compte achat", 100}});
    grid->setAlternateRowColor(QColor(208, 236, 251));
    // The clicked field is mapped to a sort column of the list. An empty result means the field
    // cannot be sorted, so the click is ignored.
    connectAction(grid, &DataGrid::titleClicked, this, [this](int, const QString &field) {
        const QString column = tdv::data::familyListSortColumn(field);
        if (!column.isEmpty())
            SortFamilleList(column);
    });
    connectAction(grid, &DataGrid::recordDoubleClicked, this, [this] { mnConsulterClick(); });
    connectAction(grid, &DataGrid::enterPressed, this, [this] { mnConsulterClick(); });

    addNavigator(NavigateButton::First | NavigateButton::Prior | NavigateButton::Next | NavigateButton::Last |
                 NavigateButton::Refresh);
    auto *cmdCreate = addButton(QStringLiteral("cmdCreate"), QStringLiteral("Créer..."));
    auto *cmdDelete = addButton(QStringLiteral("cmdDelete"), QStringLiteral("Supprimer"));
    auto *cmdView = addButton(QStringLiteral("cmdView"), QStringLiteral("Voir fiche..."));
    addStandardButton(kit::StandardButton::Search);
    addButtonGap();
    addStandardButton(kit::StandardButton::Help, QStringLiteral("cmdHelp"), QStringLiteral("&Aide"));
    addStandardButton(kit::StandardButton::Close, QStringLiteral("cmdClose"), QStringLiteral("&Fermer"));
    onHelp = [] { OpenHelpPage(QStringLiteral("/famille-darticles")); };
    connectAction(cmdCreate, &QPushButton::clicked, this, [this] { mnCreerClick(); });
    connectAction(cmdDelete, &QPushButton::clicked, this, [this] { mnSupprimerClick(); });
    connectAction(cmdView, &QPushButton::clicked, this, [this] { mnConsulterClick(); });
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // F2 creates a family, just like the "Créer..." button. The call runs inside guarded.
    connect(f2, &QShortcut::activated, this, [this] { guarded([this] { mnCreerClick(); }); });
    showCounts([] { return QStringLiteral("Familles d'articles"); });
    translate();

    // direction_ starts at "DESC", so this first call flips it and the list opens sorted by parent
    // family, ascending. The query is not open yet, so currentId gives 0 and no family is located.
    SortFamilleList(QStringLiteral("FamilleParente"));
    card_ = new TfmFamille(this, this);
}

TfmListeFamille::~TfmListeFamille() = default;

int TfmListeFamille::Execute()
{
    return exec();
}

// An inactive query, or an empty one (bof and eof both true), gives 0. Every action that needs a
// current family tests for that 0.
int TfmListeFamille::currentId()
{
    if (!QryListFamille.isActive() || (QryListFamille.bof() && QryListFamille.eof()))
        return 0;
    return QryListFamille.fieldByName(QStringLiteral("id"))->asInteger();
}

void TfmListeFamille::SortFamilleList(const QString &column)
{
    WaitCursor wait;
    const int id = currentId();
    // "DESC" becomes "ASC" and anything else becomes "DESC". So clicking a title twice gives
    // ascending, then descending. Changing to another column flips the direction too.
    direction_ = direction_ == QLatin1String("DESC") ? QStringLiteral("ASC") : QStringLiteral("DESC");
    column_ = column;
    tdv::data::openFamilyList(QryListFamille, dm(), column_, direction_ == QLatin1String("ASC"));
    // A family is located only when there was one before. On an empty list no search runs.
    if (id > 0)
        QryListFamille.locate(QStringLiteral("id"), id);
    updateCaption();
}

// Unlike SortFamilleList, the direction is kept, so reloading never changes the order the user
// chose.
void TfmListeFamille::reopenOn(int id)
{
    WaitCursor wait;
    tdv::data::openFamilyList(QryListFamille, dm(), column_, direction_ == QLatin1String("ASC"));
    if (id > 0)
        QryListFamille.locate(QStringLiteral("id"), id);
    updateCaption();
}

void TfmListeFamille::mnCreerClick()
{
    // The card is first put into creation and then shown.
    card_->mnCreerClick();
    card_->Execute();
}

void TfmListeFamille::mnConsulterClick()
{
    // On an empty list nothing opens. Otherwise the card shows the query's current row.
    if (currentId() == 0)
        return;
    card_->Execute();
}

void TfmListeFamille::mnSupprimerClick()
{
    const int id = currentId();
    if (id == 0)
        return;
    // The access level is checked before anything is read or asked.
    CheckAccessLevel(4);
    const QString code = QryListFamille.fieldByName(QStringLiteral("Code_famille"))->asString();
    // A family that still has articles is refused with the data layer's message.
    if (tdv::data::countArticlesOfFamily(dm().mydb, code) > 0)
        kit::refuse(QStringLiteral("Erreur"), tdv::data::familyRefusal("strmsgDeletetingNotAllowed").text());
    if (messageBox(QStringLiteral("Confirmation"),
                   QStringLiteral("Voulez-vous vraiment supprimer la famille sélectionnée ?"), Icon::Question,
                   Buttons::YesNo) != mrYes)
        return;
    // A failed deletion is reported with the data layer's refusal text.
    const tdv::data::FamilyResult out = tdv::data::deleteFamily(dm(), id);
    if (!out.ok()) {
        warningBeep();
        messageBox(QStringLiteral("Erreur"), out.refusal.text(), Icon::Error);
    }
    // The list is read again whether or not the deletion succeeded, with no family located. The
    // data module's family table is then refreshed when it is open.
    reopenOn(0);
    if (dm().famille.isActive())
        dm().famille.refresh();
}
