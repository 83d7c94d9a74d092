/*
 * Builds the entry dialog for a sales representative and the list window that shows the
 * representatives and, on a second tab, the orders of the current one. The list opens a country
 * query first and hands it to the representatives query, which takes its nom_pays column from it.
 * When the representatives' source reports a change that names no field, followRepresentative
 * reopens the orders for the current com_id and refreshes both total labels. Create and Modify run
 * the dialog, or onEntry in its place, write through the data layer only on mrOk, and then reopen
 * both queries so the grid shows the write.
 */
#include "catalogue/Representatives.h"

#include "catalogue/CountryPicker.h"

#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/db/dataset/Query.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/References.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

using namespace tdv::ui;

namespace {

// The user's money format, two decimals when none is set yet.
QString moneyPattern()
{
    return MoneyFormat.isEmpty() ? QStringLiteral("# ### ##0.00") : MoneyFormat;
}

} // namespace

TfrmCommerciaux::TfrmCommerciaux(QWidget *owner) : CardWindow(owner, QStringLiteral("TfrmCommerciaux"))
{
    setWindowTitle(QStringLiteral("Commerciaux"));
    // Makes a named line edit limited to `size` characters; these limits are the only length
    // checks, since validate() only looks for empty names.
    const auto edit = [this](const char *name, int size) {
        auto *e = named(new QLineEdit(this), QString::fromLatin1(name));
        e->setMaxLength(size);
        return e;
    };
    edNom = edit("edNom", 20);
    edPrenom = edit("edPrenom", 30);
    edAdresse = edit("edAdresse", 50);
    // The postal code is an integer box from 0 to 99999999, and values() stores it under
    // code_postal as that integer, not as text.
    edCp = named(new QSpinBox(this), QStringLiteral("edCp"));
    edCp->setRange(0, 99999999);
    edVille = edit("edVille", 30);
    edTel = edit("edTel", 15);
    edFax = edit("edFax", 15);
    edMail = edit("edMail", 30);
    // The commission is a percentage from 0 to 100 with two decimals, stored as com_taux.
    edComission = named(new QDoubleSpinBox(this), QStringLiteral("edComission"));
    edComission->setRange(0, 100);
    edComission->setDecimals(2);
    // Read-only, so the country changes only through cmdPays, which sets this name and countryCode
    // together; values() writes the code, not the name shown here.
    edCboPays = edit("edCboPays", 50);
    edCboPays->setReadOnly(true);
    cmdPays = named(new QToolButton(this), QStringLiteral("cmdPays"));
    cmdPays->setText(QStringLiteral("…"));
    rows().add(QStringLiteral("lblNom"), QStringLiteral("Nom/Prénoms "), {edNom, edPrenom});
    rows().add(QStringLiteral("lblAdresse"), QStringLiteral("Adresse"), edAdresse);
    rows().add(QStringLiteral("lblCp"), QStringLiteral("CP/Ville"), {edCp, edVille});
    rows().add(QStringLiteral("lblTel"), QStringLiteral("Tél/Fax"), {edTel, edFax});
    rows().add(QStringLiteral("lblMail"), QStringLiteral("Email"), edMail);
    rows().add(QStringLiteral("lblPays"), QStringLiteral("Pays"), {edCboPays, cmdPays});
    rows().add(QStringLiteral("lblCommission"), QStringLiteral("Commissionnement (%)/commande"), edComission);
    addStandardButtons();
    // The default pick opens the global country picker under a translated title. The button calls
    // through this member, so a test that replaces it after construction is still the one used.
    pickCountry = [this] {
        return ::pickCountry(
            tdv::i18n::message(objectName(), QStringLiteral("strstrPays"), QStringLiteral("Pays")));
    };
    connectAction(cmdPays, &QToolButton::clicked, this, [this] {
        // A cancelled pick returns nothing, which leaves both countryCode and the shown name as
        // they were.
        if (const auto country = pickCountry()) {
            countryCode = country->first;
            edCboPays->setText(country->second);
        }
    });
    // Runs last, so every label and box created above exists when the texts are translated.
    translate();
}

int TfrmCommerciaux::Execute()
{
    return exec();
}

// Only the last name and first names are trimmed. The other texts go out as typed, and com_pays
// carries the picked code.
QVariantMap TfrmCommerciaux::values() const
{
    return {{QStringLiteral("com_nom"), edNom->text().trimmed()},
            {QStringLiteral("com_prenoms"), edPrenom->text().trimmed()},
            {QStringLiteral("com_adresse"), edAdresse->text()},
            {QStringLiteral("code_postal"), edCp->value()},
            {QStringLiteral("com_ville"), edVille->text()},
            {QStringLiteral("com_pays"), countryCode},
            {QStringLiteral("com_tel"), edTel->text()},
            {QStringLiteral("com_fax"), edFax->text()},
            {QStringLiteral("com_mail"), edMail->text()},
            {QStringLiteral("com_taux"), edComission->value()}};
}

bool TfrmCommerciaux::validate()
{
    // The checks run in order, last name first; the first empty one beeps, shows its message and
    // returns false, so only one error shows at a time.
    const QString error =
        tdv::i18n::message(objectName(), QStringLiteral("strstrError"), QStringLiteral("Erreur"));
    if (edNom->text().trimmed().isEmpty()) {
        defaultBeep();
        messageBox(error,
                   tdv::i18n::message(objectName(), QStringLiteral("strmsgNomObligatoire"),
                                      QStringLiteral("Nom du commercial obligatoire !")),
                   Icon::Error);
        return false;
    }
    if (edPrenom->text().trimmed().isEmpty()) {
        defaultBeep();
        messageBox(error,
                   tdv::i18n::message(objectName(), QStringLiteral("strmsgPrenomObligatoire"),
                                      QStringLiteral("Prénom du commercial obligatoire !")),
                   Icon::Error);
        return false;
    }
    return true;
}

// Each query is created with new, bound to its reference, and handed to a unique_ptr
// (representatives_, orders_), so QryCommerciaux and QryCommande live exactly as long as the
// window. The data sources are created over those same objects.
TfmListeCommerciaux::TfmListeCommerciaux(QWidget *owner)
    : ListWindow(owner, QStringLiteral("TfmListeCommerciaux")), QryCommerciaux(*new tdv::db::Query),
      QryCommande(*new tdv::db::Query), countries_(std::make_unique<tdv::db::Query>()),
      representatives_(&QryCommerciaux), orders_(&QryCommande),
      representativesSource_(
          std::make_unique<DataSource>(&QryCommerciaux, nullptr, QStringLiteral("dsCommerciaux"))),
      ordersSource_(std::make_unique<DataSource>(&QryCommande, nullptr, QStringLiteral("dsCommande")))
{
    setWindowTitle(QStringLiteral("Commerciaux"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    QryCommerciaux.setObjectName(QStringLiteral("QryCommerciaux"));
    QryCommande.setObjectName(QStringLiteral("QryCommande"));
    // The countries open from the common database before the representatives, whose query needs
    // them for the nom_pays column. The representatives come from the company database.
    tdv::data::openCountries(*countries_, commonDatabase());
    tdv::data::openRepresentatives(QryCommerciaux, dm().mydb, countries_.get());
    DataGrid *people = addGrid(representativesSource_.get(), QStringLiteral("dbgCommerciaux"));
    // Each entry gives the field, the default title and the width, plus a display format for the
    // rate; the titles are looked up under this window's name.
    kit::setColumns(people, objectName(),
                    {{"com_id", "Id", 40},
                     {"com_nom", "Nom", 110},
                     {"com_prenoms", "Prénoms", 130},
                     {"com_adresse", "Adresse", 150},
                     {"code_postal", "CP", 50},
                     {"com_ville", "Ville", 90},
                     {"nom_pays", "Pays", 90},
                     {"com_tel", "Tél", 80},
                     {"com_fax", "Fax", 80},
                     {"com_mail", "Email", 120},
                     {"com_taux", "Taux (%)", 60, "0.00"}});
    DataGrid *orders = addGrid(ordersSource_.get(), QStringLiteral("dbgCommande"));
    kit::setColumns(orders, objectName(),
                    {{"Num_Commande", "Cde N°", 70},
                     {"Date_Commande", "Date", 80},
                     {"nom", "Client", 160},
                     {"Code_client", "Code", 70},
                     {"total_ht", "Total HT", 100, "# ### ##0.00"},
                     {"commision", "Commission", 100, "# ### ##0.00"},
                     {"com_taux", "Taux (%)", 60, "0.00"}});
    auto *footer = new QHBoxLayout;
    lblTotalHt = named(new QLabel(this), QStringLiteral("lblTotalHt"));
    lblTotalCommission = named(new QLabel(this), QStringLiteral("lblTotalCommission"));
    footer->addStretch();
    footer->addWidget(lblTotalHt);
    footer->addWidget(lblTotalCommission);
    bottomArea()->addLayout(footer);
    tabs = named(new QTabBar(this), QStringLiteral("PageControl1"));
    tabs->addTab(QStringLiteral("&Commerciaux"));
    tabs->addTab(QStringLiteral("&Commandes"));
    bottomArea()->addWidget(tabs);
    // Tab 1 shows the orders grid and both totals; tab 0 shows the representatives with the totals
    // hidden.
    connect(tabs, &QTabBar::currentChanged, this, [this, people, orders](int index) {
        showGrid(index == 1 ? orders : people);
        lblTotalHt->setVisible(index == 1);
        lblTotalCommission->setVisible(index == 1);
    });
    // The window starts on tab 0, so the totals start hidden, matching what the tab handler does
    // for index 0.
    lblTotalHt->hide();
    lblTotalCommission->hide();
    showGrid(people);

    // Both commands are write commands given level 3.
    addWriteCommand(QStringLiteral("cmdCreate"), QStringLiteral("Créer..."), 3, [this] { Create(); });
    addWriteCommand(QStringLiteral("cmdModify"), QStringLiteral("Modifier"), 3, [this] { Modify(); });
    addNavigator();
    addButtonGap();
    addStandardButton(kit::StandardButton::Search);
    addStandardButton(kit::StandardButton::Close);
    // Only a change that names no field refreshes the orders. A change to a single field of the
    // current row leaves the orders and totals as they are.
    connect(representativesSource_.get(), &DataSource::dataChanged, this, [this](tdv::db::Field *field) {
        if (!field)
            followRepresentative();
    });
    // Fills the orders and totals for the row that is current after opening, without waiting for a
    // first signal.
    followRepresentative();
    translate();
}

TfmListeCommerciaux::~TfmListeCommerciaux()
{
    // The grids go before their sources and queries.
    QryCommande.close();
    QryCommerciaux.close();
    countries_->close();
    // Disconnecting stops a data change raised while the queries shut down from calling
    // followRepresentative on a window that is being destroyed.
    representativesSource_->disconnect(this);
    ordersSource_->disconnect(this);
    // The grids are deleted here so that they are gone before the unique_ptr members destroy the
    // sources and queries they display.
    for (DataGrid *g : grids())
        delete g;
}

int TfmListeCommerciaux::Execute()
{
    return exec();
}

void TfmListeCommerciaux::followRepresentative()
{
    // With no open query or an empty list, comId is -1, and that -1 goes to the data layer for
    // both the orders and the totals.
    const int comId = QryCommerciaux.isActive() && !QryCommerciaux.isEmpty()
                          ? QryCommerciaux.fieldByName(QStringLiteral("com_id"))->asInteger()
                          : -1;
    tdv::data::openRepresentativeOrders(QryCommande, dm().mydb, comId);
    const tdv::data::CommissionTotals totals = tdv::data::representativeTotals(dm().mydb, comId);
    // Both totals use the user's money format, or "# ### ##0.00" when none is set.
    lblTotalHt->setText(tdv::db::formatNumber(totals.totalHt, moneyPattern()));
    lblTotalCommission->setText(tdv::db::formatNumber(totals.commission, moneyPattern()));
}

void TfmListeCommerciaux::reopen()
{
    // The orders then follow whatever row is current after the reopen.
    tdv::data::openRepresentatives(QryCommerciaux, dm().mydb, countries_.get());
    followRepresentative();
}

void TfmListeCommerciaux::Create()
{
    TfrmCommerciaux entry(this);
    // In tests onEntry fills the dialog and returns its result; any result other than mrOk writes
    // nothing and leaves the list as it was.
    if ((onEntry ? onEntry(entry) : entry.Execute()) != mrOk)
        return;
    tdv::data::addReference(dm().mydb, tdv::data::representatives(), entry.values());
    reopen();
}

void TfmListeCommerciaux::Modify()
{
    if (!QryCommerciaux.isActive() || QryCommerciaux.isEmpty())
        return;
    // The id is read before the dialog runs, so the write targets the row that was current when
    // Modify started.
    const int comId = QryCommerciaux.fieldByName(QStringLiteral("com_id"))->asInteger();
    TfrmCommerciaux entry(this);
    entry.edNom->setText(QryCommerciaux.fieldByName(QStringLiteral("com_nom"))->asString());
    entry.edPrenom->setText(QryCommerciaux.fieldByName(QStringLiteral("com_prenoms"))->asString());
    entry.edAdresse->setText(QryCommerciaux.fieldByName(QStringLiteral("com_adresse"))->asString());
    entry.edCp->setValue(QryCommerciaux.fieldByName(QStringLiteral("code_postal"))->asInteger());
    entry.edVille->setText(QryCommerciaux.fieldByName(QStringLiteral("com_ville"))->asString());
    // The stored code and the shown name are both loaded, so saving without a new pick writes back
    // the same country code.
    entry.countryCode = QryCommerciaux.fieldByName(QStringLiteral("com_pays"))->asString();
    entry.edCboPays->setText(QryCommerciaux.fieldByName(QStringLiteral("nom_pays"))->asString());
    entry.edTel->setText(QryCommerciaux.fieldByName(QStringLiteral("com_tel"))->asString());
    entry.edFax->setText(QryCommerciaux.fieldByName(QStringLiteral("com_fax"))->asString());
    entry.edMail->setText(QryCommerciaux.fieldByName(QStringLiteral("com_mail"))->asString());
    entry.edComission->setValue(QryCommerciaux.fieldByName(QStringLiteral("com_taux"))->asFloat());
    if ((onEntry ? onEntry(entry) : entry.Execute()) != mrOk)
        return;
    tdv::data::renameReference(dm().mydb, tdv::data::representatives(), comId, entry.values());
    reopen();
}
