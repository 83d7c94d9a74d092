/*
 * Builds the option pages for the reports. Each page function returns a StatementPage holding a
 * form name, a title and a builder. The builder asks a StatementOptions for radio groups, lookup
 * boxes, tick boxes and a period, ties boxes to the buttons that use them, and returns a
 * StatementMaker lambda that captures those widget pointers. The widgets are read only when the
 * maker is called with a TDM1: it then fills the matching options struct and passes it, with
 * dm.Database1, to that report's statement function. Each button's checked id is treated as its
 * position in the list given to choice, both when cast to an enum and when used as an index.
 */
#include "libs/reports/ui/StatementPages.h"

#include "datalayer/routines/Uroutine.h"
#include "libs/common/TDM1.h"
#include "platform/ui/kit/LookupField.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

using namespace tdv::data::statements;
using tdv::ui::kit::LookupField;

namespace {

using Buttons = QList<std::pair<QString, QString>>;

// Decodes the literal as UTF-8, which the accented captions throughout this file need in order to
// keep their letters.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Pairs an object name, read as Latin-1 because the names here are plain ASCII, with a UTF-8
// caption. The choice calls take lists of these pairs in button order.
std::pair<QString, QString> button(const char *name, const char *caption)
{
    return {QLatin1String(name), s(caption)};
}

// The party options, in the order of `order` (one Party per button).
struct PartyChoice {
    QButtonGroup *group;
    // Must hold exactly one Party per button, in the same order as the buttons passed to choice,
    // because the checked id indexes this list.
    QList<Party> order;
    // QList::value returns a default-constructed Party when no button is checked (checkedId is -1)
    // or when the id is past the end, so this never reads out of range.
    Party party() const { return order.value(group->checkedId()); }
};

// The client or supplier code of a party choice: the picker follows the
// chosen button, the box is enabled only for one party.
LookupField *partyCode(StatementOptions &o, const PartyChoice &choice, const QString &name = s("edCodeTiers"))
{
    // The entry kind is a callable, so it is worked out from whichever button is checked when it
    // is called, not from the state at build time. The lambda holds a copy of choice, which means
    // a copy of the group pointer and of the order list.
    LookupField *code = o.lookup(
        name, s("Code :"), [choice] { return suppliersOf(choice.party()) ? s("fournisseur") : s("client"); });
    // Collects the positions whose Party passes oneParty. With the fourParties order, if oneParty
    // holds just for OneClient and OneSupplier, this gives {2, 3}; with paymentsPage's order it
    // gives {1, 3}.
    QList<int> ones;
    for (int i = 0; i < choice.order.size(); ++i)
        if (oneParty(choice.order[i]))
            ones << i;
    // Links the code box to every collected position of the group; an empty list links it to none.
    StatementOptions::enableWith(choice.group, ones, code);
    return code;
}

// "tous vos clients", "tous vos fournisseurs", "du client", "du fournisseur".
PartyChoice fourParties(StatementOptions &o, const char *allClients = "tous vos clients",
                        const char *allSuppliers = "tous vos fournisseurs")
{
    // The Party list must stay in step with the four buttons: position 0 maps to AllClients, 1 to
    // AllSuppliers, 2 to OneClient and 3 to OneSupplier. Callers may change the captions but not
    // the order.
    return {o.choice(s("grpTiers"), s("Sélection du tiers "),
                     {button("rbTousClient", allClients), button("rbTousFournisseur", allSuppliers),
                      button("rbByClient", "du client"), button("rbByFournisseur", "du fournisseur")}),
            {Party::AllClients, Party::AllSuppliers, Party::OneClient, Party::OneSupplier}};
}

// A code box enabled with one button of a group.
LookupField *lookupFor(StatementOptions &o, QButtonGroup *group, int id, const char *name, const char *label,
                       const char *entry)
{
    // Unlike partyCode, the entry kind here is a fixed string, so it never changes with the
    // checked button.
    LookupField *field = o.lookup(QLatin1String(name), s(label), QLatin1String(entry));
    StatementOptions::enableWith(group, {id}, field);
    return field;
}

// The ticked boxes as flags.
int flags(const QList<std::pair<QCheckBox *, int>> &boxes)
{
    // ORs together the flag of every checked box, so the order of the list does not matter. With
    // none checked the result is 0. Ticking only the boxes paired with ByArticle and ByNumber
    // gives ByArticle | ByNumber.
    int all = 0;
    for (const auto &[box, flag] : boxes)
        if (box->isChecked())
            all |= flag;
    return all;
}

} // namespace

StatementPage ordersPage()
{
    return {s("TfmEtatCommande"), s("Editions des commandes"), [](StatementOptions &o) -> StatementMaker {
                // The builder only creates the widgets and their links; nothing below reads what
                // the user entered until the maker runs.
                const PartyChoice party = fourParties(o);
                LookupField *partyCodeBox = partyCode(o, party);
                QButtonGroup *state = o.choice(s("grpType"), s("Type de commandes "),
                                               {button("rbAllCommande", "de toutes les commandes"),
                                                button("rbCommandeSoldee", "des commandes soldées"),
                                                button("rbCommandeNonSoldee", "des commandes non soldées")});
                QButtonGroup *articles = o.choice(
                    s("grpArticles"), s("Sélection des articles "),
                    {button("rbAllArticle", "tous les articles"), button("rbByArticle", "de l'article")});
                // Position 1 is "de l'article", the second button of articles.
                LookupField *article = lookupFor(o, articles, 1, "edArticle", "Article :", "article");
                const StatementOptions::Period period = o.period(s("chkPeriode"), s("de la période :"));
                // Captures the widget pointers, the PartyChoice and the Period by value. Every
                // read inside happens each time the maker is called, so it reflects the form as it
                // stands at that moment.
                return [=](TDM1 &dm) {
                    OrdersOptions options;
                    options.party = party.party();
                    // Filled whatever party is chosen, so for the all-parties buttons it carries
                    // whatever text is left in the box.
                    options.partyCode = partyCodeBox->code().trimmed();
                    // Casts the checked position straight to State, so positions 0, 1 and 2 must
                    // match the enum values in the order of the buttons above.
                    options.state = OrdersOptions::State(state->checkedId());
                    // articleCode keeps its default unless position 1 is checked, so a code left
                    // in a disabled article box is ignored.
                    if (articles->checkedId() == 1)
                        options.articleCode = article->code().trimmed();
                    // Copies the period settings into options before the statement is built.
                    period.into(options);
                    return ordersStatement(dm.Database1, options);
                };
            }};
}

StatementPage stockPage()
{
    return {s("TfmEtatStock"), s("Edition etat suivi des stocks"), [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *kind =
                    o.choice(s("grpType"), s("Type de l'edition "),
                             {button("rbReap", "Réaprovisionnement"), button("rbSurStock", "Surstockage")});
                QButtonGroup *criterion =
                    o.choice(s("grpCritere"), s("Critère de réaprovisionnement "),
                             {button("rbStockMin", "stock inferieur à la quantité minimum"),
                              button("rbStockZero", "stock inferieur ou egal à zéro")});
                // Relabels the two criterion buttons whenever a kind button is clicked: id 0
                // restores the restocking wording, and any other id shows the real or theoretical
                // stock wording. The ids stay 0 and 1, so the Criterion cast below does not depend
                // on the text. Passing criterion as the context object makes Qt drop the
                // connection when that group is destroyed.
                QObject::connect(kind, &QButtonGroup::idClicked, criterion, [criterion](int id) {
                    criterion->button(0)->setText(id == 0 ? s("stock inferieur à la quantité minimum")
                                                          : s("Stock réel"));
                    criterion->button(1)->setText(id == 0 ? s("stock inferieur ou egal à zéro")
                                                          : s("Stock théorique"));
                });
                QButtonGroup *articles =
                    o.choice(s("grpArticles"), s("Sélection des articles "),
                             {button("rbAllArticle", "tous les articles"), button("rbFamille", "par famille"),
                              button("rbDepot", "par entité")});
                LookupField *family = lookupFor(o, articles, 1, "edFamille", "Famille :", "famille");
                // Position 2 is "par entité"; position 1 was used for the family box just above.
                LookupField *warehouse = lookupFor(o, articles, 2, "edDepot", "Dépôt :", "depot");
                return [=](TDM1 &dm) {
                    StockOptions options;
                    options.kind = StockOptions::Kind(kind->checkedId());
                    options.criterion = StockOptions::Criterion(criterion->checkedId());
                    options.articles = StockOptions::Articles(articles->checkedId());
                    // Position 1 (par famille) takes the family box. Every other position,
                    // including 0 (tous les articles), takes the warehouse box's text.
                    options.code = (options.articles == StockOptions::Articles::Family ? family : warehouse)
                                       ->code()
                                       .trimmed();
                    return stockStatement(dm.Database1, options);
                };
            }};
}

StatementPage inventoryPage()
{
    return {s("TfmEtatInventaire"), s("Edition des etats d'inventaires"),
            [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *articles =
                    o.choice(s("grpArticles"), s("Sélection des articles"),
                             {button("rbArticle", "tous les articles"),
                              button("rbFamille", "des articles de la famille :"),
                              {s("rbDepot"), s("des articles situé au  ") + CapitalizeWords(EntityWord)},
                              button("rbEmplacement", "des articles situé à l'emplacement")});
                LookupField *family = lookupFor(o, articles, 1, "edCodeFamille", "Famille :", "famille");
                // Built with o.lookup directly rather than lookupFor, because it must be enabled
                // for two positions.
                LookupField *warehouse =
                    o.lookup(s("edCodeDepot"), CapitalizeWords(EntityWord) + s(" :"), s("depot"));
                // Also enabled for position 3, since the place lookup below reads this box when an
                // emplacement is chosen.
                StatementOptions::enableWith(articles, {2, 3}, warehouse);
                // The places of the warehouse chosen above.
                LookupField *place = o.lookup(
                    s("edCodeEmplacement"), s("Emplacement :"), [] { return s("emplacement"); },
                    [warehouse] { return warehouse->code().trimmed(); });
                // Only position 3 (emplacement) enables the place box.
                StatementOptions::enableWith(articles, {3}, place);
                // The commercial edition keeps no stock per warehouse.
                if (Edition == QLatin1String("commercial"))
                    for (QWidget *w : {static_cast<QWidget *>(articles->button(2)),
                                       static_cast<QWidget *>(articles->button(3)),
                                       static_cast<QWidget *>(warehouse), static_cast<QWidget *>(place)})
                        w->hide();
                return [=](TDM1 &dm) {
                    InventoryOptions options;
                    options.articles = InventoryOptions::Articles(articles->checkedId());
                    // Position 1 takes the family box; positions 0, 2 and 3 take the warehouse
                    // box.
                    options.code =
                        (options.articles == InventoryOptions::Articles::Family ? family : warehouse)
                            ->code()
                            .trimmed();
                    // QString::toInt returns 0 for empty or non-numeric text, so a blank place box
                    // gives placeId 0. The value is read whatever position is checked.
                    options.placeId = place->code().trimmed().toInt();
                    return inventoryStatement(dm.Database1, options);
                };
            }};
}

StatementPage partyListPage()
{
    return {s("TfmListeTiers"), s("Edition des tiers"), [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *list = o.choice(s("grpTiers"), s("Sélection du tiers "),
                                              {button("rbTousClient", "Liste des clients"),
                                               button("rbTousFournisseur", "Liste des fournisseurs")});
                // Position 0 or 1 of list is cast directly to PartyList.
                return
                    [=](TDM1 &dm) { return partyListStatement(dm.Database1, PartyList(list->checkedId())); };
            }};
}

StatementPage capacityPage()
{
    return {s("TfmEtatCapaciteProduction"), s("capacité de production"),
            [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *scope = o.choice(s("grpType"), s("Type d'etat "),
                                               {button("rbAllArticles", "tous les articles composés"),
                                                button("rbFamille", "des composés de la famille")});
                // Position 1 is "des composés de la famille".
                LookupField *family = lookupFor(o, scope, 1, "edFamille", "Famille :", "famille");
                return [=](TDM1 &dm) {
                    // Left without a value unless position 1 is checked, so the statement can tell
                    // all composed articles apart from a single family. A blank family box with
                    // position 1 checked passes an empty string, not "no value".
                    std::optional<QString> code;
                    if (scope->checkedId() == 1)
                        code = family->code().trimmed();
                    return capacityStatement(dm.Database1, code);
                };
            }};
}

StatementPage productionPage()
{
    return {s("TfmEtatRapportProduction"), s("Edition rapport de production"),
            [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *kind = o.choice(
                    s("grpTypeDoc"), s("Type de document à editer ?"),
                    {button("rbAssemblage", "Assemblage"), button("rbDesassemblage", "Désassemblage")});
                QButtonGroup *articles = o.choice(s("grpArticles"), s("Sélection des articles"),
                                                  {button("rbTousArticle", "tous les articles"),
                                                   button("rbFamille", "des articles de la famille :"),
                                                   button("rbArticle", "de l'article")});
                LookupField *family = lookupFor(o, articles, 1, "edFamille", "Famille :", "famille");
                LookupField *article = lookupFor(o, articles, 2, "edArticle", "Article :", "article");
                // Built after the lookups, in the same way as on the other pages.
                const StatementOptions::Period period = o.period(s("chkPeriode"), s("de la période :"));
                return [=](TDM1 &dm) {
                    ProductionOptions options;
                    options.kind = ProductionOptions::Kind(kind->checkedId());
                    options.articles = ProductionOptions::Articles(articles->checkedId());
                    // Position 1 takes the family box; positions 0 and 2 both take the article
                    // box.
                    options.code =
                        (options.articles == ProductionOptions::Articles::Family ? family : article)
                            ->code()
                            .trimmed();
                    period.into(options);
                    return productionStatement(dm.Database1, options);
                };
            }};
}

StatementPage billPage()
{
    return {
        s("TfmEtatNomenclature"), s("Edition des nomenclatures"), [](StatementOptions &o) -> StatementMaker {
            QButtonGroup *mode =
                o.choice(s("grpType"), s("Type d'etat "),
                         {button("rbArticleComposer", "nomenclatures d'articles composés"),
                          button("rbElement", "les eléments intervenants dans chaque composé")});
            QButtonGroup *articles = o.choice(s("grpArticles"), s("Sélection des articles"),
                                              {button("rbTousArticle", "tous les articles"),
                                               button("rbFamille", "des composés de la famille : "),
                                               button("rbArticle", "du composé :")});
            // When a mode button is clicked, relabels buttons 1 and 2 of articles: id 0 gives the
            // composed-article wording, and any other id gives the element wording. The ids do not
            // change, so the Articles cast below is unaffected. The lookup labels are not
            // relabelled.
            QObject::connect(mode, &QButtonGroup::idClicked, articles, [articles](int id) {
                articles->button(1)->setText(id == 0 ? s("des composés de la famille : ") : s("Articles : "));
                articles->button(2)->setText(id == 0 ? s("du composé :") : s("de l'elément :"));
            });
            LookupField *family = lookupFor(o, articles, 1, "edFamille", "Famille :", "famille");
            LookupField *article = lookupFor(o, articles, 2, "edArticle", "Article :", "article");
            return [=](TDM1 &dm) {
                BillOptions options;
                options.mode = BillOptions::Mode(mode->checkedId());
                options.articles = BillOptions::Articles(articles->checkedId());
                // Position 1 takes the family box; positions 0 and 2 take the article box.
                options.code =
                    (options.articles == BillOptions::Articles::Family ? family : article)->code().trimmed();
                return billStatement(dm.Database1, options);
            };
        }};
}

StatementPage serialPage()
{
    return {
        s("TfmEtatNumSerie"), s("Edition des numéros de séries"), [](StatementOptions &o) -> StatementMaker {
            // The trailing 2 is the position of the "tous" button among the three state buttons.
            QButtonGroup *state = o.choice(s("grpEtat"), s("Etat du numéro "),
                                           {button("rbUsed", "sortie du stock"),
                                            button("rbNonUsed", "en stock"), button("rbTous", "tous")},
                                           2);
            QButtonGroup *articles =
                o.choice(s("grpArticles"), s("Sélection des articles "),
                         {button("rbAllArticle", "tous les articles"), button("rbArticle", "de l'article"),
                          button("rbEmplacement", "de l'emplacement"), button("rbFamille", "de la famille"),
                          button("rbFab", "du fabricant")});
            LookupField *article = lookupFor(o, articles, 1, "edArticle", "Article :", "article");
            LookupField *place = lookupFor(o, articles, 2, "edEmplacement", "Emplacement :", "emplacement");
            LookupField *family = lookupFor(o, articles, 3, "edFamille", "Famille :", "famille");
            LookupField *maker = lookupFor(o, articles, 4, "edFab", "Fabricant :", "fabricant");
            using K = SerialOptions;
            // Each tick box is paired with its SerialOptions flag; flags() later ORs the ticked
            // ones.
            const QList<std::pair<QCheckBox *, int>> sort = {
                {o.tick(s("chkArticle"), s("Trier par article")), K::ByArticle},
                {o.tick(s("chkFamille"), s("Trier par famille")), K::ByFamily},
                {o.tick(s("chkEmplacement"), s("Trier par emplacement")), K::ByPlace},
                {o.tick(s("chkFab"), s("Trier par fabricant")), K::ByManufacturer},
                {o.tick(s("chkNumSerie"), s("Trier par numéro de série")), K::ByNumber},
                {o.tick(s("chkDateFab"), s("Trier par date de fabrication")), K::ByMadeOn},
                {o.tick(s("chkDateExp"), s("Trier par date d'expiration")), K::ByExpiry},
                {o.tick(s("chkEtat"), s("Trier par état du numéro")), K::ByState}};
            QButtonGroup *direction =
                o.choice(s("grpSens"), s("Sens du tri"),
                         {button("rbAsc", "Ascendant"), button("rbDesc", "Descendant")});
            return [=](TDM1 &dm) {
                SerialOptions options;
                options.state = SerialOptions::State(state->checkedId());
                options.articles = SerialOptions::Articles(articles->checkedId());
                // Holds one box per articles position, 0 to 4. Position 0 (tous les articles)
                // reuses the article box so that the index always finds an entry. For example,
                // position 3 (de la famille) selects the family box.
                const LookupField *box[] = {article, article, place, family, maker};
                options.code = box[articles->checkedId()]->code().trimmed();
                // Read whatever position is checked, with 0 for a blank or non-numeric box.
                options.placeId = place->code().trimmed().toInt();
                options.sortKeys = flags(sort);
                // Only position 1 (Descendant) sets descending.
                options.descending = direction->checkedId() == 1;
                return serialStatement(dm.Database1, options);
            };
        }};
}

StatementPage movementPage()
{
    return {s("TfmEtatMouvement"), s("Assistant edition des mouvements des stocks"),
            [](StatementOptions &o) -> StatementMaker {
                // Positions 0, 1 and 2 (all, entries, exits) are cast to MovementOptions::Type
                // below.
                QButtonGroup *type = o.choice(s("grpType"), s("Type de mouvement "),
                                              {button("rbAll", "&tous"), button("rbEntree", "&entrées"),
                                               button("rbSortie", "&sorties")});
                // Computed once and reused for the button caption, the warehouse label and the
                // sort box caption.
                const QString entity = CapitalizeWords(EntityWord);
                QButtonGroup *selection = o.choice(s("grpArticles"), s("Sélection des articles "),
                                                   {button("rbAllArticle", "de tous les articles"),
                                                    button("rbByArticle", "de l'article"),
                                                    {s("rbTousDepot"), s("de tous les  ") + EntityWord},
                                                    {s("rbByDepot"), entity}});
                LookupField *article = lookupFor(o, selection, 1, "edArticle", "Article :", "article");
                LookupField *warehouse = o.lookup(s("edDepot"), entity + s(" :"), s("depot"));
                // Only position 3 (a single warehouse) enables the box; position 2 covers every
                // warehouse and needs no code.
                StatementOptions::enableWith(selection, {3}, warehouse);
                QCheckBox *grouped = o.tick(s("chkGroupedByArticle"), s("groupé par articles"));
                const StatementOptions::Period period = o.period(s("chkPeriode"), s("de la période :"));
                using K = MovementOptions;
                // Each tick box is paired with its MovementOptions flag; the caption of the last
                // one uses the entity word.
                const QList<std::pair<QCheckBox *, int>> sort = {
                    {o.tick(s("chkDate"), s("Trier par date du mouvement")), K::ByDate},
                    {o.tick(s("chkType"), s("Trier par type de mouvement")), K::ByType},
                    {o.tick(s("chkArticle"), s("Trier par article")), K::ByArticle},
                    {o.tick(s("chkDepot"), s("Trier par ") + entity), K::ByWarehouse}};
                return [=](TDM1 &dm) {
                    MovementOptions options;
                    options.type = MovementOptions::Type(type->checkedId());
                    options.selection = MovementOptions::Selection(selection->checkedId());
                    // Position 1 (OneArticle) takes the article box; every other position,
                    // including the all-articles and all-warehouses choices, takes the warehouse
                    // box's text.
                    options.code =
                        (options.selection == MovementOptions::Selection::OneArticle ? article : warehouse)
                            ->code()
                            .trimmed();
                    options.groupedByArticle = grouped->isChecked();
                    period.into(options);
                    options.sortKeys = flags(sort);
                    return movementStatement(dm.Database1, options);
                };
            }};
}

StatementPage invoicingPage()
{
    return {s("TfmEtatFacturation"), s("Edition etat des facturations"),
            [](StatementOptions &o) -> StatementMaker {
                // Uses the same four buttons with sales and purchases captions; the Party order
                // behind them is unchanged.
                const PartyChoice party =
                    fourParties(o, "tous vos clients  (Ventes)", "tous vos fournisseurs (Achats)");
                // Uses the default name edCodeTiers, like the orders, receivables and remainders
                // pages.
                LookupField *code = partyCode(o, party);
                QButtonGroup *kind = o.choice(s("grpTypeFacture"), s("Type de facture"),
                                              {button("rbDoit", "Doit"), button("rbAvoir", "Avoir")});
                QButtonGroup *state =
                    o.choice(s("grpEtat"), s("Etat des factures "),
                             {button("rbValider", "Validées"), button("rbNonValider", "Non validées"),
                              button("RadioButton2", "les deux")});
                QCheckBox *subTotals = o.tick(s("chkSousTotaux"), s("Afficher les sous-totaux par date"));
                const StatementOptions::Period period = o.period(s("chkPeriode"), s("de la période :"));
                return [=](TDM1 &dm) {
                    InvoicingOptions options;
                    options.party = party.party();
                    options.partyCode = code->code().trimmed();
                    options.kind = InvoicingOptions::Kind(kind->checkedId());
                    // Three positions, where position 2 means both validated and unvalidated
                    // invoices.
                    options.state = InvoicingOptions::State(state->checkedId());
                    options.subTotals = subTotals->isChecked();
                    period.into(options);
                    return invoicingStatement(dm.Database1, options);
                };
            }};
}

StatementPage receiptsPage()
{
    return {s("TfmRecette"), s("Etat des recettes"), [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *kind =
                    o.choice(s("grpType"), s("Type d'encaissement"),
                             {button("rbTous", "tous les encaissements"), button("rbEspece", "espèces"),
                              button("rbCheque", "chèques"), button("rbVirement", "virements")});
                const StatementOptions::Period period = o.period(s("chkPeriode"), s("de la période :"));
                // Only two buttons, so the Party list has two entries and position 1 maps to
                // OneClient.
                const PartyChoice party{o.choice(s("grpTiers"), s("Sélection du tiers "),
                                                 {button("rbTousClient", "tous vos clients  (Ventes)"),
                                                  button("rbByClient", "du client")}),
                                        {Party::AllClients, Party::OneClient}};
                // Uses its own box name. partyCode enables the box for the positions whose Party
                // passes oneParty in this two-entry order.
                LookupField *client = partyCode(o, party, s("edCodeClient"));
                return [=](TDM1 &dm) {
                    ReceiptsOptions options;
                    options.kind = ReceiptsOptions::Kind(kind->checkedId());
                    // Compares the resolved Party rather than the raw id, so the result comes from
                    // the order list.
                    options.oneClient = party.party() == Party::OneClient;
                    options.clientCode = client->code().trimmed();
                    period.into(options);
                    return receiptsStatement(dm.Database1, options);
                };
            }};
}

StatementPage salesStatisticsPage()
{
    return {s("TfmEtatStatistique"), s("Statistiques"), [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *layout =
                    o.choice(s("grpLayout"), s("Editer les statistiques des ..."),
                             {button("rbTousArticle", "Articles"), button("rbTousClient", "Clients")});
                QButtonGroup *articles = o.choice(s("grpArticles"), s("Type de statistique "),
                                                  {button("rbAllArticle", "de tous les articles"),
                                                   button("rbArticle", "de l'article"),
                                                   button("rbFamille", "des articles de la famille")});
                LookupField *article = lookupFor(o, articles, 1, "edArticle", "Article :", "article");
                LookupField *family = lookupFor(o, articles, 2, "edFamille", "Famille :", "famille");
                const StatementOptions::Period period = o.period(s("chkPeriode"), s("de la période :"));
                return [=](TDM1 &dm) {
                    SalesStatisticsOptions options;
                    options.layout = SalesStatisticsOptions::Layout(layout->checkedId());
                    options.articles = SalesStatisticsOptions::Articles(articles->checkedId());
                    options.code =
                        (options.articles == SalesStatisticsOptions::Articles::Family ? family : article)
                            ->code()
                            .trimmed();
                    period.into(options);
                    return salesStatisticsStatement(dm.Database1, options);
                };
            }};
}

StatementPage receivablesPage()
{
    return {s("TfmEtatCreance"), s("Edition des créances"), [](StatementOptions &o) -> StatementMaker {
                const PartyChoice party = fourParties(o);
                LookupField *code = partyCode(o, party);
                QCheckBox *letter = o.tick(s("chkLettre"), s("Générer la lettre de recouvrement de créance"));
                // Position 2 in the fourParties order is "du client", so the collection-letter box
                // is linked only to a single client.
                StatementOptions::enableWith(party.group, {2}, letter);
                const StatementOptions::Period period = o.period(s("chkPeriode"), s("de la période :"));
                return [=](TDM1 &dm) {
                    ReceivablesOptions options;
                    options.party = party.party();
                    options.partyCode = code->code().trimmed();
                    options.letter = letter->isChecked();
                    period.into(options);
                    return receivablesStatement(dm.Database1, options);
                };
            }};
}

StatementPage remaindersPage()
{
    return {s("TfmEtatReliquat"), s("Edition des reliquats de commandes"),
            [](StatementOptions &o) -> StatementMaker {
                const PartyChoice party = fourParties(o);
                LookupField *code = partyCode(o, party);
                // The trailing 1 is the position of "détaillées par articles".
                QButtonGroup *layout = o.choice(s("grpOrganise"), s("Organiser les données "),
                                                {button("rbTiers", "détaillées par clients"),
                                                 button("rbArticle", "détaillées par articles")},
                                                1);
                // On every click in the party group, relabels button 0 of layout from the copy of
                // party, so the text switches between clients and suppliers. The label changes
                // only after a click, not when the page is built.
                QObject::connect(party.group, &QButtonGroup::idClicked, layout, [layout, party] {
                    layout->button(0)->setText(suppliersOf(party.party()) ? s("détaillées par fournisseurs")
                                                                          : s("détaillées par clients"));
                });
                return [=](TDM1 &dm) {
                    RemaindersOptions options;
                    options.party = party.party();
                    options.partyCode = code->code().trimmed();
                    // Only position 1 (détaillées par articles) sets byArticle.
                    options.byArticle = layout->checkedId() == 1;
                    return remaindersStatement(dm.Database1, options);
                };
            }};
}

StatementPage paymentsPage()
{
    return {s("TfmEtatReglement"), s("Edition des etats des règlements"),
            [](StatementOptions &o) -> StatementMaker {
                // The order differs from fourParties: client buttons are at positions 0 and 1,
                // supplier buttons at 2 and 3, and the Party list follows that order.
                const PartyChoice party{
                    o.choice(s("grpTiers"), s("Sélection du tiers "),
                             {button("rbTousClient", "tous vos clients"), button("rbByClient", "du client"),
                              button("rbTousFournisseur", "tous vos fournisseurs"),
                              button("rbByFournisseur", "du fournisseur")}),
                    {Party::AllClients, Party::OneClient, Party::AllSuppliers, Party::OneSupplier}};
                // Here partyCode collects positions 1 and 3 when oneParty holds for the
                // single-party entries.
                LookupField *code = partyCode(o, party);
                const StatementOptions::Period period = o.period(s("chkPeriode"), s("de la période :"));
                return [=](TDM1 &dm) {
                    PaymentsOptions options;
                    options.party = party.party();
                    options.partyCode = code->code().trimmed();
                    period.into(options);
                    return paymentsStatement(dm.Database1, options);
                };
            }};
}

StatementPage remittancePage()
{
    return {s("TfmEtatBordereau"), s("Edition bordereau de remise des chèques"),
            [](StatementOptions &o) -> StatementMaker {
                // The period is created before the party choice here, and its caption refers to
                // the deposit date.
                const StatementOptions::Period period =
                    o.period(s("chkPeriode"), s("de la période de dépôt :"));
                const PartyChoice party{
                    o.choice(s("grpTiers"), s("Sélection du tiers "),
                             {button("rbTousClient", "tous vos clients"), button("rbByClient", "du client")}),
                    {Party::AllClients, Party::OneClient}};
                // Uses the same box name as receiptsPage and is linked to "du client" only when
                // OneClient passes oneParty.
                LookupField *client = partyCode(o, party, s("edCodeClient"));
                return [=](TDM1 &dm) {
                    RemittanceOptions options;
                    // Set only when position 1 resolves to OneClient; with no button checked, it
                    // depends on what the default-constructed Party compares equal to.
                    options.oneClient = party.party() == Party::OneClient;
                    options.clientCode = client->code().trimmed();
                    period.into(options);
                    return remittanceStatement(dm.Database1, options);
                };
            }};
}
