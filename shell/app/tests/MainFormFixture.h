#pragma once
// The main window over a fresh program folder: the data module bound to the
// fixture's company folder "Test", the login dialog, boxes recorded and
// answered, and a script that answers the modal windows a command opens.

#include "datalayer/tests/datamodule_fixture.h"

#include "shell/LibraryCall.h"
#include "shell/app/CommandDispatch.h"
#include "shell/app/TMainForm.h"
#include "shell/app/TfmListeDossier.h"
#include "shell/app/TfmPassWord.h"

#include "platform/os/PasswordHash.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// Answers the modal windows that open, one step each, in order. A modal
// window no step expects is closed (and counted) so that a test never waits.
class ModalScript {
public:
    using Step = std::function<bool(QWidget *)>;

    ModalScript()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    ModalScript &then(Step step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }
    // The login dialog: logs `user` in with `password`, or cancels when
    // `user` is empty.
    ModalScript &login(const QString &user, const QString &password)
    {
        return then([user, password](QWidget *w) {
            auto *dialog = qobject_cast<TfmPassWord *>(w);
            if (!dialog)
                return false;
            if (user.isEmpty()) {
                dialog->done(tdv::ui::mrNo);
                return true;
            }
            dialog->cboUserName->setCurrentText(user);
            dialog->edPassWord->setText(password);
            dialog->cmdOkClick();
            return true;
        });
    }
    // The folder list: confirms the row of `alias`, or cancels when empty.
    ModalScript &folder(const QString &alias)
    {
        return then([alias](QWidget *w) {
            auto *list = qobject_cast<TfmListeDossier *>(w);
            if (!list)
                return false;
            if (alias.isEmpty()) {
                list->done(tdv::ui::mrNo);
                return true;
            }
            DataModule1->table_alias.locate(QStringLiteral("Nom_alias"), alias);
            list->cmdOkClick();
            return true;
        });
    }
    // Any window of that system name: closed at once.
    ModalScript &closeWindow(const QString &objectName)
    {
        return then([objectName](QWidget *w) {
            if (w->objectName() != objectName)
                return false;
            w->close();
            return true;
        });
    }

    bool done() const { return steps_.empty(); }
    int unexpected() const { return unexpected_; }

private:
    void poll()
    {
        if (handled_ && !handled_->isVisible())
            handled_ = nullptr;
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == handled_)
            return;
        if (!steps_.empty() && steps_.front()(w)) {
            steps_.pop_front();
            handled_ = w;
            return;
        }
        ++unexpected_;
        handled_ = w;
        w->close();
    }

    QTimer timer_;
    std::deque<Step> steps_;
    QPointer<QWidget> handled_;
    int unexpected_ = 0;
};

class MainFormTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        resetShellGlobals();
        // A window closed by a test must not end the application's loops.
        QApplication::setQuitOnLastWindowClosed(false);
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder->root() + QStringLiteral("/share")));
        // No library file in reach: every library entry is missing.
        SetLibraryFolder(folder->root() + QStringLiteral("/nolibs"));
        CommandDispatch::ForgetLibraryEntries();
        // An installation whose first folder has already been opened, with
        // the tips box switched off (tests that want it switch it on).
        folder->common().exec(QStringLiteral("UPDATE config_db SET First_Start = ?, Tips = ?"),
                              {false, false});
        create();
        // The company's settings as a finished installation has them.
        company().exec(
            QStringLiteral("INSERT INTO Parametre (VALIDATION_STOCK_VENTE, VALIDATION_STOCK_ACHAT) "
                           "VALUES (?, ?)"),
            {QStringLiteral("FACTURE"), QStringLiteral("FACTURE")});
        // A journal limit no test reaches unless it says so.
        company().exec(QStringLiteral("INSERT INTO SysDb (UserId, Taille_Fichier_Trans) VALUES (?, ?)"),
                       {1, 1000000});
        common().exec(QStringLiteral("INSERT INTO als_db (Nom_alias, Chemin, LocalUse) VALUES (?, ?, ?)"),
                      {QStringLiteral("Test"), folder->root() + QStringLiteral("/Dossiers/Test"), true});
        logInDirectly(QStringLiteral("admin"));
        fmPassWord = new TfmPassWord(nullptr);
        form = std::make_unique<TMainForm>();
        form->closingPauseMs = 0;
        answer = tdv::ui::mrYes;
    }
    void TearDown() override
    {
        form.reset();
        delete fmPassWord;
        fmPassWord = nullptr;
        SetLibraryFolder(QString());
        CommandDispatch::ForgetLibraryEntries();
        resetShellGlobals();
        DataModuleTest::TearDown();
    }
    static void resetShellGlobals()
    {
        UserName.clear();
        UserId = 0;
        UserLevel = 0;
        AliasName.clear();
        Edition = QStringLiteral("expert");
        DossierOpen = false;
        FirstStart = false;
        FirstStartAtOpen = false;
        RestoreAtStart = false;
        RestoreFile.clear();
        NbDayForBackup = 0;
        BackupPath.clear();
        AutoReindexOn = false;
        AlerteStockDialogBox = false;
        ShowTips = false;
        LastBackupDate = QDate();
        ModeGestionNomen.clear();
    }

    // The user as the login leaves it: the globals and the connected flag.
    void logInDirectly(const QString &user)
    {
        const auto rows =
            common().rows(QStringLiteral("SELECT Number, Level FROM users WHERE UserName = ?"), {user});
        ASSERT_FALSE(rows.empty());
        UserName = user;
        UserId = rows.front().at(0).toInt();
        UserLevel = quint16(rows.front().at(1).toInt());
        common().exec(QStringLiteral("UPDATE users SET Connected = ? WHERE UserName = ?"), {true, user});
    }
    // A user with a password and the rights given (the others off).
    void addUser(const QString &user, int level, const QStringList &rights, const QString &password = {})
    {
        common().exec(
            QStringLiteral("INSERT INTO users (UserName, Pwd, Level, Dossier, administration, achat, "
                           "vente, stock, etats, stat, utilitaire, internet, Connected, account_locked) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {user, password.isEmpty() ? QString() : tdv::os::hashPassword(password), level,
             rights.contains(QStringLiteral("Dossier")), rights.contains(QStringLiteral("administration")),
             rights.contains(QStringLiteral("achat")), rights.contains(QStringLiteral("vente")),
             rights.contains(QStringLiteral("stock")), rights.contains(QStringLiteral("etats")),
             rights.contains(QStringLiteral("stat")), rights.contains(QStringLiteral("utilitaire")),
             rights.contains(QStringLiteral("internet")), false, false});
    }
    bool connected(const QString &user)
    {
        return common()
            .scalar(QStringLiteral("SELECT Connected FROM users WHERE UserName = ?"), {user})
            .toBool();
    }
    // The company datasets still open.
    QStringList openCompanyDataSets()
    {
        QStringList open;
        for (tdv::db::DataSet *ds : module->mydb.dataSets())
            if (ds->isActive())
                open << ds->objectName();
        return open;
    }
    bool boxShown(const char *key)
    {
        const QString text = TMainForm::Text(QString::fromLatin1(key));
        for (const auto &box : boxes)
            if (box.text.contains(text.trimmed()))
                return true;
        return false;
    }
    QStringList visibleTopMenus()
    {
        QStringList shown;
        for (const char *name : {"mnDossier", "mnAdministration", "mnAchat", "mnVente", "mnStock", "mnEtat",
                                 "mnStat", "mnOutils", "mnInternet", "mnHelp"})
            if (form->topMenu(QString::fromLatin1(name))->menuAction()->isVisible())
                shown << QString::fromLatin1(name);
        return shown;
    }
    void waitUntil(const std::function<bool()> &condition, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    std::unique_ptr<TMainForm> form;
};
