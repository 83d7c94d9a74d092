// What every window of the folder shares: its system name, Escape, the
// right-to-left layout in Arabic; and the error-log viewer.

#include "DialogTestSupport.h"

#include "shell/TfmDlgChoice.h"
#include "shell/TfmDlgSearch.h"
#include "shell/TfmListeElement.h"
#include "shell/TfmTransfert.h"
#include "shell/TfmWait.h"
#include "shell/TfrmBoiteMessage.h"
#include "shell/TfrmDialogTree.h"
#include "shell/TfrmErrorLog.h"
#include "shell/TfrmInputBoxNumeric.h"
#include "shell/TfrmSearchDialog.h"
#include "shell/TfrmShowMessage.h"

#include "datalayer/routines/Uroutine.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

using namespace dialogtest;

namespace {

// Each test runs in a program folder session; the language is reset to 1 before the folder is torn
// down.
class Windows : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        useDeliveredTexts(1);
        folder->session(QStringLiteral("MaSession"));
    }
    void TearDown() override
    {
        tdv::i18n::setLanguage(1);
        Language = 1;
        ProgramFolderTest::TearDown();
    }
};

// One window under test: its expected object name, a factory building it ready to show, and the
// result Escape must give.
struct WindowCase {
    const char *name;
    std::function<std::unique_ptr<tdv::ui::Form>()> make;
    int escapeResult;
};

// Built once on first call; the factories run on each use, so every check gets a new window.
const std::vector<WindowCase> &modalWindows()
{
    static const std::vector<WindowCase> windows = {
        {"TfrmInputBoxNumeric", [] { return std::make_unique<TfrmInputBoxNumeric>(); }, tdv::ui::mrCancel},
        {"TfmDlgChoice", [] { return std::make_unique<TfmDlgChoice>(); }, tdv::ui::mrCancel},
        {"TfmTransfert", [] { return std::make_unique<TfmTransfert>(); }, tdv::ui::mrCancel},
        {"TfrmShowMessage", [] { return std::make_unique<TfrmShowMessage>(); }, tdv::ui::mrCancel},
        {"TfrmBoiteMessage", [] { return std::make_unique<TfrmBoiteMessage>(); }, tdv::ui::mrNo},
        {"TfrmErrorLog", [] { return std::make_unique<TfrmErrorLog>(); }, tdv::ui::mrCancel},
        {"TfrmSearchDialog",
         [] {
             // The picker is given a query on Client before it is returned to be shown.
             auto picker = std::make_unique<TfrmSearchDialog>();
             picker->OpenQuery(QStringLiteral("database"),
                               QStringLiteral("SELECT Code_client, nom FROM Client"),
                               QStringLiteral("Clients"), QString());
             return picker;
         },
         tdv::ui::mrCancel},
        {"TfmDlgSearch", [] { return std::make_unique<TfmDlgSearch>(); }, tdv::ui::mrCancel},
        {"TfmListeElement",
         [] {
             auto list = std::make_unique<TfmListeElement>();
             list->SetMode(QStringLiteral("article"));
             return list;
         },
         tdv::ui::mrCancel},
        {"TfrmDialogTree", [] { return std::make_unique<TfrmDialogTree>(); }, tdv::ui::mrCancel},
    };
    return windows;
}

} // namespace

// For each window: under language 1 its name, left-to-right layout and Escape result; then a new
// window built under language 3 must be right-to-left with every push button named.
TEST_F(Windows, EveryWindowCarriesItsNameClosesOnEscapeAndMirrorsInArabic)
{
    for (const WindowCase &c : modalWindows()) {
        SCOPED_TRACE(c.name);
        // Reset each pass because the previous pass left language 3 set.
        tdv::i18n::setLanguage(1);
        std::unique_ptr<tdv::ui::Form> form = c.make();
        EXPECT_EQ(form->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(form->layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(runModal(*form, [&] { press(form.get(), Qt::Key_Escape); }), c.escapeResult);

        tdv::i18n::setLanguage(3);
        std::unique_ptr<tdv::ui::Form> arabic = c.make();
        EXPECT_EQ(arabic->layoutDirection(), Qt::RightToLeft);
        // Every control of the window has a name tests and translations find.
        for (const QPushButton *button : arabic->findChildren<QPushButton *>())
            EXPECT_FALSE(button->objectName().isEmpty()) << button->text().toStdString();
    }
}

// In language 3 the wait window and its progress bar are right-to-left and the label uses the
// delivered Arabic text.
TEST_F(Windows, WaitWindowMirrorsItsProgressBarInArabic)
{
    tdv::i18n::setLanguage(3);
    TfmWait wait;
    wait.PbProgress->show();
    wait.show();
    EXPECT_EQ(wait.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(wait.PbProgress->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(wait.Label1->text(), QStringLiteral("جاري المعالجة... يرجى الانتظار."));
    // Closed because show() left it on screen.
    wait.close();
}

// Windows built under language 2 show the English captions, and switching to language 1 changes
// the same objects to French without rebuilding them.
TEST_F(Windows, CaptionsFollowTheLanguage)
{
    tdv::i18n::setLanguage(2);
    TfmDlgChoice choice;
    EXPECT_EQ(choice.windowTitle(), QStringLiteral("Make a choice"));
    EXPECT_EQ(choice.cmdCancel->text(), QStringLiteral("&Cancel"));
    TfmDlgSearch search;
    EXPECT_EQ(search.cmdFilter->text(), QStringLiteral("&Filter"));
    tdv::i18n::setLanguage(1);
    EXPECT_EQ(choice.windowTitle(), QStringLiteral("Faite un choix"));
    EXPECT_EQ(search.cmdLocate->text(), QStringLiteral("&Atteindre"));
}

// The viewer shows ErrorLog.txt as it is, lets its text be edited, writes nothing back, and later
// shows an empty text once the file is gone.
TEST_F(Windows, ErrorLogViewerShowsTheFileAndNeverWritesItBack)
{
    const QString path = AppDir + QStringLiteral("ErrorLog.txt");
    // Writes one entry to ErrorLog.txt in AppDir; its raw bytes are kept to compare with
    // afterwards.
    WriteErrorLog(QStringLiteral("Table occupée : Article"), QStringLiteral("TDataModule1.UpdateStock"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    TfrmErrorLog viewer;
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Journal des erreurs"));
    EXPECT_TRUE(viewer.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    const int result = runModal(viewer, [&] {
        const QString shown = viewer.Memo1->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("Table occupée : Article")));
        EXPECT_TRUE(shown.contains(QStringLiteral("TDataModule1.UpdateStock")));
        // Shown text is the file decoded as UTF-8 with CRLF line ends turned into LF.
        EXPECT_EQ(shown, QString::fromUtf8(before).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        viewer.Memo1->selectAll();
        // The memo accepts typing, yet closing must leave the file's bytes untouched.
        QTest::keyClicks(viewer.Memo1, QStringLiteral("efface"));
        EXPECT_EQ(viewer.Memo1->toPlainText(), QStringLiteral("efface"));
        click(viewer.cmdClose);
    });
    EXPECT_EQ(result, tdv::ui::mrCancel);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    // Shown again without a file: an empty text, not what was there before.
    ASSERT_TRUE(QFile::remove(path));
    // The same viewer shown again must reload: with the file removed its memo is empty, and no
    // file is created.
    runModal(viewer, [&] {
        EXPECT_TRUE(viewer.Memo1->toPlainText().isEmpty());
        click(viewer.cmdClose);
    });
    EXPECT_FALSE(QFile::exists(path));
}
