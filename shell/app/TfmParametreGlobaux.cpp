/*
 * Builds the "Paramètres globaux" card window over the data module's ConfigApp table and moves its
 * first row in and out of the widgets. The constructor lays out the currency, postal-code and
 * entity pages, plus a calculation page it hides, then calls FormShow. FormShow refreshes or opens
 * the table, fills the widgets and keeps the loaded values of fields whose stored value may match
 * no choice in the window. validate refuses an empty other entity word before anything is written,
 * storeValues puts the widgets into the row in edit mode and leaves posting to the card, and apply
 * flushes the table, reloads the global settings and asks for a restart.
 */
#include "shell/app/TfmParametreGlobaux.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using tdv::ui::named;

namespace {

// cboArrondi's entries and their TAUX_ARRONDI values.
constexpr int kRoundingValues[] = {0, 100, 20, 10, 2, 1};
// cboSubCurrency's entries: the currency decimals each one sets.
enum SubCurrencyEntry { Centimes = 0, Millimes = 1, Aucun = 2, Empty = 3 };
// The French words of the sub-currency entries, indexed by SubCurrencyEntry; FormShow falls back
// to them when the translated combo text misses, so a word stored in French still selects its
// entry.
const QStringList kSubCurrencyWords{QStringLiteral("Centimes"), QStringLiteral("Millimes"),
                                    QStringLiteral("Aucun"), QString()};

// The engine configuration entry that storeValues writes when the currency decimals change.
const QString kDecimalDigitsEntry = QStringLiteral("\\SYSTEM\\FORMATS\\NUMBER;DECIMALDIGITS");

// A hint label beside a field, given an object name and drawn in muted grey through its palette.
QLabel *example(const QString &text, QWidget *parent, const QString &name)
{
    auto *label = named(new QLabel(text, parent), name);
    QPalette muted = label->palette();
    muted.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    label->setPalette(muted);
    return label;
}

// Every use of the config table goes through here, so a missing DataModule1 raises an EngineError
// NotFound rather than a null dereference.
tdv::db::Table &configTable()
{
    if (!DataModule1)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                   QStringLiteral("The data module does not exist"));
    return DataModule1->ConfigApp;
}

} // namespace

TfmParametreGlobaux::TfmParametreGlobaux(QWidget *owner)
    : CardWindow(owner, QStringLiteral("TfmParametreGlobaux"))
{
    setWindowTitle(QStringLiteral("Paramètres globaux"));
    setDataSource(new tdv::ui::DataSource(&configTable(), this, QStringLiteral("dsConfig")));
    // PageControl1 aliases the card's tab widget; validate uses it to bring the entity page
    // forward.
    PageControl1 = pages();

    // ---- the currency and the decimals
    tdv::ui::kit::FormRows money = addPage(QStringLiteral("tsMonnaie"), QStringLiteral("&Monnaie"));
    QWidget *tsMonnaie = money.page();
    edCurrencyName = named(new QLineEdit(tsMonnaie), QStringLiteral("edCurrencyName"));
    edCurrencyName->setMaxLength(20);
    money.add(QStringLiteral("lblCurrencyName"), QStringLiteral("Nom de la monnaie :"),
              {edCurrencyName, example(QStringLiteral("Ex: Euros, Dinars, Francs ,  ...."), tsMonnaie,
                                       QStringLiteral("lblExampleName"))});
    edCurrencySymbol = named(new QLineEdit(tsMonnaie), QStringLiteral("edCurrencySymbol"));
    edCurrencySymbol->setMaxLength(5);
    edCurrencySymbol->setMaximumWidth(80);
    money.add(QStringLiteral("lblCurrencySymbol"), QStringLiteral("Symbole :"),
              {edCurrencySymbol, example(QStringLiteral("Ex: €, DA, Fr,  DH, ...."), tsMonnaie,
                                         QStringLiteral("lblExampleSymbol"))});
    cboSubCurrency = named(new QComboBox(tsMonnaie), QStringLiteral("cboSubCurrency"));
    // The entry order must match SubCurrencyEntry, because cboSubCurrencyChange and storeValues
    // compare indexes with it; the empty fourth entry presets no decimals.
    cboSubCurrency->addItems(
        {QStringLiteral("Centimes"), QStringLiteral("Millimes"), QStringLiteral("Aucun"), QString()});
    money.add(QStringLiteral("lblSubCurrency"), QStringLiteral("Subdivision monétaire :"), cboSubCurrency);

    // Builds a spin box limited to 0–5 decimals with a sample label that follows each change, for
    // example 3 shows "0 000.000".
    auto decimalRow = [&](QSpinBox *&spin, QLabel *&sample, const QString &spinName,
                          const QString &sampleName, const QString &labelName, const QString &label) {
        spin = named(new QSpinBox(tsMonnaie), spinName);
        spin->setRange(0, 5);
        sample = named(new QLabel(DecimalSample(0), tsMonnaie), sampleName);
        sample->setMinimumWidth(90);
        connect(spin, &QSpinBox::valueChanged, sample,
                [sample](int d) { sample->setText(DecimalSample(d)); });
        money.add(labelName, label, {spin, sample});
    };
    decimalRow(seDecimalCurrency, lblSampleCurrency, QStringLiteral("seDecimalCurrency"),
               QStringLiteral("lblSampleCurrency"), QStringLiteral("lblDecimalCurrency"),
               QStringLiteral("Décimale de la monnaie :"));
    decimalRow(seDecimalQuantity, lblSampleQuantity, QStringLiteral("seDecimalQuantity"),
               QStringLiteral("lblSampleQuantity"), QStringLiteral("lblDecimalQuantity"),
               QStringLiteral("Décimale pour les quantités"));
    cboArrondi = named(new QComboBox(tsMonnaie), QStringLiteral("cboArrondi"));
    // The entry order must match kRoundingValues: "Aux 5 centimes" is index 2, which stores 20
    // steps per currency unit (100 / 5).
    cboArrondi->addItems({QStringLiteral("pas d'arrondi"), QStringLiteral("Aux 1 centime"),
                          QStringLiteral("Aux 5 centimes"), QStringLiteral("Aux 10 centimes"),
                          QStringLiteral("Aux 50 centimes"), QStringLiteral("A l'euro")});
    money.add(QStringLiteral("lblArrondi"), QStringLiteral("Arrondir les montants"), cboArrondi);

    // ---- the postal codes
    tdv::ui::kit::FormRows postal =
        addPage(QStringLiteral("tsCodesPostaux"), QStringLiteral("Codes &postaux"));
    rgCodePostaux = named(new QGroupBox(QStringLiteral("Codes départementaux"), postal.page()),
                          QStringLiteral("rgCodePostaux"));
    // The four buttons share rgCodePostaux as parent, so Qt's auto-exclusivity lets only one be
    // checked.
    auto *countries = new QVBoxLayout(rgCodePostaux);
    rbFrancais =
        named(new QRadioButton(QStringLiteral("Français"), rgCodePostaux), QStringLiteral("rbFrancais"));
    rbAlgerien =
        named(new QRadioButton(QStringLiteral("Algériens"), rgCodePostaux), QStringLiteral("rbAlgerien"));
    rbMarocain =
        named(new QRadioButton(QStringLiteral("Marocains"), rgCodePostaux), QStringLiteral("rbMarocain"));
    rbTunisien =
        named(new QRadioButton(QStringLiteral("Tunisiens"), rgCodePostaux), QStringLiteral("rbTunisien"));
    for (QRadioButton *b : {rbFrancais, rbAlgerien, rbMarocain, rbTunisien})
        countries->addWidget(b);
    postal.addWide(rgCodePostaux);
    lblEnglishUsers = named(new QLabel(postal.page()), QStringLiteral("lblEnglishUsers"));
    lblEnglishUsers->setWordWrap(true);
    // Stays hidden until FormShow checks the interface language.
    lblEnglishUsers->hide();
    postal.addWide(lblEnglishUsers);

    // ---- the storage entities
    tdv::ui::kit::FormRows entities = addPage(QStringLiteral("tsEntites"), QStringLiteral("&Entités"));
    rgEntity = named(new QGroupBox(QStringLiteral("Désignation des entités de stockage :"), entities.page()),
                     QStringLiteral("rgEntity"));
    auto *words = new QVBoxLayout(rgEntity);
    rbDepot = named(new QRadioButton(QStringLiteral("Dépôt"), rgEntity), QStringLiteral("rbDepot"));
    rbMagasin = named(new QRadioButton(QStringLiteral("Magasin"), rgEntity), QStringLiteral("rbMagasin"));
    rbService = named(new QRadioButton(QStringLiteral("Service"), rgEntity), QStringLiteral("rbService"));
    rbAutre =
        named(new QRadioButton(QStringLiteral("Autre, précisez :"), rgEntity), QStringLiteral("rbAutre"));
    edAutre = named(new QLineEdit(rgEntity), QStringLiteral("edAutre"));
    edAutre->setMaxLength(30);
    // Shown only while rbAutre is checked, through entityClicked.
    edAutre->hide();
    for (QRadioButton *b : {rbDepot, rbMagasin, rbService})
        words->addWidget(b);
    auto *other = new QHBoxLayout;
    other->addWidget(rbAutre);
    other->addWidget(edAutre, 1);
    words->addLayout(other);
    entities.addWide(rgEntity);

    // ---- formulas of landed costs and stamp duty: not edited here
    const tdv::ui::kit::FormRows calcul = addPage(QStringLiteral("tsCalcul"), QStringLiteral("&Calcul"));
    // The page is still created but its tab is hidden, so it never shows.
    PageControl1->setTabVisible(PageControl1->indexOf(calcul.page()), false);

    addStandardButtons([] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/parametres-globaux")); });
    cmdOk = okButton();
    cmdCancel = cancelButton();
    // The help button made by addStandardButtons is looked up by its object name.
    cmdHelp = findChild<QPushButton *>(QStringLiteral("cmdHelp"));

    // activated fires only for a user's choice, so FormShow's setCurrentIndex leaves the stored
    // DECIMAL_CURRENCY untouched.
    connect(cboSubCurrency, &QComboBox::activated, this, [this] { cboSubCurrencyChange(); });
    for (QRadioButton *b : {rbDepot, rbMagasin, rbService, rbAutre})
        connect(b, &QRadioButton::toggled, this, [this] { entityClicked(); });

    // Translation runs first, so FormShow's findText compares with the translated entries.
    translate();
    FormShow();
    resize(sizeHint().expandedTo(QSize(560, 0)));
}

TfmParametreGlobaux::~TfmParametreGlobaux() = default;

int TfmParametreGlobaux::RoundingValue(int index)
{
    // An index outside the list, such as -1 for no selection, gives 0.
    return index >= 0 && index < int(std::size(kRoundingValues)) ? kRoundingValues[index] : 0;
}

int TfmParametreGlobaux::RoundingIndex(int value)
{
    // Linear search, for example 20 gives 2 and 5 gives -1.
    for (int i = 0; i < int(std::size(kRoundingValues)); ++i)
        if (kRoundingValues[i] == value)
            return i;
    return -1;
}

QString TfmParametreGlobaux::DecimalSample(int decimals)
{
    // For example 2 gives "0 000.00"; zero or a negative count gives "0 000".
    return decimals <= 0 ? QStringLiteral("0 000")
                         : QStringLiteral("0 000.") + QString(decimals, QLatin1Char('0'));
}

void TfmParametreGlobaux::FormShow()
{
    // 1. The advice to English users on the postal-code page.
    lblEnglishUsers->setText(
        text(QStringLiteral("strstrEnglishUsers"),
             QStringLiteral("English users : select the French option, then edit the postal "
                            "codes to your own country's.")));
    // The advice is visible only when Language is 2.
    lblEnglishUsers->setVisible(Language == 2);

    // 2. The row as it is now (another workstation may have changed it).
    tdv::db::Table &config = configTable();
    // An open table is refreshed so that a change made on another workstation is read.
    if (config.isActive())
        config.refresh();
    else
        config.open();
    config.first();
    auto field = [&config](const char *name) { return config.fieldByName(QString::fromLatin1(name)); };
    edCurrencyName->setText(field("currency_name")->asString());
    edCurrencySymbol->setText(field("currency_symbole")->asString());
    // The word as stored: an entry's word in either language selects that
    // entry; another word stays selectable as it is.
    loadedSubCurrency_ = field("SUB_CURRENCY_NAME")->asString();
    // The translated text is tried first, then the French word, and only then is the stored word
    // kept as an extra entry.
    int subIndex = cboSubCurrency->findText(loadedSubCurrency_);
    if (subIndex < 0)
        subIndex = kSubCurrencyWords.indexOf(loadedSubCurrency_);
    if (subIndex < 0) {
        // The appended entry comes after every SubCurrencyEntry value, so choosing it leaves the
        // decimals as they are.
        cboSubCurrency->addItem(loadedSubCurrency_);
        subIndex = cboSubCurrency->count() - 1;
    }
    // storeValues compares the current entry with this index to decide whether to write the stored
    // word back unchanged.
    loadedSubCurrencyIndex_ = subIndex;
    cboSubCurrency->setCurrentIndex(subIndex);
    seDecimalCurrency->setValue(field("DECIMAL_CURRENCY")->asInteger());
    seDecimalQuantity->setValue(field("DECIMAL_QUANTITY")->asInteger());
    // The samples are set directly, because valueChanged is not emitted when the loaded value
    // equals the spin box's current one.
    lblSampleCurrency->setText(DecimalSample(seDecimalCurrency->value()));
    lblSampleQuantity->setText(DecimalSample(seDecimalQuantity->value()));
    // Kept so that storeValues writes the engine's number format only when the currency decimals
    // change.
    loadedDecimalCurrency_ = field("DECIMAL_CURRENCY")->asInteger();

    // 3. The rounding step; a value no entry has selects nothing.
    loadedArrondi_ = field("TAUX_ARRONDI")->value();
    // The stored value is read as a float and rounded, for example 20.0 selects index 2, while 5
    // selects nothing and loadedArrondi_ is written back.
    cboArrondi->setCurrentIndex(RoundingIndex(qRound(field("TAUX_ARRONDI")->asFloat())));

    // 4. The entity word, from the global setting (exact comparisons).
    if (EntityWord == QStringLiteral("dépôt"))
        rbDepot->setChecked(true);
    else if (EntityWord == QLatin1String("magasin"))
        rbMagasin->setChecked(true);
    else if (EntityWord == QLatin1String("service"))
        rbService->setChecked(true);
    else {
        // Any other word, an empty one included, selects rbAutre; an empty word then makes
        // validate refuse until one is typed.
        rbAutre->setChecked(true);
        edAutre->setText(EntityWord);
    }
    // Called directly because setChecked on a button that is already checked emits no toggled
    // signal.
    entityClicked();

    // 5. The country of the postal codes.
    loadedCodePostaux_ = field("Table_code_postaux")->asString();
    const QList<std::pair<QRadioButton *, QString>> countries{{rbFrancais, QStringLiteral("fr")},
                                                              {rbAlgerien, QStringLiteral("ag")},
                                                              {rbMarocain, QStringLiteral("mo")},
                                                              {rbTunisien, QStringLiteral("ts")}};
    // An unknown code checks no button, and storeValues then writes loadedCodePostaux_ back.
    for (const auto &[button, code] : countries)
        if (code == loadedCodePostaux_)
            button->setChecked(true);
}

void TfmParametreGlobaux::cboSubCurrencyChange()
{
    // The empty entry and an appended stored word fall to the default case and keep the decimals.
    switch (cboSubCurrency->currentIndex()) {
    case Centimes:
        seDecimalCurrency->setValue(2);
        break;
    case Millimes:
        seDecimalCurrency->setValue(3);
        break;
    case Aucun:
        seDecimalCurrency->setValue(0);
        break;
    default:
        break;
    }
}

void TfmParametreGlobaux::entityClicked()
{
    edAutre->setVisible(rbAutre->isChecked());
}

bool TfmParametreGlobaux::validate()
{
    // Passes unless rbAutre is checked with an empty or blank word.
    if (!rbAutre->isChecked() || !edAutre->text().trimmed().isEmpty())
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(
        text(QStringLiteral("strstrEntityName"), QStringLiteral("Désignation des entités")),
        text(QStringLiteral("strmsgEnterEntityName"), QStringLiteral("Veuillez préciser le type d'entités.")),
        tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, this);
    // Brings the entity page forward and puts the focus in the box that needs the word.
    PageControl1->setCurrentWidget(PageControl1->findChild<QWidget *>(QStringLiteral("tsEntites")));
    edAutre->setFocus();
    return false;
}

void TfmParametreGlobaux::storeValues()
{
    // 1. The engine's number format follows the currency decimals.
    if (seDecimalCurrency->value() != loadedDecimalCurrency_)
        SetBdeConfigParameter(kDecimalDigitsEntry, QString::number(seDecimalCurrency->value()));

    // 2. The row (posted by the card).
    tdv::db::Table &config = configTable();
    // Opened here if it is not active, so the row can be edited even when the table was closed
    // after FormShow.
    if (!config.isActive())
        config.open();
    config.first();
    // The first row is put in edit mode; posting it is left to the card.
    config.edit();
    auto field = [&config](const char *name) { return config.fieldByName(QString::fromLatin1(name)); };
    field("currency_name")->setAsString(edCurrencyName->text());
    field("currency_symbole")->setAsString(edCurrencySymbol->text());
    // The stored word is kept while its entry stays chosen (it may be the
    // other language's word); a new choice stores the word shown.
    QString subCurrency = cboSubCurrency->currentText();
    // For example "Millimes" loaded at index 1 and still chosen is stored exactly as read;
    // choosing Aucun stores an empty word, and the empty entry also stores its empty text.
    if (cboSubCurrency->currentIndex() == loadedSubCurrencyIndex_)
        subCurrency = loadedSubCurrency_;
    else if (cboSubCurrency->currentIndex() == Aucun)
        subCurrency.clear();
    field("SUB_CURRENCY_NAME")->setAsString(subCurrency);
    field("DECIMAL_CURRENCY")->setAsInteger(seDecimalCurrency->value());
    field("DECIMAL_QUANTITY")->setAsInteger(seDecimalQuantity->value());
    // The index is -1 only when the loaded value matched no entry and the user chose none, and
    // then the original value is written back.
    if (cboArrondi->currentIndex() >= 0)
        field("TAUX_ARRONDI")->setAsInteger(RoundingValue(cboArrondi->currentIndex()));
    else
        field("TAUX_ARRONDI")->setValue(loadedArrondi_);
    // Starts from the loaded code, so the group with no button checked keeps the stored country.
    QString country = loadedCodePostaux_;
    if (rbFrancais->isChecked())
        country = QStringLiteral("fr");
    else if (rbAlgerien->isChecked())
        country = QStringLiteral("ag");
    else if (rbMarocain->isChecked())
        country = QStringLiteral("mo");
    else if (rbTunisien->isChecked())
        country = QStringLiteral("ts");
    field("Table_code_postaux")->setAsString(country);
    QString entity;
    if (rbDepot->isChecked())
        entity = QStringLiteral("dépôt");
    else if (rbMagasin->isChecked())
        entity = QStringLiteral("magasin");
    else if (rbService->isChecked())
        entity = QStringLiteral("service");
    else
        entity = edAutre->text().trimmed();
    field("ENTITY")->setAsString(entity);
}

void TfmParametreGlobaux::apply()
{
    tdv::db::Table &config = configTable();
    // Writes the saved row out before the settings are read back through the session's quelsor
    // database.
    config.flushBuffers();

    // 3. The global settings from the saved row; the currency's name and
    //    symbol are the open company's. 4. Defaults.
    tdv::data::loadCommonConfigGlobals(*DataModule1->Session1.openDatabase(QStringLiteral("quelsor")),
                                       tdv::data::ConfigMoment::SettingsSaved);
    // The currency name and symbol are taken from the company, so they are reloaded only while a
    // folder is open.
    if (DossierOpen)
        tdv::data::loadCompanyGlobals(DataModule1->mydb, tdv::data::CompanyPart::Currency);

    // The settings take effect at the next start.
    tdv::ui::defaultBeep();
    // The globals are reloaded now, but the message tells the user the program must restart for
    // the settings to take effect.
    tdv::ui::messageBox(
        text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
        text(QStringLiteral("strmsgRestartApp"),
             QStringLiteral("Pour que les modifications soient effectives,\rvous devez redémarrer "
                            "le programme.")),
        tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
}
