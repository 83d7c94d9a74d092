// The set-up and maintenance windows of the extensions library: system
// information read from a fixed Linux tree, the about box, the maintenance
// list and its VAT-rate assistant, and the first-start and new-company
// assistant with its refusals and its one save. With TRADIVO_SCREENSHOT_DIR
// set, each window is saved there as shown.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "libs/common/TDM1.h"
#include "libs/extensions/ui/ProgramModule.h"
#include "libs/extensions/ui/TfmAbout.h"
#include "libs/extensions/ui/TfmInfoSysteme.h"
#include "libs/extensions/ui/TfmMaintenance.h"
#include "libs/extensions/ui/TfrmFirstStartAssist.h"
#include "libs/extensions/ui/TfrmInfos.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Pictures are taken only when TRADIVO_SCREENSHOT_DIR is set. Events are processed before the grab
// so the window is painted, and it is hidden again afterwards.
void saveSetupScreen(QWidget &w, const char *name)
{
    const QString dir = qEnvironmentVariable("TRADIVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    w.hide();
}

// Writes one file of the fake system tree, creating its folders first. A failed ASSERT leaves only
// this helper; the calling test goes on with the failure recorded.
void writeTreeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The program folder's company is opened through TDM1 as user 1. Every box's text and caption are
// recorded, and `answer` is returned as the reply.
class SetupWindows : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        UserId = 1;
        UserName = QStringLiteral("admin");
        Language = 1;
        AliasName = tdv::test::ProgramFolder::CompanyAlias;
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes << m.text;
            captions << m.caption;
            return answer;
        });
        dm = std::make_unique<TDM1>();
        dm->OpenCompany(tdv::test::ProgramFolder::CompanyAlias);
    }
    void TearDown() override
    {
        tdv::ui::setMessageInterceptor({});
        dm.reset();
        ProgramFolderTest::TearDown();
    }
    // One value from the company database.
    QVariant company(const QString &sql, const QVariantList &params = {})
    {
        return folder->company().scalar(sql, params);
    }
    // One value from the common database.
    QVariant common(const QString &sql, const QVariantList &params = {})
    {
        return folder->common().scalar(sql, params);
    }
    // Leaves exactly n users connected: all are cleared, the lowest Number is marked, then n - 1
    // new connected users poste1, poste2… are added. Rows added by an earlier call stay in users
    // but are disconnected by the first UPDATE.
    void connectedUsers(int n)
    {
        tdv::db::Database &c = folder->common();
        c.exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
        c.exec(
            QStringLiteral("UPDATE users SET Connected = ? WHERE Number = (SELECT MIN(Number) FROM users)"),
            {true});
        for (int i = 1; i < n; ++i)
            c.exec(QStringLiteral("INSERT INTO users (UserName, Level, Connected) VALUES (?, 1, ?)"),
                   {QStringLiteral("poste%1").arg(i), true});
    }

    std::unique_ptr<TDM1> dm;
    QStringList boxes, captions;
    int answer = tdv::ui::mrOk;
};

// ---- system information and about box --------------------------------------------------------

TEST_F(SetupWindows, SystemInformationShowsWhatLinuxHasAndRefreshingListsNothingTwice)
{
    QTemporaryDir tree;
    const QString root = tree.path();
    writeTreeFile(root + "/etc/os-release",
                  "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    // Memory: 8000000 − 2000000 available = 6000000 used, which is 75 %. Swap: 1000000 − 250000
    // free = 750000, also 75 %. The total, 8000000 kB / 1048576, is 7.63, shown as "7.6 Go".
    writeTreeFile(root + "/proc/meminfo",
                  "MemTotal:        8000000 kB\nMemFree:  100 kB\nMemAvailable:    2000000 kB\n"
                  "SwapTotal:       1000000 kB\nSwapFree:         250000 kB\n");
    // Folder "1" has a comm file and folder "42" only a cmdline. The folder whose name is not all
    // digits is expected not to be listed.
    writeTreeFile(root + "/proc/1/comm", "init\n");
    // The explicit length 21 keeps both NUL bytes: 16 path characters, NUL, "--x", NUL. Only the
    // first argument is expected in the list.
    writeTreeFile(root + "/proc/42/cmdline", QByteArray("/usr/bin/tradivo\0--x\0", 21));
    writeTreeFile(root + "/proc/self-not-a-pid/comm", "x\n");
    writeTreeFile(root + "/sys/class/power_supply/BAT0/type", "Battery\n");
    writeTreeFile(root + "/sys/class/power_supply/BAT0/capacity", "87\n");
    writeTreeFile(root + "/sys/class/power_supply/BAT0/status", "Discharging\n");
    // eth0 is expected in the list; lo, with its all-zero address, is not.
    writeTreeFile(root + "/sys/class/net/eth0/address", "00:11:22:33:44:55\n");
    writeTreeFile(root + "/sys/class/net/lo/address", "00:00:00:00:00:00\n");

    // The engine version text is shown as given. The disk list comes from the folders passed in;
    // the program folder alone gives one entry.
    annexa::TfmInfoSysteme w(nullptr, QStringLiteral("SQLite 3.40.1"), {folder->root()});
    // sources points the reads at the fake tree instead of /proc, /sys and /etc/os-release.
    w.sources = {root + "/proc", root + "/sys", root + "/etc/os-release"};
    // Two rounds, because a second refresh must give the same lists rather than append to them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        w.refresh();
        EXPECT_EQ(w.edtDistribution->text(), "Debian GNU/Linux 12 (bookworm)");
        EXPECT_FALSE(w.edtKernel->text().isEmpty());
        EXPECT_EQ(w.edtQtVersion->text(), QString::fromLatin1(qVersion()));
        EXPECT_EQ(w.edtEngineVersion->text(), "SQLite 3.40.1");
        EXPECT_EQ(w.pgrsMemLoad->value(), 75);
        EXPECT_EQ(w.pgrsSwapFileUsage->value(), 75);
        EXPECT_EQ(w.edtPhysicalTotal->text(), "7.6 Go");
        EXPECT_EQ(w.pgrsBatteryLife->value(), 87);
        EXPECT_EQ(w.edtBatteryStatus->text(), "Discharging");
        ASSERT_EQ(w.lbProcesses->count(), 2);
        EXPECT_EQ(w.lbProcesses->item(0)->text(), "1  init");
        EXPECT_EQ(w.lbProcesses->item(1)->text(), "42  /usr/bin/tradivo");
        ASSERT_EQ(w.lbMACAddresses->count(), 1);
        EXPECT_EQ(w.lbMACAddresses->item(0)->text(), "eth0  00:11:22:33:44:55");
        EXPECT_EQ(w.lbDisks->count(), 1);
    }
    // A machine without a battery says so.
    QDir(root + "/sys/class/power_supply").removeRecursively();
    w.refresh();
    EXPECT_EQ(w.edtBatteryStatus->text(), "Pas de batterie");
    EXPECT_FALSE(w.pgrsBatteryLife->isEnabled());

    // The live system: each process once.
    annexa::TfmInfoSysteme live(nullptr, QStringLiteral("SQLite"), {folder->root()});
    live.refresh();
    live.refresh();
    QStringList pids;
    for (int n = 0; n < live.lbProcesses->count(); ++n)
        pids << live.lbProcesses->item(n)->text().section(QLatin1Char(' '), 0, 0);
    EXPECT_FALSE(pids.isEmpty());
    // removeDuplicates returns how many it removed; zero means each pid appears once after two
    // refreshes of the live system.
    EXPECT_EQ(pids.removeDuplicates(), 0);
    live.pageSysInfo->setCurrentIndex(3);
    saveSetupScreen(live, "sysinfo-system");
}

TEST_F(SetupWindows, TheAboutBoxRebuildsItsTextFromEmptyInTheCallersLanguage)
{
    // Language 1. start() is called twice and must rebuild rather than append: "Réalisation"
    // appears once, and lines() equals creditLines(1).
    annexa::TfmAbout french(nullptr, 1);
    french.start();
    french.start();
    const QStringList lines = french.lines();
    EXPECT_EQ(lines, annexa::TfmAbout::creditLines(1));
    EXPECT_EQ(french.ScrollText1->text().count(QStringLiteral("Réalisation")), 1);
    french.show();
    // The text scrolls only while the window is shown.
    EXPECT_TRUE(french.scrolling());
    french.hide();
    EXPECT_FALSE(french.scrolling());

    annexa::TfmAbout english(nullptr, 2);
    english.start();
    EXPECT_TRUE(english.ScrollText1->text().contains(QStringLiteral("money order")));

    // Language 3 has no credits: lines() is a single empty string and the text is empty.
    annexa::TfmAbout arabic(nullptr, 3);
    arabic.start();
    EXPECT_EQ(arabic.lines(), QStringList{QString()});
    EXPECT_TRUE(arabic.ScrollText1->text().isEmpty());

    french.show();
    QCoreApplication::processEvents();
    // A fixed offset for the scrolling text, so the picture does not depend on how far it had run.
    french.ScrollText1->move(0, 20);
    saveSetupScreen(french, "about-french");
}

// ---- maintenance ---------------------------------------------------------------------------------

class Maintenance : public SetupWindows {
protected:
    // One non-exempt client, article A19 at rate 19, and one unvalidated order line for it still
    // at 17 %, with one user connected. ProgramModule is created last, after that data exists.
    void SetUp() override
    {
        SetupWindows::SetUp();
        tdv::db::Database &c = folder->company();
        c.exec("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('C1', 'Dupont', ?)", {false});
        c.exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Taux_Taxe, Type_Calcul) VALUES (1, 'A19', 19, 0)");
        c.exec("INSERT INTO Commande_Client (Num_Commande, COMMANDE_ID, Code_client, Date_Commande) VALUES "
               "('CC000001', 1, 'C1', ?)",
               {QDate(2026, 3, 1)});
        c.exec("INSERT INTO Detail_Commande (num_ligne, Num_commande, Code_article, Qte_commande, Pu, "
               "Taux_remise, "
               "taux_tva, valider) VALUES (1, 'CC000001', 'A19', 10, 12.5, 5, 17, ?)",
               {false});
        connectedUsers(1);
        module = std::make_unique<annexa::ProgramModule>();
    }
    void TearDown() override
    {
        module.reset();
        SetupWindows::TearDown();
    }
    // The order line's VAT rate: 17 until the assistant updates it.
    double lineRate()
    {
        return company("SELECT taux_tva FROM Detail_Commande WHERE num_ligne = 1").toDouble();
    }
    std::unique_ptr<annexa::ProgramModule> module;
};

TEST_F(Maintenance, TheListRefusesWhileAnotherUserIsConnected)
{
    // showAssistant is replaced, so the VAT assistant is counted instead of shown modally.
    annexa::TfmMaintenance w(nullptr, module->program(), module->Common());
    int shown = 0;
    w.showAssistant = [&](annexa::TfmMajTvaCommande &) { ++shown; };
    connectedUsers(2);
    // With two users connected, ok() shows one box about the connection and throws SilentAbort
    // before any assistant is shown.
    EXPECT_THROW(w.ok(), tdv::SilentAbort);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("connecté")));
    connectedUsers(1);
    w.ok();
    EXPECT_EQ(shown, 1);
    saveSetupScreen(w, "setup-maintenance");
}

TEST_F(Maintenance, TheAssistantAsksThePartTypeAndTheBackupBeforeItUpdates)
{
    // The assistant covers orders dated within 2026.
    annexa::TfmMajTvaCommande w(nullptr, module->program(), module->Common(), QDate(2026, 1, 1),
                                QDate(2026, 12, 31));
    // Page 0 is step 1/2, with Previous disabled.
    EXPECT_FALSE(w.cmdPrevious->isEnabled());
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("1/2)")));
    // No part type ticked: back to step 2, nothing written.
    EXPECT_THROW(w.ok(), tdv::SilentAbort);
    // ok() has moved to page 1, step 2/2, before refusing.
    EXPECT_EQ(w.page(), 1);
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("2/2)")));
    EXPECT_EQ(boxes.takeLast(), QStringLiteral("Veuillez sélectionner le type de pièces."));
    EXPECT_DOUBLE_EQ(lineRate(), 17);
    // No backup made: cancelled, nothing written.
    w.chkCommandeClient->setChecked(true);
    // mrNo answers the backup question.
    answer = tdv::ui::mrNo;
    w.ok();
    EXPECT_EQ(w.modalResult(), tdv::ui::mrCancel);
    EXPECT_DOUBLE_EQ(lineRate(), 17);
    // Then the update.
    answer = tdv::ui::mrYes;
    boxes.clear();
    // The order line: 10 × 12.5 = 125, less 5 % = 118.75, at 19 % gives 22.5625 of VAT in the
    // order's total_tva.
    w.ok();
    EXPECT_EQ(w.modalResult(), tdv::ui::mrOk);
    EXPECT_DOUBLE_EQ(lineRate(), 19);
    EXPECT_NEAR(company("SELECT total_tva FROM Commande_Client").toDouble(), 22.5625, 1e-9);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last(), QStringLiteral("Traitement bien effectué !"));
    w.previous();
    saveSetupScreen(w, "setup-vat-update");
}

// ---- first-start assistant -------------------------------------------------------------------

class FirstStart : public SetupWindows {
protected:
    // config_db is set to its first-start state: blank User_app and ENTITY, Dinar, two decimals
    // and postal table "ag". The engine's net folder is cleared so finishing can be seen to set
    // it.
    void SetUp() override
    {
        SetupWindows::SetUp();
        tdv::db::Database &c = folder->common();
        c.exec(QStringLiteral(
                   "UPDATE config_db SET First_Start = ?, User_app = ?, ENTITY = ?, currency_name = ?, "
                   "DECIMAL_CURRENCY = ?, DECIMAL_QUANTITY = ?, Table_code_postaux = ?"),
               {true, QString(), QString(), QStringLiteral("Dinar"), 2, 2, QStringLiteral("ag")});
        // A counter row is inserted only where missing, so no code is doubled. The UPDATE after
        // the loop then sets every counter to 5, existing ones included.
        for (const char *code : {"PC", "BL", "FC", "AV", "AC", "CF", "BP", "BR"})
            if (company("SELECT COUNT(*) FROM compteur WHERE code_table = ?", {QString::fromLatin1(code)})
                    .toInt() == 0)
                folder->company().exec(
                    QStringLiteral("INSERT INTO compteur (code_table, valeur) VALUES (?, 5)"),
                    {QString::fromLatin1(code)});
        folder->company().exec(QStringLiteral("UPDATE compteur SET valeur = 5"));
        tdv::db::EngineConfig::instance().setNetDir(QString());
    }
    // askLogin is replaced: each call counts in `logins`, hands back loginUser and loginPassword,
    // and answers loginGiven as whether a login was given.
    std::unique_ptr<annexa::TfrmFirstStartAssist> assistant(bool newDossier)
    {
        auto w = std::make_unique<annexa::TfrmFirstStartAssist>(nullptr, dm->Database1, dm->Common(),
                                                                newDossier, 1);
        w->askLogin = [this](QString &user, QString &password) {
            ++logins;
            user = loginUser;
            password = loginPassword;
            return loginGiven;
        };
        return w;
    }
    // Goes on to `page` by the buttons, filling what each page needs.
    void walkTo(annexa::TfrmFirstStartAssist &w, int page)
    {
        // Only the page being left is filled, so the target page stays untouched; walkTo(w, 9)
        // stops on page 9 with its dates unset.
        while (w.page() < page) {
            switch (w.page()) {
            case 1:
                // rbStandard is ticked only where enabled, since the new-company mode disables
                // some choices.
                if (w.rbStandard->isEnabled())
                    w.rbStandard->setChecked(true);
                break;
            case 6:
                w.edNomSociete->setText(QStringLiteral("Quincaillerie du Port"));
                break;
            case 9:
                w.edDateFrom->setDate(QDate(2026, 1, 1));
                w.edDateTo->setDate(QDate(2026, 12, 31));
                break;
            default:
                break;
            }
            const int before = w.page();
            w.next();
            // Each next() must advance exactly one page. The ASSERT leaves only walkTo, and the
            // calling test goes on.
            ASSERT_EQ(w.page(), before + 1) << boxes.join(" / ").toStdString();
        }
    }
    int logins = 0;
    QString loginUser, loginPassword;
    bool loginGiven = true;
};

TEST_F(FirstStart, EachPageRefusesWhatItNeedsAndStaysOnIt)
{
    struct Case {
        int page;
        std::function<void(annexa::TfrmFirstStartAssist &)> spoil;
        const char *message;
    };
    // Page 1's case needs no change, because the assistant starts on page 1 with no variant
    // chosen. The last case, with equal start and end dates, is refused as an incorrect period.
    const Case cases[] = {
        {1, [](auto &) {}, "Vous devez faire un choix pour une variante."},
        {2,
         [](auto &w) {
             w.rbAutre->setChecked(true);
             w.edAutre->clear();
         },
         "Veuillez préciser le type d'entités."},
        {5, [](auto &w) { w.edMonnaie->clear(); }, "Vous devez renseigner votre monnaie locale."},
        {6, [](auto &w) { w.edNomSociete->setText(QStringLiteral("  ")); },
         "Vous devez entrer le nom de votre société."},
        {9, [](auto &w) { w.edDateFrom->setDate(annexa::TfrmFirstStartAssist::noDate()); },
         "Veuillez indiquer le début de l'exercice."},
        {9,
         [](auto &w) {
             w.edDateFrom->setDate(QDate(2026, 1, 1));
             w.edDateTo->setDate(annexa::TfrmFirstStartAssist::noDate());
         },
         "Veuillez indiquer la fin de l'exercice."},
        {9,
         [](auto &w) {
             w.edDateFrom->setDate(QDate(2026, 1, 1));
             w.edDateTo->setDate(QDate(2026, 1, 1));
         },
         "Période incorrecte"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh assistant for each case, so one refusal cannot affect the next.
        auto w = assistant(false);
        ASSERT_TRUE(w->admit());
        walkTo(*w, c.page);
        c.spoil(*w);
        boxes.clear();
        // next() shows the box and throws SilentAbort, leaving the page unchanged.
        EXPECT_THROW(w->next(), tdv::SilentAbort);
        EXPECT_EQ(w->page(), c.page);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.front(), QString::fromUtf8(c.message));
    }
}

TEST_F(FirstStart, FinishingWritesTheSettingsTheParametersTheCountersAndTheEngineEntriesOnce)
{
    auto w = assistant(false);
    ASSERT_TRUE(w->admit());
    EXPECT_EQ(logins, 0); // the first-start state asks no login
    EXPECT_FALSE(w->cmdPrevious->isEnabled());
    walkTo(*w, 2);
    w->rbMagasin->setChecked(true);
    walkTo(*w, 3);
    w->rbFrance->setChecked(true);
    walkTo(*w, 4);
    w->rbManuel->setChecked(true);
    walkTo(*w, 5);
    w->edSymbole->setText(QStringLiteral("DA"));
    w->cboSubCurrencyName->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so the
    // signal is emitted by hand. The "Aucun" sub-unit sets the decimals to 0 and the preview to "0
    // 000".
    Q_EMIT w->cboSubCurrencyName->activated(2); // "Aucun"
    EXPECT_EQ(w->edCurrencyDecimal->value(), 0);
    EXPECT_EQ(w->lblCurrencyDecimal->text(), QStringLiteral("0 000"));
    // Three quantity decimals give the preview "0 000.000".
    w->edQuantite->setValue(3);
    EXPECT_EQ(w->lblQuantite->text(), QStringLiteral("0 000.000"));
    walkTo(*w, 10);
    // The sequential check is enabled only while manual input is allowed.
    EXPECT_FALSE(w->chkCheckSequential->isEnabled());
    w->chkAllowManualInput->setChecked(true);
    EXPECT_TRUE(w->chkCheckSequential->isEnabled());
    w->counters[2]->setValue(120); // FC
    w->counters[0]->setValue(-4);  // refused below 0
    walkTo(*w, 11);
    EXPECT_TRUE(w->cmdNext->text().contains(QStringLiteral("Terminer")));
    saveSetupScreen(*w, "setup-first-start-last");
    // On the last page, next() is the finishing step that saves.
    w->next();
    ASSERT_TRUE(w->saved()) << boxes.join(" / ").toStdString();

    // The choices made on the pages come back: magasin, fr, M for the stamp mode, no sub-currency,
    // 0 and 3 decimals, and a single row in both config_db and Parametre.
    EXPECT_EQ(common("SELECT User_app FROM config_db").toString(), "commercial");
    EXPECT_EQ(common("SELECT ENTITY FROM config_db").toString(), "magasin");
    EXPECT_EQ(common("SELECT Table_code_postaux FROM config_db").toString(), "fr");
    EXPECT_EQ(common("SELECT calcul_timbre FROM config_db").toString(), "M");
    EXPECT_EQ(common("SELECT SUB_CURRENCY_NAME FROM config_db").toString(), "");
    EXPECT_EQ(common("SELECT DECIMAL_CURRENCY FROM config_db").toInt(), 0);
    EXPECT_EQ(common("SELECT DECIMAL_QUANTITY FROM config_db").toInt(), 3);
    EXPECT_EQ(common("SELECT COUNT(*) FROM config_db").toInt(), 1);
    EXPECT_EQ(company("SELECT Denomination FROM Parametre").toString(), "Quincaillerie du Port");
    EXPECT_EQ(company("SELECT currency_symbole FROM Parametre").toString(), "DA");
    EXPECT_FALSE(company("SELECT calcul_timbre FROM Parametre").toBool());
    EXPECT_EQ(company("SELECT Debut_exercice FROM Parametre").toDate(), QDate(2026, 1, 1));
    EXPECT_EQ(company("SELECT VALIDATION_STOCK_VENTE FROM Parametre").toString(), "FACTURE");
    EXPECT_TRUE(company("SELECT ALLOW_INPUT_CODE FROM Parametre").toBool());
    EXPECT_EQ(company("SELECT COUNT(*) FROM Parametre").toInt(), 1);
    // FC keeps 120, PC's −4 ends as 0, and BR, never touched, is also 0 rather than the 5 set in
    // SetUp.
    EXPECT_EQ(company("SELECT valeur FROM compteur WHERE code_table = 'FC'").toInt(), 120);
    EXPECT_EQ(company("SELECT valeur FROM compteur WHERE code_table = 'PC'").toInt(), 0);
    EXPECT_EQ(company("SELECT valeur FROM compteur WHERE code_table = 'BR'").toInt(), 0);
    // reload reads the engine configuration afresh, where the finish wrote 0 decimals and a net
    // folder.
    tdv::db::EngineConfig::instance().reload();
    EXPECT_EQ(tdv::db::EngineConfig::instance().decimalDigits(), 0);
    EXPECT_FALSE(tdv::db::EngineConfig::instance().netDir().isEmpty());
}

TEST_F(FirstStart, TheNewCompanyModeDisablesTheGlobalStepsAndKeepsTheInstallationsSettings)
{
    // The installation is already set up, as stock / Atelier.
    folder->common().exec(QStringLiteral("UPDATE config_db SET First_Start = ?, User_app = ?, ENTITY = ?"),
                          {false, QStringLiteral("stock"), QStringLiteral("Atelier")});
    loginUser = QStringLiteral("admin");
    loginPassword = QStringLiteral("admin1");
    auto w = assistant(true);
    ASSERT_TRUE(w->admit());
    // Outside the first-start state, admit() asks for the login once.
    EXPECT_EQ(logins, 1);
    w->show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(boxes.isEmpty());
    // When shown, the assistant's box says the global steps are disabled.
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("désactivés")));
    for (QWidget *c : std::initializer_list<QWidget *>{w->rbAdvanced, w->rbMagasin, w->rbAutre, w->rbFrance,
                                                       w->rbNon, w->edMonnaie, w->edCurrencyDecimal})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    // rbStock is checked from User_app, and the start date defaults to 1 January of the current
    // year.
    EXPECT_TRUE(w->rbStock->isChecked());
    EXPECT_EQ(w->edDateFrom->date(), QDate(QDate::currentDate().year(), 1, 1));
    w->edMonnaie->clear(); // a disabled step's check is skipped
    walkTo(*w, 11);
    w->next();
    ASSERT_TRUE(w->saved()) << boxes.join(" / ").toStdString();
    // The installation's values are kept (stock, Atelier, Dinar, ag), Parametre's calcul_timbre is
    // true, and the net folder is not set in this mode.
    EXPECT_EQ(common("SELECT User_app FROM config_db").toString(), "stock");
    EXPECT_EQ(common("SELECT ENTITY FROM config_db").toString(), "Atelier");
    EXPECT_EQ(common("SELECT currency_name FROM config_db").toString(), "Dinar");
    EXPECT_EQ(common("SELECT Table_code_postaux FROM config_db").toString(), "ag");
    EXPECT_TRUE(company("SELECT calcul_timbre FROM Parametre").toBool());
    EXPECT_TRUE(tdv::db::EngineConfig::instance().netDir().isEmpty());
}

TEST_F(FirstStart, OutsideTheFirstStartOnlyALevel5UserWithThePasswordAgainMayRunIt)
{
    folder->common().exec(QStringLiteral("UPDATE config_db SET First_Start = ?"), {false});
    // A second user, at level 2.
    folder->common().exec(QStringLiteral("INSERT INTO users (UserName, Level) VALUES ('caisse', 2)"));
    struct Case {
        const char *user, *password;
        bool given, admitted;
    };
    // Only admin with the right password is admitted. A wrong password, the level-2 user, an
    // unknown user and a cancelled login are all refused.
    const Case cases[] = {{"admin", "admin1", true, true},
                          {"admin", "faux", true, false},
                          {"caisse", "", true, false},
                          {"personne", "x", true, false},
                          {"admin", "admin1", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        loginUser = QString::fromLatin1(c.user);
        loginPassword = QString::fromLatin1(c.password);
        loginGiven = c.given;
        boxes.clear();
        EXPECT_EQ(assistant(false)->admit(), c.admitted);
        // A refused login shows one box; an admitted or cancelled one shows none.
        EXPECT_EQ(boxes.size(), c.admitted || !c.given ? 0 : 1);
    }
}

TEST_F(FirstStart, CancellingAtAnyPageWritesNothing)
{
    const QString before = common("SELECT currency_name FROM config_db").toString();
    auto w = assistant(false);
    ASSERT_TRUE(w->admit());
    // The assistant is cancelled at page 7 after a change. No currency is written, no Parametre
    // row is created, and FC stays at 5.
    walkTo(*w, 7);
    w->edMonnaie->setText(QStringLiteral("Euro"));
    w->reject();
    EXPECT_FALSE(w->saved());
    EXPECT_EQ(common("SELECT currency_name FROM config_db").toString(), before);
    EXPECT_EQ(company("SELECT COUNT(*) FROM Parametre").toInt(), 0);
    EXPECT_EQ(company("SELECT valeur FROM compteur WHERE code_table = 'FC'").toInt(), 5);
}

// The help buttons of five pages open the help window on their own text, in
// the assistant's language.
TEST_F(FirstStart, TheHelpButtonsShowTheirPagesTextInTheHelpWindow)
{
    auto w = assistant(false);
    QStringList shown;
    for (const int page : {2, 5, 8, 10, 11}) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(annexa::TfrmFirstStartAssist::helpLines(page, 1).isEmpty());
        // Languages 1 and 2 give different help texts for the same page.
        EXPECT_NE(annexa::TfrmFirstStartAssist::helpLines(page, 2),
                  annexa::TfrmFirstStartAssist::helpLines(page, 1));
        auto *help = w->findChild<QPushButton *>(QStringLiteral("btnAide%1").arg(page));
        ASSERT_NE(help, nullptr);
        // Queued before the click, so it runs inside the help window's modal loop: it reads Memo1
        // and closes through cmdClose. If no TfrmInfos is active, nothing is recorded and the size
        // check fails.
        QTimer::singleShot(0, w.get(), [&] {
            auto *infos = qobject_cast<annexa::TfrmInfos *>(QApplication::activeModalWidget());
            if (!infos)
                return;
            shown << infos->Memo1->toPlainText();
            infos->findChild<QPushButton *>(QStringLiteral("cmdClose"))->click();
        });
        help->click();
    }
    ASSERT_EQ(shown.size(), 5);
    // Page 2's help mentions entités and page 10's mentions compteurs.
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("entités")));
    EXPECT_TRUE(shown.at(3).contains(QStringLiteral("compteurs")));
    EXPECT_TRUE(annexa::TfrmFirstStartAssist::helpLines(3, 1).isEmpty()); // no help on that page
}

} // namespace
