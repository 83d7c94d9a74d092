/*
 * Builds the client screens: a list window over the data module's client dataset with a search
 * panel and coloured rows, a card window that shows, creates, modifies and deletes the current
 * client, and an address dialog used by the card. The list creates one card in its constructor,
 * reuses it for viewing and creating, and deletes it in its destructor. The card follows the
 * shared client cursor through its data source's change callback while it is in consultation. Its
 * mode (consultation, creation or modification) decides which controls work. Client fields are
 * saved through saveClient on Post, while address commands write to the database at once and then
 * reload the grid.
 */
#include "sales/Clients.h"

#include "catalogue/ReferenceLists.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"
#include "shell/LibraryCall.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/References.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace tdv::ui;
using namespace tdv::ui::kit;
using tdv::data::ClientAddress;

namespace {

// The rows of a common table as (key, label) pairs, read through a table of
// its own so that no cursor of the data module moves.
QList<QPair<QString, QString>> commonChoices(const QString &table, const QString &key, const QString &label,
                                             const QString &filterField = {}, const QString &filterValue = {})
{
    QList<QPair<QString, QString>> out;
    tdv::db::Table t;
    // The table is opened and closed on every call, so each combo fill reads the common table
    // again; nothing is cached here.
    t.setSessionName(QStringLiteral("MaSession"));
    t.setDatabaseName(QStringLiteral("quelsor"));
    t.setTableName(table);
    t.open();
    // When filterField is given, rows whose trimmed filter value differs from filterValue,
    // ignoring case, are skipped. For example, provinces() keeps only the rows whose CODE_PAYS
    // matches the trimmed postal-code table setting.
    for (t.first(); !t.eof(); t.next()) {
        if (!filterField.isEmpty() &&
            t.fieldByName(filterField)->asString().trimmed().compare(filterValue, Qt::CaseInsensitive) != 0)
            continue;
        out.append({t.fieldByName(key)->asString(), t.fieldByName(label)->asString()});
    }
    t.close();
    // Sorted by label rather than key, so the combos list their choices alphabetically. std::sort
    // is not stable, so rows with equal labels may come out in any order.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    return out;
}

// Each item shows the label and carries the key as its data, so findData and currentData work on
// keys. With blank set, index 0 is an empty item whose data is empty, and selectData falls back to
// it.
void fillCombo(QComboBox *box, const QList<QPair<QString, QString>> &choices, bool blank = true)
{
    box->clear();
    if (blank)
        box->addItem(QString(), QString());
    for (const auto &c : choices)
        box->addItem(c.second, c.first);
}

// An unknown value, or one with no matching data, selects index 0. That is the blank item when
// fillCombo added one, otherwise the first choice.
void selectData(QComboBox *box, const QString &value)
{
    const int i = box->findData(value);
    box->setCurrentIndex(i < 0 ? 0 : i);
}

// "wilaya" for Algeria, Morocco and Tunisia, "département" for France.
bool departments()
{
    // Only the setting "fr", in any case and with spaces trimmed, counts as départements; every
    // other value takes the wilaya wording.
    return TableCodePostaux.trimmed().compare(QLatin1String("fr"), Qt::CaseInsensitive) == 0;
}

QString provinceWord()
{
    return departments() ? QStringLiteral("département") : QStringLiteral("wilaya");
}

QList<QPair<QString, QString>> provinces()
{
    return commonChoices(QStringLiteral("code_postaux.DB"), QStringLiteral("CODE_WIL"),
                         QStringLiteral("WILAYA"), QStringLiteral("CODE_PAYS"), TableCodePostaux.trimmed());
}

QString moneyText(double v)
{
    // Falls back to a fixed pattern when MoneyFormat is empty. Negative values, such as a credit
    // of 1000 against 1500 due, giving -500, are passed to formatNumber as they are.
    return tdv::db::formatNumber(v, MoneyFormat.isEmpty() ? QStringLiteral("# ### ##0.00") : MoneyFormat);
}

} // namespace

// ---- the address dialog ---------------------------------------------------------------------

TfrmAdresseClient::TfrmAdresseClient(QWidget *owner) : CardWindow(owner, QStringLiteral("TfrmAdresseClient"))
{
    setWindowTitle(QStringLiteral("Adresse"));
    // Helper that creates a named line edit and caps its length: 50 for the three lines, 5 for the
    // postal code and 30 for town and site.
    const auto edit = [this](const char *name, int size) {
        auto *e = named(new QLineEdit(this), QString::fromLatin1(name));
        e->setMaxLength(size);
        return e;
    };
    edLigne1 = edit("edLigne1", 50);
    edLigne2 = edit("edLigne2", 50);
    edLigne3 = edit("edLigne3", 50);
    edCp = edit("edCp", 5);
    edCp->setMaximumWidth(70);
    edVille = edit("edVille", 30);
    edSite = edit("edSite", 30);
    cboWilaya = named(new QComboBox(this), QStringLiteral("cboWilaya"));
    cboPays = named(new QComboBox(this), QStringLiteral("cboPays"));
    // Province choices are limited to the company's country (see provinces()). Both combos start
    // with a blank item, so a fresh dialog shows no province or country until prepare selects one.
    fillCombo(cboWilaya, provinces());
    fillCombo(cboPays,
              commonChoices(QStringLiteral("pays.DB"), QStringLiteral("CODE"), QStringLiteral("NOM_PAYS")));
    rbFacturation =
        named(new QRadioButton(QStringLiteral("de facturation "), this), QStringLiteral("rbFacturation"));
    rbLivraison =
        named(new QRadioButton(QStringLiteral("de livraison"), this), QStringLiteral("rbLivraison"));
    // The group makes the two type buttons exclusive. ClearAdresse has to lift that exclusivity
    // for a moment so that both buttons can be unchecked.
    auto *types = new QButtonGroup(this);
    types->addButton(rbFacturation);
    types->addButton(rbLivraison);
    chkMemeAdresse =
        named(new QCheckBox(QStringLiteral("&L'adresse de facturation est la même pour la livraison"), this),
              QStringLiteral("chkMemeAdresse"));
    rows().add(QStringLiteral("lblType"), QStringLiteral("Adresse"), {rbFacturation, rbLivraison});
    rows().add(QStringLiteral("lblLigne1"), QStringLiteral("Ligne 1"), edLigne1);
    rows().add(QStringLiteral("lblLigne2"), QStringLiteral("Ligne 2"), edLigne2);
    rows().add(QStringLiteral("lblLigne3"), QStringLiteral("Ligne 3"), edLigne3);
    rows().add(QStringLiteral("lblCpVille"), QStringLiteral("CP/Ville"), {edCp, edVille});
    // The province row's label follows departments(), matching the card's grid column and the
    // list's search button.
    rows().add(QStringLiteral("lblWilaya"),
               (departments() ? QStringLiteral("Départements") : QStringLiteral("Wilaya")) +
                   QStringLiteral(" : "),
               cboWilaya);
    rows().add(QStringLiteral("lblPays"), QStringLiteral("Pays :"), cboPays);
    rows().add(QStringLiteral("lblSite"), QStringLiteral("Site web"), edSite);
    rows().addWide(chkMemeAdresse);
    // Copying happens only when adding (Tag 1) and the client's single address is a billing one;
    // the copy is then marked as delivery. Unticking with exactly one existing address clears the
    // form.
    connectAction(chkMemeAdresse, &QCheckBox::clicked, this, [this](bool on) {
        // With one billing address, the box copies it as the delivery address.
        if (on && Tag == 1 && existing_.size() == 1 && existing_.first().type == QLatin1String("F")) {
            const ClientAddress &a = existing_.first();
            edLigne1->setText(a.line1);
            edLigne2->setText(a.line2);
            edLigne3->setText(a.line3);
            edVille->setText(a.town);
            edCp->setText(a.postalCode);
            selectData(cboWilaya, a.province);
            selectData(cboPays, a.country);
            rbLivraison->setChecked(true);
        } else if (!on && existing_.size() == 1) {
            // ClearAdresse unticks and hides the box, so it is shown again to allow another try.
            ClearAdresse();
            chkMemeAdresse->setVisible(true);
        }
    });
    addStandardButtons([] { OpenHelpPage(QStringLiteral("/gestion-des-clients")); });
    translate();
}

// Resets the form to an empty address: every text line, both type buttons, the province (to its
// blank item) and the same-address box, which is also hidden. The country combo is left as it is.
void TfrmAdresseClient::ClearAdresse()
{
    for (QLineEdit *e : {edLigne1, edLigne2, edLigne3, edCp, edVille, edSite})
        e->clear();
    // An exclusive group will not let its checked button be unchecked, so exclusivity is turned
    // off while both are cleared and then turned back on.
    auto *group = rbFacturation->group();
    group->setExclusive(false);
    rbFacturation->setChecked(false);
    rbLivraison->setChecked(false);
    group->setExclusive(true);
    cboWilaya->setCurrentIndex(0);
    chkMemeAdresse->setChecked(false);
    chkMemeAdresse->setVisible(false);
}

// Must run before Execute. It stores the mode (1 adds; any other value edits the address at
// editedIndex) and the client's current addresses, which the same-address box and validate rely
// on.
void TfrmAdresseClient::prepare(int tag, const QList<ClientAddress> &existing, int editedIndex)
{
    Tag = tag;
    existing_ = existing;
    ClearAdresse();
    if (tag == 1) {
        // The country of the company's postal codes.
        const QString country = TableCodePostaux.trimmed().toLower();
        // The setting's codes ag, ts and mo map to the country codes DZ, TN and MA. Any other
        // value is used upper-cased, so "fr" selects FR.
        selectData(cboPays, country == QLatin1String("ag")   ? QStringLiteral("DZ")
                            : country == QLatin1String("ts") ? QStringLiteral("TN")
                            : country == QLatin1String("mo") ? QStringLiteral("MA")
                                                             : country.toUpper());
        // With no address yet, ticking the box lets the new address stand for both uses, and
        // validate then accepts it with no type. With one billing address, ticking copies that
        // address as delivery.
        chkMemeAdresse->setVisible(existing.isEmpty() ||
                                   (existing.size() == 1 && existing.first().type == QLatin1String("F")));
        return;
    }
    // An index out of range leaves the form empty instead of failing. The card passes the grid's
    // current row, which lines up with existing.
    if (editedIndex < 0 || editedIndex >= existing.size())
        return;
    const ClientAddress &a = existing.at(editedIndex);
    edLigne1->setText(a.line1);
    edLigne2->setText(a.line2);
    edLigne3->setText(a.line3);
    edVille->setText(a.town);
    edCp->setText(a.postalCode);
    selectData(cboWilaya, a.province);
    selectData(cboPays, a.country);
    (a.type == QLatin1String("F") ? rbFacturation : rbLivraison)->setChecked(true);
}

int TfrmAdresseClient::Execute()
{
    return exec();
}

// Returns the selected item's data, the province code, or an empty string for the blank item.
QString TfrmAdresseClient::CodeWilaya() const
{
    return cboWilaya->currentData().toString();
}

QString TfrmAdresseClient::CodePays() const
{
    return cboPays->currentData().toString();
}

// F means billing and L means delivery. The result is empty when neither button is checked, which
// validate refuses except for a first address marked as the same for both.
QString TfrmAdresseClient::type() const
{
    return rbFacturation->isChecked() ? QStringLiteral("F")
           : rbLivraison->isChecked() ? QStringLiteral("L")
                                      : QString();
}

// The id is left at its default here; ModifyAdresse copies it from the edited row before updating.
ClientAddress TfrmAdresseClient::address() const
{
    ClientAddress a;
    a.line1 = edLigne1->text();
    a.line2 = edLigne2->text();
    a.line3 = edLigne3->text();
    a.type = type();
    a.town = edVille->text();
    a.postalCode = edCp->text();
    a.province = CodeWilaya();
    a.country = CodePays();
    return a;
}

bool TfrmAdresseClient::validate()
{
    if (type().isEmpty() &&
        !(!chkMemeAdresse->isHidden() && chkMemeAdresse->isChecked() && existing_.isEmpty())) {
        warningBeep();
        messageBox(
            text("strstrTypeAdresse", QStringLiteral("Type d'adresse")),
            text("strmsgSelectTypeAdresse", QStringLiteral("Veuillez selectionner le type de l'adresse.")),
            Icon::Warning);
        return false;
    }
    if (edLigne1->text().trimmed().isEmpty()) {
        warningBeep();
        messageBox(text("strstrImpossible", QStringLiteral("Impossible")),
                   text("strmsgEnterLigne1", QStringLiteral("Veuillez saisir l'adresse ligne 1")),
                   Icon::Warning);
        return false;
    }
    return true;
}

// ---- the card -------------------------------------------------------------------------------

TfmClient::TfmClient(QWidget *owner, TfmListeClient *list)
    : CardWindow(owner, QStringLiteral("TfmClient")), list_(list)
{
    setWindowTitle(QStringLiteral("Compte Client  (mode consultation)"));
    // The card and the list share the data module's client dataset; it is opened here if it is not
    // active yet.
    if (!dm().client.isActive())
        dm().client.open();
    source_ = new DataSource(&dm().client, this, QStringLiteral("dsClient"));
    // Each field's control works in creation and modification only.
    const auto bound = [this](QWidget *control, const char *field, BoundAs as = BoundAs::Value) {
        bind(control, QString::fromLatin1(field), as);
        writableIn(control, InEditing);
    };
    // Line edits made with a null field stay unbound. The two code edits are filled by hand in
    // fillFromCurrent and joined back with composeClientCode in mnPostClick.
    const auto edit = [&](const char *name, int size, const char *field, BoundAs as = BoundAs::Value) {
        auto *e = named(new QLineEdit(this), QString::fromLatin1(name));
        e->setMaxLength(size);
        if (field)
            bound(e, field, as);
        return e;
    };
    const auto check = [&](const char *name, const char *caption, const char *field) {
        auto *c = named(new QCheckBox(QString::fromUtf8(caption), this), QString::fromLatin1(name));
        bound(c, field);
        return c;
    };

    // Commands of the card.
    auto *commands = new QHBoxLayout;
    // Each command button goes into the top row. autoDefault is off so that pressing Enter in a
    // field does not trigger a command.
    const auto command = [&](QPushButton *&button, const char *name, const char *caption, const char *hint,
                             const QKeySequence &key) {
        button = named(new QPushButton(QString::fromUtf8(caption), this), QString::fromLatin1(name));
        button->setToolTip(QString::fromUtf8(hint));
        if (!key.isEmpty())
            button->setShortcut(key);
        button->setAutoDefault(false);
        commands->addWidget(button);
    };
    command(tblCreate, "tblCreate", "Créer", "créer un compte client", QKeySequence(Qt::Key_F2));
    command(tblDelete, "tblDelete", "Supprimer", "supprimer un compte", {});
    command(tblModify, "tblModify", "Modifier", "modifier un compte", QKeySequence(Qt::Key_F3));
    command(tblPost, "tblPost", "Sauvegarder", "valider la saisie et la modification d'un compte",
            QKeySequence(Qt::Key_F4));
    command(tblCancel, "tblCancel", "Annuler", "annule une saisie/modification", QKeySequence(Qt::Key_F5));
    commands->addStretch(1);
    lblTitre = named(new QLabel(this), QStringLiteral("lblTitre"));
    QFont bold = lblTitre->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblTitre->setFont(bold);
    commands->addWidget(lblTitre);
    // The command row goes at the very top of the main layout; the field panel is inserted at 1
    // and the tabs are moved to 2 further down.
    mainLayout()->insertLayout(0, commands);
    connectAction(tblCreate, &QPushButton::clicked, this, [this] { mnCreerClick(); });
    connectAction(tblDelete, &QPushButton::clicked, this, [this] { mnSupprimerClick(); });
    connectAction(tblModify, &QPushButton::clicked, this, [this] { mnModifierClick(); });
    connectAction(tblPost, &QPushButton::clicked, this, [this] { mnPostClick(); });
    connectAction(tblCancel, &QPushButton::clicked, this, [this] { mnCancelClick(); });

    // Top panel.
    auto *top = new QWidget(this);
    tdv::ui::kit::FormRows head(top);
    edCodeBase = edit("edCodeBase", 2, nullptr);
    // The prefix takes up to two letters or dots. The textEdited handler upper-cases what is
    // typed, so "ab" becomes "AB"; setText does not emit textEdited, so the correction does not
    // loop.
    edCodeBase->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z.]{0,2}")), edCodeBase));
    edCodeBase->setMaximumWidth(40);
    connect(edCodeBase, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t != t.toUpper())
            edCodeBase->setText(t.toUpper());
    });
    edNumeroClient = edit("edNumeroClient", tdv::data::kClientCodeSize, nullptr);
    // The code is the proposed one unless manual numbers are allowed.
    for (QLineEdit *e : {edCodeBase, edNumeroClient})
        writableIn(e, InEditing, [] { return AllowInputCode; });
    // Up to eight digits or dots, while maxLength also caps the edit at kClientCodeSize
    // characters.
    edNumeroClient->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,8}")), edNumeroClient));
    edNumeroClient->setMaximumWidth(90);
    EdCboStatus = named(new QComboBox(this), QStringLiteral("EdCboStatus"));
    EdCboStatus->setMinimumWidth(200);
    bound(EdCboStatus, "code_status", BoundAs::Code);
    edNomClient = edit("edNomClient", 100, "nom", BoundAs::Trimmed);
    edNomClient->setMinimumWidth(320);
    chkBloque = check("chkBloque", "Bloqué", "Bloque");
    edDateOuvert = named(new QDateEdit(this), QStringLiteral("edDateOuvert"));
    edDateOuvert->setCalendarPopup(true);
    edDateOuvert->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    bound(edDateOuvert, "Date_ouvert");
    head.add(QStringLiteral("lblCode"), QStringLiteral("Code client"), {edCodeBase, edNumeroClient});
    cmdStatus = named(new QPushButton(QStringLiteral("…"), this), QStringLiteral("cmdStatus"));
    cmdStatus->setAutoDefault(false);
    cmdStatus->setMaximumWidth(32);
    cmdStatus->setToolTip(QStringLiteral("Status juridique / civilité"));
    connectAction(cmdStatus, &QPushButton::clicked, this, [this] { pickStatus(); });
    head.add(QStringLiteral("lblStatus"), QStringLiteral("Status jur./civilité"),
             {EdCboStatus, cmdStatus, new QWidget(this)});
    head.add(QStringLiteral("lblSociete"), QStringLiteral("Société"), {edNomClient, chkBloque});
    head.add(QStringLiteral("lblDateOuvert"), QStringLiteral("Compte ouvert le"), edDateOuvert);
    edTel = edit("edTel", 40, "tel");
    edFax = edit("edFax", 40, "fax");
    cboEdMail = edit("cboEdMail", 50, "E_MAIL", BoundAs::Trimmed);
    cmdMail = named(new QPushButton(QStringLiteral("@"), this), QStringLiteral("cmdMail"));
    cmdMail->setToolTip(QStringLiteral("Envoyer un e-mail"));
    cmdMail->setAutoDefault(false);
    cmdMail->setMaximumWidth(32);
    // The mail button works only when the Annexa library exposes the fmMessagerie entry that
    // sendMail calls.
    cmdMail->setEnabled(LibraryHasEntry(TradivoLibrary::Annexa, "fmMessagerie"));
    connectAction(cmdMail, &QPushButton::clicked, this, [this] { sendMail(); });
    head.add(QStringLiteral("lblTel"), QStringLiteral("tél."),
             {edTel, new QLabel(QStringLiteral("fax"), this), edFax});
    head.add(QStringLiteral("lblMail"), QStringLiteral("e-mail"), {cboEdMail, cmdMail});
    chkAllowCredit = check("chkAllowCredit", "Accorder un crédit", "allow_credit");
    edMontantCredit = named(new QDoubleSpinBox(this), QStringLiteral("edMontantCredit"));
    edMontantCredit->setRange(0, 1e12);
    edMontantCredit->setDecimals(2);
    edMontantCredit->setGroupSeparatorShown(true);
    // The credit limit is bound directly rather than through the bound helper. In editing it is
    // enabled only while the credit box is ticked, and the toggled handler below applies the same
    // rule as soon as the box changes.
    bind(edMontantCredit, QStringLiteral("Montant_credit"));
    enableIn(edMontantCredit, InEditing, [this] { return chkAllowCredit->isChecked(); });
    // Total due is not bound. RefreshClientCard fills it from the client's balance, and it can be
    // edited only in creation, through both enableIn and the read-only flag set in modeChanged.
    edTotalDu = named(new QDoubleSpinBox(this), QStringLiteral("edTotalDu"));
    edTotalDu->setRange(-1e12, 1e12);
    edTotalDu->setDecimals(2);
    edTotalDu->setGroupSeparatorShown(true);
    lblDisponible = named(new QLabel(QStringLiteral("0,00"), this), QStringLiteral("lblDisponible"));
    head.add(QStringLiteral("lblCredit"), QStringLiteral("Crédit accordé"),
             {chkAllowCredit, edMontantCredit, new QLabel(QStringLiteral("Total dûe"), this), edTotalDu,
              new QLabel(QStringLiteral("Disponible"), this), lblDisponible});
    connect(chkAllowCredit, &QCheckBox::toggled, edMontantCredit,
            [this](bool on) { edMontantCredit->setEnabled(on && isEditing()); });
    // Available is the credit limit minus the total due, recomputed whenever either value changes.
    // For example, 5000 of credit with 1200 due shows 3800, formatted by moneyText.
    connect(edMontantCredit, &QDoubleSpinBox::valueChanged, this, [this] { updateAvailable(); });
    connect(edTotalDu, &QDoubleSpinBox::valueChanged, this, [this] { updateAvailable(); });
    // This red hint is shown by LoadAdresses only for an existing client that has no address.
    lblAdresse =
        named(new QLabel(QStringLiteral("Client sans adresse,  cliquez avec le bouton droit sur la grille "
                                        "pour ajouter une adresse"),
                         this),
              QStringLiteral("lblAdresse"));
    lblAdresse->setStyleSheet(QStringLiteral("color: red;"));
    head.addWide(lblAdresse);
    mainLayout()->insertWidget(1, top);

    // Addresses.
    auto *addressPage = new QWidget(this);
    auto *addressLayout = new QVBoxLayout(addressPage);
    // A plain table widget with no data binding. LoadAdresses fills it from addresses_ with no
    // sorting, so row r is always addresses_[r] for the modify and delete commands.
    dbgAdresse = named(new QTableWidget(addressPage), QStringLiteral("dbgAdresse"));
    dbgAdresse->setToolTip(QStringLiteral("cliquez sur le bouton droit"));
    dbgAdresse->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgAdresse->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgAdresse->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgAdresse->verticalHeader()->setVisible(false);
    dbgAdresse->verticalHeader()->setDefaultSectionSize(30);
    dbgAdresse->setContextMenuPolicy(Qt::CustomContextMenu);
    tdv::ui::kit::setColumns(dbgAdresse, objectName(),
                             {{"Id_adr", "ID", 30},
                              {"vTypeAdresse", "Type adresse", 80},
                              {"adr_line1", "Adresse ligne 1", 150},
                              {"adr_line2", "Adresse ligne 2", 100},
                              {"adr_line3", "Adresse ligne 3", 90},
                              {"ville", "Ville", 90},
                              {"code_post", "CP", 50},
                              {"vWilaya", departments() ? "Département" : "Wilaya", 80},
                              {"nom_pays", "Pays", 80}});
    addressLayout->addWidget(dbgAdresse);
    auto *menu = new QMenu(this);
    connectAction(menu->addAction(QStringLiteral("Ajouter adresse")), &QAction::triggered, this,
                  [this] { AddAdresse(); });
    connectAction(menu->addAction(QStringLiteral("Modifier adresse")), &QAction::triggered, this,
                  [this] { ModifyAdresse(); });
    connectAction(menu->addAction(QStringLiteral("Supprimer")), &QAction::triggered, this,
                  [this] { DeleteAdresse(); });
    // A right-click opens the address menu at the pointer. The menu belongs to the card, so it
    // lives as long as the card does.
    connect(dbgAdresse, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(dbgAdresse->viewport()->mapToGlobal(p)); });
    connectAction(dbgAdresse, &QTableWidget::cellDoubleClicked, this, [this] { ModifyAdresse(); });
    pages()->addTab(addressPage, QStringLiteral("Adresse"));

    // Fiscal identifiers and accounting.
    tdv::ui::kit::FormRows fiscal =
        addPage(QStringLiteral("tsFiscal"), QStringLiteral("Infos.fiscales && Compta."));
    edRegCom = edit("edRegCom", 20, "reg_com");
    edMatFis = edit("edMatFis", 20, "code_fis");
    edArtImp = edit("edArtImp", 25, "art_imp");
    // The three fiscal captions come from LabelRC, LabelMF and LabelArt when these are set,
    // otherwise from defaults. They are shown in blue and filtered, so a double-click lets a user
    // edit them (eventFilter, editCaption).
    lblRegCom = fiscal.add(QStringLiteral("lblRegCom"),
                           LabelRC.isEmpty() ? QStringLiteral("Reg. Comm n°") : LabelRC, edRegCom);
    lblMatFis = fiscal.add(QStringLiteral("lblMatFis"),
                           LabelMF.isEmpty() ? QStringLiteral("Matricule fiscal") : LabelMF, edMatFis);
    lblArtImp = fiscal.add(QStringLiteral("lblArtImp"),
                           LabelArt.isEmpty() ? QStringLiteral("Article d'imposition") : LabelArt, edArtImp);
    for (QLabel *l : {lblRegCom, lblMatFis, lblArtImp}) {
        l->setStyleSheet(QStringLiteral("color: blue;"));
        l->installEventFilter(this);
    }
    fiscal.addWide(
        named(new QLabel(QStringLiteral("Cliquez sur les libellés en bleu pour les modifier"), this),
              QStringLiteral("lblCaptionHint")));
    chkExoneration = check("chkExoneration", "Client non soumis à la T.V.A", "Exoneration");
    chkRegime = check("chkRegime", "Régime suspensif de T.V.A", "regime_suspensif");
    edNumAutorisation = edit("edNumAutorisation", 20, "num_autorisation");
    fiscal.addWide(chkExoneration);
    fiscal.addWide(chkRegime);
    lblNumAutorisation = fiscal.add(QStringLiteral("lblNumAutorisation"),
                                    QStringLiteral("N° de l'autorisation d'achat"), edNumAutorisation);
    edCompteCompta = edit("edCompteCompta", 14, "Compte_Compta");
    fiscal.add(QStringLiteral("lblCompteCompta"), QStringLiteral("Compte comptable"), edCompteCompta);
    // Both VAT boxes re-run updateVatBoxes, because the regime box's visibility depends on both
    // ticks.
    connect(chkExoneration, &QCheckBox::toggled, this, [this] { updateVatBoxes(); });
    connect(chkRegime, &QCheckBox::toggled, this, [this] { updateVatBoxes(); });

    // Bank.
    tdv::ui::kit::FormRows bank = addPage(QStringLiteral("tsBanque"), QStringLiteral("Banque"));
    edCboBanque = named(new QComboBox(this), QStringLiteral("edCboBanque"));
    bound(edCboBanque, "code_banque", BoundAs::Code);
    edCodeAgence = edit("edCodeAgence", 15, "code_agence");
    edAdresseBanque = edit("edAdresseBanque", 40, "adresse_banque");
    edNoCompte = edit("edNoCompte", 30, "No_compte_banque");
    bank.add(QStringLiteral("lblBanque"), QStringLiteral("Banque"), edCboBanque);
    bank.add(QStringLiteral("lblCodeAgence"), QStringLiteral("Code agence"), edCodeAgence);
    bank.add(QStringLiteral("lblAdresseBanque"), QStringLiteral("Domiciliation"), edAdresseBanque);
    bank.add(QStringLiteral("lblNoCompte"), QStringLiteral("Compte n°"), edNoCompte);

    // Contact and notes.
    auto *contactPage = new QWidget(this);
    (new QVBoxLayout(contactPage))
        ->addWidget(mmContact = named(new QPlainTextEdit(contactPage), QStringLiteral("mmContact")));
    pages()->addTab(contactPage, QStringLiteral("Contact"));
    auto *notePage = new QWidget(this);
    (new QVBoxLayout(notePage))
        ->addWidget(mmNote = named(new QPlainTextEdit(notePage), QStringLiteral("mmNote")));
    pages()->addTab(notePage, QStringLiteral("Obs"));
    bound(mmContact, "Contact");
    bound(mmNote, "note");

    // The status and bank combos are filled once here. pickStatus refills the status combo after
    // its dialog closes.
    fillCombo(EdCboStatus, commonChoices(QStringLiteral("status.DB"), QStringLiteral("Code_status"),
                                         QStringLiteral("Libelle")));
    fillCombo(edCboBanque, commonChoices(QStringLiteral("banque.DB"), QStringLiteral("Code_banque"),
                                         QStringLiteral("Initial")));

    // The navigator and the closing buttons.
    auto *bottom = new QHBoxLayout;
    navigator = new DBNavigator(source_, this, QStringLiteral("DBNavigator1"));
    // The navigator only moves through and refreshes the records; it offers no insert or delete,
    // because those go through the commands.
    navigator->setVisibleButtons(NavigateButton::First | NavigateButton::Prior | NavigateButton::Next |
                                 NavigateButton::Last | NavigateButton::Refresh);
    bottom->addWidget(navigator);
    bottom->addStretch(1);
    auto *help = named(new QPushButton(QStringLiteral("&Aide"), this), QStringLiteral("cmdHelp"));
    auto *close = named(new QPushButton(QStringLiteral("&Fermer"), this), QStringLiteral("cmdClose"));
    help->setAutoDefault(false);
    close->setAutoDefault(false);
    bottom->addWidget(help);
    bottom->addWidget(close);
    mainLayout()->addLayout(bottom);
    // Commands, the client's main fields, then the tabs.
    mainLayout()->removeWidget(pages());
    // Stretch factor 1 gives the spare height to the tabs.
    mainLayout()->insertWidget(2, pages(), 1);
    connectAction(help, &QPushButton::clicked, this,
                  [] { OpenHelpPage(QStringLiteral("/gestion-des-clients")); });
    connectAction(close, &QPushButton::clicked, this, [this] { reject(); });
    // A null field signals a cursor move rather than a field edit. The card reloads only in
    // consultation and while visible, so an edit in progress is never overwritten.
    source_->onDataChange = [this](tdv::db::Field *field) {
        // The list moves the cursor too: the card follows it while it is shown.
        if (!field && !isEditing() && isVisible())
            RefreshClientCard();
    };

    // The modes: the commands, the navigator, the title line.
    const auto writer = [] { return UserLevel >= 3; };
    const auto hasRows = [] { return !dm().client.isEmpty(); };
    enableIn(tblCreate, InConsultation, writer);
    enableIn(tblModify, InConsultation, [=] { return writer() && hasRows(); });
    // A user below level 3 reads only; deleting asks level 4.
    enableIn(tblDelete, InConsultation, [=] { return list_ && UserLevel >= 4 && hasRows(); });
    enableIn(tblPost, InEditing);
    enableIn(tblCancel, InEditing);
    enableIn(navigator, InConsultation);
    enableIn(edTotalDu, InCreation);
    setCaptionLabel(lblTitre);
    // One workstation at a time creates or modifies clients.
    lockWhileEditing(&dm().mydb, QStringLiteral("Client"), QStringLiteral(" Clients"));
    // When the card window asks to cancel editing, the same steps run as for the Cancel command.
    onCancelEditing = [this] { mnCancelClick(); };
    translateCard([this] { retranslateModes(); });
}

// Builds the three mode captions from translated texts, so the creation caption reads, for
// example, "Traitement création". It also sets the question asked when a user leaves during an
// edit.
void TfmClient::retranslateModes()
{
    const QString treatment = text("strstrTraitement", QStringLiteral("Traitement")) + QLatin1Char(' ');
    setModeCaptions(
        moduleText(QStringLiteral("TDataModule1"), QStringLiteral("strstrClient"), QStringLiteral("Client")),
        treatment + QStringLiteral("Création").toLower(),
        treatment + QStringLiteral("Modification").toLower());
    setLeaveQuestion(text("strstrAttention", QStringLiteral("Attention")),
                     text("strmsgLeaveEditMode",
                          QStringLiteral("La fiche est en mode edition vous devez cliquer sur "
                                         "sauvegarder/annuler.\rVoulez-vous quand même quitter ?")));
}

TfmClient::~TfmClient()
{
    // The callback captures this, so clearing it stops later data changes from reaching the card
    // once destruction has started.
    source_->onDataChange = nullptr;
}

// Reloads from the current client unless an edit is under way. After mnCreerClick has put the card
// in creation, the fresh form is kept and then shown modally.
int TfmClient::Execute()
{
    if (!isEditing())
        RefreshClientCard();
    return exec();
}

// Runs on each mode switch. Total due can be edited only in creation, the title is navy in
// consultation and dark red otherwise, and the VAT boxes are checked again.
void TfmClient::modeChanged(CardMode mode)
{
    edTotalDu->setReadOnly(mode != CardMode::Creation);
    lblTitre->setStyleSheet(mode == CardMode::Consultation ? QStringLiteral("color: navy;")
                                                           : QStringLiteral("color: #b00000;"));
    updateVatBoxes();
}

void TfmClient::clearControls()
{
    clearBound();
    edCodeBase->clear();
    edNumeroClient->clear();
    edTotalDu->setValue(0);
    lblDisponible->setText(moneyText(0));
}

// Starts from cleared controls, so an inactive or empty dataset leaves a blank card. Otherwise
// showRecord fills the bound controls and the stored code is split into the prefix and number
// edits.
void TfmClient::fillFromCurrent()
{
    tdv::db::DataSet &c = dm().client;
    clearControls();
    if (!c.isActive() || c.isEmpty())
        return;
    showRecord(c);
    const tdv::data::ClientCodeParts parts =
        tdv::data::splitClientCode(c.fieldByName(QStringLiteral("Code_client"))->asString());
    edCodeBase->setText(parts.prefix);
    edNumeroClient->setText(parts.number);
}

void TfmClient::updateVatBoxes()
{
    // The suspended regime is asked only where the stamp is a fixed amount.
    const bool ts = TableCodePostaux.trimmed().compare(QLatin1String("ts"), Qt::CaseInsensitive) == 0;
    // With the setting "ts", the regime box appears only for an exempt client. Elsewhere it stays
    // visible only while it is ticked, so a client already on the regime still shows it. The
    // authorisation number is shown only with the regime.
    chkRegime->setVisible(ts ? chkExoneration->isChecked() : chkRegime->isChecked());
    lblNumAutorisation->setVisible(chkRegime->isChecked());
    edNumAutorisation->setVisible(chkRegime->isChecked());
}

void TfmClient::updateAvailable()
{
    lblDisponible->setText(moneyText(edMontantCredit->value() - edTotalDu->value()));
}

// Does nothing while editing. The title shows the position, such as "Clients  (3/120)", with 0 for
// an empty dataset. It ends by reloading the addresses and refreshing the mode, so the commands
// match the new row.
void TfmClient::RefreshClientCard()
{
    if (isEditing())
        return;
    tdv::db::DataSet &c = dm().client;
    if (c.isActive())
        setWindowTitle(
            QStringLiteral("Clients  (%1/%2)").arg(c.isEmpty() ? 0 : c.recNo()).arg(c.recordCount()));
    fillFromCurrent();
    // Due and available are reset after the fill, because only a client with credit allowed and a
    // positive limit queries the balance; every other client shows 0 for both.
    edTotalDu->setValue(0);
    lblDisponible->setText(moneyText(0));
    if (c.isActive() && !c.isEmpty() && chkAllowCredit->isChecked() && edMontantCredit->value() > 0) {
        const QString code = c.fieldByName(QStringLiteral("Code_client"))->asString();
        edTotalDu->setValue(dm().GetSoldeClient(code).toDouble());
        updateAvailable();
    }
    LoadAdresses();
    refreshMode();
}

void TfmClient::LoadAdresses()
{
    WaitCursor wait;
    addresses_.clear();
    tdv::db::DataSet &c = dm().client;
    // In creation there is no stored client row yet, so the address list stays empty.
    if (mode() != CardMode::Creation && c.isActive() && !c.isEmpty())
        addresses_ =
            tdv::data::clientAddresses(dm().mydb, c.fieldByName(QStringLiteral("Code_client"))->asString());
    // Province and country names are read once per card and then cached. The grid shows names
    // rather than codes, and an unknown code shows as blank.
    if (provinceNames_.isEmpty()) {
        for (const auto &p : provinces())
            provinceNames_.insert(p.first, p.second);
        for (const auto &p :
             commonChoices(QStringLiteral("pays.DB"), QStringLiteral("CODE"), QStringLiteral("NOM_PAYS")))
            countryNames_.insert(p.first, p.second);
    }
    dbgAdresse->setRowCount(int(addresses_.size()));
    for (int r = 0; r < addresses_.size(); ++r) {
        const ClientAddress &a = addresses_.at(r);
        // The cell order must match the column list set in the constructor: id, type, three lines,
        // town, postal code, province, country. Any type other than F shows as Livraison.
        const QStringList cells{QString::number(a.id),
                                a.type == QLatin1String("F") ? QStringLiteral("Facturation")
                                                             : QStringLiteral("Livraison"),
                                a.line1,
                                a.line2,
                                a.line3,
                                a.town,
                                a.postalCode,
                                provinceNames_.value(a.province),
                                countryNames_.value(a.country)};
        for (int col = 0; col < cells.size(); ++col)
            dbgAdresse->setItem(r, col, new QTableWidgetItem(cells.at(col)));
    }
    if (!addresses_.isEmpty())
        dbgAdresse->selectRow(0);
    // The red no-address hint appears only for an existing client with no address.
    lblAdresse->setVisible(addresses_.isEmpty() && mode() != CardMode::Creation);
}

// Any list filter is removed, so the saved record can be located whatever the search was. The
// proposed code is split into prefix and number, which stay read-only unless AllowInputCode is
// set.
void TfmClient::mnCreerClick()
{
    CheckAccessLevel(3);
    if (isEditing())
        ShowAlreadyEditing(dm().client);
    dm().client.setFiltered(false);
    beginCreation();
    const QString code = tdv::data::proposeClientCode(dm());
    // OldCode stays empty in creation; only modification records the code being changed.
    OldCode.clear();
    clearControls();
    const tdv::data::ClientCodeParts parts = tdv::data::splitClientCode(code);
    edCodeBase->setText(parts.prefix);
    edNumeroClient->setText(parts.number);
    LoadAdresses();
    edNomClient->setFocus();
}

void TfmClient::mnModifierClick()
{
    if (dm().client.isEmpty())
        return;
    CheckAccessLevel(3);
    if (isEditing())
        return;
    beginModification();
    // OldCode keeps the code as stored, cut to kClientCodeSize characters. It is passed to
    // saveClient as the old code next to the newly composed one.
    OldCode =
        dm().client.fieldByName(QStringLiteral("Code_client"))->asString().left(tdv::data::kClientCodeSize);
    edNomClient->setFocus();
}

void TfmClient::mnPostClick()
{
    tdv::data::ClientSave save;
    save.oldCode = OldCode;
    save.code = tdv::data::composeClientCode(edCodeBase->text(), edNumeroClient->text());
    save.values = boundValues();
    save.country = TableCodePostaux.trimmed();
    const QString impossible = text("strstrImpossible", QStringLiteral("Impossible"));
    const QString codeCaption = text("strstrCodeClient", QStringLiteral("Code client"));
    // The box's caption of each refusal; the text is the refusal's.
    const auto caption = [&](const tdv::data::Refusal &r) {
        if (r.is("strmsgEnterCodeClient") || r.is("strmsgCodeClientTooLong") ||
            r.is("strstrCodeClientAlreadyUsed"))
            return codeCaption;
        if (r.is("strstrEnterNomClient"))
            return text("strstrInformation", QStringLiteral("Information"));
        if (r.is("strmsgRegimeSuspensif") || r.is("strstrRegimeSupensifNumeroAchat") ||
            r.is("strmsgTextTooLong"))
            return impossible;
        return text("strstrError", QStringLiteral("Erreur"));
    };
    // In consultation, the save command still runs the VAT checks on the values shown. It reports
    // only the two regime refusals and returns without writing anything.
    if (!isEditing()) {
        // The VAT checks hold for a client shown too.
        const tdv::data::Refusal r = tdv::data::checkClientValues(save);
        if (r.is("strmsgRegimeSuspensif") || r.is("strstrRegimeSupensifNumeroAchat"))
            refuseBox(caption(r), r.text());
        return;
    }
    checkLocksHeld();
    tdv::data::Refusal r = tdv::data::saveClient(dm().mydb, commonDatabase(), save);
    // A duplicate name is only a question in creation: on Yes, the save runs again with
    // nameConfirmed set. In modification it is reported like any other refusal.
    if (r.is("strstrNomClientAlreadyUsed") && mode() == CardMode::Creation) {
        defaultBeep();
        if (messageBox(caption(r), r.text(), Icon::Question, Buttons::YesNo) != mrYes)
            return;
        save.nameConfirmed = true;
        r = tdv::data::saveClient(dm().mydb, commonDatabase(), save);
    }
    if (!r.ok()) {
        // The id-change refusal gets an error box and then abortSilently. Other refusals go to
        // refuseBox with the caption chosen above.
        if (r.is("strstrChangeIDonStandAlone")) {
            warningBeep();
            messageBox(caption(r), r.text(), Icon::Error);
            tdv::abortSilently();
        }
        refuseBox(caption(r), r.text());
    }
    dm().LogTransaction(text("strstrLogSave", QStringLiteral("Enregistrement du client")) + QLatin1Char(' ') +
                        save.code);
    // After the write the dataset is read again and the cursor moves to the saved code, so the
    // card and the list show the saved client. OldCode is cleared before leaving edit mode.
    dm().client.refresh();
    dm().client.locate(QStringLiteral("Code_client"), save.code);
    OldCode.clear();
    endEditing();
    RefreshClientCard();
}

// Drops the edits by leaving edit mode and reloading the current record; nothing is written to the
// dataset here.
void TfmClient::mnCancelClick()
{
    if (!isEditing())
        return;
    OldCode.clear();
    endEditing();
    RefreshClientCard();
}

void TfmClient::mnSupprimerClick()
{
    if (isEditing() || !list_)
        return;
    // The list asks the question and deletes. If the deletion leaves no client, the card closes;
    // otherwise it shows whichever record is now current.
    if (list_->mnSupprimerClick() && dm().client.isEmpty())
        reject();
    else
        RefreshClientCard();
}

bool TfmClient::eventFilter(QObject *watched, QEvent *event)
{
    // Only double-clicks on the three fiscal captions are handled, mapped to 0, 1 and 2. Those
    // events are consumed; all others go to the base filter.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const int which = watched == lblRegCom ? 0 : watched == lblMatFis ? 1 : watched == lblArtImp ? 2 : -1;
        if (which >= 0) {
            guarded([&] { editCaption(which); });
            return true;
        }
    }
    return CardWindow::eventFilter(watched, event);
}

void TfmClient::editCaption(int which)
{
    requireEditing();
    // The captions are shared by every client of every company.
    CheckAccessLevel(5);
    QLabel *label = which == 0 ? lblRegCom : which == 1 ? lblMatFis : lblArtImp;
    // Each caption has its own prompt key: Libellé_1, Libellé_2 or Libellé_3.
    const QString answer = inputBox(
        QStringLiteral("Libellé_%1").arg(which + 1),
        text("strmsgNouveauLibelle", QStringLiteral("Nouvelle désignation du libellé %1")).arg(which + 1),
        label->text());
    // A blank answer keeps the current caption. The stored text is trimmed but kept at full
    // length, while the label shows at most 30 characters, so a 40-character answer displays only
    // its first 30.
    if (answer.trimmed().isEmpty())
        return;
    tdv::data::storeClientCaption(commonDatabase(),
                                  which == 0   ? tdv::data::ClientCaption::TradeRegister
                                  : which == 1 ? tdv::data::ClientCaption::FiscalNumber
                                               : tdv::data::ClientCaption::TaxArticle,
                                  answer.trimmed());
    label->setText(answer.trimmed().left(30));
}

void TfmClient::pickStatus()
{
    requireEditing();
    TfmStatus dialog(this);
    // When onStatusDialog is set, it is called with this dialog instead of Execute.
    const int result = onStatusDialog ? onStatusDialog(dialog) : dialog.Execute();
    // The dialog may have added or renamed statuses.
    const QString current = EdCboStatus->currentData().toString();
    fillCombo(EdCboStatus, commonChoices(QStringLiteral("status.DB"), QStringLiteral("Code_status"),
                                         QStringLiteral("Libelle")));
    selectData(EdCboStatus, current);
    // After OK, the status that is current in the dialog's table is selected. Otherwise the
    // earlier selectData keeps the previous choice, or falls back to blank if that status is gone.
    if (result == mrOk && isEditing() && dialog.tblStatus.isActive() && !dialog.tblStatus.isEmpty())
        selectData(EdCboStatus, dialog.tblStatus.fieldByName(QStringLiteral("Code_status"))->asString());
}

// Works only in consultation and only with a non-blank e-mail. The strings are turned into UTF-8
// byte arrays that live until the call returns, because the library entry takes raw char pointers.
void TfmClient::sendMail()
{
    const QString info = text("strstrInformation", QStringLiteral("Information"));
    requireConsultation(info);
    const QByteArray recipient = cboEdMail->text().trimmed().toUtf8();
    if (recipient.isEmpty())
        refuseBox(info, text("strmsgEnterEmail", QStringLiteral("Renseignez d'abord la zone e-mail")));
    const QByteArray alias = AliasName.toUtf8();
    const QByteArray user = UserName.toUtf8();
    const QByteArray edition = Edition.toUtf8();
    CallLibraryEntry(TradivoLibrary::Annexa, "fmMessagerie", [&](void *address) {
        reinterpret_cast<TMessagerieEntry>(address)(
            AppHandle, UserId, Language, recipient.constData(), "", "", alias.constData(), user.constData(),
            edition.constData(), CallerToken(), ImageModule, StringModule);
    });
}

// ---- address commands -----------------------------------------------------------------------

// After an address write: the grid and the client's links read again, and a
// refusal said.
void TfmClient::addressWritten(const tdv::data::Refusal &r, const QString &caption)
{
    LoadAdresses();
    // The client row is refreshed too, because the address writes go straight to the database.
    dm().client.refresh();
    if (!r.ok())
        refuseBox(caption, r.text());
}

void TfmClient::AddAdresse()
{
    const QString caption = text("strstrAdresseClient", QStringLiteral("Adresse client"));
    requireConsultation(caption);
    if (dm().client.isEmpty())
        return;
    CheckAccessLevel(3);
    // A client holds at most two addresses, so a third is refused before the dialog opens.
    if (addresses_.size() >= 2)
        refuseBox(caption, tdv::data::Refusal::refused("TfmClient", "strmsgDeuxAdresses").text());
    TfrmAdresseClient dialog(this);
    dialog.prepare(1, addresses_);
    if ((onAddressDialog ? onAddressDialog(dialog) : dialog.Execute()) != mrOk) {
        LoadAdresses();
        return;
    }
    // The same-address flag counts only when the box was visible, that is, when prepare offered
    // it.
    const bool same = !dialog.chkMemeAdresse->isHidden() && dialog.chkMemeAdresse->isChecked();
    const auto r = tdv::data::addClientAddress(
        dm().mydb, dm().client.fieldByName(QStringLiteral("Code_client"))->asString(), dialog.address(),
        same);
    addressWritten(r, caption);
}

void TfmClient::ModifyAdresse()
{
    const QString caption = text("strstrAdresseClient", QStringLiteral("Adresse client"));
    requireConsultation(caption);
    const int row = dbgAdresse->currentRow();
    if (addresses_.isEmpty() || row < 0)
        return;
    CheckAccessLevel(3);
    TfrmAdresseClient dialog(this);
    dialog.prepare(2, addresses_, row);
    if ((onAddressDialog ? onAddressDialog(dialog) : dialog.Execute()) != mrOk)
        return;
    // The dialog's values replace the row, keeping the id of the address at the same index in
    // addresses_.
    ClientAddress a = dialog.address();
    a.id = addresses_.at(row).id;
    const auto r = tdv::data::updateClientAddress(dm().mydb, a);
    addressWritten(r, caption);
}

void TfmClient::DeleteAdresse()
{
    const QString caption = text("strstrAdresseClient", QStringLiteral("Adresse client"));
    requireConsultation(caption);
    const int row = dbgAdresse->currentRow();
    if (addresses_.isEmpty() || row < 0)
        return;
    CheckAccessLevel(3);
    defaultBeep();
    if (messageBox(text("strstrAttention", QStringLiteral("Attention")),
                   text("strmsgDeleteAdresse", QStringLiteral("Supprimer l'adresse sélectionnée ?")),
                   Icon::Question, Buttons::YesNo) != mrYes)
        return;
    // The id is taken from addresses_ at the grid's current row, which LoadAdresses keeps lined up
    // with the grid.
    const auto r = tdv::data::deleteClientAddress(dm().mydb, addresses_.at(row).id);
    addressWritten(r, caption);
}

// ---- the list -------------------------------------------------------------------------------

namespace {

// Any of the codes, as a tree of small OR groups (a statement stays shallow
// however many clients match).
tdv::db::Predicate anyCode(const QStringList &codes)
{
    // With no matching codes, the filter matches no row, so the list shows nothing rather than
    // every client.
    if (codes.isEmpty())
        return tdv::db::Predicate::isNull(QStringLiteral("Code_client")); // the key is never empty
    // Up to 16 codes become one flat OR. Larger lists are split in halves recursively: 40 codes
    // become 20 and 20, then 10 and 10 each, giving three levels of anyOf instead of forty chained
    // terms.
    if (codes.size() <= 16) {
        QList<tdv::db::Predicate> leaves;
        for (const QString &c : codes)
            leaves << tdv::db::Predicate::eq(QStringLiteral("Code_client"), c);
        return leaves.size() == 1 ? leaves.first() : tdv::db::Predicate::anyOf(leaves);
    }
    const qsizetype half = codes.size() / 2;
    return tdv::db::Predicate::anyOf({anyCode(codes.mid(0, half)), anyCode(codes.mid(half))});
}

// Reads a row of the dataset by index without moving the cursor. A missing field or a row out of
// range gives false.
bool rowFlag(const tdv::db::DataSet &ds, int row, const char *field)
{
    const tdv::db::Field *f = ds.findField(QString::fromLatin1(field));
    return f && row >= 0 && row < ds.rowCount() && ds.rowValue(row, f->index()).toBool();
}

// Same row read as rowFlag; a missing field or a row out of range gives 0.
double rowNumber(const tdv::db::DataSet &ds, int row, const char *field)
{
    const tdv::db::Field *f = ds.findField(QString::fromLatin1(field));
    return f && row >= 0 && row < ds.rowCount() ? ds.rowValue(row, f->index()).toDouble() : 0;
}

// Shared by the grid's row colours and the legend, so the two always match.
const QColor kCreditBack(Qt::yellow);
const QColor kBlockedBack(Qt::red);

} // namespace

TfmListeClient::TfmListeClient(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmListeClient"))
{
    setWindowTitle(QStringLiteral("Clients"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    if (!dm().client.isActive())
        dm().client.open();
    auto *grid = addGrid(new DataSource(&dm().client, this, QStringLiteral("dsListeClient")),
                         QStringLiteral("dbgClient"));
    tdv::ui::kit::setColumns(grid, objectName(),
                             {{"CODE_CLIENT", "Code ", 80},
                              {"nom", "Client", 260},
                              {"Bloque", "bloqué", 60},
                              {"Montant_credit", "Crédit", 100, "# ### ##0.00"}});
    // A blocked row wins over credit: it is red with yellow text. Otherwise a positive credit
    // limit gives yellow with black text, and any other row keeps the default colours.
    grid->dataModel()->setRowBackground([](int row) -> QColor {
        const tdv::db::DataSet &ds = dm().client;
        if (rowFlag(ds, row, "Bloque"))
            return kBlockedBack;
        if (rowNumber(ds, row, "Montant_credit") > 0)
            return kCreditBack;
        return {};
    });
    grid->dataModel()->setRowForeground([](int row) -> QColor {
        const tdv::db::DataSet &ds = dm().client;
        if (rowFlag(ds, row, "Bloque"))
            return Qt::yellow;
        if (rowNumber(ds, row, "Montant_credit") > 0)
            return Qt::black;
        return {};
    });

    // The search panel on the right.
    auto *panel = named(new QGroupBox(QStringLiteral("Recherche"), this), QStringLiteral("pnlSearch"));
    auto *pl = new QVBoxLayout(panel);
    rbNom = named(new QRadioButton(QStringLiteral("par nom de client"), panel), QStringLiteral("rbNom"));
    rbVille = named(new QRadioButton(QStringLiteral("par ville"), panel), QStringLiteral("rbVille"));
    rbWilaya =
        named(new QRadioButton(QStringLiteral("par ") + provinceWord(), panel), QStringLiteral("rbWilaya"));
    rbCodePostal =
        named(new QRadioButton(QStringLiteral("par code postal"), panel), QStringLiteral("rbCodePostal"));
    for (QRadioButton *rb : {rbNom, rbVille, rbWilaya, rbCodePostal})
        pl->addWidget(rb);
    rbNom->setChecked(true);
    pl->addWidget(
        named(new QLabel(QStringLiteral("Tapez des caractères"), panel), QStringLiteral("lblTapez")));
    edSearch = named(new QLineEdit(panel), QStringLiteral("edSearch"));
    pl->addWidget(edSearch);
    // The province combo stays disabled, and Filtrer stays hidden, until the province search is
    // chosen.
    edCboWilaya = named(new QComboBox(panel), QStringLiteral("edCboWilaya"));
    fillCombo(edCboWilaya, provinces());
    edCboWilaya->setEnabled(false);
    pl->addWidget(edCboWilaya);
    cmdFiltrer = named(new QPushButton(QStringLiteral("&Filtrer"), panel), QStringLiteral("cmdFiltrer"));
    cmdFiltrer->setVisible(false);
    pl->addWidget(cmdFiltrer);
    pl->addStretch(1);
    // Legend.
    const auto legend = [panel, pl](const char *name, const QString &caption, const QColor &back,
                                    const QColor &fore) {
        auto *l = named(new QLabel(caption, panel), QString::fromLatin1(name));
        l->setAutoFillBackground(true);
        l->setStyleSheet(
            QStringLiteral("background: %1; color: %2; padding: 2px;").arg(back.name(), fore.name()));
        pl->addWidget(l);
    };
    legend("lblCredit", QStringLiteral("crédit"), kCreditBack, Qt::black);
    legend("lblBloque", QStringLiteral("bloqué"), kBlockedBack, Qt::yellow);
    panel->setFixedWidth(200);
    // The panel sits beside the grids.
    auto *stack = gridPages();
    // The stack keeps its place: it is taken out of the parent box layout, and a row holding the
    // stack (stretch 1) and the panel goes back in at the same index.
    if (auto *parentLayout = stack->parentWidget()->layout()) {
        const int at = parentLayout->indexOf(stack);
        auto *row = new QHBoxLayout;
        if (auto *box = qobject_cast<QBoxLayout *>(parentLayout)) {
            box->removeWidget(stack);
            row->addWidget(stack, 1);
            row->addWidget(panel);
            box->insertLayout(at, row, 1);
        }
    }
    connectAction(rbNom, &QRadioButton::clicked, this, [this] { setSearchBy(SearchBy::Name); });
    connectAction(rbVille, &QRadioButton::clicked, this, [this] { setSearchBy(SearchBy::Town); });
    connectAction(rbWilaya, &QRadioButton::clicked, this, [this] { setSearchBy(SearchBy::Province); });
    connectAction(rbCodePostal, &QRadioButton::clicked, this, [this] { setSearchBy(SearchBy::PostalCode); });
    // Name, town and postal-code searches filter on every text change; the province search waits
    // for the Filtrer button.
    connectAction(edSearch, &QLineEdit::textChanged, this, [this] { applySearch(); });
    connectAction(cmdFiltrer, &QPushButton::clicked, this, [this] { applySearch(); });

    addNavigator(NavigateButton::First | NavigateButton::Prior | NavigateButton::Next | NavigateButton::Last |
                 NavigateButton::Refresh);
    addStandardButton(tdv::ui::kit::StandardButton::Help);
    onHelp = [] { OpenHelpPage(QStringLiteral("/gestion-des-clients")); };
    cmdCreate = addButton(QStringLiteral("cmdCreate"), QStringLiteral("Créer..."));
    cmdCreate->setToolTip(QStringLiteral("créer un client"));
    cmdCreate->setShortcut(QKeySequence(Qt::Key_F2));
    cmdView = addButton(QStringLiteral("cmdView"), QStringLiteral("Voir fiche..."));
    cmdView->setToolTip(QStringLiteral("consulter la fiche d'un client"));
    cmdDelete = addButton(QStringLiteral("cmdDelete"), QStringLiteral("&Supprimer"));
    cmdDelete->setToolTip(QStringLiteral("supprimer un client"));
    connectAction(cmdCreate, &QPushButton::clicked, this, [this] { mnCreerClick(); });
    connectAction(cmdView, &QPushButton::clicked, this, [this] { mnVoirFicheClick(); });
    connectAction(cmdDelete, &QPushButton::clicked, this, [this] { mnSupprimerClick(); });
    connectAction(grid, &DataGrid::recordDoubleClicked, this, [this] { mnVoirFicheClick(); });
    // The code's title orders by code, the name's by name.
    connectAction(grid, &DataGrid::titleClicked, this, [this](int section, const QString &) {
        tdv::db::Table &c = dm().client;
        // Only the first two columns sort, and only with at least two records. The current
        // client's code is read before the index changes and located again afterwards, so the
        // selection stays on the same client.
        if (section > 1 || c.recordCount() < 2)
            return;
        const QString code = c.fieldByName(QStringLiteral("Code_client"))->asString();
        c.setIndexName(section == 0 ? QString() : QStringLiteral("NomClient"));
        c.locate(QStringLiteral("Code_client"), code);
        updateCaption();
    });
    addButtonGap();
    addStandardButton(tdv::ui::kit::StandardButton::Close, QStringLiteral("cmdClose"),
                      QStringLiteral("&Fermer"));
    showCounts([] { return QStringLiteral("Clients"); });
    // The list passes itself, so the card's delete command goes through mnSupprimerClick below;
    // the destructor deletes the card.
    fmClient = new TfmClient(this, this);
    translate();
    updateCommands();
}

TfmListeClient::~TfmListeClient()
{
    // Blocks edSearch so that no textChanged reaches applySearch during teardown. Then the filter
    // and index are removed from the shared client dataset, so later users of the data module see
    // it unfiltered on its default index.
    edSearch->blockSignals(true);
    dm().client.setFiltered(false);
    if (!dm().client.indexName().isEmpty())
        dm().client.setIndexName(QString());
    delete fmClient;
    fmClient = nullptr;
}

// Starts at the first client and sets the commands before showing the window modally.
int TfmListeClient::Execute()
{
    dm().client.first();
    updateCommands();
    return exec();
}

void TfmListeClient::updateCommands()
{
    const bool rows = dm().client.isActive() && !dm().client.isEmpty();
    // A user below level 3 reads only.
    cmdCreate->setEnabled(UserLevel >= 3);
    cmdView->setEnabled(rows);
    cmdDelete->setEnabled(rows && UserLevel >= 4);
}

// When onCard is set, it is called instead of Execute. The list then refreshes, because the card
// may have saved, moved to or deleted a client.
void TfmListeClient::mnVoirFicheClick()
{
    if (dm().client.isEmpty())
        return;
    fmClient->RefreshClientCard();
    onCard ? onCard(*fmClient) : fmClient->Execute();
    refresh();
    updateCommands();
}

void TfmListeClient::mnCreerClick()
{
    CheckAccessLevel(3);
    // Clearing a non-empty search runs applySearch through textChanged. The explicit unfilter also
    // covers the province search, so the card starts creation on the full list.
    edSearch->clear();
    dm().client.setFiltered(false);
    fmClient->mnCreerClick();
    onCard ? onCard(*fmClient) : fmClient->Execute();
    refresh();
    updateCommands();
}

bool TfmListeClient::mnSupprimerClick()
{
    CheckAccessLevel(4);
    tdv::db::DataSet &c = dm().client;
    // The dataset is read again first, so the checks and the code apply to the row as currently
    // stored.
    c.refresh();
    if (c.isEmpty())
        return false;
    const QString code = c.fieldByName(QStringLiteral("Code_client"))->asString();
    // Refusals come before the question.
    tdv::data::ClientDeletion d = tdv::data::clientDeletionRefusal(dm().mydb, code);
    // The blocked refusal gets the Bloqué caption and every other refusal Impossible. The message
    // is the translated refusal with the client code in front.
    const auto refuse = [&](const tdv::data::ClientDeletion &r) {
        const bool blocked = r.refusalKey == QLatin1String("strmsgClientBloquer");
        refuseBox(blocked ? text("strstrBloque", QStringLiteral("Bloqué"))
                          : text("strstrImpossible", QStringLiteral("Impossible")),
                  code + QLatin1Char(' ') + text(r.refusalKey.toLatin1().constData(), r.refusal));
    };
    if (!d.refusalKey.isEmpty())
        refuse(d);
    defaultBeep();
    if (messageBox(text("strstrAttention", QStringLiteral("Attention")),
                   text("strmsgDoYouConfirmDeleting", QStringLiteral("Confirmez-vous la suppression")) +
                       QStringLiteral(" %1 ?").arg(code),
                   Icon::Question, Buttons::YesNo) != mrYes)
        return false;
    d = tdv::data::deleteClient(dm().mydb, code);
    // deleteClient can still refuse after the question; that refusal is reported the same way.
    if (!d.refusalKey.isEmpty())
        refuse(d);
    if (d.deleted)
        dm().LogTransaction(text("strstrLogDelete", QStringLiteral("Suppression du client")) +
                            QLatin1Char(' ') + code);
    c.refresh();
    refresh();
    updateCommands();
    // Returns whether a row was deleted; the card closes itself when this is true and no client
    // remains.
    return d.deleted;
}

void TfmListeClient::setSearchBy(SearchBy by)
{
    searchBy_ = by;
    // The province search replaces the text box with the province combo and the Filtrer button.
    // Leaving it resets the combo to blank. applySearch runs explicitly, because clearing an
    // already empty box emits no change.
    const bool province = by == SearchBy::Province;
    edSearch->setVisible(!province);
    cmdFiltrer->setVisible(province);
    edCboWilaya->setEnabled(province);
    edSearch->clear();
    if (!province)
        edCboWilaya->setCurrentIndex(0);
    applySearch();
}

void TfmListeClient::applySearch()
{
    tdv::db::DataSet &c = dm().client;
    const QString typed = edSearch->text();
    if (searchBy_ == SearchBy::Province) {
        const QString code = edCboWilaya->currentData().toString();
        // The blank province item removes the filter.
        if (code.isEmpty()) {
            c.setFiltered(false);
        } else {
            // Town, postal-code and province searches look up the matching client codes in the
            // database and filter the dataset on those codes through anyCode.
            c.setFilter(anyCode(tdv::data::findClients(dm().mydb, tdv::data::ClientSearch::Province, code)));
            c.setFiltered(true);
        }
    } else if (typed.isEmpty()) {
        c.setFiltered(false);
    } else if (searchBy_ == SearchBy::Name) {
        // Begins with the typed text, letter case aside, every character plain.
        c.setFilter(tdv::db::Predicate::startsWith(QStringLiteral("nom"), typed, true));
        c.setFiltered(true);
    } else {
        c.setFilter(anyCode(tdv::data::findClients(
            dm().mydb,
            searchBy_ == SearchBy::Town ? tdv::data::ClientSearch::Town : tdv::data::ClientSearch::PostalCode,
            typed)));
        c.setFiltered(true);
    }
    // The cursor goes to the first matching row and the caption and commands follow; for example,
    // when nothing matches, View and Delete are disabled.
    c.first();
    updateCaption();
    updateCommands();
}
