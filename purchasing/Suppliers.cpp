/*
 * Builds the supplier card and the supplier list on top of the kit's CardWindow and ListWindow.
 * The card lays out three tab pages from two static tables: typed boxes and fields chosen through
 * pickers. It reads a supplier through the data layer, keeps the picked codes in chosen_ and shows
 * their names in read-only boxes, then moves between consultation and editing, where save()
 * gathers every box and code into one SupplierSave for the data layer. The list shows a read-only
 * table and keeps a single card. Each list command prepares that card, shows it through showCard,
 * then refreshes the table and moves to the card's code. The std::function members are the dialogs
 * and questions that tests can replace.
 */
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
#include "shell/kit/Pickers.h"

#include "catalogue/ReferenceLists.h"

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

// Every string of the card is looked up in the "TfmFour" context, with the French wording passed
// along with its key.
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

// Opens the "quelsor" database through Session1 on each call; only save() uses it, as the second
// database it hands to saveSupplier.
tdv::db::Database &commonDatabase()
{
    return *DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
}

// True only when the user answers Yes; the beep comes before the box.
bool yesNo(const QString &caption, const QString &question, QWidget *parent)
{
    tdv::ui::warningBeep();
    return tdv::ui::messageBox(caption, question, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, parent) ==
           tdv::ui::mrYes;
}

// The card's boxes: field, label name, French label, page.
struct BoxSpec {
    // The column name; lower-cased it is the key of boxes_, and "ed" plus it is the box's object
    // name.
    const char *field;
    const char *label;
    const char *text;
    int page; // 0 identity, 1 bank, 2 accounting
};
// Row order within each page follows this table, and save() walks it to collect values, skipping
// Code_four, which it reads separately.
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

// The picked fields: field, entry of the picker catalogue, box, button,
// label name, French label, page.
struct ChoiceSpec {
    const char *field;
    // The catalogue entry whose names showChoice displays; the pick methods pass the same entries
    // by hand, except the status, which comes from its own dialog.
    const char *entry;
    const char *box;
    const char *button;
    const char *label;
    const char *text;
    int page;
};
// The label of code_wil is not taken from here but from provinceWord() in the constructor.
const ChoiceSpec kChoices[] = {
    {"code_status", "status", "edStatus", "btnStatus", "lblStatus", "Status jur. :", 0},
    {"code_wil", "province", "edWilaya", "btnWilaya", "lblWilaya", "Wilaya :", 0},
    {"code_pays", "pays", "edPays", "btnPays", "lblPays", "Pays :", 0},
    {"code_banque", "banque", "edBanque", "btnBanque", "lblBanque", " Banque :", 1},
};

// "Département" where the postal codes are the French ones, else "Wilaya".
QString provinceWord()
{
    // The comparison trims and ignores case, so " FR " also gives "Département".
    return TableCodePostaux.trimmed().compare(QLatin1String("fr"), Qt::CaseInsensitive) == 0
               ? cardText("strstrDepartement", "Département")
               : cardText("strstrWilaya", "Wilaya");
}

} // namespace

// ---- the card -------------------------------------------------------------------------------

TfmFour::TfmFour(QWidget *owner) : CardWindow(owner, QStringLiteral("TfmFour"))
{
    using namespace tdv::ui::kit;
    QTabWidget *tabs = pages(QStringLiteral("pgcFour"));
    // The FormRows helpers live only for the constructor; the widgets they place are parented to
    // the pages.
    QWidget *pages[3];
    std::unique_ptr<tdv::ui::kit::FormRows> rows[3];
    const char *titles[] = {"Fournisseur", "Banque", "Compta."};
    for (int i = 0; i < 3; ++i) {
        pages[i] = new QWidget(tabs);
        // Tab keys are "pgcFour.Tab0" to "pgcFour.Tab2", matching the titles by index.
        tabs->addTab(pages[i],
                     cardText((QByteArray("pgcFour.Tab") + QByteArray::number(i)).constData(), titles[i]));
        rows[i] = std::make_unique<tdv::ui::kit::FormRows>(pages[i]);
    }
    for (const BoxSpec &b : kBoxes) {
        auto *edit =
            tdv::ui::named(new QLineEdit(pages[b.page]), QStringLiteral("ed") + QString::fromLatin1(b.field));
        // Keyed in lower case so box("Code_four") and box("code_four") find the same widget, while
        // the object name keeps the table's case, e.g. "edCode_four".
        boxes_.insert(QString::fromLatin1(b.field).toLower(), edit);
        if (QLatin1String(b.field) == QLatin1String("E_MAIL")) {
            auto *mail = tdv::ui::named(new QPushButton(cardText("btnMail.Caption", "Mail"), pages[0]),
                                        QStringLiteral("btnMail"));
            // Whether the extensions library has the mail entry is checked once, here; the button
            // stays in that state for the card's life.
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
    // Each choice gets a read-only box and a "…" button; the box text changes only through
    // showChoice, never by typing.
    for (const ChoiceSpec &c : kChoices) {
        QWidget *page = pages[c.page];
        auto *shown = tdv::ui::named(new QLineEdit(page), QString::fromLatin1(c.box));
        shown->setReadOnly(true);
        auto *button =
            tdv::ui::named(new QPushButton(QStringLiteral("…"), page), QString::fromLatin1(c.button));
        button->setAutoDefault(false);
        button->setMaximumWidth(32);
        const QString field = QString::fromLatin1(c.field);
        // The field is captured by value; anything that is not status, province or country goes to
        // pickBank, so a new choice row needs its own branch here.
        tdv::ui::connectAction(button, &QPushButton::clicked, this, [this, field] {
            if (field == QLatin1String("code_status"))
                pickStatus();
            else if (field == QLatin1String("code_wil"))
                pickProvince();
            else if (field == QLatin1String("code_pays"))
                pickCountry();
            else
                pickBank();
        });
        const QString text = field == QLatin1String("code_wil") ? provinceWord() + QStringLiteral(" :")
                                                                : QString::fromUtf8(c.text);
        rows[c.page]->add(QString::fromLatin1(c.label), text, QList<QWidget *>{shown, button});
        // Keyed by the field as written in kChoices, which is all lower case; chosen() lowers its
        // argument to match.
        choiceBoxes_.insert(field, shown);
    }
    // Up to six letters, digits or dots; save() upper-cases the code, so "ab.1" is stored as
    // "AB.1".
    box(QStringLiteral("Code_four"))->setMaxLength(6);
    box(QStringLiteral("Code_four"))
        ->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9.]{0,6}")), this));
    // The balance labels are not in boxes_: showValues never writes them, showBalance fills them
    // and create() clears them.
    due_ = tdv::ui::named(new QLabel(pages[0]), QStringLiteral("lblTotalDu"));
    available_ = tdv::ui::named(new QLabel(pages[0]), QStringLiteral("lblDispo"));
    rows[0]->add(QStringLiteral("lblTotalDuTitre"), cardText("lblTotalDuTitre.Caption", "Total dû :"), due_);
    rows[0]->add(QStringLiteral("lblDispoTitre"), cardText("lblDispoTitre.Caption", "Dispo. :"), available_);
    note_ = tdv::ui::named(new QPlainTextEdit(pages[2]), QStringLiteral("edNote"));
    rows[2]->add(QStringLiteral("lblNote"), cardText("lblNote.Caption", "Obs :"), note_);
    // Only the typed boxes and the note are handed to the kit for editing; the choice boxes stay
    // read-only in every mode.
    for (QLineEdit *e : std::as_const(boxes_))
        writableIn(e, InEditing);
    writableIn(note_, InEditing);

    // Each command button's caption key is its name plus ".Caption", e.g. "btnSave.Caption".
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
    // "Fermer" closes the card with mrCancel and runs no command.
    addButton(QStringLiteral("btnFermer"), cardText("btnFermer.Caption", "Fermer"), tdv::ui::mrCancel);
    // Create, modify and delete belong to consultation; save and cancel to editing.
    for (const char *name : {"btnCreer", "btnModifier", "btnSupprimer"})
        enableIn(findChild<QWidget *>(QString::fromLatin1(name)), InConsultation);
    for (const char *name : {"btnSave", "btnCancel"})
        enableIn(findChild<QWidget *>(QString::fromLatin1(name)), InEditing);
    // Default hooks; tests replace them before calling the commands.
    confirm = [this](const QString &question) {
        return yesNo(cardText("strstrInformation", "Information"), question, this);
    };
    openAddress = [](const QString &address) { return OpenWebPage(address); };
    onStatusDialog = [](TfmStatus &dialog) { return dialog.execute(); };
    codePicker = [](const QString &entry, const QString &filter) { return pickCode(entry, filter); };
    // One workstation at a time creates or modifies suppliers.
    lockWhileEditing(&company(), QStringLiteral("Four"), QStringLiteral(" Fournisseurs"));
    onCancelEditing = [this] { cancel(); };
    // Creation and modification share one caption, so only consultation is told apart in the
    // title.
    translateCard([this] {
        const QString treatment = text("strstrTraitementFournisseur", "Traitement fournisseur");
        setModeCaptions(text("strstrFournisseurConsultation", "Fournisseur (mode consultation)"), treatment,
                        treatment);
        setLeaveQuestion(text("strstrAttention", "Attention"),
                         text("strmsgLeaveEditMode",
                              "La fiche est en mode edition vous devez cliquer sur "
                              "sauvegarder/annuler.\rVoulez-vous quand même quitter ?"));
    });
}

TfmFour::~TfmFour() = default;

QString TfmFour::text(const char *key, const char *french) const
{
    return cardText(key, french);
}

void TfmFour::showValues(const QVariantMap &values)
{
    // For each box, every value is scanned for a key equal but for case; a missing key leaves the
    // box empty, so showValues({}) clears them all. The credit goes through Currency and
    // amountText, so 1500 shows as "1500.00".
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
    // A field absent from values gives a null QVariant, which showChoice treats as no choice.
    for (const ChoiceSpec &c : kChoices) {
        QVariant code;
        for (auto v = values.cbegin(); v != values.cend(); ++v)
            if (v.key().compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
                code = v.value();
        showChoice(QString::fromLatin1(c.field), code);
    }
}

void TfmFour::showChoice(const QString &field, const QVariant &code)
{
    // A blank code or "0" counts as none: chosen_ stores null and the box stays empty, so a
    // province stored as 0 shows nothing.
    const QString text = code.toString().trimmed();
    const bool none = text.isEmpty() || text == QLatin1String("0");
    // The code is stored as given, not the trimmed text, while the name lookup below uses the
    // trimmed text.
    chosen_.insert(field, none ? QVariant() : code);
    QLineEdit *shown = choiceBoxes_.value(field);
    shown->clear();
    for (const ChoiceSpec &c : kChoices)
        if (!none && field == QLatin1String(c.field))
            tdv::ui::guarded([&] { shown->setText(pickerName(QString::fromLatin1(c.entry), text)); });
}

bool TfmFour::pick(const QString &field, const QString &entry, const QString &filter)
{
    bool picked = false;
    tdv::ui::guarded([&] {
        // In consultation requireEditing ends the guarded block, so nothing is picked and false is
        // returned.
        requireEditing();
        const std::optional<QString> code = codePicker(entry, filter);
        // No answer or an empty code means the pick was dismissed; the previous choice stays.
        if (!code || code->isEmpty())
            return;
        showChoice(field, *code);
        picked = true;
    });
    return picked;
}

bool TfmFour::pickStatus()
{
    bool picked = false;
    tdv::ui::guarded([&] {
        requireEditing();
        TfmStatus dialog(this);
        // The mode is checked again after the modal dialog, and the table must be open and hold a
        // row before its Code_status is read.
        if (onStatusDialog(dialog) != tdv::ui::mrOk || !isEditing() || !dialog.tblStatus.isActive() ||
            dialog.tblStatus.isEmpty())
            return;
        showChoice(QStringLiteral("code_status"),
                   dialog.tblStatus.fieldByName(QStringLiteral("Code_status"))->asInteger());
        picked = true;
    });
    return picked;
}

bool TfmFour::pickProvince()
{
    // The province list is filtered by the trimmed postal-code table name; only after a successful
    // pick are the first five characters of its code copied into code_post, and a dismissed pick
    // leaves code_post as typed.
    if (!pick(QStringLiteral("code_wil"), QStringLiteral("province"), TableCodePostaux.trimmed()))
        return false;
    // The province's code is the postal code's entry too.
    box(QStringLiteral("code_post"))->setText(chosen_.value(QStringLiteral("code_wil")).toString().left(5));
    return true;
}

bool TfmFour::pickCountry()
{
    return pick(QStringLiteral("code_pays"), QStringLiteral("pays"));
}

bool TfmFour::pickBank()
{
    return pick(QStringLiteral("code_banque"), QStringLiteral("banque"));
}

void TfmFour::showBalance()
{
    const tdv::data::SupplierBalance b = tdv::data::supplierBalance(company(), code_);
    due_->setText(amountText(b.due));
    available_->setText(amountText(b.available));
}

bool TfmFour::showSupplier(const QString &code)
{
    // Refused while editing so typed values are not overwritten.
    if (isEditing())
        return false;
    QVariantMap values;
    // A data-layer failure and an empty result both mean no supplier; code_ changes only after
    // success, so a failed lookup keeps the previous supplier on the card.
    if (!tdv::ui::guarded([&] { values = tdv::data::supplierValues(company(), code); }) || values.isEmpty())
        return false;
    code_ = code;
    showValues(values);
    // A failing balance does not make showing fail.
    tdv::ui::guarded([this] { showBalance(); });
    return true;
}

bool TfmFour::create()
{
    if (isEditing())
        return false;
    return tdv::ui::guarded([this] {
        // The access check runs inside the guard before the mode changes, so a refusal leaves the
        // card in consultation.
        CheckAccessLevel(3);
        beginCreation();
        showValues({});
        box(QStringLiteral("Code_four"))->setText(tdv::data::proposeSupplierCode(*DataModule1));
        due_->clear();
        available_->clear();
        // code_ still names the supplier shown before, which cancel() shows again.
        codeAtEdit_.clear();
    });
}

bool TfmFour::modify()
{
    if (isEditing() || code_.isEmpty())
        return false;
    return tdv::ui::guarded([this] {
        CheckAccessLevel(3);
        beginModification();
        // The values are read again after entering modification, so the edit starts from the
        // stored row rather than from what was on screen.
        showValues(tdv::data::supplierValues(company(), code_));
        // Remembered so save() can send the old code beside the new one: "F0001" edited to "F0002"
        // goes as oldCode F0001, code F0002.
        codeAtEdit_ = code_;
    });
}

bool TfmFour::save()
{
    if (!isEditing())
        return false;
    const bool creating = mode() == tdv::ui::kit::CardMode::Creation;
    tdv::data::SupplierSave s;
    // An empty oldCode tells the data layer this is a new supplier.
    s.oldCode = creating ? QString() : codeAtEdit_;
    s.code = box(QStringLiteral("Code_four"))->text().trimmed().toUpper();
    for (const BoxSpec &b : kBoxes) {
        const QString field = QString::fromLatin1(b.field);
        if (field == QLatin1String("Code_four"))
            continue;
        const QString typed = box(field)->text().trimmed();
        // A comma becomes a dot before C-locale parsing, so "1500,5" gives 1500.5; text that still
        // fails to parse gives 0.
        if (field == QLatin1String("Montant_credit"))
            s.values.insert(
                field,
                Currency::fromDouble(QLocale::c().toDouble(QString(typed).replace(u',', u'.'))).toVariant());
        else
            s.values.insert(field, typed);
    }
    s.values.insert(QStringLiteral("note"), note_->toPlainText());
    // An empty province is 0, an empty country empty (the data layer's rule).
    s.values.insert(QStringLiteral("code_status"), chosen_.value(QStringLiteral("code_status")).toInt());
    s.values.insert(QStringLiteral("code_wil"), chosen_.value(QStringLiteral("code_wil")).toInt());
    s.values.insert(QStringLiteral("code_pays"), chosen_.value(QStringLiteral("code_pays")).toString());
    // The bank, like the status, goes as 0 when none was picked.
    s.values.insert(QStringLiteral("code_banque"), chosen_.value(QStringLiteral("code_banque")).toInt());
    const QString impossible = text("strstrImpossible", "Impossible");
    bool stored = false;
    tdv::ui::guarded([&] {
        // The lock is checked before any write, so a lost lock refuses the save inside the guard.
        checkLocksHeld();
        tdv::data::SupplierRefusal r = tdv::data::saveSupplier(company(), commonDatabase(), s);
        // A name in use is asked about only on creation; a Yes resubmits once with nameConfirmed.
        // A No, or the same refusal on modification, returns silently with the card still editing.
        if (r == tdv::data::SupplierRefusal::NameInUse && creating &&
            confirm(tdv::data::supplierRefusalText(r))) {
            s.nameConfirmed = true;
            r = tdv::data::saveSupplier(company(), commonDatabase(), s);
        } else if (r == tdv::data::SupplierRefusal::NameInUse) {
            return;
        }
        // Any other refusal, including one from the second attempt, is shown with the refused
        // field and keeps editing mode.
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
    DataModule1->LogTransaction(text("strstrJournalSave", "Fournisseur enregistré") + QLatin1Char(' ') +
                                s.code);
    // code_ takes the saved code, and editing ends before showSupplier, which refuses to run while
    // editing.
    code_ = s.code;
    endEditing();
    showSupplier(code_);
    return true;
}

void TfmFour::cancel()
{
    if (!isEditing())
        return;
    // Editing must end first, because showSupplier refuses while editing; with no previous
    // supplier nothing is reloaded.
    endEditing();
    if (!code_.isEmpty())
        showSupplier(code_);
}

bool TfmFour::remove()
{
    if (isEditing() || code_.isEmpty())
        return false;
    bool done = false;
    tdv::ui::guarded([&] {
        CheckAccessLevel(3);
        // The code follows the question after two spaces.
        if (!confirm(text("strmsgDeleteSupplier", "Supprimer le fournisseur ?") + QStringLiteral("  ") +
                     code_))
            return;
        // The data layer returns the tables still using the supplier; an empty list means it was
        // deleted.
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
        // The card is left with no code, so modify() and remove() refuse until another supplier is
        // shown.
        code_.clear();
        showValues({});
        done = true;
    });
    return done;
}

// Returns openAddress's result for the trimmed box text, passed without any scheme added.
bool TfmFour::openWebSite()
{
    // Only a web address opens: a file, a program or another scheme never.
    return openAddress(box(QStringLiteral("SITE_WEB"))->text().trimmed());
}

bool TfmFour::sendMail()
{
    const QString info = text("strstrInformation", "Information");
    const QByteArray recipient = box(QStringLiteral("E_MAIL"))->text().trimmed().toUtf8();
    if (!tdv::ui::guarded([&] {
            // Both checks run in one guard: editing mode or an empty address ends it, and false is
            // returned before the library is touched.
            requireConsultation(info);
            if (recipient.isEmpty())
                refuseBox(info, text("strmsgEnterEmail", "Renseignez la zone email"));
        }))
        return false;
    // The UTF-8 copies are kept in locals because the entry receives raw pointers that must stay
    // valid for the whole call.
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

// ---- the list -------------------------------------------------------------------------------

TfmListeFour::TfmListeFour(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmListeFour"))
{
    setWindowTitle(tdv::i18n::message(QStringLiteral("TfmListeFour"), QStringLiteral("strstrCaption"),
                                      QStringLiteral("Fournisseurs")));
    // Read-only: the list never writes, and every change goes through the card.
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
    // One card, parented to the list, is reused by every command.
    card_ = new TfmFour(this);
    showCard = [](TfmFour &card) { card.execute(); };
    confirm = [this](const QString &question) {
        return yesNo(tdv::i18n::message(objectName(), QStringLiteral("strstrConfirmation"),
                                        QStringLiteral("Confirmation")),
                     question, this);
    };
    // The card's question calls this->confirm at the time it is asked, so replacing the list's
    // confirm after construction also answers the card.
    card_->confirm = [this](const QString &question) { return confirm(question); };
    translate();
    // A failing open leaves an empty list but a built window.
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
        // With no code, the cursor stays wherever the refresh leaves it.
        if (!current.isEmpty())
            tblFour.locate(QStringLiteral("Code_four"), current);
    });
}

void TfmListeFour::mnNewClick()
{
    // Nothing happens when the card is editing or creation is refused.
    if (!card_->create())
        return;
    showCard(*card_);
    // After the card closes, the list moves to the saved code, or to the previously shown one if
    // creation was cancelled.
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
    // After a delete in the card its code is empty, so the list is refreshed without locating a
    // row.
    refreshList(card_->shownCode().isEmpty() ? QString() : card_->shownCode());
}

void TfmListeFour::mnDeleteClick()
{
    if (tblFour.isEmpty())
        return;
    const QString code = tblFour.fieldByName(QStringLiteral("Code_four"))->asString();
    // The card loads the supplier, then remove() asks for confirmation; the list is refreshed
    // whatever the answer.
    if (card_->showSupplier(code))
        card_->remove();
    refreshList();
}
