#include "purchasing/Suppliers.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/Suppliers.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "platform/ui/kit/FormRows.h"
#include "shell/LibraryCall.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

using tdv::db::Currency;

namespace {

QString cardText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmFour"), QString::fromLatin1(key), QString::fromUtf8(french));
}

QString amountText(Currency c)
{
    return QLocale::c().toString(c.toDouble(), 'f', 2);
}

tdv::db::Database &company()
{
    return DataModule1->mydb;
}

tdv::db::Database &commonDatabase()
{
    return *DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
}

bool yesNo(const QString &caption, const QString &question, QWidget *parent)
{
    tdv::ui::warningBeep();
    return tdv::ui::messageBox(caption, question, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, parent) ==
           tdv::ui::mrYes;
}

// The card's boxes: field, label name, French label, page.
struct BoxSpec {
    const char *field;
    const char *label;
    const char *text;
    int page; // 0 identity, 1 bank, 2 accounting
};
const BoxSpec kBoxes[] = {
    {"Code_four", "lblCode", "Code :", 0},
    {"nom", "lblNom", "Société :", 0},
    {"tel", "lblTel", "Tél :", 0},
    {"fax", "lblFax", "Fax :", 0},
    {"E_MAIL", "lblEmail", "E-mail :", 0},
    {"SITE_WEB", "lblSiteWeb", "Site web :", 0},
    {"adresse", "lblAdresse", "Rue et n° :", 0},
    {"code_post", "lblCodePost", "Code postal :", 0},
    {"ville", "lblVille", "Ville :", 0},
    {"Montant_credit", "lblCredit", "Crédit accordé :", 0},
    {"code_agence", "lblAgence", "Code agence :", 1},
    {"No_compte_banque", "lblCompte", "Compte n° :", 1},
    {"adresse_banque", "lblDomiciliation", "Domiciliation :", 1},
    {"Compte_Compta", "lblCompteCompta", "Compte comptable :", 2},
    {"Contact", "lblContact", "Contact :", 2},
};

} // namespace

// ---- the card -------------------------------------------------------------------------------

TfmFour::TfmFour(QWidget *owner) : Form(owner, QStringLiteral("TfmFour"))
{
    setWindowTitle(cardText("strstrFournisseurConsultation", "Fournisseur (mode consultation)"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = tdv::ui::named(new QTabWidget(this), QStringLiteral("pgcFour"));
    QWidget *pages[3];
    std::unique_ptr<tdv::ui::kit::FormRows> rows[3];
    const char *titles[] = {"Fournisseur", "Banque", "Compta."};
    for (int i = 0; i < 3; ++i) {
        pages[i] = new QWidget(tabs);
        tabs->addTab(pages[i],
                     cardText((QByteArray("pgcFour.Tab") + QByteArray::number(i)).constData(), titles[i]));
        rows[i] = std::make_unique<tdv::ui::kit::FormRows>(pages[i]);
    }
    for (const BoxSpec &b : kBoxes) {
        auto *edit =
            tdv::ui::named(new QLineEdit(pages[b.page]), QStringLiteral("ed") + QString::fromLatin1(b.field));
        boxes_.insert(QString::fromLatin1(b.field).toLower(), edit);
        if (QLatin1String(b.field) == QLatin1String("E_MAIL")) {
            auto *mail = tdv::ui::named(new QPushButton(cardText("btnMail.Caption", "Mail"), pages[0]),
                                        QStringLiteral("btnMail"));
            mail->setEnabled(LibraryHasEntry(TradivoLibrary::Annexa, "fmMessagerie"));
            tdv::ui::connectAction(mail, &QPushButton::clicked, this, [this] { sendMail(); });
            rows[b.page]->add(QString::fromLatin1(b.label), QString::fromUtf8(b.text),
                              QList<QWidget *>{edit, mail});
        } else if (QLatin1String(b.field) == QLatin1String("SITE_WEB")) {
            auto *web = tdv::ui::named(new QPushButton(cardText("btnWeb.Caption", "Ouvrir"), pages[0]),
                                       QStringLiteral("btnWeb"));
            tdv::ui::connectAction(web, &QPushButton::clicked, this, [this] { openWebSite(); });
            rows[b.page]->add(QString::fromLatin1(b.label), QString::fromUtf8(b.text),
                              QList<QWidget *>{edit, web});
        } else {
            rows[b.page]->add(QString::fromLatin1(b.label), QString::fromUtf8(b.text), edit);
        }
    }
    box(QStringLiteral("Code_four"))->setMaxLength(6);
    box(QStringLiteral("Code_four"))
        ->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9.]{0,6}")), this));
    due_ = tdv::ui::named(new QLabel(pages[0]), QStringLiteral("lblTotalDu"));
    available_ = tdv::ui::named(new QLabel(pages[0]), QStringLiteral("lblDispo"));
    rows[0]->add(QStringLiteral("lblTotalDuTitre"), cardText("lblTotalDuTitre.Caption", "Total dû :"), due_);
    rows[0]->add(QStringLiteral("lblDispoTitre"), cardText("lblDispoTitre.Caption", "Dispo. :"), available_);
    note_ = tdv::ui::named(new QPlainTextEdit(pages[2]), QStringLiteral("edNote"));
    rows[2]->add(QStringLiteral("lblNote"), cardText("lblNote.Caption", "Obs :"), note_);
    layout->addWidget(tabs);

    const auto button = [this](const char *name, const char *caption, auto run) {
        QPushButton *b = addButton(QString::fromLatin1(name),
                                   cardText((QByteArray(name) + ".Caption").constData(), caption));
        tdv::ui::connectAction(b, &QPushButton::clicked, this, run);
    };
    button("btnCreer", "Créer", [this] { create(); });
    button("btnModifier", "Modifier", [this] { modify(); });
    button("btnSupprimer", "Supprimer", [this] { remove(); });
    button("btnSave", "Sauvegarder", [this] { save(); });
    button("btnCancel", "Annuler", [this] { cancel(); });
    addButton(QStringLiteral("btnFermer"), cardText("btnFermer.Caption", "Fermer"), tdv::ui::mrCancel);
    confirm = [this](const QString &question) {
        return yesNo(cardText("strstrInformation", "Information"), question, this);
    };
    openAddress = [](const QString &address) { return OpenWebPage(address); };
    translate();
    setMode(Mode::Browse);
}

TfmFour::~TfmFour() = default;

QString TfmFour::text(const char *key, const char *french) const
{
    return cardText(key, french);
}

void TfmFour::setMode(Mode m)
{
    mode_ = m;
    const bool browsing = m == Mode::Browse;
    for (QLineEdit *e : boxes_)
        e->setReadOnly(browsing);
    note_->setReadOnly(browsing);
    box(QStringLiteral("Code_four"))->setReadOnly(browsing);
    for (const char *name : {"btnCreer", "btnModifier", "btnSupprimer"})
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(name)))
            w->setEnabled(browsing);
    for (const char *name : {"btnSave", "btnCancel"})
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(name)))
            w->setEnabled(!browsing);
    setWindowTitle(browsing ? text("strstrFournisseurConsultation", "Fournisseur (mode consultation)")
                            : text("strstrTraitementFournisseur", "Traitement fournisseur"));
}

void TfmFour::showValues(const QVariantMap &values)
{
    for (auto it = boxes_.cbegin(); it != boxes_.cend(); ++it) {
        QString shown;
        for (auto v = values.cbegin(); v != values.cend(); ++v)
            if (v.key().compare(it.key(), Qt::CaseInsensitive) == 0)
                shown = v.key().compare(QLatin1String("Montant_credit"), Qt::CaseInsensitive) == 0
                            ? amountText(Currency::fromDouble(v.value().toDouble()))
                            : v.value().toString();
        it.value()->setText(shown);
    }
    QString note;
    for (auto v = values.cbegin(); v != values.cend(); ++v)
        if (v.key().compare(QLatin1String("note"), Qt::CaseInsensitive) == 0)
            note = v.value().toString();
    note_->setPlainText(note);
}

void TfmFour::showBalance()
{
    const tdv::data::SupplierBalance b = tdv::data::supplierBalance(company(), code_);
    due_->setText(amountText(b.due));
    available_->setText(amountText(b.available));
}

bool TfmFour::showSupplier(const QString &code)
{
    if (mode_ != Mode::Browse)
        return false;
    QVariantMap values;
    if (!tdv::ui::guarded([&] { values = tdv::data::supplierValues(company(), code); }) || values.isEmpty())
        return false;
    code_ = code;
    showValues(values);
    tdv::ui::guarded([this] { showBalance(); });
    return true;
}

bool TfmFour::create()
{
    if (mode_ != Mode::Browse)
        return false;
    return tdv::ui::guarded([this] {
        CheckAccessLevel(3);
        lock_ = tdv::data::holdSuppliersForEdit(company());
        showValues({});
        box(QStringLiteral("Code_four"))->setText(tdv::data::proposeSupplierCode(*DataModule1));
        due_->clear();
        available_->clear();
        codeAtEdit_.clear();
        setMode(Mode::Insert);
    });
}

bool TfmFour::modify()
{
    if (mode_ != Mode::Browse || code_.isEmpty())
        return false;
    return tdv::ui::guarded([this] {
        CheckAccessLevel(3);
        lock_ = tdv::data::holdSuppliersForEdit(company());
        showValues(tdv::data::supplierValues(company(), code_));
        codeAtEdit_ = code_;
        setMode(Mode::Edit);
    });
}

bool TfmFour::save()
{
    if (mode_ == Mode::Browse)
        return false;
    tdv::data::SupplierSave s;
    s.oldCode = mode_ == Mode::Edit ? codeAtEdit_ : QString();
    s.code = box(QStringLiteral("Code_four"))->text().trimmed().toUpper();
    for (const BoxSpec &b : kBoxes) {
        const QString field = QString::fromLatin1(b.field);
        if (field == QLatin1String("Code_four"))
            continue;
        const QString typed = box(field)->text().trimmed();
        if (field == QLatin1String("Montant_credit"))
            s.values.insert(
                field,
                Currency::fromDouble(QLocale::c().toDouble(QString(typed).replace(u',', u'.'))).toVariant());
        else
            s.values.insert(field, typed);
    }
    s.values.insert(QStringLiteral("note"), note_->toPlainText());
    const QString impossible = text("strstrImpossible", "Impossible");
    bool stored = false;
    tdv::ui::guarded([&] {
        tdv::data::SupplierRefusal r = tdv::data::saveSupplier(company(), commonDatabase(), s);
        if (r == tdv::data::SupplierRefusal::NameInUse && mode_ == Mode::Insert &&
            confirm(tdv::data::supplierRefusalText(r))) {
            s.nameConfirmed = true;
            r = tdv::data::saveSupplier(company(), commonDatabase(), s);
        } else if (r == tdv::data::SupplierRefusal::NameInUse) {
            return;
        }
        if (r != tdv::data::SupplierRefusal::None) {
            tdv::ui::warningBeep();
            tdv::ui::messageBox(impossible, tdv::data::supplierRefusalText(r, s.refusedField),
                                tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
            return;
        }
        stored = true;
    });
    if (!stored)
        return false;
    lock_.reset();
    DataModule1->LogTransaction(text("strstrJournalSave", "Fournisseur enregistré") + QLatin1Char(' ') +
                                s.code);
    code_ = s.code;
    setMode(Mode::Browse);
    showSupplier(code_);
    return true;
}

void TfmFour::cancel()
{
    if (mode_ == Mode::Browse)
        return;
    lock_.reset();
    setMode(Mode::Browse);
    if (!code_.isEmpty())
        showSupplier(code_);
}

bool TfmFour::remove()
{
    if (mode_ != Mode::Browse || code_.isEmpty())
        return false;
    bool done = false;
    tdv::ui::guarded([&] {
        CheckAccessLevel(3);
        if (!confirm(text("strmsgDeleteSupplier", "Supprimer le fournisseur ?") + QStringLiteral("  ") +
                     code_))
            return;
        const QStringList reasons = tdv::data::deleteSupplier(company(), code_);
        if (!reasons.isEmpty()) {
            tdv::ui::warningBeep();
            tdv::ui::messageBox(text("strstrImpossible", "Impossible"),
                                text("strmsgDeleteRefused",
                                     "Suppression non autorisée. Motif :\rfournisseur utilisé "
                                     "dans les tables suivantes :") +
                                    QStringLiteral("\r") + reasons.join(QStringLiteral("\r")),
                                tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
            return;
        }
        code_.clear();
        showValues({});
        done = true;
    });
    return done;
}

bool TfmFour::openWebSite()
{
    // Only a web address opens: a file, a program or another scheme never.
    return openAddress(box(QStringLiteral("SITE_WEB"))->text().trimmed());
}

bool TfmFour::sendMail()
{
    const QString info = text("strstrInformation", "Information");
    if (mode_ != Mode::Browse) {
        tdv::ui::messageBox(info, text("strmsgMustExecuteOnBrowseMode",
                                       "Vous devez effectuer cette opération en mode consultation."));
        return false;
    }
    const QByteArray recipient = box(QStringLiteral("E_MAIL"))->text().trimmed().toUtf8();
    if (recipient.isEmpty()) {
        tdv::ui::messageBox(info, text("strmsgEnterEmail", "Renseignez la zone email"));
        return false;
    }
    const QByteArray alias = AliasName.toUtf8();
    const QByteArray user = UserName.toUtf8();
    const QByteArray edition = Edition.toUtf8();
    // The library is loaded from the program's own folder only.
    return CallLibraryEntry(TradivoLibrary::Annexa, "fmMessagerie", [&](void *address) {
        reinterpret_cast<TMessagerieEntry>(address)(
            AppHandle, UserId, Language, recipient.constData(), "", "", alias.constData(), user.constData(),
            edition.constData(), CallerToken(), ImageModule, StringModule);
    });
}

bool TfmFour::canClose()
{
    if (mode_ != Mode::Browse)
        cancel();
    return true;
}

// ---- the list -------------------------------------------------------------------------------

TfmListeFour::TfmListeFour(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmListeFour"))
{
    setWindowTitle(tdv::i18n::message(QStringLiteral("TfmListeFour"), QStringLiteral("strstrCaption"),
                                      QStringLiteral("Fournisseurs")));
    tblFour.setSessionName(QStringLiteral("MaSession"));
    tblFour.setDatabaseName(QStringLiteral("database"));
    tblFour.setTableName(QStringLiteral("Four.db"));
    tblFour.setReadOnly(true);
    auto *grid =
        addGrid(new tdv::ui::DataSource(&tblFour, this, QStringLiteral("dsFour")), QStringLiteral("grdFour"));
    tdv::ui::kit::setColumns(grid, objectName(),
                             {{"Code_four", "Code", 70},
                              {"nom", "Fournisseur", 200},
                              {"adresse", "Adresse", 180},
                              {"ville", "Ville", 110},
                              {"code_post", "Code postal", 70},
                              {"Montant_credit", "Crédit", 90, "0.00"}});
    addLiveSearch(QStringLiteral("nom"), QStringLiteral("Filtre par fournisseur :"));
    addNavigator();
    const auto command = [this](const char *name, const char *caption, auto run) {
        QPushButton *b =
            addButton(QString::fromLatin1(name),
                      tdv::i18n::message(objectName(), QString::fromLatin1(name) + QStringLiteral(".Caption"),
                                         QString::fromUtf8(caption)));
        tdv::ui::connectAction(b, &QPushButton::clicked, this, run);
    };
    command("mnNew", "Créer...", [this] { mnNewClick(); });
    command("mnView", "Voir fiche...", [this] { mnViewClick(); });
    command("mnDelete", "&Supprimer", [this] { mnDeleteClick(); });
    addStandardButton(tdv::ui::kit::StandardButton::Close);
    connect(grid, &tdv::ui::DataGrid::enterPressed, this, [this] { mnViewClick(); });
    card_ = new TfmFour(this);
    showCard = [](TfmFour &card) { card.execute(); };
    confirm = [this](const QString &question) {
        return yesNo(tdv::i18n::message(objectName(), QStringLiteral("strstrConfirmation"),
                                        QStringLiteral("Confirmation")),
                     question, this);
    };
    card_->confirm = [this](const QString &question) { return confirm(question); };
    translate();
    tdv::ui::guarded([this] { tblFour.open(); });
}

TfmListeFour::~TfmListeFour() = default;

int TfmListeFour::Execute()
{
    return exec();
}

void TfmListeFour::refreshList(const QString &current)
{
    tdv::ui::guarded([&] {
        tblFour.refresh();
        if (!current.isEmpty())
            tblFour.locate(QStringLiteral("Code_four"), current);
    });
}

void TfmListeFour::mnNewClick()
{
    if (!card_->create())
        return;
    showCard(*card_);
    refreshList(card_->shownCode());
}

void TfmListeFour::mnViewClick()
{
    if (tblFour.isEmpty())
        return;
    const QString code = tblFour.fieldByName(QStringLiteral("Code_four"))->asString();
    if (!card_->showSupplier(code))
        return;
    showCard(*card_);
    refreshList(card_->shownCode().isEmpty() ? QString() : card_->shownCode());
}

void TfmListeFour::mnDeleteClick()
{
    if (tblFour.isEmpty())
        return;
    const QString code = tblFour.fieldByName(QStringLiteral("Code_four"))->asString();
    if (card_->showSupplier(code))
        card_->remove();
    refreshList();
}
