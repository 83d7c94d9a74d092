/*
 * Configures the generic document list for production orders. loadRows turns the frame's filter
 * into a production filter, fetches the orders, builds one row per order and sorts the rows in
 * memory. checkFilter rejects a filter before it runs. Every command goes through the single order
 * card created here and is followed by refresh. That way validations, deletions and new orders
 * show up in the list.
 */
#include "catalogue/TfmListeProduction.h"

#include "catalogue/TfmNomenclature.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/stock/Production.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"

#include <QTableWidget>

namespace {

using C = DocumentListColumn;

QList<DocumentListColumn> productionColumns()
{
    // The order of these columns must match the order of row.values in loadRows. The last column
    // is computed rather than read.
    return {{QStringLiteral("No_ordre"), QStringLiteral("N° Ordre"), 80},
            {QStringLiteral("Date_Ordre"), QStringLiteral("Date"), 85, C::Date},
            {QStringLiteral("Type_Ordre"), QStringLiteral("Type"), 45},
            {QStringLiteral("Valider"), QStringLiteral("Valider"), 60, C::YesNo},
            {QStringLiteral("Libelle"), QStringLiteral("Libellé"), 200},
            {QStringLiteral("Code_article"), QStringLiteral("Composé"), 110},
            {QStringLiteral("pu_revient"), QStringLiteral("PU de Revient"), 90, C::Money},
            {QStringLiteral("Quantite"), QStringLiteral("Quantité"), 75, C::Money},
            {QStringLiteral("vMontant"), QStringLiteral("Montant"), 100, C::Money, true}};
}

DocumentFilterFields productionFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("tous les ordres");
    f.oneParty = QStringLiteral("du composé");
    f.partyPicker = QStringLiteral("article");
    // The index of the chosen state is passed as it is to the production filter. 0 is both, 1 is
    // validated, 2 is not validated.
    f.states = {QStringLiteral("les deux"), QStringLiteral("validé"), QStringLiteral("non validé")};
    f.choices = {{QStringLiteral("grpTypeOrdre"),
                  QStringLiteral("Type"),
                  {QStringLiteral("assemblage"), QStringLiteral("désassemblage"), QStringLiteral("les deux")},
                  2}};
    return f;
}

const QColor kValidated(Qt::cyan); // aqua

QString listText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmListeProduction"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

TfmListeProduction::TfmListeProduction(QWidget *owner)
    : DocumentListFrame(owner, QStringLiteral("TfmListeProduction"),
                        QStringLiteral("Liste des ordres de production"), productionColumns(),
                        productionFilterFields())
{
    loadRows = [](const DocumentListFilter &f, int column, bool ascending) {
        tdv::data::ProductionFilter filter;
        // The state index follows the order of the states list in productionFilterFields.
        filter.state = int(f.state);
        filter.from = f.from;
        filter.to = f.to;
        // The composed article filters only in "du composé" mode. With "tous les ordres", a code
        // still typed in the field is ignored.
        filter.codeArticle = f.oneParty ? f.client : QString();
        // Choice 0 filters on "A" (assemblage) and 1 on "D" (désassemblage). Anything else,
        // including a missing choice that defaults to 2 ("les deux"), gives an empty type, which
        // means no type filter.
        const int type = f.choices.value(0, 2);
        filter.typeOrdre = type == 0 ? QStringLiteral("A") : type == 1 ? QStringLiteral("D") : QString();
        QList<DocumentListRow> out;
        for (const tdv::data::ProductionOrder &o : tdv::data::productionOrders(*DataModule1, filter)) {
            DocumentListRow row;
            // The row id is the order's line number, and currentId and setCurrentId use that same
            // number.
            row.id = o.numLigne;
            // Montant is the cost price times the quantity. For example, 12.50 × 4 gives 50.00.
            row.values = {o.noOrdre,
                          o.dateOrdre,
                          o.typeOrdre,
                          o.valider,
                          o.libelle,
                          o.codeArticle,
                          o.puRevient.toDouble(),
                          o.quantite,
                          o.puRevient.toDouble() * o.quantite};
            // Validated orders get aqua with black text, the colour the "Validé" legend shows.
            if (o.valider) {
                row.background = kValidated;
                row.foreground = Qt::black;
            }
            out << row;
        }
        // Sorting happens after fetching, over the built rows, by the clicked column and
        // direction.
        sortDocumentRows(out, column, ascending);
        return out;
    };
    checkFilter = [](const DocumentListFilter &f) {
        // A blank code in "du composé" mode is refused. So is a period whose end comes before its
        // start, when both dates are set. An empty string lets the filter run.
        if (f.oneParty && f.client.trimmed().isEmpty())
            return listText("strmsgCodeArticleObligatoire", "Code article obligatoire");
        if (f.from.isValid() && f.to.isValid() && f.to < f.from)
            return listText("strmsgIncorrectInterval", "Intervalle incorrect !");
        return QString();
    };

    addCommand(QStringLiteral("ToolButton1"), QStringLiteral("Créer un ordre"), [this] {
        mnCreerClick();
    })->setShortcut(QKeySequence(Qt::Key_F2));
    addCommand(QStringLiteral("ToolButton3"), QStringLiteral("Consulter un ordre de production"),
               [this] { mnConsulterClick(); });
    addCommand(QStringLiteral("ToolButton9"), QStringLiteral("Valider un ordre de production"),
               [this] { mnValiderClick(); });
    addCommand(QStringLiteral("ToolButton2"), QStringLiteral("Supprimer un ordre"),
               [this] { mnDeleteClick(); });
    addCommand(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addLegend(kValidated, QStringLiteral("lblValide"), QStringLiteral("Validé"));
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { tdv::ui::guarded([this] { mnConsulterClick(); }); });
    // One card serves every command. By default showCard runs it modally.
    card_ = new TfmNomenclature(this, *DataModule1);
    showCard = [](TfmNomenclature &card) { card.execute(); };
    resize(1000, 520);
    translate();
    refresh();
}

TfmListeProduction::~TfmListeProduction() = default;

int TfmListeProduction::Execute()
{
    return exec();
}

void TfmListeProduction::mnCreerClick()
{
    // When the card cannot start a new order, for example because it is not in consultation,
    // nothing happens.
    if (!card_->createOrder())
        return;
    // However the card ends (closed, refused, thrown), the new order it
    // left unsaved is dropped and the order table's lock given back.
    struct Release {
        TfmNomenclature &card;
        ~Release()
        {
            if (card.mode() != DocumentWindow::Mode::Consultation)
                card.cancel();
        }
    } release{*card_};
    // The card is shown, then Release runs when the method ends.
    showCard(*card_);
    refresh();
    // After the list is read again, the new order becomes the current row, when the card shows
    // one.
    if (card_->shownOrder() > 0)
        setCurrentId(card_->shownOrder());
}

void TfmListeProduction::mnConsulterClick()
{
    const int id = currentId();
    // An empty list, or an order the card cannot load, stops here.
    if (id == 0 || !card_->showOrder(id))
        return;
    showCard(*card_);
    refresh();
}

void TfmListeProduction::mnValiderClick()
{
    const int id = currentId();
    if (id == 0 || !card_->showOrder(id))
        return;
    // Validation runs through the card without showing it. The list is then read again and the
    // same order selected, so the row stays current with its new colour.
    card_->validateShown();
    refresh();
    setCurrentId(id);
}

void TfmListeProduction::mnDeleteClick()
{
    const int id = currentId();
    if (id == 0 || !card_->showOrder(id))
        return;
    // After deletion the list is read again, and no row is chosen on purpose.
    card_->removeShown();
    refresh();
}
