#include "libs/reports/ui/StatementPages.h"

#include "libs/common/TDM1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

using namespace tdv::data::statements;

StatementPage ordersPage()
{
    return {QStringLiteral("TfmEtatCommande"), QStringLiteral("Editions des commandes"),
            [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *party =
                    o.choice(QStringLiteral("grpTiers"), QStringLiteral("Sélection du tiers "),
                             {{QStringLiteral("rbTousClient"), QStringLiteral("tous vos clients")},
                              {QStringLiteral("rbTousFournisseur"), QStringLiteral("tous vos fournisseurs")},
                              {QStringLiteral("rbByClient"), QStringLiteral("du client")},
                              {QStringLiteral("rbByFournisseur"), QStringLiteral("du fournisseur")}});
                QLineEdit *partyCode = o.code(QStringLiteral("edCodeTiers"), QStringLiteral("Code :"));
                QButtonGroup *state = o.choice(
                    QStringLiteral("grpType"), QStringLiteral("Type de commandes "),
                    {{QStringLiteral("rbAllCommande"), QStringLiteral("de toutes les commandes")},
                     {QStringLiteral("rbCommandeSoldee"), QStringLiteral("des commandes soldées")},
                     {QStringLiteral("rbCommandeNonSoldee"), QStringLiteral("des commandes non soldées")}});
                QButtonGroup *articles =
                    o.choice(QStringLiteral("grpArticles"), QStringLiteral("Sélection des articles "),
                             {{QStringLiteral("rbAllArticle"), QStringLiteral("tous les articles")},
                              {QStringLiteral("rbByArticle"), QStringLiteral("de l'article")}});
                QLineEdit *article = o.code(QStringLiteral("edArticle"), QStringLiteral("Article :"));
                const StatementOptions::Period period =
                    o.period(QStringLiteral("chkPeriode"), QStringLiteral("de la période :"));
                return [=](TDM1 &dm) {
                    OrdersOptions options;
                    options.party = OrdersOptions::Party(party->checkedId());
                    options.partyCode = partyCode->text().trimmed();
                    options.state = OrdersOptions::State(state->checkedId());
                    if (articles->checkedId() == 1)
                        options.articleCode = article->text().trimmed();
                    options.period = period.enabled->isChecked();
                    options.from = period.from->date();
                    options.to = period.to->date();
                    return ordersStatement(dm.Database1, options);
                };
            }};
}

StatementPage stockPage()
{
    return {QStringLiteral("TfmEtatStock"), QStringLiteral("Edition etat suivi des stocks"),
            [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *kind =
                    o.choice(QStringLiteral("grpType"), QStringLiteral("Type de l'edition "),
                             {{QStringLiteral("rbReap"), QStringLiteral("Réaprovisionnement")},
                              {QStringLiteral("rbSurStock"), QStringLiteral("Surstockage")}});
                QButtonGroup *criterion = o.choice(
                    QStringLiteral("grpCritere"), QStringLiteral("Critère de réaprovisionnement "),
                    {{QStringLiteral("rbStockMin"), QStringLiteral("stock inferieur à la quantité minimum")},
                     {QStringLiteral("rbStockZero"), QStringLiteral("stock inferieur ou egal à zéro")}});
                QObject::connect(kind, &QButtonGroup::idClicked, criterion, [criterion](int id) {
                    criterion->button(0)->setText(
                        id == 0 ? QStringLiteral("stock inferieur à la quantité minimum")
                                : QStringLiteral("Stock réel"));
                    criterion->button(1)->setText(id == 0 ? QStringLiteral("stock inferieur ou egal à zéro")
                                                          : QStringLiteral("Stock théorique"));
                });
                QButtonGroup *articles =
                    o.choice(QStringLiteral("grpArticles"), QStringLiteral("Sélection des articles "),
                             {{QStringLiteral("rbAllArticle"), QStringLiteral("tous les articles")},
                              {QStringLiteral("rbFamille"), QStringLiteral("par famille")},
                              {QStringLiteral("rbDepot"), QStringLiteral("par entité")}});
                QLineEdit *code = o.code(QStringLiteral("edCode"), QStringLiteral("Famille ou dépôt :"));
                return [=](TDM1 &dm) {
                    StockOptions options;
                    options.kind = StockOptions::Kind(kind->checkedId());
                    options.criterion = StockOptions::Criterion(criterion->checkedId());
                    options.articles = StockOptions::Articles(articles->checkedId());
                    options.code = code->text().trimmed();
                    return stockStatement(dm.Database1, options);
                };
            }};
}

StatementPage inventoryPage()
{
    return {QStringLiteral("TfmEtatInventaire"), QStringLiteral("Edition des etats d'inventaires"),
            [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *articles =
                    o.choice(QStringLiteral("grpArticles"), QStringLiteral("Sélection des articles"),
                             {{QStringLiteral("rbArticle"), QStringLiteral("tous les articles")},
                              {QStringLiteral("rbFamille"), QStringLiteral("des articles de la famille :")},
                              {QStringLiteral("rbDepot"), QStringLiteral("des articles situé au dépôt")},
                              {QStringLiteral("rbEmplacement"),
                               QStringLiteral("des articles situé à l'emplacement")}});
                QLineEdit *code = o.code(QStringLiteral("edCode"), QStringLiteral("Famille ou dépôt :"));
                QLineEdit *place =
                    o.code(QStringLiteral("edCodeEmplacement"), QStringLiteral("Emplacement (n°) :"));
                return [=](TDM1 &dm) {
                    InventoryOptions options;
                    options.articles = InventoryOptions::Articles(articles->checkedId());
                    options.code = code->text().trimmed();
                    options.placeId = place->text().trimmed().toInt();
                    return inventoryStatement(dm.Database1, options);
                };
            }};
}

StatementPage partyListPage()
{
    return {
        QStringLiteral("TfmListeTiers"), QStringLiteral("Edition des tiers"),
        [](StatementOptions &o) -> StatementMaker {
            QButtonGroup *list =
                o.choice(QStringLiteral("grpTiers"), QStringLiteral("Sélection du tiers "),
                         {{QStringLiteral("rbTousClient"), QStringLiteral("Liste des clients")},
                          {QStringLiteral("rbTousFournisseur"), QStringLiteral("Liste des fournisseurs")}});
            return [=](TDM1 &dm) { return partyListStatement(dm.Database1, PartyList(list->checkedId())); };
        }};
}

StatementPage capacityPage()
{
    return {QStringLiteral("TfmEtatCapaciteProduction"), QStringLiteral("capacité de production"),
            [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *scope =
                    o.choice(QStringLiteral("grpType"), QStringLiteral("Type d'etat "),
                             {{QStringLiteral("rbAllArticles"), QStringLiteral("tous les articles composés")},
                              {QStringLiteral("rbFamille"), QStringLiteral("des composés de la famille")}});
                QLineEdit *family = o.code(QStringLiteral("edFamille"), QStringLiteral("Famille :"));
                return [=](TDM1 &dm) {
                    std::optional<QString> code;
                    if (scope->checkedId() == 1)
                        code = family->text().trimmed();
                    return capacityStatement(dm.Database1, code);
                };
            }};
}

StatementPage productionPage()
{
    return {QStringLiteral("TfmEtatRapportProduction"), QStringLiteral("Edition rapport de production"),
            [](StatementOptions &o) -> StatementMaker {
                QButtonGroup *kind =
                    o.choice(QStringLiteral("grpTypeDoc"), QStringLiteral("Type de document à editer ?"),
                             {{QStringLiteral("rbAssemblage"), QStringLiteral("Assemblage")},
                              {QStringLiteral("rbDesassemblage"), QStringLiteral("Désassemblage")}});
                QButtonGroup *articles =
                    o.choice(QStringLiteral("grpArticles"), QStringLiteral("Sélection des articles"),
                             {{QStringLiteral("rbTousArticle"), QStringLiteral("tous les articles")},
                              {QStringLiteral("rbFamille"), QStringLiteral("des articles de la famille :")},
                              {QStringLiteral("rbArticle"), QStringLiteral("de l'article")}});
                QLineEdit *code = o.code(QStringLiteral("edCode"), QStringLiteral("Famille ou article :"));
                const StatementOptions::Period period =
                    o.period(QStringLiteral("chkPeriode"), QStringLiteral("de la période :"));
                return [=](TDM1 &dm) {
                    ProductionOptions options;
                    options.kind = ProductionOptions::Kind(kind->checkedId());
                    options.articles = ProductionOptions::Articles(articles->checkedId());
                    options.code = code->text().trimmed();
                    options.period = period.enabled->isChecked();
                    options.from = period.from->date();
                    options.to = period.to->date();
                    return productionStatement(dm.Database1, options);
                };
            }};
}
