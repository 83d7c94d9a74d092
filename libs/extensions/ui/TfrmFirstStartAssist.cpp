/*
 * A twelve-page setup assistant that collects settings and saves them. It gathers the edition, the
 * word used for entities, the postal-code list, the stamp policy, the currency, the company, bank
 * and fiscal identifiers, the fiscal year and the document counters. The constructor builds the
 * pages in index order, then load copies the stored values into the widgets. values reads all
 * widgets back into one FirstStartValues, and next checks each page with checkFirstStartPage. On
 * the last page, next saves through saveFirstStartValues and closes with mrOk. admit must run
 * before that save: it records the acting user that the save is given.
 */
#include "libs/extensions/ui/TfrmFirstStartAssist.h"

#include "datalayer/folders/CompanyParameters.h"
#include "libs/extensions/ui/TfrmInfos.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace annexa {

using tdv::data::Refusal;
namespace fs = tdv::data;

namespace {

// Used only in the window caption ("Etape n/12"). It matches the twelve addPage calls in the
// constructor, so adding or removing a page means changing it.
constexpr int kPageCount = 12;

// One row of the company, bank or fiscal pages. Each entry yields one QLineEdit appended to
// companyEdits in table order. load and values pair companyEdits[n] with
// kFirstStartCompanyFields[n], so this table's order must stay aligned with that list.
struct CompanyEdit {
    const char *name;
    const char *label;
    // Also selects the form: the constructor uses forms[page - CompanyPage]. It therefore relies
    // on the company, bank and fiscal pages having consecutive indices, which the creation order
    // 6, 7, 8 gives. The label of a FiscalPage row is ignored; those rows take the renamable
    // fiscal labels instead.
    int page; // CompanyPage, BankPage or FiscalPage
};
// The edits of kFirstStartCompanyFields, in its order.
const CompanyEdit kCompanyEdits[] = {
    {"edNomSociete", "Raison sociale :", fs::CompanyPage},
    {"edNom", "Nom :", fs::CompanyPage},
    {"edAdr1", "Adresse :", fs::CompanyPage},
    {"edAdr2", "", fs::CompanyPage},
    {"edCp", "CP :", fs::CompanyPage},
    {"edVille", "Ville :", fs::CompanyPage},
    {"edTel", "Tél. :", fs::CompanyPage},
    {"edFax", "Fax :", fs::CompanyPage},
    {"edMail", "E-mail :", fs::CompanyPage},
    {"edSiteWeb", "Site web :", fs::CompanyPage},
    {"edStatus", "Statut juridique :", fs::CompanyPage},
    {"edCapital", "Au capital de :", fs::CompanyPage},
    {"edCompte", "Compte n° :", fs::BankPage},
    {"edCle", "Clé :", fs::BankPage},
    {"edInitialBank", "Initiale de la banque :", fs::BankPage},
    {"edCodeAgence", "Code agence :", fs::BankPage},
    {"edAdrBank", "Adresse :", fs::BankPage},
    {"edVilleBank", "Ville :", fs::BankPage},
    {"edRc", "", fs::FiscalPage},
    {"edArt", "", fs::FiscalPage},
    {"edFiscal", "", fs::FiscalPage},
    {"edNis", "", fs::FiscalPage},
};

// A document counter shown as a spin box. Its label key is built from the name, so "edBonCaisse"
// looks up "lblBonCaisse".
struct CounterBox {
    const char *name;
    const char *label;
};
// Order matters: values stores counters[n] under kCompanyCounters[n], so entry n here must be the
// counter of entry n there.
const CounterBox kCounterBoxes[] = {
    {"edProformaClient", "Factures client proforma :"},
    {"edBonLivraisonClient", "Bons de livraison client :"},
    {"edFactureClientDoit", "Factures client doit :"},
    {"edFactureAvoirClient", "Factures d'avoir client :"},
    {"edFactureAcompteClient", "Factures d'acompte client :"},
    {"edBonCommandeFour", "Bons de commande fournisseur :"},
    {"edBonCaisse", "Bons de caisse :"},
    {"edBonReception", "Bons de réception :"},
};

// Adds a named radio button to both a button group and a layout. Because a QButtonGroup is
// exclusive by default, each page keeps at most one of its choices checked.
QRadioButton *radio(QWidget *parent, QButtonGroup *group, QLayout *layout, const char *name,
                    const QString &text)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    group->addButton(r);
    layout->addWidget(r);
    return r;
}

QLabel *title(QWidget *parent, QLayout *layout, const QString &text)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    l->setFont(f);
    layout->addWidget(l);
    return l;
}

} // namespace

// Sentinel for "no date". The date boxes use it as their minimum and show it as a blank. values
// turns it back into an invalid QDate, so an untouched box saves no date.
QDate TfrmFirstStartAssist::noDate()
{
    return QDate(1900, 1, 1);
}

// The pages are appended in the same order as the fs page constants, so the index of each page is
// its constant. In new-folder mode, the welcome texts are swapped and the settings fixed at first
// start are disabled before load runs. The fiscal year is then overwritten with 1 January to 31
// December of the current year, after load, so stored dates never win in that mode.
TfrmFirstStartAssist::TfrmFirstStartAssist(QWidget *owner, tdv::db::Database &company,
                                           tdv::db::Database &common, bool newDossier, int language)
    : Form(owner, QStringLiteral("TfrmFirstStartAssist")), company_(company), common_(common),
      newDossier_(newDossier), language_(language)
{
    auto *layout = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(pages);
    // Appends a page and gives back the widget with its vertical layout. QStackedWidget indices
    // follow creation order, which is what makes page n equal to step n.
    const auto addPage = [this](const char *name) {
        auto *w = new QWidget(pages);
        w->setObjectName(QString::fromLatin1(name));
        pages->addWidget(w);
        auto *l = new QVBoxLayout(w);
        return std::pair{w, l};
    };

    // 0. Welcome.
    {
        auto [w, l] = addPage("tsWelcome");
        lblWelcome = title(
            w, l,
            text("lblWelcome", QStringLiteral("Bienvenue dans l'assistant\ndu 1er démarrage de Tradivo")));
        Label1 = new QLabel(
            text("Label1", QStringLiteral("Cet assistant va vous guider pour paramétrer le programme "
                                          "et votre société.\nCliquez sur le bouton Suivant.")),
            w);
        Label1->setWordWrap(true);
        l->addWidget(Label1);
        l->addStretch();
    }
    // 1. Edition.
    {
        auto [w, l] = addPage("tsVariante");
        title(w, l, text("strstrVariantes", QStringLiteral("Variantes de l'application")));
        auto *about = new QLabel(
            text("lblVariantes",
                 QStringLiteral("1. Plusieurs dépôts et magasins, avec achats et ventes.\n"
                                "2. Sans dépôt, avec achats et ventes.\n"
                                "3. Plusieurs dépôts sans ventes, pour les organismes non commerciaux.")),
            w);
        l->addWidget(about);
        auto *g = new QButtonGroup(w);
        rbAdvanced =
            radio(w, g, l, "rbAdvanced", text("rbAdvanced", QStringLiteral("1re variante (Advanced)")));
        rbStandard =
            radio(w, g, l, "rbStandard", text("rbStandard", QStringLiteral("2e variante (Standard)")));
        rbStock = radio(w, g, l, "rbStock", text("rbStock", QStringLiteral("3e variante (Stocks)")));
        l->addStretch();
    }
    // 2. Entity word.
    {
        auto [w, l] = addPage("tsEntite");
        title(w, l, text("strstrTypeEntites", QStringLiteral("Type d'entités")));
        auto *g = new QButtonGroup(w);
        rbDepot = radio(w, g, l, "rbDepot", text("rbDepot", QStringLiteral("Dépôt")));
        rbMagasin = radio(w, g, l, "rbMagasin", text("rbMagasin", QStringLiteral("Magasin")));
        rbService = radio(w, g, l, "rbService", text("rbService", QStringLiteral("Service")));
        rbAutre = radio(w, g, l, "rbAutre", text("rbAutre", QStringLiteral("Autre, précisez :")));
        edAutre = new QLineEdit(w);
        edAutre->setObjectName(QStringLiteral("edAutre"));
        edAutre->setMaxLength(30);
        l->addWidget(edAutre);
        lblNote = new QLabel(
            text("lblNote", QStringLiteral("English users: choose store rather than warehouse.")), w);
        l->addWidget(lblNote);
        l->addStretch();
        // toggled fires on both the button turned on and the one turned off, so connecting all
        // four keeps edAutre visible exactly while "Autre" is checked.
        for (QRadioButton *r : {rbDepot, rbMagasin, rbService, rbAutre})
            connect(r, &QRadioButton::toggled, this, [this] { edAutre->setVisible(rbAutre->isChecked()); });
    }
    // 3. Postal codes.
    {
        auto [w, l] = addPage("tsPostal");
        title(w, l, text("strstrCodes", QStringLiteral("Codes départementaux")));
        auto *g = new QButtonGroup(w);
        rbAlgerie = radio(w, g, l, "rbAlgerie", text("rbAlgerie", QStringLiteral("Algériens")));
        rbFrance = radio(w, g, l, "rbFrance", text("rbFrance", QStringLiteral("Français")));
        rbTunisie = radio(w, g, l, "rbTunisie", text("rbTunisie", QStringLiteral("Tunisiens")));
        rbMaroc = radio(w, g, l, "rbMaroc", text("rbMaroc", QStringLiteral("Marocains")));
        lblPostalNote = new QLabel(
            text("lblPostalNote", QStringLiteral("NOTE : la liste pourra être changée plus tard.")), w);
        l->addWidget(lblPostalNote);
        lblPostal = new QLabel(
            text("lblPostal", QStringLiteral("English users: choose the list of your country.")), w);
        l->addWidget(lblPostal);
        l->addStretch();
    }
    // 4. Stamp duty.
    {
        auto [w, l] = addPage("tsTimbre");
        title(w, l,
              text("strstrTimbre", QStringLiteral("Aimeriez-vous activer le calcul du timbre fiscal ?")));
        auto *g = new QButtonGroup(w);
        rbOui = radio(w, g, l, "rbOui", text("rbOui", QStringLiteral("Oui pour tous les dossiers créés")));
        rbNon = radio(w, g, l, "rbNon", text("rbNon", QStringLiteral("Non, je n'utiliserai pas le timbre")));
        rbManuel =
            radio(w, g, l, "rbManuel",
                  text("rbManuel", QStringLiteral("Je le ferai manuellement pour chaque dossier créé")));
        lblStampNote =
            new QLabel(text("lblStampNote", QStringLiteral("NOTE : le taux du timbre se change dans les "
                                                           "paramètres de la société.")),
                       w);
        l->addWidget(lblStampNote);
        l->addStretch();
    }
    // 5. Regional settings.
    {
        auto [w, l] = addPage("tsRegional");
        title(w, l, text("strstrRegional", QStringLiteral("Paramètres régionaux")));
        auto *f = new QFormLayout;
        edMonnaie = new QLineEdit(w);
        edMonnaie->setObjectName(QStringLiteral("edMonnaie"));
        edSymbole = new QLineEdit(w);
        edSymbole->setObjectName(QStringLiteral("edSymbole"));
        cboSubCurrencyName = new QComboBox(w);
        cboSubCurrencyName->setObjectName(QStringLiteral("cboSubCurrencyName"));
        // Four entries, the last one empty. The handler below maps the first three to a currency
        // decimal count: choosing "Millimes" (index 1) sets 3 decimals, while the empty entry
        // changes nothing. activated fires only on a user choice, so load's setCurrentIndex never
        // overrides the stored decimals.
        cboSubCurrencyName->addItems(
            {QStringLiteral("Centimes"), QStringLiteral("Millimes"), QStringLiteral("Aucun"), QString()});
        const auto decimals = [w](const char *name) {
            auto *s = new QSpinBox(w);
            s->setObjectName(QString::fromLatin1(name));
            s->setRange(0, 5);
            return s;
        };
        edCurrencyDecimal = decimals("edCurrencyDecimal");
        edQuantite = decimals("edQuantite");
        lblCurrencyDecimal = new QLabel(w);
        lblCurrencyDecimal->setObjectName(QStringLiteral("lblCurrencyDecimal"));
        lblQuantite = new QLabel(w);
        lblQuantite->setObjectName(QStringLiteral("lblQuantite"));
        f->addRow(text("lblMonnaie", QStringLiteral("Nom de la monnaie :")), edMonnaie);
        f->addRow(text("lblSymbole", QStringLiteral("Symbole :")), edSymbole);
        f->addRow(text("lblSubCurrency", QStringLiteral("Nom de la subdivision monétaire :")),
                  cboSubCurrencyName);
        auto *cd = new QHBoxLayout;
        cd->addWidget(edCurrencyDecimal);
        cd->addWidget(lblCurrencyDecimal);
        f->addRow(text("lblCurrencyDecimals", QStringLiteral("Décimales de la monnaie :")), cd);
        auto *qd = new QHBoxLayout;
        qd->addWidget(edQuantite);
        qd->addWidget(lblQuantite);
        f->addRow(text("lblQuantityDecimals", QStringLiteral("Décimales des quantités :")), qd);
        l->addLayout(f);
        l->addStretch();
        // Keeps the sample next to each spin box in step with its value. valueChanged is not
        // emitted when setValue gives the current value, so load also writes both samples itself.
        connect(edCurrencyDecimal, &QSpinBox::valueChanged, this,
                [this](int d) { lblCurrencyDecimal->setText(fs::decimalSample(d)); });
        connect(edQuantite, &QSpinBox::valueChanged, this,
                [this](int d) { lblQuantite->setText(fs::decimalSample(d)); });
        connect(cboSubCurrencyName, &QComboBox::activated, this, [this](int index) {
            static const int kDecimals[] = {2, 3, 0};
            if (index >= 0 && index < 3)
                edCurrencyDecimal->setValue(kDecimals[index]);
        });
    }
    // 6, 7, 8. Company, bank, fiscal identifiers.
    QFormLayout *forms[3] = {};
    const char *const pageNames[] = {"tsSociete", "tsBanque", "tsFiscal"};
    const char *const pageTitles[][2] = {{"strstrCoordonneesTitle", "Coordonnées de la société"},
                                         {"strstrBanque", "Informations bancaires"},
                                         {"strstrFiscal", "Informations fiscales"}};
    // The three forms start empty; the kCompanyEdits loop below fills them.
    for (int p = 0; p < 3; ++p) {
        auto [w, l] = addPage(pageNames[p]);
        title(w, l, text(pageTitles[p][0], QString::fromUtf8(pageTitles[p][1])));
        forms[p] = new QFormLayout;
        l->addLayout(forms[p]);
        l->addStretch();
    }
    QWidget *fiscal = pages->widget(fs::FiscalPage);
    // Each fiscal label gets this window as its event filter, so a double-click on it reaches
    // eventFilter and opens the rename prompt.
    const auto fiscalLabel = [this, fiscal](const char *name, const char *caption) {
        auto *label = new QLabel(text(name, QString::fromUtf8(caption)), fiscal);
        label->setObjectName(QString::fromLatin1(name));
        label->installEventFilter(this);
        return label;
    };
    lblRC = fiscalLabel("lblRC", "Registre du commerce (1)");
    lblArtImpo = fiscalLabel("lblArtImpo", "Article d'imposition (2)");
    lblCodeFiscal = fiscalLabel("lblCodeFiscal", "Immatriculation fiscale (3)");
    lblNIS = fiscalLabel("lblNIS", "NIS (4)");
    // Same order as the fiscal rows of kCompanyEdits (edRc, edArt, edFiscal, edNis). fiscalIndex
    // advances once per fiscal row, and there are exactly four such rows.
    QLabel *const fiscalLabels[] = {lblRC, lblArtImpo, lblCodeFiscal, lblNIS};
    int fiscalIndex = 0;
    for (const CompanyEdit &c : kCompanyEdits) {
        QWidget *page = pages->widget(c.page);
        auto *e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(c.name));
        companyEdits.append(e);
        QFormLayout *form = forms[c.page - fs::CompanyPage];
        if (c.page == fs::FiscalPage)
            form->addRow(fiscalLabels[fiscalIndex++], e);
        else
            form->addRow(text(QString::fromLatin1("lbl") + QString::fromLatin1(c.name).mid(2),
                              QString::fromUtf8(c.label)),
                         e);
    }
    // The company-name edit, which is first in kCompanyEdits. next gives it focus when the company
    // page is refused.
    edNomSociete = companyEdits.front();
    // Added after the loop, so the note sits below the four fiscal rows.
    forms[2]->addRow(
        new QLabel(text("lblFiscalNote", QStringLiteral("NOTE :\nDouble-cliquez sur un libellé pour "
                                                        "modifier sa désignation.")),
                   fiscal));
    // 9. Fiscal year.
    {
        auto [w, l] = addPage("tsExercice");
        title(w, l, text("strstrExerciceTitle", QStringLiteral("Exercice de la société")));
        auto *f = new QFormLayout;
        // A QDateEdit shows its special value text when it holds its minimum. Setting both the
        // minimum and the date to noDate therefore makes an empty box look blank rather than
        // showing 01/01/1900.
        const auto dateBox = [w](const char *name) {
            auto *d = new QDateEdit(w);
            d->setObjectName(QString::fromLatin1(name));
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
            d->setMinimumDate(noDate());
            d->setSpecialValueText(QStringLiteral(" "));
            d->setDate(noDate());
            return d;
        };
        edDateFrom = dateBox("edDateFrom");
        edDateTo = dateBox("edDateTo");
        f->addRow(text("lblDateFrom", QStringLiteral("Début :")), edDateFrom);
        f->addRow(text("lblDateTo", QStringLiteral("Au :")), edDateTo);
        l->addLayout(f);
        l->addStretch();
    }
    // 10. Counters.
    {
        auto [w, l] = addPage("tsCompteurs");
        title(w, l, text("strstrCompteurs", QStringLiteral("Compteurs de pièces commerciales")));
        auto *f = new QFormLayout;
        for (const CounterBox &c : kCounterBoxes) {
            auto *s = new QSpinBox(w);
            s->setObjectName(QString::fromLatin1(c.name));
            // Counters accept 0 to 999999.
            s->setRange(0, 999999);
            counters.append(s);
            f->addRow(text(QString::fromLatin1("lbl") + QString::fromLatin1(c.name).mid(2),
                           QString::fromUtf8(c.label)),
                      s);
        }
        l->addLayout(f);
        chkAllowManualInput =
            new QCheckBox(text("chkAllowManualInput",
                               QStringLiteral("&Autoriser la saisie manuelle des numéros de pièces")),
                          w);
        chkAllowManualInput->setObjectName(QStringLiteral("chkAllowManualInput"));
        chkCheckSequential = new QCheckBox(
            text("chkCheckSequential",
                 QStringLiteral("&Vérifier que la saisie respecte l'ordre séquentiel de la numérotation")),
            w);
        chkCheckSequential->setObjectName(QStringLiteral("chkCheckSequential"));
        // Starts disabled and follows chkAllowManualInput through the connection below, so
        // sequential checking can only be switched on together with manual input.
        chkCheckSequential->setEnabled(false);
        l->addWidget(chkAllowManualInput);
        l->addWidget(chkCheckSequential);
        l->addStretch();
        connect(chkAllowManualInput, &QCheckBox::toggled, chkCheckSequential, &QWidget::setEnabled);
    }
    // 11. The end.
    {
        auto [w, l] = addPage("tsFin");
        title(w, l,
              text("strstrFelicitation", QStringLiteral("Félicitations !\nLe paramétrage est terminé")));
        auto *end =
            new QLabel(text("lblFin", QStringLiteral("Cliquez à présent sur le bouton Terminer.\n\n"
                                                     "ATTENTION, vérifiez le mode de stockage avant de "
                                                     "travailler.\nParamètre actuel pour le stockage/"
                                                     "déstockage : en pièce de facture")),
                       w);
        end->setWordWrap(true);
        l->addWidget(end);
        l->addStretch();
    }

    // The help buttons of the pages that need a word of explanation.
    for (const int p : {fs::EntityPage, fs::RegionalPage, fs::FiscalPage, fs::CountersPage, fs::LastPage}) {
        QWidget *page = pages->widget(p);
        auto *help = new QPushButton(text("btnAide", QStringLiteral("&Aide")), page);
        help->setObjectName(QStringLiteral("btnAide%1").arg(p));
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(help);
        if (auto *box = qobject_cast<QBoxLayout *>(page->layout()))
            box->addLayout(row);
        tdv::ui::connectAction(help, &QPushButton::clicked, this, [this, p] { showHelp(p); });
    }

    // Only Cancel carries a modal result. Previous and Next just move between pages, and the
    // dialog closes with mrOk only from next on the last page.
    cmdPrevious =
        addButton(QStringLiteral("cmdPrevious"), text("cmdPrevious", QStringLiteral("< &Précédent")));
    cmdNext = addButton(QStringLiteral("cmdNext"),
                        text("strstrNext", QStringLiteral("&Suivant")) + QStringLiteral(" >"));
    cmdCancel = addButton(QStringLiteral("cmdCancel"), text("cmdCancel", QStringLiteral("&Annuler")),
                          tdv::ui::mrCancel);
    tdv::ui::connectAction(cmdNext, &QPushButton::clicked, this, [this] { next(); });
    tdv::ui::connectAction(cmdPrevious, &QPushButton::clicked, this, [this] { previous(); });

    // Default login prompt, kept in a replaceable member. It returns false when the dialog is
    // cancelled and fills user and password only on OK.
    askLogin = [this](QString &user, QString &password) {
        QDialog login(this);
        login.setObjectName(QStringLiteral("TfrmLogin"));
        login.setWindowTitle(text("strstrLogin", QStringLiteral("Identification")));
        auto *f = new QFormLayout(&login);
        auto *name = new QLineEdit(&login);
        auto *pwd = new QLineEdit(&login);
        pwd->setEchoMode(QLineEdit::Password);
        f->addRow(text("lblUser", QStringLiteral("Utilisateur :")), name);
        f->addRow(text("lblPassword", QStringLiteral("Mot de passe :")), pwd);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &login);
        f->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, &login, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &login, &QDialog::reject);
        if (login.exec() != QDialog::Accepted)
            return false;
        user = name->text();
        password = pwd->text();
        return true;
    };

    // In new-folder mode, the welcome texts change and every first-start choice (edition, entity,
    // postal codes, stamp, currency) is disabled. The two notes about later changes are hidden.
    if (newDossier_) {
        Label1->setText(
            text("strstrTitle1", QStringLiteral("L'assistant paramétrage nouveau dossier va vous guider "
                                                "tout au long de ces étapes\n")) +
            text("strstrTitle2", QStringLiteral("pour paramétrer la création du dossier en renseignant "
                                                "quelques paramètres pour\n")) +
            text("strstrTitle3", QStringLiteral("l'adapter à vos besoins. Cliquez sur le bouton Suivant.")));
        lblWelcome->setText(
            text("strstrWelcome", QStringLiteral("Bienvenue dans l'assistant\ncréation de dossiers")));
        for (QWidget *w : std::initializer_list<QWidget *>{
                 rbAdvanced, rbStandard, rbStock, rbDepot, rbMagasin, rbService, rbAutre, rbAlgerie, rbFrance,
                 rbTunisie, rbMaroc, rbOui, rbNon, rbManuel, edMonnaie, edSymbole, cboSubCurrencyName,
                 edCurrencyDecimal, edQuantite})
            w->setEnabled(false);
        lblPostalNote->hide();
        lblStampNote->hide();
    }
    load();
    if (newDossier_) {
        const int year = QDate::currentDate().year();
        edDateFrom->setDate(QDate(year, 1, 1));
        edDateTo->setDate(QDate(year, 12, 31));
    }
    showPage(0);
}

// Help text of one page. Language 1 gives French and any other value gives English. Pages without
// help return an empty list.
QStringList TfrmFirstStartAssist::helpLines(int page, int language)
{
    const bool french = language == 1;
    switch (page) {
    case fs::EntityPage:
        return french
                   ? QStringList{QStringLiteral("Le type d'entités est la façon dont votre organisation est "
                                                "structurée : dépôts, magasins, services ou autre."),
                                 QStringLiteral("Le mot choisi désigne ces structures dans les écrans et les "
                                                "états."),
                                 QStringLiteral(
                                     "Il peut être changé plus tard dans les paramètres globaux du "
                                     "menu Dossier.")}
                   : QStringList{QStringLiteral("The entity type is how your organisation is structured: "
                                                "warehouses, stores, departments or other."),
                                 QStringLiteral("The word chosen names these structures on screens and in "
                                                "reports."),
                                 QStringLiteral("It can be changed later in the global parameters of the "
                                                "Folder menu.")};
    case fs::RegionalPage:
        return french
                   ? QStringList{QStringLiteral("Le nom, le symbole et la subdivision de la monnaie servent "
                                                "à écrire les montants en toutes lettres sur les factures."),
                                 QStringLiteral("Les deux nombres de décimales règlent l'affichage et "
                                                "l'arrondi des montants et des quantités."),
                                 QStringLiteral("Ils peuvent être changés plus tard dans les paramètres "
                                                "globaux.")}
                   : QStringList{
                         QStringLiteral("The currency's name, symbol and subdivision are used to write "
                                        "amounts out in words on invoices."),
                         QStringLiteral("The two decimal counts govern how amounts and quantities are "
                                        "shown and rounded."),
                         QStringLiteral("They can be changed later in the global parameters.")};
    case fs::FiscalPage:
        return french
                   ? QStringList{QStringLiteral("Double-cliquez sur les libellés 1 à 4 pour les adapter à "
                                                "votre pays."),
                                 QStringLiteral("Les identifiants et leurs libellés figurent sur les pièces "
                                                "commerciales et les états ; ils peuvent être changés plus "
                                                "tard dans les paramètres de la société.")}
                   : QStringList{QStringLiteral("Double-click labels 1 to 4 to adapt them to your country."),
                                 QStringLiteral("The identifiers and their labels appear on commercial "
                                                "documents and reports; they can be changed later in the "
                                                "company parameters.")};
    case fs::CountersPage:
        return french ? QStringList{QStringLiteral(
                                        "Les compteurs numérotent les nouvelles pièces à partir de la "
                                        "valeur saisie ; laissez des zéros pour commencer une nouvelle "
                                        "numérotation."),
                                    QStringLiteral(
                                        "Un numéro saisi à la main est refusé sauf si la première case "
                                        "est cochée ; la seconde fait alors vérifier que les numéros "
                                        "saisis se suivent."),
                                    QStringLiteral("Les compteurs peuvent être changés plus tard dans les "
                                                   "paramètres de la société, onglet compteurs.")}
                      : QStringList{
                            QStringLiteral("The counters number new documents from the value entered; leave "
                                           "zeros to start a new numbering."),
                            QStringLiteral("A number typed by hand is refused unless the first box is "
                                           "ticked; the second then checks that typed numbers follow the "
                                           "sequence."),
                            QStringLiteral("The counters can be changed later in the company parameters, "
                                           "counters tab.")};
    case fs::LastPage:
        return french
                   ? QStringList{QStringLiteral("Le mode de stockage/déstockage se règle dans les paramètres "
                                                "de la société, onglet stock ; la valeur proposée peut être "
                                                "gardée."),
                                 QStringLiteral("Les mouvements de stock en attente se valident depuis "
                                                "l'écran des encours du menu Stock.")}
                   : QStringList{QStringLiteral("The stock posting mode is set in the company parameters, "
                                                "stock tab; the default may be kept."),
                                 QStringLiteral("Pending stock movements are posted from the pending-stock "
                                                "screen of the Stock menu.")};
    default:
        return {};
    }
}

void TfrmFirstStartAssist::showHelp(int page)
{
    TfrmInfos infos(this);
    infos.setLines(helpLines(page, language_));
    infos.execute();
}

// choice indexes the three built-in words: 0 is depot, 1 is store, 2 is department. Callers in
// this file pass only 0 to 2.
QString TfrmFirstStartAssist::entityWord(int choice) const
{
    static const char *const fr[] = {"dépôt", "magasin", "service"};
    static const char *const en[] = {"warehouse", "store", "department"};
    return QString::fromUtf8(language_ == 1 ? fr[choice] : en[choice]);
}

// Keeps a copy of the stored values in stored_, because values() takes the entity, and an empty
// edition, from it in new-folder mode. Stored label texts and dates replace the defaults only when
// they are non-empty or valid.
void TfrmFirstStartAssist::load()
{
    stored_ = fs::loadFirstStartValues(company_, common_);
    const fs::FirstStartValues &v = stored_;
    for (int n = 0; n < companyEdits.size(); ++n)
        companyEdits[n]->setText(v.company.value(QString::fromLatin1(fs::kFirstStartCompanyFields[n])));
    if (!v.labelRc.isEmpty())
        lblRC->setText(v.labelRc);
    if (!v.labelArt.isEmpty())
        lblArtImpo->setText(v.labelArt);
    if (!v.labelMf.isEmpty())
        lblCodeFiscal->setText(v.labelMf);
    if (!v.labelNis.isEmpty())
        lblNIS->setText(v.labelNis);
    if (v.fiscalStart.isValid())
        edDateFrom->setDate(v.fiscalStart);
    if (v.fiscalEnd.isValid())
        edDateTo->setDate(v.fiscalEnd);
    // An edition string other than the three known ones leaves no variant checked.
    rbAdvanced->setChecked(v.edition == QLatin1String("expert"));
    rbStandard->setChecked(v.edition == QLatin1String("commercial"));
    rbStock->setChecked(v.edition == QLatin1String("stock"));
    // Entity: "Dépôt" by default, and an empty stored word counts as known. A stored word that
    // matches, ignoring case, one of the three words of the current language checks its button. In
    // French, "Magasin" selects rbMagasin, but "store" matches nothing and becomes "Autre" with
    // "store" in the edit.
    rbDepot->setChecked(true);
    bool known = v.entity.isEmpty();
    QRadioButton *const entities[] = {rbDepot, rbMagasin, rbService};
    for (int n = 0; n < 3; ++n)
        if (v.entity.compare(entityWord(n), Qt::CaseInsensitive) == 0) {
            entities[n]->setChecked(true);
            known = true;
        }
    if (!known) {
        rbAutre->setChecked(true);
        edAutre->setText(v.entity);
    }
    // In new-folder mode, the free-text entity stays hidden even when "Autre" is checked.
    edAutre->setVisible(rbAutre->isChecked() && !newDossier_);
    lblNote->setVisible(language_ != 1);
    lblPostal->setVisible(language_ != 1);
    // Postal codes and stamp policy are not read back: each run starts from Algeria and "Oui".
    rbAlgerie->setChecked(true);
    rbOui->setChecked(true);
    edMonnaie->setText(v.currencyName);
    edSymbole->setText(v.currencySymbol);
    // With a currency name but no stored subdivision, "Aucun" is chosen. Otherwise the stored text
    // is searched, and a text not in the list falls back to index 0, "Centimes".
    const int sub = cboSubCurrencyName->findText(v.subCurrencyName.isEmpty() && !v.currencyName.isEmpty()
                                                     ? QStringLiteral("Aucun")
                                                     : v.subCurrencyName);
    cboSubCurrencyName->setCurrentIndex(sub >= 0 ? sub : 0);
    edCurrencyDecimal->setValue(v.currencyDecimals);
    edQuantite->setValue(v.quantityDecimals);
    lblCurrencyDecimal->setText(fs::decimalSample(edCurrencyDecimal->value()));
    lblQuantite->setText(fs::decimalSample(edQuantite->value()));
}

// Reads every page at once, so the page checks in next always see the whole form. In new-folder
// mode, the entity and an empty edition come from stored_.
fs::FirstStartValues TfrmFirstStartAssist::values() const
{
    fs::FirstStartValues v;
    v.edition = rbAdvanced->isChecked()   ? QStringLiteral("expert")
                : rbStandard->isChecked() ? QStringLiteral("commercial")
                : rbStock->isChecked()    ? QStringLiteral("stock")
                                          : QString();
    if (newDossier_ && v.edition.isEmpty())
        v.edition = stored_.edition;
    if (newDossier_)
        v.entity = stored_.entity;
    else if (rbDepot->isChecked())
        v.entity = entityWord(0);
    else if (rbMagasin->isChecked())
        v.entity = entityWord(1);
    else if (rbService->isChecked())
        v.entity = entityWord(2);
    else if (rbAutre->isChecked())
        v.entity = edAutre->text().isEmpty() ? QStringLiteral(" ") : edAutre->text();
    // Postal list codes: France "fr", Tunisia "ts", Morocco "mo", and "ag" for Algeria or no
    // choice. Stamp policy: "N", "M", and "O" otherwise.
    v.postalCodes = rbFrance->isChecked()    ? QStringLiteral("fr")
                    : rbTunisie->isChecked() ? QStringLiteral("ts")
                    : rbMaroc->isChecked()   ? QStringLiteral("mo")
                                             : QStringLiteral("ag");
    v.stampPolicy = rbNon->isChecked()      ? QStringLiteral("N")
                    : rbManuel->isChecked() ? QStringLiteral("M")
                                            : QStringLiteral("O");
    v.currencyName = edMonnaie->text();
    v.currencySymbol = edSymbole->text();
    v.subCurrencyName = cboSubCurrencyName->currentText();
    v.currencyDecimals = edCurrencyDecimal->value();
    v.quantityDecimals = edQuantite->value();
    for (int n = 0; n < companyEdits.size(); ++n)
        v.company[QString::fromLatin1(fs::kFirstStartCompanyFields[n])] = companyEdits[n]->text();
    v.fiscalStart = edDateFrom->date() == noDate() ? QDate() : edDateFrom->date();
    v.fiscalEnd = edDateTo->date() == noDate() ? QDate() : edDateTo->date();
    v.labelRc = lblRC->text();
    v.labelArt = lblArtImpo->text();
    v.labelMf = lblCodeFiscal->text();
    v.labelNis = lblNIS->text();
    v.allowManualInput = chkAllowManualInput->isChecked();
    v.checkSequential = chkCheckSequential->isChecked();
    for (int n = 0; n < counters.size(); ++n)
        v.counters[QString::fromLatin1(fs::kCompanyCounters[n])] = counters[n]->value();
    return v;
}

// While the installation is in first start, no login is asked and empty credentials are passed to
// checkAssistantAccess. That check fills actingUser_, which next later passes to the save. A
// refusal shows its text in a box, and the box's result is returned.
bool TfrmFirstStartAssist::admit()
{
    QString user, password;
    if (!fs::installationInFirstStart(common_) && !askLogin(user, password))
        return false;
    const Refusal out = fs::checkAssistantAccess(common_, user, password, &actingUser_);
    if (!out.ok())
        return warnBox(text("strstrImpossible", QStringLiteral("Impossible")), out.text());
    return true;
}

int TfrmFirstStartAssist::page() const
{
    return pages->currentIndex();
}

// Previous is disabled on page 0, and Next becomes "&Terminer" on the last page. The caption shows
// the step from 1: index 3 gives "(Etape 4/12)", with the step word cut to 10 characters.
void TfrmFirstStartAssist::showPage(int index)
{
    pages->setCurrentIndex(index);
    cmdPrevious->setEnabled(index > 0);
    cmdNext->setEnabled(true);
    cmdNext->setText(index == fs::LastPage
                         ? QStringLiteral("&") + text("strstrTreminer", QStringLiteral("Terminer"))
                         : text("strstrNext", QStringLiteral("&Suivant")) + QStringLiteral(" >"));
    setWindowTitle(text("strstrAssistant", QStringLiteral("Assistant du 1er démarrage de Tradivo - ")) +
                   QStringLiteral("   (") + text("strstrEtape", QStringLiteral("Etape")).left(10) +
                   QStringLiteral(" %1/%2)").arg(index + 1).arg(kPageCount));
}

// Pages before LastPage are checked with the full current values. A refusal shows a box titled
// from kTitles, or "Erreur" for an incorrect period, and focus moves to the currency name or the
// company name. On LastPage, everything is saved with the program folder, saved_ is set and the
// dialog ends with mrOk.
void TfrmFirstStartAssist::next()
{
    const int current = page();
    const fs::FirstStartValues v = values();
    if (current < fs::LastPage) {
        if (const Refusal out = fs::checkFirstStartPage(current, v, newDossier_); !out.ok()) {
            static const QMap<int, QPair<const char *, const char *>> kTitles = {
                {fs::EditionPage, {"strstrVariante", "Variante application"}},
                {fs::EntityPage, {"strstrTypeEntite", "Type d'entités"}},
                {fs::RegionalPage, {"strstrRegionalSetting", "Paramètres régionaux"}},
                {fs::CompanyPage, {"strstrCoordonnees", "Coordonnées"}},
                {fs::YearPage, {"strstrExercice", "Exercice commercial"}}};
            const auto t = kTitles.value(current);
            if (current == fs::RegionalPage)
                edMonnaie->setFocus();
            if (current == fs::CompanyPage)
                edNomSociete->setFocus();
            refuseBox(out.is("strmsgIncorrectPeriod") ? text("strstrError", QStringLiteral("Erreur"))
                                                      : text(t.first, QString::fromUtf8(t.second)),
                      out.text());
        }
        showPage(current + 1);
        return;
    }
    const Refusal out =
        fs::saveFirstStartValues(company_, common_, v, newDossier_, actingUser_, tdv::os::programFolder());
    if (!out.ok())
        refuseBox(text("strstrError", QStringLiteral("Erreur")), out.text(), tdv::ui::Icon::Error);
    saved_ = true;
    setModalResult(tdv::ui::mrOk);
}

// Does nothing on the first page.
void TfrmFirstStartAssist::previous()
{
    if (page() > 0)
        showPage(page() - 1);
}

// noticeShown_ limits the new-folder notice to the first time the window is shown.
void TfrmFirstStartAssist::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    if (newDossier_ && !noticeShown_) {
        noticeShown_ = true;
        warnBox(text("strstrInformation", QStringLiteral("Information")),
                text("strmsgInfos",
                     QStringLiteral("Certains paramétrages ont déjà été renseignés lors du 1er "
                                    "démarrage.\nIls sont désactivés : ignorez donc leurs étapes.")),
                tdv::ui::Icon::Information);
    }
}

// The prompt starts with the label's current text. A blank or whitespace-only answer keeps the
// label, and any other answer is cut to 30 characters. values later reads the label texts back as
// the stored fiscal captions.
void TfrmFirstStartAssist::renameLabel(QLabel *label, const char *titleKey, const char *title,
                                       const char *promptKey, const char *prompt)
{
    const QString answer = tdv::ui::inputBox(text(titleKey, QString::fromUtf8(title)),
                                             text(promptKey, QString::fromUtf8(prompt)), label->text(), this);
    if (!answer.trimmed().isEmpty())
        label->setText(answer.left(30));
}

// Only double-clicks on the four fiscal labels are handled. Every event, handled or not, is still
// passed on to Form::eventFilter.
bool TfrmFirstStartAssist::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == lblRC)
            renameLabel(lblRC, "strstrLibelle1", "Libellé 1", "strstrNewLibelle1",
                        "Nouvelle désignation du libellé 1");
        else if (watched == lblCodeFiscal)
            renameLabel(lblCodeFiscal, "strstrLibelle2", "Libellé 2", "strstrNewLibelle2",
                        "Nouvelle désignation du libellé 2");
        else if (watched == lblArtImpo)
            renameLabel(lblArtImpo, "strstrLibelle3", "Libellé 3", "strstrNewLibelle3",
                        "Nouvelle désignation du libellé 3");
        else if (watched == lblNIS)
            renameLabel(lblNIS, "strstrLibelle4", "Libellé 4", "strstrNewLibelle4",
                        "Nouvelle désignation du libellé 4");
    }
    return Form::eventFilter(watched, event);
}

} // namespace annexa
