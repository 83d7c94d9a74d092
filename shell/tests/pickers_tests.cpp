// The catalogue of pickers: a pick through the shared search dialog, the
// name beside a lookup field, and the entries the element picker lists.

#include "DialogTestSupport.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/ShellReportHooks.h"
#include "shell/TfmDlgSearch.h"
#include "shell/TfmListeElement.h"
#include "shell/TfrmSearchDialog.h"
#include "shell/kit/Pickers.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace dialogtest;

namespace {

// Each test gets a program folder with the language 1 texts, a session and two clients. The
// clients are inserted out of key order, CL2 Martin before CL1 Dupont, so a pick that lists in key
// order can be told apart from insertion order.
class Pickers : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        useDeliveredTexts(1);
        folder->session(QStringLiteral("MaSession"));
        // Because CL2 goes in first, a key-ordered list shows CL1 Dupont as row 0 and CL2 Martin
        // as row 1, which is what answer(0) and answer(1) rely on.
        for (const auto &[code, name] : {std::pair{"CL2", "Martin"}, std::pair{"CL1", "Dupont"}})
            folder->company().exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
                                   {QString::fromLatin1(code), QString::fromLatin1(name)});
    }
    void TearDown() override
    {
        // Tests point the global frmSearchDialog at a dialog on their own stack, so it is cleared
        // here before that object is gone and before the next test runs.
        frmSearchDialog = nullptr;
        ProgramFolderTest::TearDown();
    }

    // Answers the next search dialog: the row `row` with OK, or Cancel when -1.
    void answer(int row)
    {
        // The pick blocks in the dialog's modal loop, so the answer is queued on a zero-delay
        // timer before the call; it then runs inside that loop once the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [row] {
            auto *dialog = qobject_cast<TfrmSearchDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Clients"));
            if (row < 0) {
                click(dialog->cmdCancel);
                return;
            }
            // setRecNo counts from 1, so row 1 becomes record 2, which in key order is CL2.
            dialog->query()->setRecNo(row + 1);
            click(dialog->cmdOk);
        });
    }
};

TEST_F(Pickers, PickReturnsTheChosenKeyInKeyOrder)
{
    TfrmSearchDialog shared;
    frmSearchDialog = &shared;
    // Row 1 of the key-ordered list CL1, CL2 is CL2, even though CL2 was inserted first.
    answer(1);
    EXPECT_EQ(pickCode(QStringLiteral("client")), std::optional<QString>(QStringLiteral("CL2")));
    // Cancel makes the pick return an empty optional instead of a code.
    answer(-1);
    EXPECT_EQ(pickCode(QStringLiteral("client")), std::nullopt);
    // No answer is queued here, so an unknown entry name must throw the engine error without ever
    // waiting on a dialog.
    EXPECT_THROW(picker(QStringLiteral("nothing")), tdv::db::EngineError);
}

TEST_F(Pickers, LookupFieldBoundToAnEntryShowsTheNameAndPicks)
{
    QWidget host;
    tdv::ui::kit::LookupField field(&host, QStringLiteral("lkClient"));
    // Binding the field to the client entry is what lets setCode find the name that goes beside
    // the code.
    bindLookup(&field, QStringLiteral("client"));
    field.setCode(QStringLiteral("CL2"));
    EXPECT_EQ(field.nameLabel()->text(), QStringLiteral("Martin"));
    // An unknown code empties the name label instead of keeping the previous Martin.
    field.setCode(QStringLiteral("CL9"));
    EXPECT_TRUE(field.nameLabel()->text().isEmpty());
    // Without the main window, the pick has a dialog of its own.
    answer(0);
    // Row 0 in key order is CL1, so after the click both the code and the name follow the pick.
    field.pickButton()->click();
    EXPECT_EQ(field.code(), QStringLiteral("CL1"));
    EXPECT_EQ(field.name(), QStringLiteral("Dupont"));
}

// The program gives list windows the main window's filter-and-locate dialog.
TEST_F(Pickers, ListWindowsSearchThroughTheSharedDialog)
{
    // Two depots let the title's position counter go from (1/2) on show to (2/2) after the locate.
    folder->company().exec(QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Nord'), "
                                          "('D2', 'Sud')"));
    TfmDlgSearch shared;
    fmDlgSearch = &shared;
    // This installs the data module's report hooks, and together with the shared dialog set on
    // list windows, both are reset at the end of the test.
    InstallShellReportHooks();
    TfmListeElement list;
    list.SetMode(QStringLiteral("depot"));
    list.show();
    // The title ends with the current record over the row count, and the first depot is current
    // when the window is shown.
    EXPECT_TRUE(list.windowTitle().endsWith(QStringLiteral("(1/2)")));
    bool seen = false;
    // search() blocks in the shared dialog's modal loop, so capturing by reference is sound: this
    // lambda runs and finishes before search() returns.
    QTimer::singleShot(0, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &shared);
        seen = true;
        // The dialog works on the list window's own depot table, which is why locating in it moves
        // the list.
        EXPECT_EQ(shared.dataSet(), list.tblDepot.get());
        // The column is chosen by the position of nom_depot in FieldNames, which the combo's
        // entries follow.
        shared.cboColumns->setCurrentIndex(shared.FieldNames.indexOf(QStringLiteral("nom_depot")));
        shared.edValue->setText(QStringLiteral("Sud"));
        // Locate makes the row with Sud current in the list's table, and Close then ends the modal
        // loop.
        click(shared.cmdLocate);
        click(shared.cmdClose);
    });
    list.search();
    // seen fails the test if search() returned without ever showing the shared dialog, in which
    // case none of the lambda's checks would have run.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(list.windowTitle().endsWith(QStringLiteral("(2/2)")));
    list.close();
    // Global state is reset here so later tests see neither this dialog nor these hooks, and
    // fmDlgSearch no longer points at the stack object.
    tdv::ui::kit::ListWindow::setSearchDialog({});
    TDataModule1::reportHooks() = {};
    fmDlgSearch = nullptr;
}

} // namespace

// The picker's columns carry titles in the interface language, never the
// fields' names.
TEST_F(Pickers, ColumnTitlesSpeakTheInterfaceLanguage)
{
    TfrmSearchDialog shared;
    frmSearchDialog = &shared;
    // Each case pairs a language with the expected titles of the first two grid columns, code
    // first and then name.
    const struct {
        int language;
        const char *code, *name;
    } cases[] = {{1, "Code", "Client"}, {2, "ID", "Customer"}};
    for (const auto &c : cases) {
        // The texts are switched before the pick, so the dialog builds its headers in that
        // language.
        useDeliveredTexts(c.language);
        QStringList titles;
        QTimer::singleShot(0, [&titles] {
            auto *dialog = qobject_cast<TfrmSearchDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            for (int section = 0; section < 2; ++section)
                titles << dialog->DBGrid1->model()->headerData(section, Qt::Horizontal).toString();
            // Cancel makes pickCode return nullopt, which the next line checks.
            click(dialog->cmdCancel);
        });
        EXPECT_EQ(pickCode(QStringLiteral("client")), std::nullopt);
        EXPECT_EQ(titles, (QStringList{QString::fromLatin1(c.code), QString::fromLatin1(c.name)}))
            << c.language;
    }
    // The texts are global, so language 1 is restored for whatever runs next.
    useDeliveredTexts(1);
}
