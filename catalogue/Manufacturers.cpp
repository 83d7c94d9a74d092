/*
 * Provides the manufacturer card and the manufacturer list. The list works on the shared Fabricant
 * dataset. Its create and view commands build a card, call load to fill it from the current record
 * or a fresh code, and run it; after mrOk they log the change, refresh and move to the card's
 * code. The card keeps the code it was loaded with in previousCode_, which marks it as an existing
 * record, selects the serial numbers shown and is passed to saveManufacturer. The country is held
 * as a code in countryCode_ beside the name shown, and both are set only through the picker or
 * load.
 */
#include "catalogue/Manufacturers.h"

#include "catalogue/CountryPicker.h"
#include "datalayer/folders/CompanyFolders.h"

#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/i18n/Translator.h"
#include "platform/os/DesktopOpen.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/LibraryCall.h"
#include "shell/kit/DataModule.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace tdv::ui;

namespace {

// Only web addresses: a typed file path or another scheme is refused.
bool isWebAddress(const QString &address)
{
    // A text without a scheme is taken as http, so a bare host name passes; a host is required,
    // and only http and https are accepted.
    QString text = address.trimmed();
    if (text.isEmpty())
        return false;
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("http://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

} // namespace

// ---- the card --------------------------------------------------------------------------------

TfmLabo::TfmLabo(QWidget *owner)
    : CardWindow(owner, QStringLiteral("TfmLabo")),
      serialsSource_(std::make_unique<DataSource>(&QryNumSerie, nullptr, QStringLiteral("dsNumSerie")))
{
    setWindowTitle(QStringLiteral("Fiche fabricant"));
    edCodeLabo = named(new QLineEdit(this), QStringLiteral("edCodeLabo"));
    edCodeLabo->setMaxLength(8);
    // Letters, digits and dots only, at most 8 characters.
    edCodeLabo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9.]*")), edCodeLabo));
    edNom = named(new QLineEdit(this), QStringLiteral("edNom"));
    edNom->setMaxLength(70);
    edMail = named(new QLineEdit(this), QStringLiteral("edMail"));
    edMail->setMaxLength(30);
    edSiteWeb = named(new QLineEdit(this), QStringLiteral("edSiteWeb"));
    edSiteWeb->setMaxLength(40);
    cmdWeb = named(new QToolButton(this), QStringLiteral("cmdWeb"));
    cmdWeb->setText(QStringLiteral("…"));
    cmdMail = named(new QToolButton(this), QStringLiteral("cmdMail"));
    cmdMail->setText(QStringLiteral("@"));
    // Without a mail assistant in the extensions library there is nothing to open.
    cmdMail->setEnabled(LibraryHasEntry(TradivoLibrary::Annexa, "fmMessagerie"));
    edCboPays = named(new QLineEdit(this), QStringLiteral("edCboPays"));
    // Read-only so that the name always comes from the picker, which also sets countryCode_.
    edCboPays->setReadOnly(true);
    cmdPays = named(new QToolButton(this), QStringLiteral("cmdPays"));
    cmdPays->setText(QStringLiteral("…"));
    kit::FormRows page = addPage(QStringLiteral("tsCoordonnees"), QStringLiteral("&Coordonnées"));
    page.add(QStringLiteral("lblCode"), QStringLiteral("Code"), edCodeLabo);
    page.add(QStringLiteral("lblNom"), QStringLiteral("Fabricant"), edNom);
    page.add(QStringLiteral("lblPays"), QStringLiteral("Pays"), {edCboPays, cmdPays});
    page.add(QStringLiteral("lblMail"), QStringLiteral("E-mail"), {edMail, cmdMail});
    page.add(QStringLiteral("lblSiteWeb"), QStringLiteral("Site web"), {edSiteWeb, cmdWeb});

    QryNumSerie.setObjectName(QStringLiteral("QryNumSerie"));
    // Delivered or not, said in words.
    QryNumSerie.addCalculatedField(QStringLiteral("en_stock"), tdv::db::FieldType::Alpha, 10);
    // Fills en_stock for each row from the boolean livrer, using the translated yes and no.
    QryNumSerie.onCalcFields = [this](tdv::db::DataSet &ds) {
        ds.fieldByName(QStringLiteral("en_stock"))
            ->setAsString(ds.fieldByName(QStringLiteral("livrer"))->asBoolean()
                              ? text("strstrOui", QStringLiteral("Oui"))
                              : text("strstrNon", QStringLiteral("Non")));
    };
    auto *serials = new QWidget(this);
    serials->setObjectName(QStringLiteral("tsNumSerie"));
    auto *serialsLayout = new QVBoxLayout(serials);
    dbgNumSerie = new DataGrid(serialsSource_.get(), serials, QStringLiteral("dbgNumSerie"));
    dbgNumSerie->setAlternateRowColor(QColor(255, 255, 0));
    serialsLayout->addWidget(dbgNumSerie);
    pages()->addTab(serials, QStringLiteral("&n° de séries"));
    kit::setColumns(dbgNumSerie, objectName(),
                    {{"num_serie", "n° de série", 110},
                     {"code_article", "article", 80},
                     {"nom_article", "désignation", 180},
                     {"en_stock", "en stock", 60},
                     {"date_fab", "fab.", 80},
                     {"num_commande", "commande", 80}});

    // pickCountry is a replaceable member; by default it opens the shared country picker with a
    // translated title.
    pickCountry = [this] { return ::pickCountry(text("strstrPays", QStringLiteral("Pays"))); };
    connectAction(cmdPays, &QToolButton::clicked, this, [this] { PickCountry(); });
    connectAction(cmdMail, &QToolButton::clicked, this, [this] { SendMail(); });
    connectAction(cmdWeb, &QToolButton::clicked, this, [this] {
        if (!isWebAddress(edSiteWeb->text()))
            tdv::ui::kit::refuse(
                QStringLiteral("Information"),
                text("strmsgNotWebAddress",
                     QStringLiteral("Seules les adresses web (http ou https) peuvent être ouvertes.")));
        tdv::os::openWebPage(edSiteWeb->text().trimmed());
    });
    addStandardButtons();
    translate();
}

TfmLabo::~TfmLabo() = default;

int TfmLabo::Execute()
{
    return exec();
}

void TfmLabo::PickCountry()
{
    const std::optional<std::pair<QString, QString>> country = pickCountry();
    if (!country)
        return;
    countryCode_ = country->first;
    edCboPays->setText(country->second);
}

void TfmLabo::SendMail()
{
    // An empty previousCode_ means the card was loaded for creation, and mail is sent only from an
    // existing record.
    if (previousCode_.isEmpty())
        tdv::ui::kit::refuse(
            QStringLiteral("Information"),
            text("strmsgMustExecuteOnBrowseMode",
                 QStringLiteral("Veuillez effectuer cette opération en mode consultation.")));
    const QString address = edMail->text().trimmed();
    if (address.isEmpty())
        tdv::ui::kit::refuse(QStringLiteral("Information"),
                             text("strmsgEnterMail", QStringLiteral("Veuillez saisir l'email du fabricant")));
    // The UTF-8 copies live until the call returns, because the entry receives only their raw
    // pointers.
    const QByteArray recipient = address.toUtf8();
    const QByteArray alias = AliasName.toUtf8();
    const QByteArray user = UserName.toUtf8();
    const QByteArray edition = Edition.toUtf8();
    CallLibraryEntry(TradivoLibrary::Annexa, "fmMessagerie", [&](void *address) {
        reinterpret_cast<TMessagerieEntry>(address)(
            AppHandle, UserId, Language, recipient.constData(), "", "", alias.constData(), user.constData(),
            edition.constData(), CallerToken(), ImageModule, StringModule);
    });
}

void TfmLabo::refreshSerials()
{
    // For a new card previousCode_ is empty, so the serial numbers are asked for an empty code.
    tdv::data::openManufacturerSerials(QryNumSerie, dm().mydb, previousCode_);
}

void TfmLabo::load(bool create)
{
    // Everything is cleared first, so a card loaded twice keeps nothing of the previous record.
    previousCode_.clear();
    countryCode_.clear();
    for (QLineEdit *e : {edCodeLabo, edNom, edMail, edSiteWeb, edCboPays})
        e->clear();
    if (create) {
        // A new card proposes the next code, taken from the FAB table's CODE_FAB column.
        edCodeLabo->setText(dm().GetNextCode(QStringLiteral("database"), QStringLiteral("FAB"),
                                             QStringLiteral("CODE_FAB"), QString()));
        refreshSerials();
        return;
    }
    // Editing reads the current record of the shared Fabricant dataset, so the list must be on the
    // row to edit.
    tdv::db::DataSet &t = dm().Fabricant;
    previousCode_ = t.fieldByName(QStringLiteral("Code_Fab"))->asString();
    edCodeLabo->setText(previousCode_);
    edNom->setText(t.fieldByName(QStringLiteral("Nom_fab"))->asString());
    edMail->setText(t.fieldByName(QStringLiteral("mail"))->asString());
    edSiteWeb->setText(t.fieldByName(QStringLiteral("site_web"))->asString());
    countryCode_ = t.fieldByName(QStringLiteral("code_pays"))->asString();
    // A code the countries do not know shows no name.
    if (!countryCode_.isEmpty()) {
        edCboPays->setText(dm().GetNomPays(countryCode_));
    }
    refreshSerials();
}

bool TfmLabo::validate()
{
    const QString impossible = QStringLiteral("Impossible");
    if (edCodeLabo->text().trimmed().isEmpty())
        tdv::ui::kit::refuse(
            impossible, text("strmsgEnterFabricantId", QStringLiteral("Code du fabricant obligatoire !")));
    if (edNom->text().trimmed().isEmpty())
        tdv::ui::kit::refuse(impossible,
                             text("strmsgEnterFabricant", QStringLiteral("Nom du fabricant obligatoire !")));
    // A new code is rewritten in other tables: nobody else may be working.
    if (!previousCode_.isEmpty() && edCodeLabo->text().trimmed() != previousCode_ &&
        !tdv::data::userIsAlone(*DataModule1->Session1.openDatabase(QStringLiteral("quelsor")))) {
        // Reached only when an existing record's code is changed while the user is not alone on
        // the database.
        warningBeep();
        messageBox(QStringLiteral("Erreur"),
                   text("strmsgAllUserMustBeDisconnected",
                        QStringLiteral(
                            "Pour modifier les identifiants, assurez-vous\rqu'aucune fenêtre n'est chargée "
                            "par un autre utilisateur")),
                   Icon::Error);
        return false;
    }
    return true;
}

void TfmLabo::apply()
{
    // Values are trimmed and handed over with the previous code, which is empty for a new card;
    // Pays is cut to 30 characters.
    const QVariantMap values{{QStringLiteral("Code_Fab"), edCodeLabo->text().trimmed()},
                             {QStringLiteral("Nom_fab"), edNom->text().trimmed()},
                             {QStringLiteral("mail"), edMail->text().trimmed()},
                             {QStringLiteral("site_web"), edSiteWeb->text().trimmed()},
                             {QStringLiteral("code_pays"), countryCode_},
                             // The list shows the country by its name.
                             {QStringLiteral("Pays"), edCboPays->text().left(30)}};
    // A false result is read as the code already being taken.
    if (!tdv::data::saveManufacturer(dm().mydb, previousCode_, values))
        tdv::ui::kit::refuse(QStringLiteral("Impossible"),
                             text("strmsgCodeFabAlreadyUsed", QStringLiteral("Code fabricant déjà utilisé")));
}

// ---- the list --------------------------------------------------------------------------------

TfmListeLabo::TfmListeLabo(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmListeLabo"))
{
    // The grid shows the shared Fabricant data, the same dataset the card reads in load(false).
    addGrid(&dm().dsFabricant, QStringLiteral("dbgFab"));
    grid()->setAlternateRowColor(QColor(208, 235, 251));
    kit::setColumns(grid(), objectName(),
                    {{"Nom_fab", " Fabricant", 200},
                     {"Pays", "Pays", 90},
                     {"site_web", "Site web", 150},
                     {"mail", "e-mail", 150}});
    addLiveSearch(QStringLiteral("Nom_fab"));
    addWriteCommand(QStringLiteral("cmdCreate"), QStringLiteral("créer un fabricant"), 3,
                    [this] { Create(); });
    addWriteCommand(QStringLiteral("cmdDelete"), QStringLiteral("supprimer"), 3, [this] { Remove(); });
    addWriteCommand(QStringLiteral("cmdView"), QStringLiteral("consulter la fiche d'un fabricant"), 3,
                    [this] { View(); });
    addNavigator();
    addButtonGap();
    addStandardButton(kit::StandardButton::Close, {}, {}, mrOk);
    addStandardButton(kit::StandardButton::Cancel, {}, {}, mrNo);
    showCounts([] { return QStringLiteral("Fabricants"); });
    connectAction(grid(), &DataGrid::recordDoubleClicked, this, [this] {
        // In picker mode a double-click closes the list with mrOk and leaves the chosen row
        // current for the caller.
        if (picker) {
            setModalResult(mrOk);
            return;
        }
        // Otherwise access level 3 is checked, as for the buttons, before the card opens.
        checkAccess(3);
        View();
        refresh();
    });
    translate();
}

int TfmListeLabo::Execute()
{
    // Opens the shared dataset only when it is not already active.
    if (!dm().Fabricant.isActive())
        dm().Fabricant.open();
    return exec();
}

void TfmListeLabo::Create()
{
    TfmLabo card(this);
    card.load(true);
    // When set, onCard replaces running the card and must return its modal result; anything but
    // mrOk logs nothing.
    if ((onCard ? onCard(card) : card.Execute()) != mrOk)
        return;
    dm().LogTransaction(text("strstrLogAdd", QStringLiteral("Création fabricant")) + QLatin1Char(' ') +
                        card.edNom->text());
    refresh();
    // The list is reread, then the cursor goes to the code as entered, trimmed the same way apply
    // wrote it.
    dataSet()->locate(QStringLiteral("Code_Fab"), card.edCodeLabo->text().trimmed());
}

void TfmListeLabo::View()
{
    tdv::db::DataSet *ds = dataSet();
    // Nothing opens on an empty list, since load(false) reads the current row.
    if (!ds || ds->isEmpty())
        return;
    TfmLabo card(this);
    card.load(false);
    if ((onCard ? onCard(card) : card.Execute()) != mrOk)
        return;
    dm().LogTransaction(text("strstrLogEdit", QStringLiteral("Modification fabricant")) + QLatin1Char(' ') +
                        card.edNom->text());
    refresh();
    dataSet()->locate(QStringLiteral("Code_Fab"), card.edCodeLabo->text().trimmed());
}

void TfmListeLabo::Remove()
{
    // Refreshing first means the row about to be deleted is read as it is stored now.
    refresh();
    tdv::db::DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    const QString code = ds->fieldByName(QStringLiteral("Code_Fab"))->asString();
    const QString name = ds->fieldByName(QStringLiteral("Nom_fab"))->asString();
    warningBeep();
    if (messageBox(text("strstrConfirm", QStringLiteral("Confirmation")),
                   text("strmsgDeleteFab", QStringLiteral("Supprimer le fabricant ?")) +
                       QStringLiteral("  ") + name,
                   Icon::Question, Buttons::YesNo) != mrYes)
        return;
    // Built before the delete so that a refusal can name serial numbers as the table still
    // referring to the manufacturer.
    const QString refused = text("strmsgCannotDeleteFab",
                                 QStringLiteral("Le fabricant est référencé dans les tables suivantes :")) +
                            QStringLiteral("\r-") + text("strmsgSerialNo", QStringLiteral("N° de série")) +
                            QStringLiteral("\r\r");
    if (!tdv::data::deleteReference(dm().mydb, tdv::data::manufacturers(), code, {&dm().mydb}).ok())
        kit::refuse(text("strstrDeletingNotAllowed", QStringLiteral("Suppression interdite")), refused);
    // The log uses the name read before the row was removed.
    dm().LogTransaction(text("strstrLogDelete", QStringLiteral("Suppression fabricant")) + QLatin1Char(' ') +
                        name);
}
