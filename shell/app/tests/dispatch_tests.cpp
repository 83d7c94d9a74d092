// The command table of the main window: every item with its level, access
// refused below the level with the box naming it, commands of later parts
// not wired, library commands wired exactly when their library exports the
// entry, the arguments a library receives from a command, and no dataset of
// the company database open once a command has ended.

#include "MainFormFixture.h"
#include "sales/TfmListeFacture.h"

#include "shell/TfrmErrorLog.h"
#include "shell/app/CommandDispatch.h"
#include "shell/app/TfrmLanguage.h"

#include "platform/os/SilentAbort.h"
#include "platform/report/ui/ReportDialogs.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

namespace {

// `TearDown` clears the variables `provideTestLibraries` sets and forgets the resolved entries, so
// the next test starts with no library wired.
class Dispatch : public MainFormTest {
protected:
    void TearDown() override
    {
        qunsetenv("TRADIVO_TEST_ENTRY_RECORD");
        qunsetenv("TRADIVO_ENGINE_CONFIG");
        qunsetenv("TRADIVO_HOME");
        CommandDispatch::ForgetLibraryEntries();
        MainFormTest::TearDown();
    }

    // The library of the tests under the four libraries' names: it exports
    // fmEtatCommande, fmEmplacement, fmListeNumeroSerie, fmInventaire and
    // fmConfigMail.
    void provideTestLibraries()
    {
        // The same test library is copied under each of the four library file names, so a lookup
        // by any library finds it.
        const QString libraries = folder->root() + QStringLiteral("/libraries");
        QDir().mkpath(libraries);
        for (TradivoLibrary lib : {TradivoLibrary::Rapporta, TradivoLibrary::Annexa, TradivoLibrary::Stocks,
                                   TradivoLibrary::Sauvegra})
            ASSERT_TRUE(QFile::copy(QStringLiteral(TRADIVO_TEST_ENTRIES_PATH),
                                    libraries + QLatin1Char('/') + LibraryFileName(lib)));
        SetLibraryFolder(libraries);
        CommandDispatch::ForgetLibraryEntries();
        qputenv("TRADIVO_HOME", QFile::encodeName(folder->root()));
        qputenv("TRADIVO_ENGINE_CONFIG", QFile::encodeName(folder->engineConfigPath()));
        // The test library appends a JSON line per event to this file, and `libraryCalls` reads it
        // back.
        qputenv("TRADIVO_TEST_ENTRY_RECORD", QFile::encodeName(recordPath()));
    }
    QString recordPath() const { return folder->root() + QStringLiteral("/entries.jsonl"); }
    // The calls the libraries received: entry -> its arguments.
    QList<QPair<QString, QString>> libraryCalls() const
    {
        // A missing file gives an empty list, meaning no library was called. A line that is not
        // JSON gives an empty object and is skipped.
        QList<QPair<QString, QString>> calls;
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return calls;
        while (!file.atEnd()) {
            const QJsonObject e = QJsonDocument::fromJson(file.readLine()).object();
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("call"))
                calls << qMakePair(e.value(QStringLiteral("entry")).toString(),
                                   e.value(QStringLiteral("args")).toString());
        }
        return calls;
    }
    void run(const char *item) { CommandDispatch::Run(*form, QString::fromLatin1(item)); }
    // The main window's address in decimal, the first argument a library command passes.
    QString handle() const { return QString::number(reinterpret_cast<quintptr>(form.get())); }
};

// The table follows menu order. `Items()` must equal it in the same order, so a new item goes here
// at its place with its level.
TEST(DispatchTable, EveryItemWithItsLevel)
{
    // Menu by menu, as the main window lists them.
    const QList<QPair<const char *, int>> table = {
        {"mnNewDossier", 5},
        {"mnOpenDossier", 0},
        {"mnDeleteDossier", 5},
        {"mnCloseDossier", 0},
        {"mnParametre", 0},
        {"mnParametreGlobale", 5},
        {"mnInitialiser", 5},
        {"mnMessagerie", 4},
        {"mnRepair", 5},
        {"mnSave", 4},
        {"mnRestaurer", 4},
        {"mnConnectionParam", 5},
        {"mnConfigPrinter", 0},
        {"mnQuit", 0},
        {"mnFamille", 0},
        {"mnArticle", 0},
        {"mnNumeroSerie", 0},
        {"mnInventaireComptable", 0},
        {"mnDepot", 0},
        {"mnEmplacement", 4},
        {"mnNomenclature", 0},
        {"mnClient", 0},
        {"mnFournisseur", 0},
        {"mnLaboratoire", 0},
        {"mnCommerciaux", 0},
        {"mnModeReglement", 4},
        {"mnTypeEmplacement", 0},
        {"mnConditionnement", 0},
        {"mnUm", 0},
        {"mnMarque", 0},
        {"mnModeExpedition", 0},
        {"mnBanque", 5},
        {"mnTaxe", 5},
        {"mnWilaya", 5},
        {"mnStatus", 0},
        {"mnEcotaxe", 0},
        {"mnCharge", 0},
        {"mnCommandeFour", 0},
        {"mnBonReception", 0},
        {"mnFactureAchat", 0},
        {"mnAvoirFournisseur", 0},
        {"mnListeReglementFour", 0},
        {"mnCommande", 0},
        {"mnLivraison", 0},
        {"mnFacture", 0},
        {"mnProforma", 0},
        {"mnAvoir", 0},
        {"mnListeReglementClient", 0},
        {"mnEntreeStock", 0},
        {"mnSortieStock", 0},
        {"mnMvtStock", 4},
        {"mnRegulation", 4},
        {"mnEncoursStocks", 0},
        {"mnEtatCommande", 0},
        {"mnEtatReliquat", 0},
        {"Facturation1", 0},
        {"mnCreance", 0},
        {"mnEtatReglement", 0},
        {"mnEtatBordereau", 0},
        {"mnRecette", 0},
        {"mnSuiviStock", 0},
        {"mnMouvement", 0},
        {"mnInventaire", 0},
        {"mnEtatNomenclature", 0},
        {"mnNumSerie", 0},
        {"mnEtatRapportProduction", 0},
        {"mnEtatProduction", 0},
        {"mnStatistique", 0},
        {"mnListeTiers", 0},
        {"mnCatalogue", 0},
        {"mnTabBord", 0},
        {"mnUser", 5},
        {"changePassword", 0},
        {"mnChangeLevel", 0},
        {"mnPreference", 5},
        {"mnDocument", 0},
        {"mnFileAttente", 0},
        {"mnErrorLog", 0},
        {"mnLang", 5},
        {"mnTraitement", 5},
        {"mnConfigMail", 5},
        {"mnInfoSysteme", 0},
        {"mnCalculatrice", 0},
        {"mnBrowser", 0},
        {"mnAide", 0},
        {"mnFrenchManual", 0},
        {"mnTips", 0},
        {"Accsausiteinternet1", 0},
        {"mnAbout", 0},
    };
    QStringList expected;
    for (const auto &[item, level] : table) {
        expected << QString::fromLatin1(item);
        EXPECT_EQ(CommandDispatch::RequiredLevel(QString::fromLatin1(item)), level) << item;
    }
    EXPECT_EQ(CommandDispatch::Items(), expected);
    // An unknown item needs level 0 and is not wired.
    EXPECT_EQ(CommandDispatch::RequiredLevel(QStringLiteral("mnInconnu")), 0);
    EXPECT_FALSE(CommandDispatch::IsWired(QStringLiteral("mnInconnu")));
}

TEST_F(Dispatch, LibraryCommandsAreWiredExactlyWhenTheirEntryExists)
{
    // Commands whose window belongs to a later part of the program.
    for (const char *item : {"mnSave", "mnRestaurer", "mnBrowser"})
        EXPECT_FALSE(CommandDispatch::IsWired(QString::fromLatin1(item))) << item;
    // These commands are wired with no library present.
    for (const char *item : {"mnOpenDossier",  "mnErrorLog",
                             "mnFileAttente",  "mnDocument",
                             "mnLang",         "mnParametreGlobale",
                             "mnCalculatrice", "mnQuit",
                             "mnAide",         "mnTips",
                             "mnCatalogue",    "mnUser",
                             "changePassword", "mnParametre",
                             "mnRepair",       "mnConnectionParam",
                             "mnClient",       "mnArticle",
                             "mnFamille",      "mnInitialiser",
                             "mnFacture",      "mnConfigPrinter",
                             "mnFournisseur",  "mnCommandeFour",
                             "mnBonReception", "mnAvoir",
                             "mnFactureAchat", "mnListeReglementFour",
                             "mnNomenclature", "mnCommande"})
        EXPECT_TRUE(CommandDispatch::IsWired(QString::fromLatin1(item))) << item;
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnProforma")));
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnEncoursStocks")));
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnLivraison")));
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnAvoirFournisseur")));
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnDepot")));
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnTypeEmplacement")));
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnCharge")));
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnEntreeStock")));
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnSortieStock")));

    // No library file: no library command.
    const QStringList libraryItems = {QStringLiteral("mnEtatCommande"), QStringLiteral("mnEmplacement"),
                                      QStringLiteral("mnNumeroSerie"),  QStringLiteral("mnConfigMail"),
                                      QStringLiteral("mnMvtStock"),     QStringLiteral("mnAbout")};
    for (const QString &item : libraryItems)
        EXPECT_FALSE(CommandDispatch::IsWired(item)) << qPrintable(item);
    // An unwired command does nothing at all, whatever the user's level.
    UserLevel = 1;
    // Level 1 is below `mnEmplacement`'s 4, yet nothing is shown. An unwired command never reaches
    // the level check.
    EXPECT_NO_THROW(run("mnEmplacement"));
    EXPECT_TRUE(boxes.isEmpty());

    // Once the test library is present, exactly the four commands whose entries it exports are
    // wired. `mnMvtStock` and `mnAbout` stay unwired.
    provideTestLibraries();
    const QStringList exported = {QStringLiteral("mnEtatCommande"), QStringLiteral("mnEmplacement"),
                                  QStringLiteral("mnNumeroSerie"), QStringLiteral("mnConfigMail")};
    for (const QString &item : libraryItems)
        EXPECT_EQ(CommandDispatch::IsWired(item), exported.contains(item)) << qPrintable(item);
}

TEST_F(Dispatch, UserBelowTheLevelIsRefusedWithTheBoxNamingIt)
{
    provideTestLibraries();
    struct Case {
        int userLevel;
        const char *item;
        const char *required;
    };
    // Each user level is below the one required: 2 and 3 under 4, then 4 and 2 under 5.
    for (const Case &c : {Case{2, "mnEmplacement", "4"}, Case{3, "mnEmplacement", "4"},
                          Case{4, "mnLang", "5"}, Case{2, "mnLang", "5"}}) {
        SCOPED_TRACE(c.item);
        UserLevel = quint16(c.userLevel);
        boxes.clear();
        // A script with no steps, so any window that opens counts as unexpected.
        ModalScript script;
        // The refusal shows one box, then throws `SilentAbort` to end the command.
        EXPECT_THROW(run(c.item), tdv::SilentAbort);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.front().caption, QStringLiteral("Contrôle d'accès"));
        EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("Accès refusé !")));
        EXPECT_TRUE(
            boxes.front().text.contains(QStringLiteral("niveau  %1  ou plus").arg(QLatin1String(c.required))))
            << qPrintable(boxes.front().text);
        EXPECT_EQ(script.unexpected(), 0); // no window was opened
    }
    // No refused command reached a library.
    EXPECT_TRUE(libraryCalls().isEmpty());
}

TEST_F(Dispatch, LibraryCommandPassesTheSessionOfTheProgramAndLeavesNothingOpen)
{
    provideTestLibraries();
    AliasName = QStringLiteral("Test");
    UserLevel = 4;
    Language = 1;
    // A sentinel that tells "never called" apart from an empty list of open datasets.
    QStringList openDuringCall = {QStringLiteral("not called")};
    {
        ModalScript script;
        script.then([&](QWidget *w) {
            if (w->objectName() != QLatin1String("TfmTestEntry"))
                return false;
            openDuringCall = openCompanyDataSets();
            w->close();
            return true;
        });
        // Two datasets are opened first, so closing them before the call can be observed.
        module->client.open();
        module->Article.open();
        ASSERT_FALSE(openCompanyDataSets().isEmpty());
        run("mnEmplacement");
        EXPECT_TRUE(script.done());
    }
    // The library works on the folder through its own session: the program's
    // datasets were closed before it was called.
    EXPECT_EQ(openDuringCall, QStringList());
    EXPECT_EQ(openCompanyDataSets(), QStringList());
    ASSERT_EQ(libraryCalls().size(), 1);
    EXPECT_EQ(libraryCalls().front().first, QStringLiteral("fmEmplacement"));
    // The arguments are joined with '|': window handle, user id, level, language, alias, user
    // name, then the two module values.
    EXPECT_EQ(libraryCalls().front().second,
              QStringList({handle(), QString::number(UserId), QStringLiteral("4"), QStringLiteral("1"),
                           QStringLiteral("Test"), QStringLiteral("admin"), QString::number(ImageModule),
                           QString::number(StringModule)})
                  .join(QLatin1Char('|')));
    // Running the command also sets `AppHandle` to the main window's address.
    EXPECT_EQ(AppHandle, reinterpret_cast<quintptr>(form.get()));
}

TEST_F(Dispatch, WindowCommandLeavesNoCompanyDataSetOpen)
{
    ModalScript script;
    script.closeWindow(QStringLiteral("TfrmErrorLog"));
    module->client.open();
    module->famille.open();
    // The error log opens as a window of the program, and its datasets are closed once it is shut.
    run("mnErrorLog");
    EXPECT_TRUE(script.done());
    EXPECT_EQ(openCompanyDataSets(), QStringList());
}

TEST_F(Dispatch, ArticleAndFamilyCommandsOpenTheirListsExceptArticlesInTheInvoicingEdition)
{
    UserLevel = 5;
    // In the facturation edition `mnArticle` opens no article list. The script has no step for
    // one, and `unexpected()` must stay 0.
    for (const char *edition : {"expert", "facturation"}) {
        SCOPED_TRACE(edition);
        Edition = QString::fromLatin1(edition);
        ModalScript script;
        if (Edition != QLatin1String("facturation"))
            script.closeWindow(QStringLiteral("TfmListeArticle"));
        script.closeWindow(QStringLiteral("TfmListeFamille"));
        run("mnArticle");
        run("mnFamille");
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.unexpected(), 0);
        EXPECT_EQ(openCompanyDataSets(), QStringList());
    }
}

// "Factures" opens the client invoice list, whose commands reach the card.
TEST_F(Dispatch, InvoicesCommandOpensTheInvoiceListWiredToTheCard)
{
    UserLevel = 5;
    ModalScript script;
    script.closeWindow(QStringLiteral("TfmListeFacture"));
    run("mnFacture");
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.unexpected(), 0);
    // Running the command leaves both invoice hooks of the list set.
    EXPECT_TRUE(bool(TfmListeFacture::invoiceCardHook()));
    EXPECT_TRUE(bool(TfmListeFacture::invoicePrintHook()));
    EXPECT_EQ(openCompanyDataSets(), QStringList());
}

TEST_F(Dispatch, LanguageChosenWithOkAnnouncesTheRestart)
{
    UserLevel = 5;
    // Cancel shows no box. OK shows one warning that the language applies at the next start.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        boxes.clear();
        ModalScript script;
        script.then([ok](QWidget *w) {
            auto *language = qobject_cast<TfrmLanguage *>(w);
            if (!language)
                return false;
            // A real mouse click on the dialog's button.
            QTest::mouseClick(ok ? language->cmdOk : language->cmdCancel, Qt::LeftButton);
            return true;
        });
        run("mnLang");
        EXPECT_TRUE(script.done());
        if (!ok) {
            EXPECT_TRUE(boxes.isEmpty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.front().text,
                  QStringLiteral("La nouvelle langue s'appliquera au prochain démarrage du programme."));
        EXPECT_EQ(boxes.front().icon, tdv::ui::Icon::Warning);
    }
}

TEST_F(Dispatch, PrinterSetUpStartsFromTheInvoiceSettingsAndPrintsNothing)
{
    struct Seen {
        tdv::report::PrintRequest::Kind kind;
        QPageLayout::Orientation orientation;
        QPageSize::PageSizeId size;
        int copies;
    };
    QList<Seen> seen;
    // Records the settings the dialog starts from, changes the orientation as a user would, and
    // returns true as if accepted.
    tdv::report::setPrintDialogHook([&](QWidget *, QPrinter &printer, const tdv::report::PrintRequest &r) {
        seen.append({r.kind, printer.pageLayout().orientation(), printer.pageLayout().pageSize().id(),
                     printer.copyCount()});
        printer.setPageOrientation(QPageLayout::Landscape); // a change made in the dialog
        return true;
    });
    for (int time = 0; time < 2; ++time)
        run("mnConfigPrinter");
    // The hook is removed before the checks, so a failing check cannot leave it set for later
    // tests.
    tdv::report::setPrintDialogHook({});
    // Each time the same starting settings: what the dialog changed is not kept.
    ASSERT_EQ(seen.size(), 2);
    // Both runs start from portrait A4 with one copy, the same as the first run.
    for (const Seen &s : seen) {
        EXPECT_EQ(s.kind, tdv::report::PrintRequest::Kind::Setup);
        EXPECT_EQ(s.orientation, QPageLayout::Portrait);
        EXPECT_EQ(s.size, QPageSize::A4);
        EXPECT_EQ(s.copies, 1);
    }
    EXPECT_TRUE(boxes.isEmpty());
}

// With no article, the serial-number command shows a box and calls no library. With one article,
// it calls the library with 11 arguments.
TEST_F(Dispatch, SerialNumbersNeedAnArticleAndPassTheUnusedText)
{
    provideTestLibraries();
    AliasName = QStringLiteral("Test");
    boxes.clear();
    run("mnNumeroSerie");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front().text, TMainForm::Text(QStringLiteral("strmsgAucunArticle")));
    EXPECT_EQ(boxes.front().caption, TMainForm::Text(QStringLiteral("strstrImpossible")));
    EXPECT_TRUE(libraryCalls().isEmpty());

    company().exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article) VALUES (1, 'A1')"));
    ModalScript script;
    script.closeWindow(QStringLiteral("TfmTestEntry"));
    run("mnNumeroSerie");
    ASSERT_EQ(libraryCalls().size(), 1);
    const QStringList args = libraryCalls().front().second.split(QLatin1Char('|'));
    ASSERT_EQ(args.size(), 11);
    EXPECT_EQ(args.at(6), Edition);
    EXPECT_EQ(args.at(7), QString::fromLatin1(CallerToken()));
    // Argument 8 is passed empty.
    EXPECT_EQ(args.at(8), QString()); // the text the entry does not read
    EXPECT_EQ(args.at(9), QString::number(ImageModule));
}

// `mnInventaireComptable` is wired only once the library exists. It calls `fmInventaire` with the
// user's level as argument 2.
TEST_F(Dispatch, TheRegisterOfNumberedItemsIsTheStockLibrarysEntry)
{
    EXPECT_FALSE(CommandDispatch::IsWired(QStringLiteral("mnInventaireComptable")));
    provideTestLibraries();
    EXPECT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnInventaireComptable")));
    AliasName = QStringLiteral("Test");
    ModalScript script;
    script.closeWindow(QStringLiteral("TfmTestEntry"));
    run("mnInventaireComptable");
    ASSERT_EQ(libraryCalls().size(), 1);
    EXPECT_EQ(libraryCalls().front().first, QStringLiteral("fmInventaire"));
    const QStringList args = libraryCalls().front().second.split(QLatin1Char('|'));
    ASSERT_EQ(args.size(), 11);
    EXPECT_EQ(args.at(2), QString::number(UserLevel));
    EXPECT_EQ(args.at(7), QString::fromLatin1(CallerToken()));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Dispatch, MailSettingsHoldTheLevelForTheUserWhoLoggedIn)
{
    provideTestLibraries();
    // A second user, "clerk", at level 2 with password "clerk1".
    addUser(QStringLiteral("clerk"), 2, {}, QStringLiteral("clerk1"));
    AliasName = QStringLiteral("Test");
    UserLevel = 5;
    {
        // Level 5 to start with, but the login brings in a level-2 user.
        ModalScript script;
        // The command asks for a login first. Logging in as clerk replaces the session's level 5
        // with 2, so `mnConfigMail`, which needs 5, is refused.
        script.login(QStringLiteral("clerk"), QStringLiteral("clerk1"));
        EXPECT_THROW(run("mnConfigMail"), tdv::SilentAbort);
        EXPECT_TRUE(script.done());
    }
    // The login changed the session's user, and the library was never called.
    EXPECT_EQ(UserName, QStringLiteral("clerk"));
    EXPECT_TRUE(libraryCalls().isEmpty());

    logInDirectly(QStringLiteral("admin"));
    // `parametre` is opened so the check below can show that the command closes it.
    module->parametre.open();
    ModalScript script;
    script.login(QStringLiteral("admin"), QString::fromLatin1(tdv::test::ProgramFolder::AdminPassword))
        .closeWindow(QStringLiteral("TfmTestEntry"));
    run("mnConfigMail");
    EXPECT_TRUE(script.done());
    ASSERT_EQ(libraryCalls().size(), 1);
    EXPECT_EQ(libraryCalls().front().first, QStringLiteral("fmConfigMail"));
    // After the library call, neither the parameters dataset nor `ConfigApp` is left open.
    EXPECT_FALSE(module->parametre.isActive());
    EXPECT_FALSE(module->ConfigApp.isActive());
}

// The set-up and maintenance commands run the extensions library's own
// windows: system information and the about box (the file maintenance
// needs an open company: its entry is called in libs/extensions' tests).
TEST_F(Dispatch, TheSetUpCommandsRunTheExtensionsLibrarysWindows)
{
    // The libraries come from `TRADIVO_BACKUP_LIBRARY_DIR`. The variables set here are cleared by
    // `TearDown`.
    SetLibraryFolder(QStringLiteral(TRADIVO_BACKUP_LIBRARY_DIR));
    CommandDispatch::ForgetLibraryEntries();
    qputenv("TRADIVO_HOME", QFile::encodeName(folder->root()));
    qputenv("TRADIVO_ENGINE_CONFIG", QFile::encodeName(folder->engineConfigPath()));
    UserLevel = 5;
    // Each command must be wired and open its own window, which the script closes. No other window
    // may open.
    for (const auto &[item, window] :
         {std::pair{"mnInfoSysteme", "TfmInfoSysteme"}, std::pair{"mnAbout", "TfmAbout"}}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(CommandDispatch::IsWired(QString::fromLatin1(item)));
        ModalScript script;
        script.closeWindow(QString::fromLatin1(window));
        run(item);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.unexpected(), 0);
    }
}

} // namespace
