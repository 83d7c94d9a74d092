/*
 * Edits one company's parameters in a tabbed dialog whose tabs, text boxes, check boxes, spin
 * boxes, prefix boxes and counters are all built from the tables below and kept in maps keyed by
 * their column or code. The constructor loads the stored values through params_ into loaded_, and
 * showValues copies them into the widgets. On "Enregistrer", gather reads every widget back into
 * one values record that params_ validates and saves; a refusal is shown and keeps the dialog
 * open. The chosen bar-code type lives in barcodeKind_, which is set only by chooseBarcodeType
 * from the combo, and the logo lives as raw file bytes in logo.
 */
#include "shell/app/TfmParametre.h"

#include "catalogue/Banks.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/report/Barcode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

using tdv::ui::named;

namespace {

// One text box: the tab it sits on (a kPages id), the parametre column it edits and is keyed by,
// its caption, and its maximum length in characters.
struct TextField {
    const char *page;
    const char *column;
    const char *caption;
    int width;
};

// Tab id and tab caption, in tab order; the first row is tab index 0, which tblSaveClick selects
// for refusals about identification fields.
const char *const kPages[][2] = {{"tsIdentification", "&Identification"},
                                 {"tsAdresse", "&Adresse"},
                                 {"tsFiscal", "I&nfos. fiscales"},
                                 {"tsBanque", "&Banque"},
                                 {"tsDivers", "Divers"},
                                 {"tsCodeBase", "&Code base"},
                                 {"tsCodePieces", "C&ode pièces"},
                                 {"tsCompteurs", "&Compteurs"}};

// Every page named here must appear in kPages, because rows.at throws std::out_of_range for an
// unknown page. A Nom_Banque row must stay, since cmdBanque is created only for it and is
// connected after the loop.
const TextField kTexts[] = {
    {"tsIdentification", "Denomination", "Raison sociale (ligne 1)", 100},
    {"tsIdentification", "Denomination2", "Raison sociale (ligne 2)", 150},
    {"tsIdentification", "Status", "Statut juridique", 15},
    {"tsIdentification", "Capital", "Capital social", 40},
    {"tsAdresse", "Adresse_champ_1", "Adresse 1ère ligne", 100},
    {"tsAdresse", "Adresse_champ_2", "Adresse 2ème ligne", 100},
    {"tsAdresse", "Code_post", "Code postal", 5},
    {"tsAdresse", "Ville", "Ville", 30},
    {"tsAdresse", "Tel", "Tél.", 30},
    {"tsAdresse", "Fax", "Fax", 30},
    {"tsAdresse", "Email", "E-mail", 30},
    {"tsAdresse", "SiteWeb", "Site web", 40},
    {"tsFiscal", "label_rc", "Libellé 1", 30},
    {"tsFiscal", "Reg_Com", "Registre du commerce", 30},
    {"tsFiscal", "label_mf", "Libellé 2", 30},
    {"tsFiscal", "code_fis", "Immatriculation fiscale", 30},
    {"tsFiscal", "label_art", "Libellé 3", 30},
    {"tsFiscal", "art_imp", "Article d'imposition n°", 30},
    {"tsFiscal", "label_nis", "Libellé 4", 30},
    {"tsFiscal", "nis", "NIS", 30},
    {"tsBanque", "Nom_Banque", "Nom banque", 30},
    {"tsBanque", "Code_Agence", "Code agence", 10},
    {"tsBanque", "Adresse_Banque", "Adresse", 50},
    {"tsBanque", "Ville_banque", "Ville", 30},
    {"tsBanque", "No_compte_banque", "N° de compte", 30},
    {"tsBanque", "Cle", "Clé", 5},
    {"tsDivers", "currency_name", "Nom de la monnaie locale :", 20},
    {"tsDivers", "currency_symbole", "Symbole de la monnaie :", 5},
};

// Parametre column and caption of each check box on the Divers tab; gather stores each one as a
// bool.
const char *const kOptions[][2] = {
    {"ALLOW_INPUT_CODE", "&Autoriser la saisie manuelle des numéros de pièces"},
    {"CHECK_SEQUENTIAL_CODE", "&Vérifier que la saisie respecte l'ordre séquentiel de la numérotation"},
    {"CHECK_SPOOLER", "M'avertir lorsque des documents sont en attente d'impression"},
    {"CHECK_ENCOURS_STOCK", "M'avertir lorsque des lignes de stocks sont en attente de validation"},
    {"CHECK_ECHEANCE", "M'avertir lorsque des règlements arrivent à échéance"},
    {"calcul_timbre", "Activer le calcul du timbre fiscal"},
    {"ALLOW_DELETE_REGLEMENT", "Autoriser la suppression physique des règlements (déconseillé)"},
};

// Parametre column and caption of each spin box on the Divers tab, each limited to 0..9999.
const char *const kNumbers[][2] = {{"ALERT_JOUR_ECHEANCE", "Seuil d'alerte (jours)"},
                                   {"MAX_ECHEANCE_ALLOWED", "Nombre maximum d'échéances autorisées"},
                                   {"DELAI_ECHEANCE", "Durée de l'échéance"}};

// Tab, codification key and caption of each two-character document number prefix.
const char *const kPrefixes[][3] = {
    {"tsCodeBase", "Code_commande", "Commande"},
    {"tsCodeBase", "Code_reg_client", "Règlement client"},
    {"tsCodeBase", "Code_reg_four", "Règlement four."},
    {"tsCodeBase", "Code_avoir_client", "Avoir client"},
    {"tsCodeBase", "Code_famille", "Famille"},
    {"tsCodeBase", "Code_article", "Article"},
    {"tsCodeBase", "Code_client", "Code client"},
    {"tsCodeBase", "Code_four", "Code four."},
    {"tsCodeBase", "Code_avoir_four", "Avoir fournisseur"},
    {"tsCodeBase", "Code_Depot", "Code dépôt"},
    {"tsCodeBase", "Code_Bon_Sortie", "Bon de sortie"},
    {"tsCodeBase", "Code_bon_entree", "Bon d'entrée"},
    {"tsCodeBase", "Code_production", "Production"},
    {"tsCodeBase", "Code_bon_rec", "Bon de réception"},
    {"tsCodePieces", "Code_facture_client", "Facture doit"},
    {"tsCodePieces", "Code_proforma", "Facture proforma"},
    {"tsCodePieces", "Code_bl", "Bon de livraison"},
    {"tsCodePieces", "Code_bon_commande", "Bon de commande"},
};

// Counter code and caption of each document counter on the Compteurs tab; the code also names its
// spin box, e.g. "FC" gives "seFC".
const char *const kCounterCaptions[][2] = {
    {"PC", "Facture client proforma :"},  {"FC", "Facture client doit :"},
    {"BL", "Bons de livraison client :"}, {"AV", "Facture d'avoir client :"},
    {"AC", "Facture d'acompte client :"}, {"CF", "Bons de commande fournisseur :"},
    {"BP", "Bons de caisse :"},           {"BR", "Bon de réception :"},
};

// Stored words for the stock-validation radio buttons; a button's id in its group is its index
// here, so id 2 stores "FACTURE".
const char *const kKinds[] = {"COMMANDE", "LIVRAISON", "FACTURE"};

// The bar-code type list, in the order SetBarcodeTypeFromCombo reads it;
// the last entry stays empty.
const char *const kBarcodeTypes[] = {"<<aucun>>", "Code128", "EAN-13",  "UPC-E",  "EAN-8", "UPC-A",
                                     "Code39",    "Code93",  "codabar", "Code11", ""};
// The kind of each entry with a stored name, and the hint shown for it.
struct BarcodeEntry {
    // Kind as SetBarcodeTypeFromCombo and BarcodeTypeName know it, symbology for the drawing call,
    // digits drawn in the preview, and the translation key and French text of the hint.
    BarcodeKind kind;
    tdv::report::Symbology symbology;
    const char *sample;
    const char *hintKey;
    const char *hint;
};
// Rows are in the combo's order from index 1, so row i matches combo index i + 1; showValues
// relies on this when it turns a stored kind into an index.
const BarcodeEntry kBarcodeEntries[] = {
    {BarcodeKind::Code128, tdv::report::Symbology::Code128, "0000000000", "strstrHintAlpha",
     "Caractères alphanumériques"},
    {BarcodeKind::EAN13, tdv::report::Symbology::Ean13, "000000000000", "strstrHint13",
     "13 caractères numériques"},
    {BarcodeKind::UPCE, tdv::report::Symbology::UpcE, "000000", "strstrHint06", "06 caractères numériques"},
    {BarcodeKind::EAN8, tdv::report::Symbology::Ean8, "0000000", "strstrHint08", "08 caractères numériques"},
    {BarcodeKind::UPCA, tdv::report::Symbology::UpcA, "00000000000", "strstrHint13",
     "13 caractères numériques"},
    {BarcodeKind::Code39, tdv::report::Symbology::Code39, "0000000000", "strstrHintSpecial",
     "Caractères alphanumériques et spéciaux"},
    {BarcodeKind::Code93, tdv::report::Symbology::Code93, "0000000000", "strstrHintSpecial",
     "Caractères alphanumériques et spéciaux"},
    {BarcodeKind::Codabar, tdv::report::Symbology::Codabar, "A0000000000A", "strstrHintSpecial",
     "Caractères alphanumériques et spéciaux"},
};

// The sample symbol drawn at `size`, its text underneath; null when the
// encoder refuses it.
QPixmap barcodeSample(const BarcodeEntry &entry, QSize size)
{
    // Drawn as the labels and the article card draw it.
    QPixmap pixmap(size);
    // The white fill gives the symbol a background, because a new QPixmap holds undefined pixels.
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    // The symbol is drawn inside a margin of 4 pixels left and right and 3 pixels top and bottom;
    // for the 220 x 64 label that is the rectangle (4, 3, 212, 58).
    if (!tdv::report::drawBarcode(painter, QRectF(4, 3, size.width() - 8, size.height() - 6), entry.symbology,
                                  QString::fromLatin1(entry.sample)))
        return {};
    return pixmap;
}

// Decodes the tables' UTF-8 literals, so accented captions such as "Clé" are shown correctly.
QString latin(const char *s)
{
    return QString::fromUtf8(s);
}

// Builds a titled group of three exclusive radio buttons, named `name` followed by 1 to 3, with
// ids 0 to 2 matching kKinds; `captions` must hold at least three entries.
QButtonGroup *kindGroup(QWidget *owner, tdv::ui::kit::FormRows &rows, const QString &name,
                        const QString &title, const QStringList &captions)
{
    auto *box = named(new QGroupBox(title, rows.page()), name);
    auto *layout = new QHBoxLayout(box);
    auto *group = new QButtonGroup(owner);
    // No button is checked here, so until showValues finds a stored word the group's checkedId
    // stays -1.
    for (int i = 0; i < 3; ++i) {
        auto *rb = named(new QRadioButton(captions[i], box), name + QString::number(i + 1));
        group->addButton(rb, i);
        layout->addWidget(rb);
    }
    rows.addWide(box);
    return group;
}

} // namespace

// DataModule1 must exist when the dialog is built, since params_ is given a database opened by its
// Session1 together with the company database and UserName.
TfmParametre::TfmParametre(QWidget *owner, tdv::db::Database &company)
    : Form(owner, QStringLiteral("TfmParametre")), company_(company),
      params_(company, *DataModule1->Session1.openDatabase(QStringLiteral("quelsor")), UserName)
{
    setWindowTitle(QStringLiteral("Paramètres de la société"));
    auto *layout = new QVBoxLayout(this);
    pages = named(new QTabWidget(this), QStringLiteral("pcParametre"));
    layout->addWidget(pages);
    // One FormRows per tab, keyed by tab id, so the later loops can place each widget on the tab
    // its table row names.
    std::map<QString, tdv::ui::kit::FormRows> rows;
    for (const auto &page : kPages)
        rows.emplace(latin(page[0]), tdv::ui::kit::FormRows::tab(pages, latin(page[0]), latin(page[1])));

    // Each edit is named "ed_" plus its column and stored in texts under that column, so
    // showValues and gather reach it by the same key as the parameters record.
    for (const TextField &f : kTexts) {
        auto *edit = named(new QLineEdit(this), QStringLiteral("ed_") + latin(f.column));
        edit->setMaxLength(f.width);
        texts.insert(latin(f.column), edit);
        QList<QWidget *> fields{edit};
        // The bank name row also gets a "…" button that opens the bank list.
        if (latin(f.column) == QLatin1String("Nom_Banque")) {
            cmdBanque = named(new QToolButton(this), QStringLiteral("cmdBanque"));
            cmdBanque->setText(QStringLiteral("…"));
            fields << cmdBanque;
        }
        rows.at(latin(f.page)).add(QStringLiteral("lbl_") + latin(f.column), latin(f.caption), fields);
    }
    // Returns the "Initial" field of the bank picked in TfmListeBanque, or nothing when the list
    // is not closed with OK or the bank table is closed or empty.
    pickBank = [this]() -> std::optional<QString> {
        TfmListeBanque list(this);
        list.picker = true;
        if (list.Execute() != tdv::ui::mrOk || !DataModule1 || !DataModule1->banque.isActive() ||
            DataModule1->banque.isEmpty())
            return std::nullopt;
        return DataModule1->banque.fieldByName(QStringLiteral("Initial"))->asString();
    };
    connect(cmdBanque, &QToolButton::clicked, this, [this] {
        if (const std::optional<QString> initial = pickBank()) {
            QLineEdit *bank = texts.value(QStringLiteral("Nom_Banque"));
            // The chosen text is cut to the box's maximum length, 30 characters, because setText
            // ignores setMaxLength.
            bank->setText(initial->left(bank->maxLength()));
        }
    });
    auto &identification = rows.at(QStringLiteral("tsIdentification"));
    edDebutExercice = named(new QDateEdit(this), QStringLiteral("edDebutExercice"));
    edFinExercice = named(new QDateEdit(this), QStringLiteral("edFinExercice"));
    // Both dates use a calendar popup and the day/month/year display format.
    for (QDateEdit *d : {edDebutExercice, edFinExercice}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    identification.add(QStringLiteral("lblDebutExercice"), QStringLiteral("Début d'exercice"),
                       edDebutExercice);
    identification.add(QStringLiteral("lblFinExercice"), QStringLiteral("Fin d'exercice"), edFinExercice);
    imgLogo = named(new QLabel(this), QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(100, 100);
    imgLogo->setFrameShape(QFrame::Box);
    auto *insertLogo =
        named(new QPushButton(QStringLiteral("Insérer le logo..."), this), QStringLiteral("cmdInsertLogo"));
    auto *removeLogo =
        named(new QPushButton(QStringLiteral("Supprimer logo"), this), QStringLiteral("cmdRemoveLogo"));
    identification.add(QStringLiteral("lblLogo"), QStringLiteral("Logo (JPEG, 100 x 100 au plus)"),
                       {imgLogo, insertLogo, removeLogo});
    // An empty path means the file dialog was cancelled; nothing happens then. Only a file that
    // cannot be read or decoded gives the error box.
    connect(insertLogo, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QStringLiteral("JPEG Image File (*.jpg *.jpeg)"));
        if (!path.isEmpty() && !loadLogo(path)) {
            tdv::ui::warningBeep();
            tdv::ui::messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")),
                                text(QStringLiteral("strmsgBadLogo"), QStringLiteral("Image illisible :")) +
                                    QLatin1Char(' ') + path,
                                tdv::ui::Icon::Error);
        }
    });
    connect(removeLogo, &QPushButton::clicked, this, &TfmParametre::clearLogo);

    auto &divers = rows.at(QStringLiteral("tsDivers"));
    rgVente = kindGroup(this, divers, QStringLiteral("rgVente"), QStringLiteral("Déstockage (vente)"),
                        {QStringLiteral("Commandes client"), QStringLiteral("Livraisons client"),
                         QStringLiteral("Factures client")});
    rgAchat = kindGroup(this, divers, QStringLiteral("rgAchat"), QStringLiteral("Stockage (achat)"),
                        {QStringLiteral("Commandes fournisseur"), QStringLiteral("Livraisons fournisseur"),
                         QStringLiteral("Factures fournisseur")});
    for (const auto &o : kOptions) {
        auto *box = named(new QCheckBox(latin(o[1]), this), QStringLiteral("chk_") + latin(o[0]));
        options.insert(latin(o[0]), box);
        divers.addWide(box);
    }
    for (const auto &n : kNumbers) {
        auto *spin = named(new QSpinBox(this), QStringLiteral("se_") + latin(n[0]));
        // Stored values outside 0..9999 cannot be shown as they are; showValues sends negative
        // ones to 0.
        spin->setRange(0, 9999);
        numbers.insert(latin(n[0]), spin);
        divers.add(QStringLiteral("lbl_") + latin(n[0]), latin(n[1]), spin);
    }
    auto *barcodes =
        named(new QGroupBox(QStringLiteral("Codes à barres"), this), QStringLiteral("gbBarcode"));
    tdv::ui::kit::FormRows barcodeRows(barcodes);
    cbBarcodeType = named(new QComboBox(this), QStringLiteral("cbBarcodeType"));
    for (const char *type : kBarcodeTypes)
        cbBarcodeType->addItem(latin(type));
    lblBarcodeHint = named(new QLabel(this), QStringLiteral("lblBarcodeHint"));
    barcodeRows.add(QStringLiteral("lblBarcodeType"), QStringLiteral("Type code à barres :"),
                    {cbBarcodeType, lblBarcodeHint});
    edBarcodeCountry = named(new QLineEdit(this), QStringLiteral("edBarcodeCountry"));
    edBarcodeCountry->setMaxLength(3);
    edBarcodeCountry->setMaximumWidth(60);
    barcodeRows.add(QStringLiteral("lblBarcodeCountry"), QStringLiteral("Code pays :"), edBarcodeCountry);
    imgBarcodeSample = named(new QLabel(this), QStringLiteral("imgBarcodeSample"));
    imgBarcodeSample->setFixedSize(220, 64);
    imgBarcodeSample->setAlignment(Qt::AlignCenter);
    imgBarcodeSample->setFrameShape(QFrame::Box);
    barcodeRows.add(QStringLiteral("lblBarcodeSample"), QStringLiteral("Exemple :"), imgBarcodeSample);
    divers.addWide(barcodes);
    // The combo's signal drives chooseBarcodeType, which both shows the preview and sets
    // barcodeKind_, the value that gather saves.
    connect(cbBarcodeType, &QComboBox::currentIndexChanged, this, &TfmParametre::chooseBarcodeType);

    // Sequential checking goes with manual numbers.
    QCheckBox *manual = options.value(QStringLiteral("ALLOW_INPUT_CODE"));
    QCheckBox *sequential = options.value(QStringLiteral("CHECK_SEQUENTIAL_CODE"));
    // Turning manual input off also unchecks sequential checking, so the two are never saved as
    // checked without manual input.
    connect(manual, &QCheckBox::toggled, this, [sequential](bool on) {
        sequential->setEnabled(on);
        if (!on)
            sequential->setChecked(false);
    });
    // When the global StampMode is "N", the stamp check box still shows its stored value but
    // cannot be changed.
    if (StampMode == QLatin1String("N"))
        options.value(QStringLiteral("calcul_timbre"))->setEnabled(false);

    // One validator is shared by all prefix boxes and owned by the dialog: at most two characters,
    // each a capital letter or a dot, so "F." and "FC" pass while a lower-case "f" cannot be
    // typed.
    auto *prefixValidator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Z.]{0,2}")), this);
    for (const auto &p : kPrefixes) {
        auto *edit = named(new QLineEdit(this), QStringLiteral("ed_") + latin(p[1]));
        edit->setMaxLength(2);
        edit->setValidator(prefixValidator);
        prefixes.insert(latin(p[1]), edit);
        rows.at(latin(p[0])).add(QStringLiteral("lbl_") + latin(p[1]), latin(p[2]), edit);
    }
    for (const auto &c : kCounterCaptions) {
        auto *spin = named(new QSpinBox(this), QStringLiteral("se") + latin(c[0]));
        // Counters accept up to eight digits, 0..99999999.
        spin->setRange(0, 99999999);
        counters.insert(latin(c[0]), spin);
        rows.at(QStringLiteral("tsCompteurs")).add(QStringLiteral("lbl") + latin(c[0]), latin(c[1]), spin);
    }
    rows.at(QStringLiteral("tsCompteurs"))
        .addWide(
            named(new QLabel(
                      QStringLiteral(
                          "Attention, vous devez réinitialiser vos compteurs de pièces commerciales à chaque "
                          "nouvel exercice"),
                      this),
                  QStringLiteral("lblWarningCounters")));

    // Save gives OK only when tblSaveClick succeeds, so a refused save leaves the dialog open;
    // Close ends it with Cancel and stores nothing.
    auto *save = addButton(QStringLiteral("tblSave"), QStringLiteral("&Enregistrer"));
    addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), tdv::ui::mrCancel);
    connect(save, &QPushButton::clicked, this, [this] {
        if (tblSaveClick())
            setModalResult(tdv::ui::mrOk);
    });

    // The widgets exist before the values are shown, and translate runs last so that it reaches
    // every named label and control.
    loaded_ = params_.load();
    showValues();
    translate();
}

TfmParametre::~TfmParametre() = default;

// The file is decoded first, so an unreadable or non-image file returns false and leaves the
// current logo bytes and picture unchanged.
bool TfmParametre::loadLogo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    QPixmap picture;
    if (!picture.loadFromData(bytes))
        return false;
    // The original file bytes are kept for saving; only the displayed copy is scaled down to the
    // 100 x 100 label, keeping its proportions.
    logo = bytes;
    imgLogo->setPixmap(picture.scaled(imgLogo->size(), Qt::KeepAspectRatio));
    return true;
}

// An empty logo is saved as a null value by gather.
void TfmParametre::clearLogo()
{
    logo.clear();
    imgLogo->clear();
}

void TfmParametre::showValues()
{
    const auto &p = loaded_.parametre;
    // Looks a column up by a linear scan that ignores letter case; an absent column gives an
    // invalid QVariant, which reads as empty text, an invalid date, false or 0.
    auto value = [&p](const QString &column) {
        for (auto it = p.begin(); it != p.end(); ++it)
            if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    for (auto it = texts.begin(); it != texts.end(); ++it)
        it.value()->setText(value(it.key()).toString());
    edDebutExercice->setDate(value(QStringLiteral("Debut_exercice")).toDate());
    edFinExercice->setDate(value(QStringLiteral("Fin_exercice")).toDate());
    for (auto it = options.begin(); it != options.end(); ++it)
        it.value()->setChecked(value(it.key()).toBool());
    // Set explicitly because toggled fires only when a box's state changes, and loading an
    // unchecked manual-input box changes nothing.
    options.value(QStringLiteral("CHECK_SEQUENTIAL_CODE"))
        ->setEnabled(options.value(QStringLiteral("ALLOW_INPUT_CODE"))->isChecked());
    // A negative stored value is shown as 0, the spin boxes' minimum.
    for (auto it = numbers.begin(); it != numbers.end(); ++it)
        it.value()->setValue(std::max(0, value(it.key()).toInt()));
    // The stored word is trimmed and upper-cased before it is compared with kKinds, so "
    // livraison" checks button 2; an unknown word leaves the group unchecked.
    for (const auto &[group, column] : {std::pair{rgVente, QStringLiteral("VALIDATION_STOCK_VENTE")},
                                        std::pair{rgAchat, QStringLiteral("VALIDATION_STOCK_ACHAT")}})
        for (int i = 0; i < 3; ++i)
            if (value(column).toString().trimmed().toUpper() == QLatin1String(kKinds[i]))
                group->button(i)->setChecked(true);
    // Prefixes and counters come from the record's codification and counters maps, not from
    // parametre.
    for (auto it = prefixes.begin(); it != prefixes.end(); ++it)
        it.value()->setText(loaded_.codification.value(it.key()));
    for (auto it = counters.begin(); it != counters.end(); ++it)
        it.value()->setValue(std::max(0, loaded_.counters.value(it.key())));
    // A stored type shows its entry and its sample; none shows the plain
    // sample number.
    BarcodeKind stored = BarcodeKind::None;
    int barcodeIndex = 0;
    // A name that BarcodeKindFromName rejects, or a kind with no kBarcodeEntries row, keeps index
    // 0, the "<<aucun>>" entry.
    if (BarcodeKindFromName(value(QStringLiteral("DEFAULT_CODE_BARRE")).toString().trimmed(), stored))
        for (int i = 0; i < int(std::size(kBarcodeEntries)); ++i)
            if (kBarcodeEntries[i].kind == stored)
                barcodeIndex = i + 1;
    {
        // Blocking the signal stops setCurrentIndex from running chooseBarcodeType; it is called
        // once explicitly below, which also covers an index equal to the current one, where no
        // signal would be emitted.
        const QSignalBlocker blocker(cbBarcodeType);
        cbBarcodeType->setCurrentIndex(barcodeIndex);
    }
    chooseBarcodeType(barcodeIndex);
    // After loading, the preview is shown without its hint; the hint appears only when the user
    // picks a type.
    lblBarcodeHint->clear();
    edBarcodeCountry->setText(value(QStringLiteral("COUNTRY_CODE_BARRE")).toString().trimmed());
    // The stored bytes are kept even when they cannot be decoded, so saving without touching the
    // logo writes them back unchanged.
    logo = value(QStringLiteral("logo")).toByteArray();
    QPixmap picture;
    if (!logo.isEmpty() && picture.loadFromData(logo))
        imgLogo->setPixmap(picture.scaled(imgLogo->size(), Qt::KeepAspectRatio));
}

tdv::data::CompanyParametersValues TfmParametre::gather() const
{
    tdv::data::CompanyParametersValues v;
    // Every widget value is written under the same key showValues read it from, so the saved
    // record has one entry per control.
    for (auto it = texts.begin(); it != texts.end(); ++it)
        v.parametre.insert(it.key(), it.value()->text());
    v.parametre.insert(QStringLiteral("Debut_exercice"), edDebutExercice->date());
    v.parametre.insert(QStringLiteral("Fin_exercice"), edFinExercice->date());
    for (auto it = options.begin(); it != options.end(); ++it)
        v.parametre.insert(it.key(), it.value()->isChecked());
    for (auto it = numbers.begin(); it != numbers.end(); ++it)
        v.parametre.insert(it.key(), it.value()->value());
    // With no button checked (checkedId -1) the stock-validation key is left out of the record
    // instead of indexing kKinds.
    if (rgVente->checkedId() >= 0)
        v.parametre.insert(QStringLiteral("VALIDATION_STOCK_VENTE"),
                           QString::fromLatin1(kKinds[rgVente->checkedId()]));
    if (rgAchat->checkedId() >= 0)
        v.parametre.insert(QStringLiteral("VALIDATION_STOCK_ACHAT"),
                           QString::fromLatin1(kKinds[rgAchat->checkedId()]));
    // An empty logo is stored as a null QVariant rather than an empty byte array.
    v.parametre.insert(QStringLiteral("logo"), logo.isEmpty() ? QVariant() : QVariant(logo));
    // The bar-code type comes from barcodeKind_, as last set by chooseBarcodeType, not from a
    // fresh read of the combo.
    v.parametre.insert(QStringLiteral("DEFAULT_CODE_BARRE"), BarcodeTypeName(barcodeKind_));
    v.parametre.insert(QStringLiteral("COUNTRY_CODE_BARRE"), edBarcodeCountry->text().trimmed());
    for (auto it = prefixes.begin(); it != prefixes.end(); ++it)
        v.codification.insert(it.key(), it.value()->text());
    for (auto it = counters.begin(); it != counters.end(); ++it)
        v.counters.insert(it.key(), it.value()->value());
    return v;
}

bool TfmParametre::tblSaveClick()
{
    // params_.save checks and writes the gathered values; its refusal and the pending stock row
    // count drive the message below.
    const tdv::data::CompanyParametersSaved out = params_.save(gather());
    const tdv::data::Refusal &refusal = out.refusal;
    if (refusal.ok()) {
        if (DataModule1)
            DataModule1->LogTransaction(QStringLiteral("Paramètres société"));
        // The session works with what is stored from now on: stock kinds,
        // checks, fiscal year, currency, stamp and bar codes alike.
        tdv::data::loadCompanyGlobals(company_);
        // Reloading loaded_ keeps the stored copy in step with what was just written.
        loaded_ = params_.load();
        return true;
    }
    // The pending-stock refusal is informative: the box shows the count of waiting stock lines
    // with at least two digits, so 5 reads "05" and 123 reads "123", under an information icon.
    const bool pendingStock = refusal.is("strmsgParametreStockage");
    QString body = refusal.text();
    if (pendingStock)
        body += QLatin1Char('\n') +
                text(QStringLiteral("strmsgTotalLignes"), QStringLiteral("total lignes")) +
                QStringLiteral(" : ") + QStringLiteral("%1").arg(out.pendingRows, 2, 10, QLatin1Char('0'));
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")), body,
                        pendingStock ? tdv::ui::Icon::Information : tdv::ui::Icon::Error);
    // Refusals about the company name or the fiscal-year dates switch to the first tab, where
    // those fields are, so the user sees what to correct.
    if (refusal.is("strmsgCompanyName") || refusal.is("strmsgDateDebut") || refusal.is("strmsgDateFin") ||
        refusal.is("strmsgIncorrectPeriod"))
        pages->setCurrentIndex(0);
    return false;
}

void TfmParametre::chooseBarcodeType(int index)
{
    BarcodeKind kind = BarcodeKind::None;
    // The kind is read from the combo's current entry; `index` only decides whether the
    // "<<aucun>>" entry is selected.
    SetBarcodeTypeFromCombo(cbBarcodeType, kind);
    barcodeKind_ = kind;
    const BarcodeEntry *entry = nullptr;
    // An entry is looked up by kind only above index 0; an index with no kBarcodeEntries row gets
    // no hint and no drawing.
    for (const BarcodeEntry &e : kBarcodeEntries)
        if (index > 0 && e.kind == kind)
            entry = &e;
    lblBarcodeHint->setText(entry ? text(latin(entry->hintKey), latin(entry->hint)) : QString());
    const QPixmap sample = entry ? barcodeSample(*entry, imgBarcodeSample->size()) : QPixmap();
    // With no entry, or when the encoder refuses the sample, the label shows the plain digits
    // "0000000000" instead of a picture.
    if (sample.isNull())
        imgBarcodeSample->setText(QStringLiteral("0000000000"));
    else
        imgBarcodeSample->setPixmap(sample);
}
