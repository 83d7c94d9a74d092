#include "shell/app/TfmPassWord.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/folders/UserAccounts.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/PictureLibrary.h"
#include "platform/i18n/Translator.h"
#include "platform/os/PasswordHash.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "platform/ui/kit/FormRows.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

using tdv::db::Field;
using tdv::ui::GridColumn;
using tdv::ui::named;

TfmPassWord *fmPassWord = nullptr;

namespace {

// The attempts a showing of the dialog allows.
constexpr int kAttempts = 3;

// Failed attempts in a row after which every further attempt waits, and the
// longest wait.
constexpr int kFailuresBeforeDelay = 3;
constexpr int kLongestDelayMs = 30000;

// The time as the system's long time format writes it, without the time-zone
// part some locales add (the column holds 20 characters).
QString longTimeText(const QTime &time)
{
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    format.remove(zone);
    format = format.trimmed();
    if (format.isEmpty())
        format = QStringLiteral("HH:mm:ss");
    return locale.toString(time, format).left(20);
}

// How a typed password verified against a stored one: not at all, against
// the hashed form, or against the older cipher.
enum class Verification { Failed, Hashed, OldCipher };

Verification verify(const QString &typed, const QString &stored)
{
    if (tdv::os::isHashedForm(stored))
        return tdv::os::verifyPassword(typed, stored) ? Verification::Hashed : Verification::Failed;
    // Rows written before the hashed form hold the older cipher, whose
    // passwords were checked in lower and in upper case.
    if (!DataModule1 || stored.isEmpty())
        return Verification::Failed;
    for (const QString &candidate : {typed, typed.toLower(), typed.toUpper()})
        if (DataModule1->MatchesOldPassword(candidate, stored))
            return Verification::OldCipher;
    return Verification::Failed;
}

// Moves `users` to the row of `name` (exact match); false when none.
bool findUser(tdv::db::Table &users, const QString &name)
{
    users.disableControls();
    bool found = false;
    try {
        for (users.first(); !users.eof(); users.next())
            if (users.fieldByName(QStringLiteral("UserName"))->asString() == name) {
                found = true;
                break;
            }
    } catch (...) {
        users.enableControls();
        throw;
    }
    users.enableControls();
    return found;
}

} // namespace

TfmPassWord::TfmPassWord(QWidget *owner) : Form(owner, QStringLiteral("TfmPassWord"))
{
    setWindowTitle(QStringLiteral("Identification "));

    tblUsers = std::make_unique<tdv::db::Table>();
    tblUsers->setObjectName(QStringLiteral("tblUsers"));
    tblUsers->setSessionName(QStringLiteral("MaSession"));
    tblUsers->setDatabaseName(QStringLiteral("quelsor"));
    tblUsers->setTableName(QStringLiteral("users.DB"));
    tblUsers->afterOpen = [this](tdv::db::DataSet &ds) {
        if (Field *connected = ds.findField(QStringLiteral("Connected")))
            connected->onGetText = [this](Field &f, QString &out, bool) {
                out = f.isNull()      ? QString()
                      : f.asBoolean() ? text(QStringLiteral("strstrYes"), QStringLiteral("Oui"))
                                      : text(QStringLiteral("strstrNo"), QStringLiteral("Non"));
            };
    };
    dsUsers = new tdv::ui::DataSource(tblUsers.get(), this, QStringLiteral("dsUsers"));

    auto *outer = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    Image1 = named(new QLabel(this), QStringLiteral("Image1"));
    Image1->setPixmap(tdv::i18n::picture(QStringLiteral("IMAGE1"), 48));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    top->addWidget(Image1);

    auto *fields = named(new QWidget(this), QStringLiteral("pnlFields"));
    tdv::ui::kit::FormRows rows(fields);
    rows.layout()->setContentsMargins(0, 0, 0, 0);
    // The user list is as wide as the password box.
    rows.layout()->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    lblTitre =
        named(new QLabel(QStringLiteral("Identifiez-vous  (03 essais)"), this), QStringLiteral("lblTitre"));
    QFont bold = lblTitre->font();
    bold.setBold(true);
    lblTitre->setFont(bold);
    rows.addWide(lblTitre);

    cboUserName = named(new QComboBox(this), QStringLiteral("cboUserName"));
    cboUserName->setEditable(true);
    cboUserName->setInsertPolicy(QComboBox::NoInsert);
    cboUserName->setToolTip(QStringLiteral("sélection de l'utilisateur"));
    cboUserName->setMinimumWidth(200);
    lblUser = rows.add(QStringLiteral("lblUser"), QStringLiteral("&Utilisateur :"), cboUserName);

    edPassWord = named(new QLineEdit(this), QStringLiteral("edPassWord"));
    // Long pass phrases are accepted whole: nothing is cut without a sign.
    edPassWord->setMaxLength(tdv::data::kMaxPasswordLength);
    edPassWord->setEchoMode(QLineEdit::Password);
    edPassWord->setToolTip(QStringLiteral("saisie du mot de passe"));
    // The password never leaves the box: no copying, dragging or menu.
    edPassWord->setContextMenuPolicy(Qt::NoContextMenu);
    edPassWord->setDragEnabled(false);
    lblPassWord = rows.add(QStringLiteral("lblPassWord"), QStringLiteral("&Mot de passe :"), edPassWord);
    lblEchec = named(new QLabel(this), QStringLiteral("lblEchec"));
    lblEchec->setStyleSheet(QStringLiteral("color: #b00020;"));
    lblEchec->setWordWrap(true);
    lblEchec->hide();
    rows.addWide(lblEchec);
    top->addWidget(fields, 1);

    Image2 = named(new QLabel(this), QStringLiteral("Image2"));
    Image2->setPixmap(tdv::i18n::picture(QStringLiteral("USER2"), 48));
    Image2->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    top->addWidget(Image2);
    outer->addLayout(top);

    lblConnected =
        named(new QLabel(QStringLiteral("Utilisateurs connectés"), this), QStringLiteral("lblConnected"));
    lblConnected->setFont(bold);
    outer->addWidget(lblConnected);
    DBGrid1 = new tdv::ui::DataGrid(dsUsers, this, QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setFocusPolicy(Qt::NoFocus);
    DBGrid1->setMinimumHeight(120);
    outer->addWidget(DBGrid1, 1);

    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setEnabled(false);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrNo);

    connect(edPassWord, &QLineEdit::textChanged, this,
            [this](const QString &typed) { cmdOk->setEnabled(!typed.isEmpty()); });
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, &TfmPassWord::cmdOkClick);
    connect(cboUserName, &QComboBox::activated, this, [this] { edPassWord->setFocus(); });
    edPassWord->installEventFilter(this);

    resize(470, 330);
    translate({}, [this] {
        setColumns();
        showAttemptsLeft();
    });
    setColumns();
}

TfmPassWord::~TfmPassWord()
{
    dsUsers->setDataSet(nullptr);
    if (fmPassWord == this)
        fmPassWord = nullptr;
}

int TfmPassWord::failureDelayMs() const
{
    if (failuresInARow_ < kFailuresBeforeDelay)
        return 0;
    // Doubles with every further failure: 1, 2, 4 ... base delays.
    const int steps = std::min(failuresInARow_ - kFailuresBeforeDelay, 16);
    const qint64 delay = qint64(baseDelayMs_) << steps;
    return int(std::min<qint64>(delay, kLongestDelayMs));
}

void TfmPassWord::waitBeforeAttempt()
{
    const int delay = failureDelayMs();
    if (delay <= 0)
        return;
    // The window keeps painting; nothing typed meanwhile is taken.
    cmdOk->setEnabled(false);
    QElapsedTimer monotonic;
    monotonic.start();
    const auto now = [&] { return clock_ ? clock_() : monotonic.elapsed(); };
    const qint64 start = now();
    for (;;) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // What is left is read once: the events just handled may have used
        // it all up, and a negative sleep would never end.
        const qint64 left = delay - (now() - start);
        if (left <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(20, left)));
    }
    cmdOk->setEnabled(!edPassWord->text().isEmpty());
}

void TfmPassWord::showAttemptsLeft()
{
    const int left = std::max(0, kAttempts - attempt_ + 1);
    if (left == kAttempts) {
        // The heading as the translation store gives it.
        lblTitre->setText(
            text(QStringLiteral("lblTitre.Caption"), QStringLiteral("Identifiez-vous  (03 essais)")));
        return;
    }
    lblTitre->setText(
        text(QStringLiteral("strstrAttemptsLeft"), QStringLiteral("Identifiez-vous  (%1 essais)"))
            .arg(left, 2, 10, QLatin1Char('0')));
}

void TfmPassWord::setColumns()
{
    tdv::ui::kit::setColumns(DBGrid1, QStringLiteral("TfmPassWord"),
                             {{"UserName", "Utilisateur", 120},
                              {"Connected", "Connecté", 64},
                              {"ConnectionTime", "Heure de connexion", 104},
                              {"ComputerName", "Station", 110}});
}

void TfmPassWord::showEvent(QShowEvent *event)
{
    tdv::ui::guarded([this] { FormShow(); });
    Form::showEvent(event);
    // A caller's wait cursor does not stay over the dialog.
    if (!normalCursor_)
        normalCursor_ = std::make_unique<tdv::ui::NormalCursor>();
    edPassWord->setFocus();
}

void TfmPassWord::hideEvent(QHideEvent *event)
{
    normalCursor_.reset();
    tdv::ui::guarded([this] { tblUsers->close(); });
    edPassWord->clear();
    Form::hideEvent(event);
}

void TfmPassWord::FormShow()
{
    cboUserName->clear();
    edPassWord->clear();
    attempt_ = 1;
    lblEchec->clear();
    lblEchec->hide();
    showAttemptsLeft();

    if (tblUsers->isActive())
        tblUsers->refresh();
    else
        tblUsers->open();
    tblUsers->disableControls();
    try {
        for (tblUsers->first(); !tblUsers->eof(); tblUsers->next())
            cboUserName->addItem(tblUsers->fieldByName(QStringLiteral("UserName"))->asString());
        tblUsers->first();
    } catch (...) {
        tblUsers->enableControls();
        throw;
    }
    tblUsers->enableControls();
    if (cboUserName->count() > 0)
        cboUserName->setCurrentIndex(0);
    if (!UserName.isEmpty())
        cboUserName->setCurrentText(UserName);
}

bool TfmPassWord::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edPassWord && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (cmdOk->isEnabled())
                cmdOk->click();
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

void TfmPassWord::cmdOkClick()
{
    const QString name = cboUserName->currentText();
    if (edPassWord->text().isEmpty())
        return;
    // The wait follows the failures of the account named, kept in the
    // common database (an unknown name counts in this dialog only).
    const int stored = tdv::data::failedLogins(tdv::data::sessionDatabase(QStringLiteral("quelsor")), name);
    if (stored >= 0)
        failuresInARow_ = stored;
    // After repeated failures every attempt waits longer; the password is
    // read once the wait is over.
    waitBeforeAttempt();
    const QString typed = edPassWord->text();
    if (typed.isEmpty() || !isVisible())
        return;

    if (!tblUsers->isActive())
        tblUsers->open();
    // Other workstations change the rows: decide on what is stored now.
    tblUsers->refresh();
    if (!findUser(*tblUsers, name)) {
        failedAttempt(name);
        return;
    }

    if (tblUsers->fieldByName(QStringLiteral("account_locked"))->asBoolean()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")),
                            text(QStringLiteral("strmsgUserAccountLocked"),
                                 QStringLiteral("Le compte de l'utilisateur est désactiver !")) +
                                QStringLiteral(" : ") + name,
                            tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
        return;
    }

    const Verification check = verify(typed, tblUsers->fieldByName(QStringLiteral("Pwd"))->asString());
    if (check == Verification::Failed) {
        failedAttempt(name);
        return;
    }

    // One session per user: refused while the account is flagged connected
    // and no folder is open (re-authentication inside an open folder and
    // single-workstation installations are not concerned).
    if (InstallType != QLatin1String("M") &&
        tblUsers->fieldByName(QStringLiteral("Connected"))->asBoolean() && !DossierOpen) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            text(QStringLiteral("strstrAccessNotAllowed"), QStringLiteral("Accès refusé")),
            text(QStringLiteral("strmsgUserAlreadyConnected"), QStringLiteral("Utilisateur déjà connecté ")) +
                QStringLiteral(" : ") + name,
            tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
        return;
    }

    // The older cipher can be reversed: such a row takes the hashed form at
    // its first login, of the password exactly as typed (the hashed form is
    // checked as typed, so a folded variant would refuse the next login). A
    // busy table: the busy box has been shown and the click ends.
    // Written through the database the dialog read the account from.
    const std::optional<tdv::data::ConnectedUser> marked = tdv::data::markUserConnected(
        *tblUsers->database(), name, GetLocalComputerName(), longTimeText(QTime::currentTime()),
        check == Verification::OldCipher ? tdv::os::hashPassword(typed) : QString());
    if (!marked) {
        failedAttempt(name);
        return;
    }
    tblUsers->refresh();
    const int userId = marked->number;
    const quint16 level = marked->level;
    tdv::data::clearFailedLogins(tdv::data::sessionDatabase(QStringLiteral("quelsor")), name);
    failuresInARow_ = 0;
    UserName = name;
    UserId = userId;
    UserLevel = level;
    setModalResult(tdv::ui::mrOk);
}

void TfmPassWord::failedAttempt(const QString &name)
{
    const int stored =
        tdv::data::recordFailedLogin(tdv::data::sessionDatabase(QStringLiteral("quelsor")), name);
    failuresInARow_ = stored > 0 ? stored : failuresInARow_ + 1;
    // The administrator sees refused logins in the error log: the name and
    // the workstation, never what was typed as the password.
    const QString station = GetLocalComputerName();
    WriteErrorLog(
        text(QStringLiteral("strmsgLoginFailed"), QStringLiteral("Échec d'identification")).trimmed() +
            QStringLiteral(" : ") + name + QStringLiteral(" (") + station + QStringLiteral(", ") +
            QString::number(failuresInARow_) + QStringLiteral(")"),
        QStringLiteral("TfmPassWord.cmdOkClick"));
    if (attempt_ >= kAttempts) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text(QStringLiteral("strstrAccessNotAllowed"), QStringLiteral("Accès refusé")),
                            text(QStringLiteral("strmsgWrongUserAccount"),
                                 QStringLiteral("Accès interdit. Votre compte est erroné ! ")),
                            tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
        ++attempt_;
        edPassWord->clear();
        setModalResult(tdv::ui::mrNo);
        return;
    }
    ++attempt_;
    showAttemptsLeft();
    const int left = kAttempts - attempt_ + 1;
    lblEchec->setText(
        text(QStringLiteral("strmsgWrongPassword"),
             QStringLiteral("Utilisateur ou mot de passe incorrect.")) +
        QLatin1Char(' ') +
        (left == 1
             ? text(QStringLiteral("strmsgOneAttemptLeft"), QStringLiteral("Dernier essai."))
             : text(QStringLiteral("strmsgAttemptsLeft"), QStringLiteral("Encore %1 essais.")).arg(left)));
    lblEchec->show();
    tdv::ui::warningBeep();
    edPassWord->clear();
    edPassWord->setFocus();
}

bool AskPassword(const QString &caption)
{
    if (!fmPassWord)
        return false;
    fmPassWord->setWindowTitle(caption);
    return fmPassWord->Execute() == tdv::ui::mrOk;
}
