// The main window: its two states, the menus by user rights and edition, the
// navigation bar of the language, the status bar, the captions, quitting.

#include "MainFormFixture.h"

#include "platform/db/EngineConfig.h"
#include "platform/i18n/Translator.h"
#include "shell/app/CommandDispatch.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class MainWindow : public MainFormTest {
protected:
    // Names of the visible items of the folder menu in menu order, separators left out.
    QStringList visibleFolderItems()
    {
        QStringList shown;
        for (QAction *a : form->topMenu(QStringLiteral("mnDossier"))->actions())
            if (!a->isSeparator() && a->isVisible())
                shown << a->objectName();
        return shown;
    }
};

TEST_F(MainWindow, StartsClosedWithOnlyTheFolderAndHelpMenus)
{
    // Closed state: only the folder and help menus are visible.
    EXPECT_EQ(visibleTopMenus(), (QStringList{"mnDossier", "mnHelp"}));
    EXPECT_TRUE(form->Panel2->isHidden());
    EXPECT_TRUE(form->tbnOpen->isEnabled());
    // Close stays off, since there is nothing to close.
    EXPECT_FALSE(form->tbnClose->isEnabled());
    EXPECT_FALSE(form->menuItem(QStringLiteral("mnCloseDossier"))->isEnabled());
    EXPECT_FALSE(form->menuItem(QStringLiteral("cmnClose"))->isEnabled());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tradivo"));
    EXPECT_FALSE(DossierOpen);
    // A disabled item says why, in its tool tip and the status bar.
    EXPECT_EQ(form->menuItem(QStringLiteral("mnCloseDossier"))->statusTip(),
              QStringLiteral("Ouvrez d'abord un dossier."));
    // The tool tip of the close button gives the same reason as the status tip.
    EXPECT_EQ(form->tbnClose->toolTip(), QStringLiteral("Ouvrez d'abord un dossier."));
    // An enabled item has no status tip.
    EXPECT_TRUE(form->menuItem(QStringLiteral("mnOpenDossier"))->statusTip().isEmpty());
}

TEST_F(MainWindow, EveryControlHasItsCaptionInFrenchAndEnglish)
{
    const auto &store = tdv::i18n::Translator::instance().store();
    QStringList names;
    for (QMenu *m : form->findChildren<QMenu *>()) {
        // Only menus named mn and the popup menu are checked; the popup menu's own name is not
        // looked up, only its items are.
        if (!m->objectName().startsWith(QLatin1String("mn")) && m != form->PopupMenu1)
            continue;
        if (m != form->PopupMenu1)
            names << m->objectName();
        for (QAction *a : m->actions())
            if (!a->isSeparator())
                names << a->objectName();
    }
    // Toolbar buttons named tbn in any case, except the calculator, whose shown text is checked
    // below.
    for (QToolButton *b : form->ToolBar1->findChildren<QToolButton *>())
        if (b->objectName().startsWith(QLatin1String("tbn"), Qt::CaseInsensitive) && b != form->tbnCalculette)
            names << b->objectName();
    // Each page of both navigation bars also needs a caption.
    for (QToolBox *bar : {form->JvOutlookBar1, form->JvOutlookBar2})
        for (int i = 0; i < bar->count(); ++i)
            names << bar->widget(i)->objectName();
    // Over a hundred names, so an empty collection cannot pass the loop with no checks.
    ASSERT_GT(names.size(), 100);
    for (const QString &name : std::as_const(names))
        for (int language : {1, 2}) {
            // A caption key is the object name plus ".Caption" under TMainForm, for language 1 and
            // for 2.
            const auto text =
                store.find(QStringLiteral("TMainForm"), name + QStringLiteral(".Caption"), language);
            EXPECT_TRUE(text && !text->trimmed().isEmpty()) << name << " in language " << language;
        }
    // What the window shows is the store's text, not the object's name.
    EXPECT_EQ(form->menuItem(QStringLiteral("mnOpenDossier"))->text(), QStringLiteral("Ouvrir..."));
    EXPECT_EQ(form->tbnCalculette->text(), QStringLiteral("Calculette"));
}

TEST_F(MainWindow, TheMenusCarryExactlyTheDispatchedItems)
{
    QStringList inMenus;
    // All items of the mn menus, separators left out.
    for (QMenu *m : form->findChildren<QMenu *>())
        if (m->objectName().startsWith(QLatin1String("mn")))
            for (QAction *a : m->actions())
                if (!a->isSeparator())
                    inMenus << a->objectName();
    QStringList dispatched = CommandDispatch::Items();
    // Both lists are sorted so only membership counts; an item in both lists twice as often still
    // differs.
    inMenus.sort();
    dispatched.sort();
    EXPECT_EQ(inMenus, dispatched);
    // An item whose command is not part of this build cannot be clicked.
    for (const QString &item : std::as_const(dispatched))
        if (!CommandDispatch::IsWired(item)) {
            EXPECT_FALSE(form->menuItem(item)->isEnabled()) << item;
            EXPECT_EQ(form->menuItem(item)->statusTip(),
                      QStringLiteral("Cette commande n'est pas encore disponible dans cette version."))
                << item;
        }
    // The same in English.
    Language = 2;
    // The global and the translator both switch to English, then a new window is built in it.
    tdv::i18n::setLanguage(2);
    form = std::make_unique<TMainForm>();
    for (const QString &item : std::as_const(dispatched))
        if (!CommandDispatch::IsWired(item))
            EXPECT_EQ(form->menuItem(item)->statusTip(),
                      QStringLiteral("This command is not available in this version yet."))
                << item;
    // Language is shared state outliving the test, so it is set back to French.
    Language = 1;
    tdv::i18n::setLanguage(1);
}

TEST_F(MainWindow, TopMenusFollowTheUsersRightsInEveryEdition)
{
    // marie has level 2 and the folder, purchase, sales and reports rights.
    addUser(QStringLiteral("marie"), 2, {"Dossier", "achat", "vente", "etats"});
    UserName = QStringLiteral("marie");
    struct Case {
        const char *edition;
        QStringList menus;
    };
    const Case cases[] = {
        {"expert", {"mnDossier", "mnAchat", "mnVente", "mnEtat", "mnHelp"}},
        {"commercial", {"mnDossier", "mnAchat", "mnVente", "mnEtat", "mnHelp"}},
        {"facturation", {"mnDossier", "mnAchat", "mnVente", "mnEtat", "mnHelp"}},
        // The stock edition has no sales whatever the right says.
        {"stock", {"mnDossier", "mnAchat", "mnEtat", "mnHelp"}},
    };
    for (const Case &c : cases) {
        Edition = QString::fromLatin1(c.edition);
        // Every menu is shown again before ApplyMenuRights, so each case starts from all visible.
        for (QMenu *m : form->findChildren<QMenu *>())
            m->menuAction()->setVisible(true);
        form->ApplyMenuRights();
        EXPECT_EQ(visibleTopMenus(), c.menus) << c.edition;
        // With the folder right the toolbar stays.
        EXPECT_FALSE(form->ToolBar1->isHidden()) << c.edition;
    }
}

TEST_F(MainWindow, WithoutTheFolderRightOpenCloseAndQuitShowAndAnUnknownUserGetsNothingMore)
{
    // paul has sales and stock rights but not the folder right.
    addUser(QStringLiteral("paul"), 2, {"vente", "stock"});
    struct Case {
        const char *user;
        QStringList menus;
    };
    const Case cases[] = {
        {"paul", {"mnDossier", "mnVente", "mnStock", "mnHelp"}},
        // A row that cannot be found grants nothing.
        {"nobody", {"mnDossier", "mnHelp"}},
    };
    for (const Case &c : cases) {
        UserName = QString::fromLatin1(c.user);
        for (QMenu *m : form->findChildren<QMenu *>())
            m->menuAction()->setVisible(true);
        // The folder items are shown again too, so hiding any one of them would show.
        for (QAction *a : form->topMenu(QStringLiteral("mnDossier"))->actions())
            a->setVisible(true);
        // Shown first, so that hiding it is what the check below sees.
        form->ToolBar1->show();
        form->ApplyMenuRights();
        EXPECT_EQ(visibleTopMenus(), c.menus) << c.user;
        // Open, close and quit stay: a user must be able to leave a folder.
        EXPECT_EQ(visibleFolderItems(), (QStringList{"mnOpenDossier", "mnCloseDossier", "mnQuit"})) << c.user;
        // Without the folder right the toolbar is hidden.
        EXPECT_TRUE(form->ToolBar1->isHidden()) << c.user;
    }
}

TEST_F(MainWindow, OpenFolderShowsTheEditionTheLanguageBarAndTheConnection)
{
    struct Case {
        const char *installType;
        int language;
        const char *status;
        bool englishBar;
    };
    // Each installation type with a language gives its own start of the third status panel.
    const Case cases[] = {
        {"M", 1, "Configuration : mono-poste", false},
        {"C", 1, "Configuration : client", false},
        {"S", 2, "Server mode", true},
        {"C", 2, "Client mode", true},
    };
    for (const Case &c : cases) {
        InstallType = QString::fromLatin1(c.installType);
        Language = c.language;
        tdv::i18n::setLanguage(c.language);
        // AliasName names the folder OpenChosenDossier opens.
        AliasName = QStringLiteral("Test");
        ASSERT_TRUE(form->OpenChosenDossier()) << c.status;
        EXPECT_TRUE(DossierOpen);
        EXPECT_EQ(form->windowTitle(), c.language == 2 ? QStringLiteral("Tradivo - Advanced edition")
                                                       : QStringLiteral("Tradivo - Édition avancée"));
        EXPECT_TRUE(form->StatusPanels[2]->text().startsWith(QString::fromLatin1(c.status)))
            << form->StatusPanels[2]->text();
        // The status panel also carries the logged-in user.
        EXPECT_TRUE(form->StatusPanels[2]->text().contains(QStringLiteral("admin")));
        EXPECT_FALSE(form->Panel2->isHidden());
        // Language 2 shows the second navigation bar, any other the first.
        EXPECT_EQ(form->JvOutlookBar2->isHidden(), !c.englishBar) << c.status;
        EXPECT_EQ(form->JvOutlookBar1->isHidden(), c.englishBar) << c.status;
        // Open is off while a folder is open, with the reason in the window's language.
        EXPECT_FALSE(form->tbnOpen->isEnabled());
        EXPECT_EQ(form->tbnOpen->toolTip(), c.language == 2
                                                ? QStringLiteral("Close the open company first.")
                                                : QStringLiteral("Fermez d'abord le dossier ouvert."));
        EXPECT_TRUE(form->menuItem(QStringLiteral("mnCloseDossier"))->isEnabled());
        EXPECT_TRUE(form->menuItem(QStringLiteral("mnCloseDossier"))->statusTip().isEmpty());
        // Each case returns the window to the closed state before the next one opens.
        form->ResetShellToClosed();
        form->CloseDossier(true);
        EXPECT_EQ(visibleTopMenus(), (QStringList{"mnDossier", "mnHelp"}));
        EXPECT_TRUE(form->Panel2->isHidden());
        // No edition of a closed company in the title.
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tradivo"));
    }
}

TEST_F(MainWindow, EditionsShapeMenusAndNavigationOnEveryOpening)
{
    Edition = QStringLiteral("stock");
    // Two openings, to show that the page removal is not repeated on the second.
    for (int opening = 0; opening < 2; ++opening) {
        AliasName = QStringLiteral("Test");
        ASSERT_TRUE(form->OpenChosenDossier());
        // The client page goes once: a second opening keeps the others.
        EXPECT_EQ(form->JvOutlookBar1->count(), 6);
        EXPECT_EQ(form->JvOutlookBar1->widget(0)->objectName(), QStringLiteral("JvOutlookBar1Page1"));
        // The second bar keeps all seven pages.
        EXPECT_EQ(form->JvOutlookBar2->count(), 7);
        EXPECT_FALSE(form->topMenu(QStringLiteral("mnVente"))->menuAction()->isVisible());
        EXPECT_FALSE(form->menuItem(QStringLiteral("mnClient"))->isVisible());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tradivo - Édition stocks"));
        form->ResetShellToClosed();
        form->CloseDossier(true);
    }

    Edition = QStringLiteral("commercial");
    // EntityWord renames the depot item; the test expects each word of it in capitals.
    EntityWord = QStringLiteral("magasin central");
    AliasName = QStringLiteral("Test");
    ASSERT_TRUE(form->OpenChosenDossier());
    // The commercial edition keeps all seven pages of the first bar.
    EXPECT_EQ(form->JvOutlookBar1->count(), 7);
    EXPECT_FALSE(form->menuItem(QStringLiteral("mnDepot"))->isVisible());
    EXPECT_FALSE(form->menuItem(QStringLiteral("mnEmplacement"))->isVisible());
    EXPECT_EQ(form->menuItem(QStringLiteral("mnDepot"))->text(), QStringLiteral("Magasin Central"));
    // Repair is off in this edition.
    EXPECT_FALSE(form->menuItem(QStringLiteral("mnRepair"))->isEnabled());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tradivo - Édition standard"));
    form->ResetShellToClosed();
    form->CloseDossier(true);

    // Billing only: no navigation panel, and the rights still apply.
    Edition = QStringLiteral("facturation");
    addUser(QStringLiteral("marie"), 2, {"Dossier", "vente"});
    // logInDirectly makes marie the user with no dialog shown.
    logInDirectly(QStringLiteral("marie"));
    AliasName = QStringLiteral("Test");
    ASSERT_TRUE(form->OpenChosenDossier());
    // The billing edition shows no navigation panel.
    EXPECT_TRUE(form->Panel2->isHidden());
    EXPECT_EQ(visibleTopMenus(), (QStringList{"mnDossier", "mnVente", "mnHelp"}));
}

TEST_F(MainWindow, NavigationButtonsReachOnlyWhatTheMenusLetTheUserReach)
{
    // The storage places come from the stock library: give it one.
    const QString libraries = folder->root() + QStringLiteral("/libraries");
    QDir().mkpath(libraries);
    // The test entries file goes in under the stock library's file name.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TRADIVO_TEST_ENTRIES_PATH),
                            libraries + QLatin1Char('/') + LibraryFileName(TradivoLibrary::Stocks)));
    SetLibraryFolder(libraries);
    CommandDispatch::ForgetLibraryEntries();
    // The remembered entries are dropped and the window rebuilt, so its buttons are made with the
    // new library in place.
    form = std::make_unique<TMainForm>();
    // paul has level 4 with the folder and sales rights, without the administration right.
    addUser(QStringLiteral("paul"), 4, {"Dossier", "vente"});

    auto *places = form->findChild<QToolButton *>(QStringLiteral("JvOutlookBar1Button0_0"));
    auto *orders = form->findChild<QToolButton *>(QStringLiteral("JvOutlookBar1Button2"));
    ASSERT_TRUE(places && orders);
    struct Case {
        const char *user;
        const char *edition;
        bool placesEnabled;
        int language;
        const char *why; // what a disabled button says, in its tool tip and the status bar
    };
    // Places are on only for admin in the expert edition; an empty reason means the tool tip is
    // not checked.
    const Case cases[] = {
        {"admin", "expert", true, 1, ""},
        {"admin", "commercial", false, 1, ""}, // no storage places in that edition
        // no administration right
        {"paul", "expert", false, 1,
         "Votre profil n'a pas le droit d'ouvrir ce menu : demandez-le à l'administrateur."},
        {"paul", "expert", false, 2, "Your profile has no right to this menu: ask the administrator."},
    };
    for (const Case &c : cases) {
        Language = c.language;
        tdv::i18n::setLanguage(c.language);
        Edition = QString::fromLatin1(c.edition);
        logInDirectly(QString::fromLatin1(c.user));
        AliasName = QStringLiteral("Test");
        ASSERT_TRUE(form->OpenChosenDossier());
        EXPECT_EQ(places->isEnabled(), c.placesEnabled) << c.user << " " << c.edition;
        // An empty reason skips the tool tip check.
        if (*c.why) {
            EXPECT_EQ(places->toolTip(), QString::fromUtf8(c.why)) << c.user << " " << c.language;
            EXPECT_EQ(places->statusTip(), QString::fromUtf8(c.why)) << c.user << " " << c.language;
        }
        // The client orders are reached as the client invoices are.
        auto *invoices = form->findChild<QToolButton *>(QStringLiteral("JvOutlookBar1Button3"));
        ASSERT_TRUE(invoices);
        // Whatever the case, client orders are enabled exactly when client invoices are.
        EXPECT_EQ(orders->isEnabled(), invoices->isEnabled()) << c.user << " " << c.edition;
        form->ResetShellToClosed();
        form->CloseDossier(true);
    }
    // Language is set back to French for the tests that follow.
    Language = 1;
    tdv::i18n::setLanguage(1);
}

TEST_F(MainWindow, QuittingAsksAndEveryWayOutDisconnectsTheUser)
{
    // No: the program goes on.
    answer = tdv::ui::mrNo;
    QTest::keyClick(form.get(), Qt::Key_Escape);
    // Escape asks before quitting; the box is found by its text key.
    EXPECT_TRUE(boxShown("strstrQuitProgram"));
    EXPECT_TRUE(connected(QStringLiteral("admin")));

    // Yes with no folder open: the login made for nothing is cleared.
    answer = tdv::ui::mrYes;
    // close() accepts on yes, and the admin login is cleared.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(connected(QStringLiteral("admin")));

    // Yes with a folder open: the folder is closed on the way out.
    logInDirectly(QStringLiteral("admin"));
    auto second = std::make_unique<TMainForm>();
    AliasName = QStringLiteral("Test");
    ASSERT_TRUE(second->OpenChosenDossier());
    EXPECT_TRUE(second->close());
    EXPECT_FALSE(DossierOpen);
    EXPECT_FALSE(connected(QStringLiteral("admin")));
    // The folder's database is also closed.
    EXPECT_FALSE(module->mydb.isOpen());
}

TEST_F(MainWindow, FirstStartRecordsTheSampleFolderAndForbidsNewFolders)
{
    // An existing Societe entry with an absolute path from an older place.
    common().exec(QStringLiteral("INSERT INTO als_db (Nom_alias, Chemin) VALUES (?, ?)"),
                  {QStringLiteral("Societe"), QStringLiteral("C:\\old\\Societe")});
    // The window is destroyed before FirstStart is set, so the new window is built with the first
    // start in effect.
    form.reset();
    FirstStart = true;
    form = std::make_unique<TMainForm>();
    // New is off after a first start.
    EXPECT_FALSE(form->tbnNew->isEnabled());
    EXPECT_FALSE(form->menuItem(QStringLiteral("mnNewDossier"))->isEnabled());
    // The stored path becomes the relative Societe.
    EXPECT_EQ(common()
                  .scalar(QStringLiteral("SELECT Chemin FROM als_db WHERE Nom_alias = ?"),
                          {QStringLiteral("Societe")})
                  .toString(),
              QStringLiteral("Societe"));
}

// A program folder laid out afresh lists no company: the sample company is
// created at the first start, so that there is a folder to open.
TEST_F(MainWindow, FirstStartWithoutAnyFolderCreatesTheSampleCompany)
{
    // An empty alias table stands for a fresh program folder.
    common().exec(QStringLiteral("DELETE FROM als_db"));
    form.reset();
    FirstStart = true;
    form = std::make_unique<TMainForm>();
    const auto rows = common().rows(QStringLiteral("SELECT Chemin, LocalUse FROM als_db WHERE Nom_alias = ?"),
                                    {QStringLiteral("Societe")});
    // One Societe entry is created, with its relative path.
    ASSERT_EQ(rows.size(), 1u);
    const QVariantList &row = rows.front();
    EXPECT_EQ(row.at(0).toString(), QStringLiteral("Societe"));
    // Its database file is made under AppDir.
    EXPECT_TRUE(QFileInfo::exists(AppDir + QStringLiteral("Societe/data/tables.sqlite")));
    // The engine resolves the alias to the data folder under AppDir.
    EXPECT_EQ(tdv::db::EngineConfig::instance().aliasPath(QStringLiteral("Societe")),
              AppDir + QStringLiteral("Societe/data"));
    EXPECT_FALSE(form->menuItem(QStringLiteral("mnNewDossier"))->isEnabled());
}

// Renders the window with a folder open into the PNG file that
// TRADIVO_MAIN_WINDOW_PNG names (the picture of the documentation).
TEST_F(MainWindow, DISABLED_RendersAnOpenFolder)
{
    const QString target = qEnvironmentVariable("TRADIVO_MAIN_WINDOW_PNG");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_MAIN_WINDOW_PNG names the picture to write";
    // TRADIVO_MAIN_WINDOW_LANGUAGE=2 renders it in English.
    Language = qEnvironmentVariableIntValue("TRADIVO_MAIN_WINDOW_LANGUAGE") == 2 ? 2 : 1;
    tdv::i18n::setLanguage(Language);
    AliasName = QStringLiteral("Test");
    ASSERT_TRUE(form->OpenChosenDossier());
    form->show();
    // A predicate that is never true makes waitUntil run to its limit, giving the shown window
    // time to lay itself out before the grab.
    waitUntil([] { return false; }, 300);
    // QPixmap::save picks the format from the target's suffix and returns false on failure.
    ASSERT_TRUE(form->grab().save(target));
}

} // namespace
