/*
 * Provides two windows over the user accounts of the common database. TfmUsers lists the accounts
 * beside an editing card, and TfmChangePassWord lets the logged-in user change their own password.
 * Both pass every check and write to their own UserAccounts object and show any Refusal it returns
 * as an error box, then put the focus on the field that refusal concerns. TfmUsers moves between
 * consultation and editing through the card window's modes: enableIn declares which controls work
 * in which mode, and the users table is locked while editing. After each save or delete, reload
 * re-reads the list, ends editing and shows the selected row.
 */
#include "shell/app/TfmUsers.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using tdv::data::Refusal;
using tdv::ui::named;

namespace {

std::unique_ptr<tdv::data::UserAccounts> makeAccounts()
{
    // Each window builds its own UserAccounts on the common database of the shared session and the
    // application directory.
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    return std::make_unique<tdv::data::UserAccounts>(*common, DataModule1->Session1, AppDir);
}

QLineEdit *passwordBox(QWidget *parent, const QString &name)
{
    auto *edit = named(new QLineEdit(parent), name);
    edit->setEchoMode(QLineEdit::Password);
    // The same length cap as the login dialog's password box.
    edit->setMaxLength(tdv::data::kMaxPasswordLength);
    return edit;
}

void showRefusal(const Refusal &out)
{
    tdv::ui::warningBeep();
    // The title is looked up under strstrError in the refusing module's translations, with
    // "Erreur" as the fallback; the message is the refusal's own text.
    tdv::ui::messageBox(
        tdv::ui::moduleText(out.module, QStringLiteral("strstrError"), QStringLiteral("Erreur")), out.text(),
        tdv::ui::Icon::Error);
}

// The nine captions follow the order of kMenuGroups. Box i is placed at row i/3 and column i%3,
// which gives a 3 by 3 grid; index 3, "Ventes", is the one hidden in the stock edition.
const char *const kMenuCaptions[] = {"Dossier",  "Admin.", "Achats",      "Ventes",  "Stocks",
                                     "Editions", "Stat.",  "Utilitaires", "Internet"};
// Caption i describes level i+1; the last one, level 5, is the administrator level, whose menus
// group stays disabled.
const char *const kLevelCaptions[] = {
    "lecture seule", "lecture seule + éditions", "ajout, modification, suppression + niveau 2",
    "niveau 3 + opérations sur les stocks, avoirs etc...", "tous les droits (administrateur)"};

} // namespace

// accounts_ is built in the initialiser list, so it already exists when reload runs at the end of
// the body.
TfmUsers::TfmUsers(QWidget *owner) : CardWindow(owner, QStringLiteral("TfmUsers")), accounts_(makeAccounts())
{
    setWindowTitle(QStringLiteral("Gestion des utilisateurs"));
    auto *main = new QHBoxLayout;
    mainLayout()->addLayout(main);

    grdUsers = named(new QTreeWidget(this), QStringLiteral("grdUsers"));
    grdUsers->setHeaderLabels({QStringLiteral("Utilisateur"), QStringLiteral("niveau d'accès")});
    grdUsers->setRootIsDecorated(false);
    main->addWidget(grdUsers, 1);

    auto *card = new QWidget(this);
    auto *cardLayout = new QVBoxLayout(card);
    auto *fields = new QWidget(card);
    tdv::ui::kit::FormRows rows(fields);
    edUserName = named(new QLineEdit(fields), QStringLiteral("edUserName"));
    edUserName->setMaxLength(30);
    edPassWord = passwordBox(fields, QStringLiteral("edPassWord"));
    edConfirm = passwordBox(fields, QStringLiteral("edConfirm"));
    rows.add(QStringLiteral("lblUserName"), QStringLiteral("&Utilisateur :"), edUserName);
    rows.add(QStringLiteral("lblPassWord"), QStringLiteral("&Mot de passe :"), edPassWord);
    rows.add(QStringLiteral("lblConfirm"), QStringLiteral("&Confirmation :"), edConfirm);
    chkLocked = named(new QCheckBox(QStringLiteral("Compte désactivé"), fields), QStringLiteral("chkLocked"));
    rows.addWide(chkLocked);
    cardLayout->addWidget(fields);

    auto *gbLevel = named(new QGroupBox(QStringLiteral("Accès"), card), QStringLiteral("gbLevel"));
    auto *levelLayout = new QVBoxLayout(gbLevel);
    auto *levels = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        rbLevel[i] = named(new QRadioButton(QString::fromUtf8(kLevelCaptions[i]), gbLevel),
                           QStringLiteral("rbLevel%1").arg(i + 1));
        // The button group id equals the level number, 1 to 5.
        levels->addButton(rbLevel[i], i + 1);
        levelLayout->addWidget(rbLevel[i]);
        // Choosing a level enables the menus group only for levels 1 to 4 and only while editing;
        // the administrator level has no menu choice.
        connect(rbLevel[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                gbMenus->setEnabled(i != 4 && isEditing());
        });
    }
    cardLayout->addWidget(gbLevel);

    gbMenus = named(new QGroupBox(QStringLiteral("Menus"), card), QStringLiteral("gbMenus"));
    auto *menuLayout = new QGridLayout(gbMenus);
    for (size_t i = 0; i < chkMenus.size(); ++i) {
        chkMenus[i] = named(new QCheckBox(QString::fromUtf8(kMenuCaptions[i]), gbMenus),
                            QStringLiteral("chk_%1").arg(QString::fromLatin1(tdv::data::kMenuGroups[i])));
        menuLayout->addWidget(chkMenus[i], int(i / 3), int(i % 3));
    }
    cardLayout->addWidget(gbMenus);
    // Some editions have no sales or no levels.
    if (Edition == QLatin1String("facturation")) {
        gbMenus->hide();
        gbLevel->hide();
    } else if (Edition == QLatin1String("stock")) {
        // Index 3 is the "Ventes" box.
        chkMenus[3]->hide();
    }

    auto *buttons = new QHBoxLayout;
    tblInsert = addButton(QStringLiteral("tblInsert"), QStringLiteral("&Nouveau"), tdv::ui::mrNone, buttons);
    tblEdit = addButton(QStringLiteral("tblEdit"), QStringLiteral("&Modifier"), tdv::ui::mrNone, buttons);
    tblCancel = addButton(QStringLiteral("tblCancel"), QStringLiteral("&Annuler"), tdv::ui::mrNone, buttons);
    tblSave = addButton(QStringLiteral("tblSave"), QStringLiteral("&Enregistrer"), tdv::ui::mrNone, buttons);
    tblDelete =
        addButton(QStringLiteral("tblDelete"), QStringLiteral("&Supprimer"), tdv::ui::mrNone, buttons);
    cmdClose = addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), tdv::ui::mrCancel, buttons);
    cardLayout->addLayout(buttons);
    main->addWidget(card);

    connect(tblInsert, &QPushButton::clicked, this, &TfmUsers::tblInsertClick);
    connect(tblEdit, &QPushButton::clicked, this, &TfmUsers::tblEditClick);
    connect(tblCancel, &QPushButton::clicked, this, &TfmUsers::tblCancelClick);
    // Both handlers are called through lambdas, so the clicked signal's checked flag is never
    // passed in as tblDeleteClick's confirm argument.
    connect(tblSave, &QPushButton::clicked, this, [this] { tblSaveClick(); });
    connect(tblDelete, &QPushButton::clicked, this, [this] { tblDeleteClick(); });
    // While editing, a change of selection must not overwrite the card being typed.
    connect(grdUsers, &QTreeWidget::currentItemChanged, this, [this] {
        if (!isEditing())
            showRow();
    });

    // The modes.
    for (QWidget *w :
         std::initializer_list<QWidget *>{edUserName, edPassWord, edConfirm, chkLocked, tblCancel, tblSave})
        enableIn(w, tdv::ui::kit::InEditing);
    for (QRadioButton *rb : rbLevel)
        enableIn(rb, tdv::ui::kit::InEditing);
    // This keeps the menus group in step with the level handler above: in editing it is enabled
    // only while level 5 is not checked.
    enableIn(gbMenus, tdv::ui::kit::InEditing, [this] { return !rbLevel[4]->isChecked(); });
    for (QWidget *w : std::initializer_list<QWidget *>{grdUsers, tblInsert, tblEdit, tblDelete})
        enableIn(w, tdv::ui::kit::InConsultation);
    // One workstation at a time changes the accounts.
    lockWhileEditing(DataModule1->Session1.openDatabase(QStringLiteral("quelsor")), QStringLiteral("users"),
                     QStringLiteral("Utilisateurs"));
    onCancelEditing = [this] { tblCancelClick(); };
    translateCard([this] { retranslateModes(); });
    // The first fill selects the first account.
    reload();
}

TfmUsers::~TfmUsers() = default;

void TfmUsers::retranslateModes()
{
    setLeaveQuestion(text(QStringLiteral("strstrConfirm"), QStringLiteral("Confirmation")),
                     text(QStringLiteral("strmsgLeaveEdit"),
                          QStringLiteral("Les modifications en cours seront perdues. Quitter quand même ?")),
                     tdv::ui::Icon::Question);
}

void TfmUsers::reload(int selectNumber)
{
    // rows_ keeps the listed accounts; showRow finds the card's row there by the number stored in
    // each item's UserRole.
    rows_ = accounts_->list();
    // Blocking signals keeps the clear and refill from firing currentItemChanged for every item;
    // showRow runs once at the end instead.
    const QSignalBlocker blocker(grdUsers);
    grdUsers->clear();
    QTreeWidgetItem *selected = nullptr;
    for (const tdv::data::UserRow &row : rows_) {
        auto *item = new QTreeWidgetItem(grdUsers, {row.name, QString::number(row.level)});
        item->setData(0, Qt::UserRole, row.number);
        // The first item is taken at once, then replaced only by a matching number. With rows 3, 7
        // and 9 and selectNumber 7, row 3 is taken and then replaced by 7; with no match, row 3
        // stays.
        if (row.number == selectNumber || !selected)
            selected = item;
    }
    grdUsers->setCurrentItem(selected);
    // Editing ends before showRow, so the menus group is shown disabled, as consultation requires.
    endEditing();
    showRow();
}

int TfmUsers::currentNumber() const
{
    const QTreeWidgetItem *item = grdUsers->currentItem();
    // 0 means no row is selected; editing and deleting refuse then.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void TfmUsers::showRow()
{
    // The card never shows a password: both boxes are emptied whatever row is shown, and stay
    // empty if no row matches.
    edPassWord->clear();
    edConfirm->clear();
    for (const tdv::data::UserRow &row : rows_) {
        if (row.number != currentNumber())
            continue;
        edUserName->setText(row.name);
        chkLocked->setChecked(row.locked);
        // A level outside 1 to 5 leaves the previous radio choice checked.
        if (row.level >= 1 && row.level <= 5)
            rbLevel[row.level - 1]->setChecked(true);
        for (size_t i = 0; i < chkMenus.size(); ++i)
            chkMenus[i]->setChecked(row.menus[i]);
        // An administrator's menus stay disabled even while editing.
        gbMenus->setEnabled(row.level != 5 && isEditing());
        return;
    }
}

void TfmUsers::tblInsertClick()
{
    if (isEditing())
        return;
    beginCreation();
    edUserName->clear();
    edPassWord->clear();
    edConfirm->clear();
    chkLocked->setChecked(false);
    // An auto-exclusive radio button cannot be unchecked directly, so exclusivity is dropped for a
    // moment to leave a new account with no level chosen.
    for (QRadioButton *rb : rbLevel) {
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
    // A new account starts with every menu allowed.
    for (QCheckBox *c : chkMenus)
        c->setChecked(true);
    // The mode rules are re-applied after the checks were changed by hand; with no level checked,
    // the menus group comes out enabled.
    applyModeControls();
    edUserName->setFocus();
}

void TfmUsers::tblEditClick()
{
    if (isEditing() || currentNumber() == 0)
        return;
    beginModification();
}

void TfmUsers::tblCancelClick()
{
    if (!isEditing())
        return;
    endEditing();
    showRow();
}

bool TfmUsers::tblSaveClick()
{
    if (!isEditing()) {
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(
            text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
            text(QStringLiteral("strmsgTableNotEditionMode"),
                 QStringLiteral("La table n'est pas en mode edition, rien à sauvegarder...")));
        return false;
    }
    tdv::data::UserEdit edit;
    // Number 0 asks save to create the account; the number it was given comes back through the
    // last argument.
    edit.number = mode() == tdv::ui::kit::CardMode::Creation ? 0 : currentNumber();
    edit.name = edUserName->text();
    edit.password = edPassWord->text();
    edit.confirmation = edConfirm->text();
    edit.locked = chkLocked->isChecked();
    // The invoicing edition hides the levels, so no level is demanded there.
    edit.levelRequired = Edition != QLatin1String("facturation");
    // If no level is checked, edit.level keeps the value it was constructed with.
    for (int i = 0; i < 5; ++i)
        if (rbLevel[i]->isChecked())
            edit.level = i + 1;
    for (size_t i = 0; i < chkMenus.size(); ++i)
        edit.menus[i] = chkMenus[i]->isChecked();

    checkLocksHeld();
    int number = 0;
    const Refusal out = accounts_->save(edit, UserId, &number);
    // strmsgUserCleanupFailed still counts as written: the list is reloaded, but the message is
    // shown as well.
    const bool written = out.ok() || out.is("strmsgUserCleanupFailed");
    if (!written) {
        // Only an administrator may lock an account, so the box is unticked to match what can be
        // saved.
        if (out.is("strmsgOnlyAdminLocks"))
            chkLocked->setChecked(false);
        showRefusal(out);
        // The focus goes to the field the refusal concerns; any other refusal lands on the user
        // name.
        if (out.is("strmsgEnterPassword") || out.is("strmsgPwdLoginNotSame") ||
            out.is("strmsgPasswordTooLong"))
            edPassWord->setFocus();
        else if (out.is("strmsgConfirmPwd"))
            edConfirm->setFocus();
        else
            edUserName->setFocus();
        return false;
    }
    if (!out.ok())
        showRefusal(out);
    // The transaction log records the name of the account that was saved.
    if (DataModule1)
        DataModule1->LogTransaction(QStringLiteral("Utilisateur : ") + edit.name);
    // Reloading with the returned number re-selects the saved account, including one just created,
    // and ends editing.
    reload(number);
    return true;
}

bool TfmUsers::tblDeleteClick(bool confirm)
{
    if (isEditing() || currentNumber() == 0)
        return false;
    // With confirm false, no question is asked; otherwise any answer but Yes abandons the
    // deletion.
    if (confirm) {
        tdv::ui::warningBeep();
        if (tdv::ui::messageBox(text(QStringLiteral("strstrConfirm"), QStringLiteral("Confirmation")),
                                text(QStringLiteral("strmsgConfirmDelete"),
                                     QStringLiteral("Confirmez-vous la suppression ?")) +
                                    QStringLiteral("  ") + edUserName->text(),
                                tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
            return false;
    }
    // Deletion is refused while editing or with no row selected; any refusal from remove is shown,
    // and the list is reloaded either way.
    const Refusal out = accounts_->remove(currentNumber(), UserId);
    if (!out.ok())
        showRefusal(out);
    // reload() is called with no number here, so the selection goes back to the first row.
    reload();
    return out.ok();
}

// ---- password change ----------------------------------------------------------

TfmChangePassWord::TfmChangePassWord(QWidget *owner)
    : Form(owner, QStringLiteral("TfmChangePassWord")), accounts_(makeAccounts())
{
    setWindowTitle(QStringLiteral("Changement de mot de passe"));
    auto *layout = new QVBoxLayout(this);
    // The user's name is read once, when the dialog is built.
    lblUser = named(new QLabel(QStringLiteral("Utilisateur : ") + UserName, this), QStringLiteral("lblUser"));
    layout->addWidget(lblUser);
    auto *fields = new QWidget(this);
    tdv::ui::kit::FormRows rows(fields);
    edOld = passwordBox(fields, QStringLiteral("edOld"));
    edNew = passwordBox(fields, QStringLiteral("edNew"));
    edConfirm = passwordBox(fields, QStringLiteral("edConfirm"));
    rows.add(QStringLiteral("lblOld"), QStringLiteral("&Ancien mot de passe :"), edOld);
    rows.add(QStringLiteral("lblNew"), QStringLiteral("&Nouveau mot de passe :"), edNew);
    rows.add(QStringLiteral("lblConfirm"), QStringLiteral("&Confirmer le mot de passe :"), edConfirm);
    layout->addWidget(fields);
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
    translate();
}

TfmChangePassWord::~TfmChangePassWord() = default;

bool TfmChangePassWord::cmdOkClick()
{
    // The account is the logged-in user's, by UserId; changePassword does every check, from the
    // old password to the confirmation.
    const Refusal out = accounts_->changePassword(UserId, edOld->text(), edNew->text(), edConfirm->text());
    if (!out.ok()) {
        showRefusal(out);
        if (out.is("strmsgEnterOldPwd") || out.is("strmsgIncorrectOldPwd"))
            edOld->setFocus();
        else if (out.is("strmsgEnterNewPwd") || out.is("strmsgPasswordTooLong"))
            edNew->setFocus();
        else
            edConfirm->setFocus();
        return false;
    }
    if (DataModule1)
        DataModule1->LogTransaction(QStringLiteral("Changement de mot de passe : ") + UserName);
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(text(QStringLiteral("strstrConfirmation"), QStringLiteral("Confirmation")),
                        text(QStringLiteral("strmsgNewPwdSuccesfully"),
                             QStringLiteral("Changement mot de passe effectué !")));
    // Only a successful change ends the dialog with OK; after a refusal it stays open for another
    // try.
    setModalResult(tdv::ui::mrOk);
    return true;
}
