#include "shell/app/TfmParametreGlobaux.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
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
const QStringList kSubCurrencyWords{QStringLiteral("Centimes"), QStringLiteral("Millimes"),
                                    QStringLiteral("Aucun"), QString()};

const QString kDecimalDigitsEntry = QStringLiteral("\\SYSTEM\\FORMATS\\NUMBER;DECIMALDIGITS");

QLabel *example(const QString &text, QWidget *parent, const QString &name)
{
    auto *label = named(new QLabel(text, parent), name);
    QPalette muted = label->palette();
    muted.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    label->setPalette(muted);
    return label;
}

tdv::db::Table &configTable()
{
    if (!DataModule1)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                   QStringLiteral("The data module does not exist"));
    return DataModule1->ConfigApp;
}

} // namespace

TfmParametreGlobaux::TfmParametreGlobaux(QWidget *owner) : Form(owner, QStringLiteral("TfmParametreGlobaux"))
{
    setWindowTitle(QStringLiteral("Paramètres globaux"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    // ---- the currency and the decimals
    auto *tsMonnaie = named(new QWidget(PageControl1), QStringLiteral("tsMonnaie"));
    auto *money = new QFormLayout(tsMonnaie);
    money->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    edCurrencyName = named(new QLineEdit(tsMonnaie), QStringLiteral("edCurrencyName"));
    edCurrencyName->setMaxLength(20);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(edCurrencyName);
    nameRow->addWidget(example(QStringLiteral("Ex: Euros, Dinars, Francs ,  ...."), tsMonnaie,
                               QStringLiteral("lblExampleName")));
    money->addRow(named(new QLabel(QStringLiteral("Nom de la monnaie :"), tsMonnaie),
                        QStringLiteral("lblCurrencyName")),
                  nameRow);
    edCurrencySymbol = named(new QLineEdit(tsMonnaie), QStringLiteral("edCurrencySymbol"));
    edCurrencySymbol->setMaxLength(5);
    edCurrencySymbol->setMaximumWidth(80);
    auto *symbolRow = new QHBoxLayout;
    symbolRow->addWidget(edCurrencySymbol);
    symbolRow->addWidget(
        example(QStringLiteral("Ex: €, DA, Fr,  DH, ...."), tsMonnaie, QStringLiteral("lblExampleSymbol")),
        1);
    money->addRow(
        named(new QLabel(QStringLiteral("Symbole :"), tsMonnaie), QStringLiteral("lblCurrencySymbol")),
        symbolRow);
    cboSubCurrency = named(new QComboBox(tsMonnaie), QStringLiteral("cboSubCurrency"));
    cboSubCurrency->addItems(
        {QStringLiteral("Centimes"), QStringLiteral("Millimes"), QStringLiteral("Aucun"), QString()});
    money->addRow(named(new QLabel(QStringLiteral("Subdivision monétaire :"), tsMonnaie),
                        QStringLiteral("lblSubCurrency")),
                  cboSubCurrency);

    auto decimalRow = [&](QSpinBox *&spin, QLabel *&sample, const QString &spinName,
                          const QString &sampleName) {
        spin = named(new QSpinBox(tsMonnaie), spinName);
        spin->setRange(0, 5);
        sample = named(new QLabel(DecimalSample(0), tsMonnaie), sampleName);
        sample->setMinimumWidth(90);
        auto *row = new QHBoxLayout;
        row->addWidget(spin);
        row->addWidget(sample, 1);
        connect(spin, &QSpinBox::valueChanged, sample,
                [sample](int d) { sample->setText(DecimalSample(d)); });
        return row;
    };
    money->addRow(named(new QLabel(QStringLiteral("Décimale de la monnaie :"), tsMonnaie),
                        QStringLiteral("lblDecimalCurrency")),
                  decimalRow(seDecimalCurrency, lblSampleCurrency, QStringLiteral("seDecimalCurrency"),
                             QStringLiteral("lblSampleCurrency")));
    money->addRow(named(new QLabel(QStringLiteral("Décimale pour les quantités"), tsMonnaie),
                        QStringLiteral("lblDecimalQuantity")),
                  decimalRow(seDecimalQuantity, lblSampleQuantity, QStringLiteral("seDecimalQuantity"),
                             QStringLiteral("lblSampleQuantity")));
    cboArrondi = named(new QComboBox(tsMonnaie), QStringLiteral("cboArrondi"));
    cboArrondi->addItems({QStringLiteral("pas d'arrondi"), QStringLiteral("Aux 1 centime"),
                          QStringLiteral("Aux 5 centimes"), QStringLiteral("Aux 10 centimes"),
                          QStringLiteral("Aux 50 centimes"), QStringLiteral("A l'euro")});
    money->addRow(
        named(new QLabel(QStringLiteral("Arrondir les montants"), tsMonnaie), QStringLiteral("lblArrondi")),
        cboArrondi);
    PageControl1->addTab(tsMonnaie, QStringLiteral("&Monnaie"));

    // ---- the postal codes
    auto *tsCodesPostaux = named(new QWidget(PageControl1), QStringLiteral("tsCodesPostaux"));
    auto *postal = new QVBoxLayout(tsCodesPostaux);
    rgCodePostaux = named(new QGroupBox(QStringLiteral("Codes départementaux"), tsCodesPostaux),
                          QStringLiteral("rgCodePostaux"));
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
    postal->addWidget(rgCodePostaux);
    lblEnglishUsers = named(new QLabel(tsCodesPostaux), QStringLiteral("lblEnglishUsers"));
    lblEnglishUsers->setWordWrap(true);
    lblEnglishUsers->hide();
    postal->addWidget(lblEnglishUsers);
    postal->addStretch(1);
    PageControl1->addTab(tsCodesPostaux, QStringLiteral("Codes &postaux"));

    // ---- the storage entities
    auto *tsEntites = named(new QWidget(PageControl1), QStringLiteral("tsEntites"));
    auto *entities = new QVBoxLayout(tsEntites);
    rgEntity = named(new QGroupBox(QStringLiteral("Désignation des entités de stockage :"), tsEntites),
                     QStringLiteral("rgEntity"));
    auto *words = new QVBoxLayout(rgEntity);
    rbDepot = named(new QRadioButton(QStringLiteral("Dépôt"), rgEntity), QStringLiteral("rbDepot"));
    rbMagasin = named(new QRadioButton(QStringLiteral("Magasin"), rgEntity), QStringLiteral("rbMagasin"));
    rbService = named(new QRadioButton(QStringLiteral("Service"), rgEntity), QStringLiteral("rbService"));
    rbAutre =
        named(new QRadioButton(QStringLiteral("Autre, précisez :"), rgEntity), QStringLiteral("rbAutre"));
    edAutre = named(new QLineEdit(rgEntity), QStringLiteral("edAutre"));
    edAutre->setMaxLength(30);
    edAutre->hide();
    for (QRadioButton *b : {rbDepot, rbMagasin, rbService})
        words->addWidget(b);
    auto *other = new QHBoxLayout;
    other->addWidget(rbAutre);
    other->addWidget(edAutre, 1);
    words->addLayout(other);
    entities->addWidget(rgEntity);
    entities->addStretch(1);
    PageControl1->addTab(tsEntites, QStringLiteral("&Entités"));

    // ---- formulas of landed costs and stamp duty: not edited here
    auto *tsCalcul = named(new QWidget(PageControl1), QStringLiteral("tsCalcul"));
    PageControl1->addTab(tsCalcul, QStringLiteral("&Calcul"));
    PageControl1->setTabVisible(PageControl1->indexOf(tsCalcul), false);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    cmdHelp = addButton(QStringLiteral("cmdHelp"), QStringLiteral("&Aide"), tdv::ui::mrNone, buttons);
    buttons->addStretch(1);
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), tdv::ui::mrNone, buttons);
    cmdOk->setDefault(true);
    cmdCancel =
        addButton(QStringLiteral("cmdCancel"), QStringLiteral("A&nnuler"), tdv::ui::mrCancel, buttons);

    connect(cboSubCurrency, &QComboBox::activated, this, [this] { cboSubCurrencyChange(); });
    for (QRadioButton *b : {rbDepot, rbMagasin, rbService, rbAutre})
        connect(b, &QRadioButton::toggled, this, [this] { entityClicked(); });
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, &TfmParametreGlobaux::cmdOkClick);
    tdv::ui::connectAction(cmdHelp, &QPushButton::clicked, this,
                           [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/parametres-globaux")); });

    translate();
    FormShow();
    resize(sizeHint().expandedTo(QSize(560, 0)));
}

TfmParametreGlobaux::~TfmParametreGlobaux()
{
    if (fmParametreGlobaux == this)
        fmParametreGlobaux = nullptr;
}

QString TfmParametreGlobaux::text(const QString &key, const QString &french) const
{
    return tdv::i18n::message(objectName(), key, french);
}

int TfmParametreGlobaux::RoundingValue(int index)
{
    return index >= 0 && index < int(std::size(kRoundingValues)) ? kRoundingValues[index] : 0;
}

int TfmParametreGlobaux::RoundingIndex(int value)
{
    for (int i = 0; i < int(std::size(kRoundingValues)); ++i)
        if (kRoundingValues[i] == value)
            return i;
    return -1;
}

QString TfmParametreGlobaux::DecimalSample(int decimals)
{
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
    lblEnglishUsers->setVisible(Language == 2);

    // 2. The row as it is now (another workstation may have changed it).
    tdv::db::Table &config = configTable();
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
    int subIndex = cboSubCurrency->findText(loadedSubCurrency_);
    if (subIndex < 0)
        subIndex = kSubCurrencyWords.indexOf(loadedSubCurrency_);
    if (subIndex < 0) {
        cboSubCurrency->addItem(loadedSubCurrency_);
        subIndex = cboSubCurrency->count() - 1;
    }
    loadedSubCurrencyIndex_ = subIndex;
    cboSubCurrency->setCurrentIndex(subIndex);
    seDecimalCurrency->setValue(field("DECIMAL_CURRENCY")->asInteger());
    seDecimalQuantity->setValue(field("DECIMAL_QUANTITY")->asInteger());
    lblSampleCurrency->setText(DecimalSample(seDecimalCurrency->value()));
    lblSampleQuantity->setText(DecimalSample(seDecimalQuantity->value()));
    loadedDecimalCurrency_ = field("DECIMAL_CURRENCY")->asInteger();

    // 3. The rounding step; a value no entry has selects nothing.
    loadedArrondi_ = field("TAUX_ARRONDI")->value();
    cboArrondi->setCurrentIndex(RoundingIndex(qRound(field("TAUX_ARRONDI")->asFloat())));

    // 4. The entity word, from the global setting (exact comparisons).
    if (EntityWord == QStringLiteral("dépôt"))
        rbDepot->setChecked(true);
    else if (EntityWord == QLatin1String("magasin"))
        rbMagasin->setChecked(true);
    else if (EntityWord == QLatin1String("service"))
        rbService->setChecked(true);
    else {
        rbAutre->setChecked(true);
        edAutre->setText(EntityWord);
    }
    entityClicked();

    // 5. The country of the postal codes.
    loadedCodePostaux_ = field("Table_code_postaux")->asString();
    const QList<std::pair<QRadioButton *, QString>> countries{{rbFrancais, QStringLiteral("fr")},
                                                              {rbAlgerien, QStringLiteral("ag")},
                                                              {rbMarocain, QStringLiteral("mo")},
                                                              {rbTunisien, QStringLiteral("ts")}};
    for (const auto &[button, code] : countries)
        if (code == loadedCodePostaux_)
            button->setChecked(true);
}

void TfmParametreGlobaux::cboSubCurrencyChange()
{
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

void TfmParametreGlobaux::cmdOkClick()
{
    // The other word is asked for before anything is written, so that a
    // missing word loses nothing already stored.
    if (rbAutre->isChecked() && edAutre->text().trimmed().isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            text(QStringLiteral("strstrEntityName"), QStringLiteral("Désignation des entités")),
            text(QStringLiteral("strmsgEnterEntityName"),
                 QStringLiteral("Veuillez préciser le type d'entités.")),
            tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, this);
        PageControl1->setCurrentWidget(PageControl1->findChild<QWidget *>(QStringLiteral("tsEntites")));
        edAutre->setFocus();
        return;
    }

    // 1. The engine's number format follows the currency decimals.
    if (seDecimalCurrency->value() != loadedDecimalCurrency_)
        SetBdeConfigParameter(kDecimalDigitsEntry, QString::number(seDecimalCurrency->value()));

    // 2. The row.
    tdv::db::Table &config = configTable();
    if (!config.isActive())
        config.open();
    config.first();
    config.edit();
    auto field = [&config](const char *name) { return config.fieldByName(QString::fromLatin1(name)); };
    field("currency_name")->setAsString(edCurrencyName->text());
    field("currency_symbole")->setAsString(edCurrencySymbol->text());
    // The stored word is kept while its entry stays chosen (it may be the
    // other language's word); a new choice stores the word shown.
    QString subCurrency = cboSubCurrency->currentText();
    if (cboSubCurrency->currentIndex() == loadedSubCurrencyIndex_)
        subCurrency = loadedSubCurrency_;
    else if (cboSubCurrency->currentIndex() == Aucun)
        subCurrency.clear();
    field("SUB_CURRENCY_NAME")->setAsString(subCurrency);
    field("DECIMAL_CURRENCY")->setAsInteger(seDecimalCurrency->value());
    field("DECIMAL_QUANTITY")->setAsInteger(seDecimalQuantity->value());
    if (cboArrondi->currentIndex() >= 0)
        field("TAUX_ARRONDI")->setAsInteger(RoundingValue(cboArrondi->currentIndex()));
    else
        field("TAUX_ARRONDI")->setValue(loadedArrondi_);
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
    config.post();
    config.flushBuffers();

    // 3. The global settings from the row; the currency's name and symbol
    //    are the open company's.
    EntityWord = field("ENTITY")->asString();
    Edition = field("User_app")->asString();
    DecimalQuantity = quint16(field("DECIMAL_QUANTITY")->asInteger());
    DecimalCurrency = quint16(field("DECIMAL_CURRENCY")->asInteger());
    DecimalTaxe = quint16(field("DECIMAL_TAXE")->asInteger());
    SubCurrencyName = QLatin1Char(' ') + field("SUB_CURRENCY_NAME")->asString();
    if (DossierOpen && DataModule1) {
        tdv::db::Table &company = DataModule1->parametre;
        const bool wasActive = company.isActive();
        if (!wasActive)
            company.open();
        company.first();
        if (!company.isEmpty()) {
            CurrencyName = company.fieldByName(QStringLiteral("currency_name"))->asString();
            CurrencySymbol = company.fieldByName(QStringLiteral("currency_symbole"))->asString();
        }
        if (!wasActive)
            company.close();
    }

    // 5. Defaults, and the settings take effect at the next start.
    if (EntityWord.isEmpty())
        EntityWord = QStringLiteral("depot");
    if (Edition.isEmpty())
        Edition = QStringLiteral("expert");
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(
        text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
        text(QStringLiteral("strmsgRestartApp"),
             QStringLiteral("Pour que les modifications soient effectives,\rvous devez redémarrer "
                            "le programme.")),
        tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
    setModalResult(tdv::ui::mrOk);
}
