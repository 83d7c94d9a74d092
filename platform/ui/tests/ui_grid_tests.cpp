// The dataset grid: the model's contract, lazy reading, the current row in
// step with the dataset, and the grid's keys and settings.

#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Form.h"
#include "ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace tdv::ui;
using tdv::db::DataSetState;
using tdv::ui::testing::BoxCapture;

namespace {

// Points at the current test's list while the handler is installed; when null, the handler ignores
// every message.
QStringList *testerFailures = nullptr;

void collectTesterFailures(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // QAbstractItemModelTester in Warning mode reports failures as warnings, so every message
    // above info level counts as a failure, and debug and info output is ignored.
    if (testerFailures && type != QtDebugMsg && type != QtInfoMsg)
        testerFailures->append(msg);
}

class GridTest : public tdv::ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        exec("CREATE TABLE Mvt(Num INTEGER, Libelle VARCHAR(20), Qte DOUBLE)");
        exec("CREATE UNIQUE INDEX \"Mvt#pk\" ON Mvt(Num)");
        // The 3000 inserts run in one transaction, committed before the table opens.
        db->beginTransaction();
        for (int i = 1; i <= kRows; ++i)
            db->exec(QStringLiteral("INSERT INTO Mvt(Num, Libelle, Qte) VALUES (?, ?, ?)"),
                     {i, QStringLiteral("Mouvement %1").arg(i), i * 1.5});
        db->commit();
        mvt = std::make_unique<tdv::db::Table>(db.get(), QStringLiteral("Mvt"));
        mvt->open();
        dsMvt = std::make_unique<DataSource>(mvt.get());
    }
    // host is reset before dsMvt and mvt, which grids in it read from; the second reset in
    // UiTest::TearDown then finds it null and does nothing.
    void TearDown() override
    {
        host.reset();
        dsMvt.reset();
        mvt.reset();
        UiTest::TearDown();
    }

    DataGrid *makeGrid(DataSource *source)
    {
        // Both the layout and the grid go on the shared host, which owns them. activate() then
        // shows the window and waits for it to become active, so focus and clicks reach the grid.
        auto *layout = new QVBoxLayout(window());
        auto *grid = new DataGrid(source, window(), QStringLiteral("grdTest"));
        layout->addWidget(grid);
        activate();
        return grid;
    }

    QPoint cellCentre(DataGrid *grid, int row, int column = 0)
    {
        // The centre of the cell's visual rectangle, in viewport coordinates, as mouse clicks on
        // the viewport need.
        return grid->visualRect(grid->model()->index(row, column)).center();
    }

    // Large enough that reading stops well short of the end, so the lazy-reading checks can tell a
    // part from the whole.
    static constexpr int kRows = 3000;
    std::unique_ptr<tdv::db::Table> mvt;
    std::unique_ptr<DataSource> dsMvt;
};

} // namespace

TEST_F(GridTest, ModelKeepsItsContractThroughReadsEditsAndReopen)
{
    DataSetModel model;
    QStringList failures;
    testerFailures = &failures;
    // Tester complaints are collected rather than printed, and the previous handler is put back
    // after the tester's block ends.
    const QtMessageHandler previous = qInstallMessageHandler(collectTesterFailures);
    {
        // The tester lives in this block only, so it watches every model change below and is gone
        // before the handler is restored.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setDataSource(dsMvt.get());
        // Fetches in steps until at least 800 rows are read or nothing more is left.
        while (model.canFetchMore({}) && model.rowCount() < 800)
            model.fetchMore({});
        mvt->setRecNo(5);
        mvt->edit();
        mvt->fieldByName(QStringLiteral("Libelle"))->setAsString(QStringLiteral("changé"));
        mvt->post();
        // Insert followed by cancel, so the table and model must end as they were before the
        // insert.
        mvt->insert();
        mvt->fieldByName(QStringLiteral("Num"))->setAsInteger(kRows + 1);
        mvt->cancel();
        // Deletion, refresh and a close/reopen each change rows in bulk, and the model must report
        // each of them consistently.
        mvt->deleteRecord();
        mvt->refresh();
        mvt->close();
        mvt->open();
        // Two columns replace the default set; the second has its own title, which headerData(1)
        // returns below.
        model.setColumns({{QStringLiteral("Libelle")}, {QStringLiteral("Qte"), QStringLiteral("Quantité")}});
        model.fetchMore({});
        // Disabling and re-enabling the source must also keep the model consistent.
        dsMvt->setEnabled(false);
        dsMvt->setEnabled(true);
    }
    qInstallMessageHandler(previous);
    testerFailures = nullptr;
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Quantité"));
}

TEST_F(GridTest, ShowsTheFirstRowsWithoutReadingTheWholeTable)
{
    auto *grid = makeGrid(dsMvt.get());
    // grab() paints the viewport, which lets the view ask for rows; the count after it is what the
    // first paint read.
    grid->viewport()->grab();
    const int first = grid->model()->rowCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, kRows);
    EXPECT_TRUE(mvt->canFetchMore());
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("Mouvement 1"));

    // Scrolling to the end of what was read reads more.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // More rows are read in response to events, so the events are processed before counting.
    QCoreApplication::processEvents();
    EXPECT_GT(grid->model()->rowCount(), first);
    EXPECT_LT(grid->model()->rowCount(), kRows);
}

TEST_F(GridTest, CurrentRowFollowsTheDatasetBothWays)
{
    auto *grid = makeGrid(dsMvt.get());
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // Row 3 is record 4: rows count from 0, recNo from 1.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 3));
    EXPECT_EQ(mvt->recNo(), 4);

    mvt->next();
    EXPECT_EQ(grid->currentIndex().row(), 4);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(4, {}));

    // From record 5 (row 4), Down moves the dataset to record 6.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(mvt->recNo(), 6);

    // Moving past what was read makes the grid follow there.
    mvt->setRecNo(1000);
    // recNo 1000 is row 999, so the model must have read up to it.
    EXPECT_EQ(grid->currentIndex().row(), 999);
    mvt->last();
    EXPECT_EQ(grid->currentIndex().row(), kRows - 1);
    // Going to the last record leaves the model holding all 3000 rows.
    EXPECT_EQ(grid->model()->rowCount(), kRows);
}

TEST_F(GridTest, RefusedMoveLeavesTheGridOnTheDatasetRecord)
{
    auto *grid = makeGrid(dsMvt.get());
    // Every scroll is refused with a silent abort, so the click cannot move off record 1; the
    // empty capture shows the abort opens no box.
    mvt->beforeScroll = [](tdv::db::DataSet &) { tdv::abortSilently(); };
    BoxCapture capture;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 2));
    EXPECT_EQ(mvt->recNo(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_TRUE(capture.boxes.isEmpty());
    mvt->beforeScroll = nullptr;
}

TEST_F(GridTest, CtrlDeleteDoesNothing)
{
    auto *grid = makeGrid(dsMvt.get());
    int triggered = 0;
    auto *action = new QAction(window());
    // A window-level shortcut on Ctrl+Delete would fire if the grid let the key pass, so triggered
    // staying 0 shows the grid takes the key.
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    window()->addAction(action);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(triggered, 0);
    // The dataset stays in Browse and no row is deleted: all 3000 remain.
    EXPECT_EQ(mvt->state(), DataSetState::Browse);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Mvt").toInt(), kRows);

    // Nor in the cell editor.
    grid->focusEditor(1);
    QWidget *editor = grid->activeEditor();
    ASSERT_NE(editor, nullptr);
    // The static_cast assumes the column-1 editor is a QLineEdit, which the next test checks with
    // qobject_cast.
    const QString before = static_cast<QLineEdit *>(editor)->text();
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(static_cast<QLineEdit *>(editor)->text(), before);
    EXPECT_EQ(triggered, 0);
}

TEST_F(GridTest, FocusEditorPutsTheCaretAfterTheSecondCharacterAndEditsWrite)
{
    auto *grid = makeGrid(dsMvt.get());
    mvt->setRecNo(3);
    grid->focusEditor(1);
    auto *editor = qobject_cast<QLineEdit *>(grid->activeEditor());
    ASSERT_NE(editor, nullptr);
    // The caret stands at 2, after the first two characters, with nothing selected.
    EXPECT_EQ(editor->cursorPosition(), 2);
    EXPECT_FALSE(editor->hasSelectedText());
    editor->setText(QStringLiteral("Retour"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits after the key
    // The value is written to the field, but the record stays in Edit until the row is left.
    EXPECT_EQ(mvt->state(), DataSetState::Edit);
    EXPECT_EQ(mvt->fieldByName(QStringLiteral("Libelle"))->asString(), QStringLiteral("Retour"));
    // Leaving the row posts it.
    QTest::keyClick(grid, Qt::Key_Down);
    // Num 3 is the record edited above.
    EXPECT_EQ(scalar("SELECT Libelle FROM Mvt WHERE Num = 3").toString(), QStringLiteral("Retour"));
}

TEST_F(GridTest, CellValueRefusedByValidationKeepsTheOldValue)
{
    BoxCapture capture;
    auto *grid = makeGrid(dsMvt.get());
    // A negative quantity is refused with one box, followed by a silent abort.
    mvt->fieldByName(QStringLiteral("Qte"))->onValidate = [](tdv::db::Field &f) {
        if (f.asFloat() < 0) {
            messageBox(QStringLiteral("Quantité"), QStringLiteral("Valeur incorrecte !"));
            tdv::abortSilently();
        }
    };
    const QModelIndex qte = grid->model()->index(0, 2);
    // setData returns false for the refused value, and the field keeps record 1's 1.5 (1 × 1.5).
    EXPECT_FALSE(grid->model()->setData(qte, QStringLiteral("-4")));
    EXPECT_EQ(capture.boxes.size(), 1);
    EXPECT_EQ(mvt->fieldByName(QStringLiteral("Qte"))->asFloat(), 1.5);
    EXPECT_TRUE(grid->model()->setData(qte, QStringLiteral("4")));
    // The cell shows the field's display text, whatever format that applies.
    EXPECT_EQ(qte.data().toString(), mvt->fieldByName(QStringLiteral("Qte"))->displayText());
    mvt->fieldByName(QStringLiteral("Qte"))->onValidate = nullptr;
}

TEST_F(GridTest, RowsAlternateWhiteAndTheSetColour)
{
    auto *grid = makeGrid(dsMvt.get());
    const QColor tint(255, 255, 215);
    grid->setAlternateRowColor(tint);
    // One grab is taken after the colour is set, and each row's pixel is read from it.
    const QImage shot = grid->viewport()->grab().toImage();
    auto pixelOfRow = [&](int row) {
        const QRect r = grid->visualRect(grid->model()->index(row, 0));
        // The pixel is sampled 2 pixels inside the cell's right edge, at mid-height.
        return QColor(shot.pixel(r.right() - 2, r.center().y()));
    };
    // Row 0 (record 1) is selected; record 2 is tinted, record 3 white.
    EXPECT_EQ(pixelOfRow(1), tint);
    EXPECT_EQ(pixelOfRow(2), QColor(Qt::white));
    EXPECT_EQ(pixelOfRow(3), tint);
}

TEST_F(GridTest, RowsCanAlternateTwoColoursOfTheirOwn)
{
    auto *grid = makeGrid(dsMvt.get());
    const QColor odd(217, 245, 255);
    const QColor even(191, 222, 255);
    grid->setRowColor(odd);
    grid->setAlternateRowColor(even);
    const QImage shot = grid->viewport()->grab().toImage();
    auto pixelOfRow = [&](int row) {
        const QRect r = grid->visualRect(grid->model()->index(row, 0));
        return QColor(shot.pixel(r.right() - 2, r.center().y()));
    };
    // With both colours set, record 2 (row 1) takes the alternate colour and record 3 (row 2) the
    // row colour.
    EXPECT_EQ(pixelOfRow(1), even);
    EXPECT_EQ(pixelOfRow(2), odd);
    EXPECT_EQ(pixelOfRow(3), even);
}

TEST_F(GridTest, ZoomChangesFontsWidthsAndRowHeights)
{
    auto *grid = makeGrid(dsMvt.get());
    // One zoom step per case, with what it must give: the font size, the change in column 1's
    // width, and the row height. '-' gives 8, −1 and 25−8−1 = 16. '+' gives 10, +10 and 10+25+15 =
    // 50. 'x' leaves 9, no change and the 21 set before.
    struct Case {
        QChar sign;
        int font;
        int widthChange;
        int rowHeight;
    };
    // Starting each time from 9 points with the row-height setting 25.
    const QList<Case> cases = {
        {QLatin1Char('-'), 8, -1, 25 - 8 - 1},
        {QLatin1Char('+'), 10, 10, 10 + 25 + 15},
        {QLatin1Char('x'), 9, 0, 21},
    };
    for (const Case &c : cases) {
        // Font and row height are reset before each case, so the cases do not build on one
        // another.
        grid->setFontSize(9);
        grid->setRowHeight(21);
        const int width = grid->columnWidth(1);
        // The 25 passed here is the row-height setting from which the expected heights are
        // derived.
        grid->zoomFont(c.sign, 25);
        EXPECT_EQ(grid->fontSize(), c.font) << c.sign.toLatin1();
        EXPECT_EQ(grid->horizontalHeader()->font().pointSize(), c.font);
        EXPECT_EQ(grid->columnWidth(1), width + c.widthChange);
        EXPECT_EQ(grid->rowHeight(), c.rowHeight);
    }
}

TEST_F(GridTest, TitlesCanBeClearedAndColumnsConfigured)
{
    // A grid without a source, on which clearTitles has nothing to act on.
    DataGrid empty;
    empty.clearTitles(); // nothing to clear: nothing happens

    auto *grid = makeGrid(dsMvt.get());
    GridColumn qte{QStringLiteral("Qte"), QStringLiteral("Qté"), 90};
    qte.displayFormat = QStringLiteral("0.000");
    // The fourth member set to false leaves Libelle out, so the model has two columns: Num and Qte
    // at width 90.
    grid->setColumns(
        {{QStringLiteral("Num"), QStringLiteral("N°")}, qte, {QStringLiteral("Libelle"), {}, -1, false}});
    EXPECT_EQ(grid->model()->columnCount(), 2);
    EXPECT_EQ(grid->columnWidth(1), 90);
    // Row 1 is record 2, whose Qte is 2 × 1.5 = 3, shown as 3.000 by the 0.000 format.
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QStringLiteral("3.000"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Qté"));
    // After clearing, both headers are empty.
    grid->clearTitles();
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QString());
}

TEST_F(GridTest, DoubleClickAndEnterAreSignalled)
{
    auto *grid = makeGrid(dsMvt.get());
    int doubles = 0, enters = 0;
    QObject::connect(grid, &DataGrid::recordDoubleClicked, [&] { ++doubles; });
    QObject::connect(grid, &DataGrid::enterPressed, [&] { ++enters; });
    // As a user does it: the first click, then the second as a double-click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 2));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 2));
    // The double-click signal fires once, and the clicks on row 2 leave the dataset on record 3.
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(mvt->recNo(), 3);
    // Return is signalled separately from the double-click.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(enters, 1);
}
