// The template designer: objects and bands edited through its controls and
// the mouse, the data tree, names, pages, save and close, preview, and the
// commands it must not offer.

#include "ReportUiTestSupport.h"

#include "platform/report/FunctionRegistry.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ui/DesignerWindow.h"
#include "platform/report/ui/PreviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// The canvas is the designer's own widget; the tests reach its geometry.
#include "../src/DesignCanvas.h"

using namespace tdv::report;
using namespace tdv::report::uitest;

namespace {

// Each test gets a shown DesignerWindow on the article template, with a 30-row Articles source and
// a save handler that keeps the saved bytes in stored. The canvas is found by its object name.
class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Language 1 gives the French texts, as TextsFollowTheLanguage checks against "Données
        // maître".
        useDeliveredTexts(1);
        // Thirty rows, so the last article, "Article 30", is what the preview test searches for.
        articles = articleSource(30);
        w = std::make_unique<DesignerWindow>();
        w->setReport(articleTemplate());
        w->addDataSource(articles.get());
        w->setSaveHandler([this](const Report &r) { stored = r.save(); });
        w->resize(1280, 860);
        w->show();
        // Mouse and drop tests need the window exposed so the canvas has real geometry.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        canvas = w->findChild<detail::DesignCanvas *>(QStringLiteral("Canvas"));
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override
    {
        // The handler captures this, so it is dropped before the window can save during close.
        w->setSaveHandler({});
        // A modified window asks before closing; a Boxes answering No lets it close without saving
        // and without a real box appearing.
        if (w->isModified()) {
            Boxes no(tdv::ui::mrNo);
            w->close();
        }
        w.reset();
        // The language is process-wide, so it is put back for the next test.
        tdv::i18n::setLanguage(1);
    }

    QAction *action(const char *name)
    {
        auto *a = w->findChild<QAction *>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot return a value; a missing name
        // is reported and null is returned.
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    template <class T> T *control(const char *name)
    {
        auto *c = w->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QStringList bandOrder() const
    {
        QStringList out;
        for (const auto &b : w->currentPage()->bands())
            out << b->name();
        return out;
    }
    QPoint centreOf(const QString &object) const
    {
        ReportObject *o = w->report().findObject(object);
        // The rectangle is in canvas pixels. normalized() keeps the centre right even for a
        // rectangle with a negative size.
        return canvas->objectRect(o->band(), *o).normalized().center().toPoint();
    }
    // A drag on the canvas, in steps as a hand moves.
    void drag(const QPoint &from, const QPoint &to)
    {
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        // Four intermediate moves, each a quarter of the way; a 40 px drag moves through 10, 20,
        // 30 and 40 px.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(canvas, from + (to - from) * i / 4);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    }

    std::unique_ptr<MemoryDataSource> articles;
    std::unique_ptr<DesignerWindow> w;
    detail::DesignCanvas *canvas = nullptr;
    QByteArray stored;
};

TEST_F(DesignerTest, ATextObjectAddedToABandAndEditedIsSavedAndReadsBack)
{
    QSignalSpy saved(w.get(), &DesignerWindow::templateSaved);
    // The selected band is where the inserted text goes.
    w->selectBand(w->report().findBand(QStringLiteral("MasterData1")));
    action("actInsertText")->trigger();
    ReportObject *added = w->selectedObject();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->type(), ObjectType::Text);
    // The first text object gets the name Memo1.
    EXPECT_EQ(added->name(), QStringLiteral("Memo1"));
    EXPECT_EQ(added->band()->name(), QStringLiteral("MasterData1"));
    EXPECT_TRUE(w->isModified());

    control<QPlainTextEdit>("edText")->setPlainText(QStringLiteral("Prix : [Articles.Prix]"));
    control<QDoubleSpinBox>("spLeft")->setValue(140);
    control<QDoubleSpinBox>("spWidth")->setValue(50);
    control<QDoubleSpinBox>("spFontSize")->setValue(12);
    // The combo index equals the HAlign value, so Right selects right alignment.
    control<QComboBox>("cbHAlign")->setCurrentIndex(int(HAlign::Right));
    control<QComboBox>("cbFormatKind")->setCurrentIndex(int(DisplayFormat::Kind::Number));
    control<QComboBox>("cbFormat")->setCurrentText(QStringLiteral("%2.2n"));
    control<QCheckBox>("chkFrameBottom")->setChecked(true);
    // keyClicks types one character at a time, so the tag field receives real key input rather
    // than a setText.
    QTest::keyClicks(control<QLineEdit>("edTag"), QStringLiteral("CURRENCY"));

    action("actSave")->trigger();
    EXPECT_FALSE(w->isModified());
    ASSERT_EQ(saved.size(), 1);
    // The signal's argument must be the same bytes the save handler received.
    EXPECT_EQ(saved[0][0].toByteArray(), stored);

    const Report back = Report::fromXml(stored);
    const TextObject *t = back.findText(QStringLiteral("Memo1"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->band()->name(), QStringLiteral("MasterData1"));
    EXPECT_EQ(t->text(), QStringLiteral("Prix : [Articles.Prix]"));
    EXPECT_EQ(t->left(), 140);
    EXPECT_EQ(t->width(), 50);
    EXPECT_EQ(t->font().size, 12);
    EXPECT_EQ(t->hAlign(), HAlign::Right);
    EXPECT_EQ(t->displayFormat(), DisplayFormat::number(QStringLiteral("%2.2n")));
    EXPECT_EQ(t->frame().sides, int(FrameSpec::Bottom));
    EXPECT_EQ(t->tag(), QStringLiteral("CURRENCY"));
    // Everything else is as it was, and the engine takes it.
    EXPECT_NE(back.findText(QStringLiteral("Libelle")), nullptr);
    ReportEngine engine(back);
    engine.addDataSource(articles.get());
    // The reloaded template, with the Articles source, must pass the engine's check without
    // throwing.
    EXPECT_NO_THROW(engine.check());
    // Saving the reloaded report reproduces the bytes exactly, so the round trip loses nothing.
    EXPECT_EQ(back.save(), stored);
}

TEST_F(DesignerTest, OnlyTheCommandsTheReportStoreAllowsAreOffered)
{
    QSet<QString> offered;
    // Only actions named with act or cmd count as commands; others are ignored.
    for (QAction *a : w->findChildren<QAction *>()) {
        if (a->objectName().startsWith(QLatin1String("act")) ||
            a->objectName().startsWith(QLatin1String("cmd")))
            offered.insert(a->objectName());
    }
    QSet<QString> expected{QStringLiteral("actSave"),          QStringLiteral("actPreview"),
                           QStringLiteral("actInsertText"),    QStringLiteral("actInsertLine"),
                           QStringLiteral("actInsertShape"),   QStringLiteral("actInsertPicture"),
                           QStringLiteral("actInsertBarcode"), QStringLiteral("actDelete"),
                           QStringLiteral("actAddBand"),       QStringLiteral("actDeleteBand"),
                           QStringLiteral("actBandUp"),        QStringLiteral("actBandDown"),
                           QStringLiteral("actPageOptions"),   QStringLiteral("actDeletePage"),
                           QStringLiteral("actVariables"),     QStringLiteral("actReportData"),
                           QStringLiteral("actZoomIn"),        QStringLiteral("actZoomOut"),
                           QStringLiteral("actSnapToGrid"),    QStringLiteral("cmdClose"),
                           QStringLiteral("actUndo"),          QStringLiteral("actRedo"),
                           QStringLiteral("actCopy"),          QStringLiteral("actPaste"),
                           QStringLiteral("actAlignLeft"),     QStringLiteral("actAlignRight"),
                           QStringLiteral("actAlignTop"),      QStringLiteral("actAlignBottom"),
                           QStringLiteral("actSameWidth"),     QStringLiteral("actSameHeight"),
                           QStringLiteral("actCheckWidths")};
    // Each of the 11 band kinds adds one actBand action, such as actBandMasterData.
    for (const char *kind : {"ReportTitle", "ReportSummary", "PageHeader", "PageFooter", "ColumnHeader",
                             "Header", "GroupHeader", "MasterData", "DetailData", "GroupFooter", "Footer"})
        expected.insert(QStringLiteral("actBand") + QLatin1String(kind));
    // Set equality fails on any missing or extra command.
    EXPECT_EQ(offered, expected);

    // Nothing creates a report or a page, reads or writes a file, or edits
    // options, scripts, recent files or internal datasets, whatever its name.
    for (QAction *a : w->findChildren<QAction *>()) {
        const QString t = a->text().toLower();
        // Action texts are lowered before the French words are searched for.
        for (const char *word :
             {"nouveau", "nouvelle", "ouvrir", "fichier", "script", "récent", "options du"})
            EXPECT_FALSE(t.contains(QString::fromUtf8(word))) << a->text().toStdString();
    }
}

TEST_F(DesignerTest, NewBandsGoWhereTheirKindBelongs)
{
    Band *master = w->report().findBand(QStringLiteral("MasterData1"));
    // The cases build on each other: each adds a band and expects the full order of the page after
    // it.
    const struct {
        BandType type;
        bool selectMaster;
        QStringList order;
    } cases[] = {
        {BandType::GroupHeader, true, {"PageHeader1", "GroupHeader1", "MasterData1", "Summary1"}},
        {BandType::GroupFooter,
         true,
         {"PageHeader1", "GroupHeader1", "MasterData1", "GroupFooter1", "Summary1"}},
        {BandType::ColumnHeader,
         false,
         {"PageHeader1", "ColumnHeader1", "GroupHeader1", "MasterData1", "GroupFooter1", "Summary1"}},
        {BandType::ReportTitle,
         false,
         {"ReportTitle1", "PageHeader1", "ColumnHeader1", "GroupHeader1", "MasterData1", "GroupFooter1",
          "Summary1"}},
        {BandType::PageFooter,
         false,
         {"ReportTitle1", "PageHeader1", "ColumnHeader1", "GroupHeader1", "MasterData1", "GroupFooter1",
          "Summary1", "PageFooter1"}},
    };
    for (const auto &c : cases) {
        // Group headers and footers are added with the master band selected, and they land around
        // it.
        if (c.selectMaster)
            w->selectBand(master);
        // After addBand, the new band is the selected one.
        w->addBand(c.type);
        EXPECT_EQ(bandOrder(), c.order) << bandTypeName(c.type).toStdString();
        EXPECT_EQ(w->selectedBand()->type(), c.type);
    }

    // A data band takes the only data source as a start.
    w->selectBand(master);
    // With the master selected, a detail band goes right after it and takes Articles, the only
    // data set.
    action("actBandDetailData")->trigger();
    EXPECT_EQ(w->selectedBand()->dataSet(), QStringLiteral("Articles"));
    EXPECT_EQ(bandOrder().indexOf(QStringLiteral("DetailData1")),
              bandOrder().indexOf(QStringLiteral("MasterData1")) + 1);

    // Moved up and down, never past the ends.
    Band *title = w->report().findBand(QStringLiteral("ReportTitle1"));
    // Moving the first band up leaves it first.
    w->moveBand(title, -1);
    EXPECT_EQ(bandOrder().first(), QStringLiteral("ReportTitle1"));
    w->selectBand(title);
    // Moving it down once puts it at index 1.
    action("actBandDown")->trigger();
    EXPECT_EQ(bandOrder().indexOf(QStringLiteral("ReportTitle1")), 1);
}

TEST_F(DesignerTest, DeletingABandWithObjectsAsksFirst)
{
    Band *master = w->report().findBand(QStringLiteral("MasterData1"));
    w->selectBand(master);
    {
        // Answering No keeps the band after exactly one question.
        Boxes no(tdv::ui::mrNo);
        action("actDeleteBand")->trigger();
        EXPECT_EQ(no.shown.size(), 1);
        EXPECT_NE(w->report().findBand(QStringLiteral("MasterData1")), nullptr);
    }
    {
        // Answering Yes removes the band together with its objects, Libelle among them.
        Boxes yes(tdv::ui::mrYes);
        action("actDeleteBand")->trigger();
        EXPECT_EQ(w->report().findBand(QStringLiteral("MasterData1")), nullptr);
        EXPECT_EQ(w->report().findObject(QStringLiteral("Libelle")), nullptr);
    }
    // An empty band goes without a question; then an object alone.
    Boxes none;
    w->selectBand(w->report().findBand(QStringLiteral("Summary1")));
    // actDelete acts on a selected band as well as on an object.
    action("actDelete")->trigger();
    EXPECT_EQ(w->report().findBand(QStringLiteral("Summary1")), nullptr);
    w->selectObject(w->report().findObject(QStringLiteral("Titre")));
    action("actDelete")->trigger();
    EXPECT_EQ(w->report().findObject(QStringLiteral("Titre")), nullptr);
    // Deleting an object leaves its band in place.
    EXPECT_NE(w->report().findBand(QStringLiteral("PageHeader1")), nullptr);
    EXPECT_TRUE(none.shown.isEmpty());
}

TEST_F(DesignerTest, TheMouseMovesAndResizesOnTheGridAndMovesObjectsBetweenBands)
{
    // k converts millimetres into canvas pixels for the drags below.
    const double k = canvas->pixelsPerMm();
    ReportObject *code = w->report().findObject(QStringLiteral("Code"));
    ASSERT_EQ(code->left(), 0);

    // Moved by a little over 10 mm: snapped to the 2.5 mm grid.
    QPoint from = centreOf(QStringLiteral("Code"));
    // 10.4 mm on a 2.5 mm grid is 4.16 steps, rounded to 4, so left becomes 10.
    drag(from, from + QPoint(int(10.4 * k), 0));
    EXPECT_EQ(w->selectedObject(), code);
    EXPECT_DOUBLE_EQ(code->left(), 10);
    EXPECT_DOUBLE_EQ(code->top(), 0);
    EXPECT_TRUE(w->isModified());

    // The bottom-right handle makes it wider.
    const QRectF r = canvas->objectRect(code->band(), *code);
    // The width goes from 30 to 35.1 mm, which is 14.04 steps, so it snaps to 35.
    drag(r.bottomRight().toPoint(), r.bottomRight().toPoint() + QPoint(int(5.1 * k), 0));
    EXPECT_DOUBLE_EQ(code->width(), 35);
    EXPECT_DOUBLE_EQ(code->left(), 10);

    // The band's bottom edge sets its height.
    Band *master = code->band();
    const QRectF body = canvas->bandBody(master);
    const QPoint edge(int(body.right() - 20), int(body.bottom()));
    // The grab point is on the band's bottom edge, 20 px in from the right. A height of 6 plus 4.2
    // gives 10.2, which snaps to 10.
    drag(edge, edge + QPoint(0, int(4.2 * k)));
    EXPECT_DOUBLE_EQ(master->height(), 10);

    // Dropped over the summary band, the title goes there, where it was seen.
    ReportObject *title = w->report().findObject(QStringLiteral("Titre"));
    Band *summary = w->report().findBand(QStringLiteral("Summary1"));
    from = centreOf(QStringLiteral("Titre"));
    // The target keeps the grab offset inside the object and puts its top about 2 mm below the
    // summary body's top.
    const QPoint to(from.x(), int(canvas->bandBody(summary).top() + 2 * k +
                                  (from.y() - canvas->objectRect(title->band(), *title).top())));
    drag(from, to);
    EXPECT_EQ(title->band(), summary);
    // 2 mm may snap to 0, 2.5 or within tolerance, hence the 2.5 ± 2.5 range.
    EXPECT_NEAR(title->top(), 2.5, 2.5);
    // The moved title leaves the page header with no objects.
    EXPECT_EQ(w->report().findBand(QStringLiteral("PageHeader1"))->objects().size(), 0u);
}

TEST_F(DesignerTest, FieldsOfTheDataTreeGoIntoTextsOrBecomeNewTexts)
{
    auto *tree = control<QTreeWidget>("tvData");
    // Returns the first item with exactly this text anywhere in the tree, or null.
    auto field = [tree](const QString &name) -> QTreeWidgetItem * {
        const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };
    ASSERT_NE(field(QStringLiteral("Prix")), nullptr);
    ASSERT_NE(field(QStringLiteral("Page#")), nullptr);

    // Into the selected text, at the editor's cursor.
    auto *libelle = static_cast<TextObject *>(w->report().findObject(QStringLiteral("Libelle")));
    w->selectObject(libelle);
    auto *editor = control<QPlainTextEdit>("edText");
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(QStringLiteral(" - "));
    // The signal is emitted directly; the field goes in at the editor's cursor, after the typed "
    // - ".
    Q_EMIT tree->itemDoubleClicked(field(QStringLiteral("Prix")), 0);
    EXPECT_EQ(libelle->text(), QStringLiteral("[Articles.Libelle] - [Articles.Prix]"));

    // With a band selected: a new text object.
    w->selectBand(w->report().findBand(QStringLiteral("Summary1")));
    // With a band selected, the same double-click creates a text object holding the bracketed
    // field.
    Q_EMIT tree->itemDoubleClicked(field(QStringLiteral("Page#")), 0);
    auto *page = dynamic_cast<TextObject *>(w->selectedObject());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), QStringLiteral("[Page#]"));
    EXPECT_EQ(page->band()->name(), QStringLiteral("Summary1"));

    // Dropped on a band: a new text object where it was dropped.
    Band *header = w->report().findBand(QStringLiteral("PageHeader1"));
    const QRectF body = canvas->bandBody(header);
    const double k = canvas->pixelsPerMm();
    QMimeData data;
    // The drop payload under FieldMimeType is the expression text itself.
    data.setData(QString::fromLatin1(detail::FieldMimeType), QByteArrayLiteral("[Articles.Code]"));
    const QPointF at(body.left() + 150 * k, body.top() + 5 * k);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    // The enter event must be accepted, or the drop that follows would not be taken by the canvas.
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &drop);
    auto *dropped = dynamic_cast<TextObject *>(w->selectedObject());
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->band(), header);
    EXPECT_EQ(dropped->text(), QStringLiteral("[Articles.Code]"));
    // 150 and 5 mm from the body's top-left are multiples of 2.5, so snapping leaves them exact.
    EXPECT_DOUBLE_EQ(dropped->left(), 150);
    EXPECT_DOUBLE_EQ(dropped->top(), 5);
}

TEST_F(DesignerTest, NamesStayUniqueIdentifiers)
{
    w->selectObject(w->report().findObject(QStringLiteral("Libelle")));
    auto *name = control<QLineEdit>("edName");
    // Each row gives the typed name, the name expected afterwards, and whether a refusal box
    // appears.
    const struct {
        const char *typed;
        const char *kept;
        bool refused;
    } cases[] = {
        {"code", "Libelle", true},        // another object's, whatever the case
        {"masterdata1", "Libelle", true}, // a band's
        {"2e colonne", "Libelle", true},
        {"Designation", "Designation", false},
    };
    for (const auto &c : cases) {
        Boxes boxes;
        name->setText(QString::fromUtf8(c.typed));
        // setText does not emit editingFinished, so it is emitted here to make the panel apply the
        // name.
        Q_EMIT name->editingFinished();
        // A refused name restores the old one both in the model and in the field.
        EXPECT_EQ(w->selectedObject()->name(), QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(name->text(), QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(boxes.shown.size(), c.refused ? 1 : 0) << c.typed;
    }
    const auto items = control<QTreeWidget>("tvBands")->findItems(QStringLiteral("Designation"),
                                                                  Qt::MatchStartsWith | Qt::MatchRecursive);
    // The band tree lists the renamed object once.
    EXPECT_EQ(items.size(), 1);
    // A taken name gets a number appended: Code becomes Code1.
    EXPECT_EQ(w->uniqueName(QStringLiteral("Code")), QStringLiteral("Code1"));
}

TEST_F(DesignerTest, APageCanBeDeletedButNotTheLastOne)
{
    Report two = articleTemplate();
    ReportPage *second = two.addPage(QStringLiteral("Annexe"));
    second->addBand(BandType::ReportTitle, QStringLiteral("Annexe1"), 20)
        ->addText(QStringLiteral("Note"), 0, 0, 50, 5, QStringLiteral("Conditions"));
    w->setReport(std::move(two));
    EXPECT_TRUE(action("actDeletePage")->isEnabled());

    // The first page is made current so that it is the one deleted.
    w->setCurrentPageIndex(0);
    {
        Boxes no(tdv::ui::mrNo);
        action("actDeletePage")->trigger();
        // Answering No keeps both pages.
        EXPECT_EQ(w->report().pages().size(), 2u);
    }
    Boxes yes(tdv::ui::mrYes);
    action("actDeletePage")->trigger();
    ASSERT_EQ(w->report().pages().size(), 1u);
    // The remaining page becomes current and keeps its objects, while the data set names of the
    // report survive the deletion.
    EXPECT_EQ(w->currentPage()->name(), QStringLiteral("Annexe"));
    EXPECT_EQ(w->report().findText(QStringLiteral("Note"))->text(), QStringLiteral("Conditions"));
    EXPECT_EQ(w->report().findObject(QStringLiteral("Code")), nullptr);
    EXPECT_EQ(w->report().dataSetNames(), QStringList{QStringLiteral("Articles")});
    // With one page left the command is disabled.
    EXPECT_FALSE(action("actDeletePage")->isEnabled());

    yes.shown.clear();
    // A direct call with one page left deletes nothing and shows one box giving the reason.
    w->deleteCurrentPage();
    EXPECT_EQ(w->report().pages().size(), 1u);
    EXPECT_EQ(yes.shown.size(), 1); // told why
}

TEST_F(DesignerTest, ClosingWithChangesAsksWhetherToSave)
{
    w->selectBand(w->report().findBand(QStringLiteral("Summary1")));
    // Inserting a line marks the window modified.
    w->insertObject(ObjectType::Line);
    ASSERT_TRUE(w->isModified());
    {
        Boxes cancel(tdv::ui::mrCancel);
        // Cancel on the save question keeps the window open.
        w->reject();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(cancel.shown.size(), 1);
    }
    // A save that fails keeps the window open and the changes marked.
    w->setSaveHandler([](const Report &) { throw std::runtime_error("base verrouillée"); });
    {
        Boxes yes(tdv::ui::mrYes);
        w->reject();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isModified());
        // The first box is the save question; the second reports the handler's exception text.
        ASSERT_EQ(yes.shown.size(), 2);
        EXPECT_TRUE(yes.shown[1].text.contains(QStringLiteral("base verrouillée")));
    }
    // With a working handler again, Yes saves and closes.
    w->setSaveHandler([this](const Report &r) { stored = r.save(); });
    Boxes yes(tdv::ui::mrYes);
    w->reject();
    EXPECT_FALSE(w->isVisible());
    // The inserted line, named Line1, is in the saved template.
    EXPECT_NE(Report::fromXml(stored).findObject(QStringLiteral("Line1")), nullptr);
}

TEST_F(DesignerTest, PreviewPrintsTheTemplateWithTheDataAndPointsAtAFaultyObject)
{
    int previewPages = -1;
    // The preview is modal, so this zero-delay timer runs inside its loop, reads it, and rejects
    // it so trigger returns.
    QTimer::singleShot(0, w.get(), [&] {
        if (auto *p = qobject_cast<PreviewWindow *>(QApplication::activeModalWidget())) {
            previewPages = p->pageCount();
            EXPECT_TRUE(p->findText(QStringLiteral("Article 30")));
            p->reject();
        }
    });
    action("actPreview")->trigger();
    // previewPages stays -1 if no preview window appeared.
    EXPECT_EQ(previewPages, 1);

    auto *libelle = static_cast<TextObject *>(w->report().findObject(QStringLiteral("Libelle")));
    // Designation is not a field of Articles, so preparation fails.
    libelle->setText(QStringLiteral("[Articles.Designation]"));
    w->selectBand(w->report().findBand(QStringLiteral("Summary1")));
    Boxes boxes;
    action("actPreview")->trigger();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("Designation")));
    // The failure selects the faulty object even though a band was selected before.
    EXPECT_EQ(w->selectedObject(), libelle);
}

TEST_F(DesignerTest, PageOptionsAndVariablesAreEditedInTheirDialogs)
{
    // The page options form is modal and is answered from inside its loop by the zero-delay timer.
    QTimer::singleShot(0, w.get(), [] {
        auto *d = qobject_cast<tdv::ui::Form *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->findChild<QRadioButton *>(QStringLiteral("rbLandscape"))->setChecked(true);
        d->findChild<QComboBox *>(QStringLiteral("cbPaper"))->setCurrentIndex(1); // A5
        // setCurrentIndex alone does not emit activated, so it is emitted to let the form react to
        // the paper choice.
        Q_EMIT d->findChild<QComboBox *>(QStringLiteral("cbPaper"))->activated(1);
        d->findChild<QDoubleSpinBox *>(QStringLiteral("spLeftMargin"))->setValue(15);
        d->setModalResult(tdv::ui::mrOk);
    });
    const int wideBefore = canvas->width();
    action("actPageOptions")->trigger();
    ReportPage *page = w->currentPage();
    EXPECT_TRUE(page->isLandscape());
    // The page stores A5 as 148 by 210 mm; orientation is kept separately by the landscape flag.
    EXPECT_EQ(page->paperWidth(), 148);
    EXPECT_EQ(page->paperHeight(), 210);
    EXPECT_EQ(page->leftMargin(), 15);
    // Greater than the old width minus one, meaning at least as wide as before.
    EXPECT_GT(canvas->width(), wideBefore - 1); // A5 landscape is 210 mm wide, as A4 portrait

    QTimer::singleShot(0, w.get(), [] {
        auto *d = qobject_cast<tdv::ui::Form *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto *grid = d->findChild<QTableWidget *>(QStringLiteral("gridVariables"));
        grid->insertRow(0);
        // Column 0 holds the variable's name and column 1 its expression.
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Titre")));
        grid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("'Etat du stock'")));
        d->setModalResult(tdv::ui::mrOk);
    });
    action("actVariables")->trigger();
    ASSERT_EQ(w->report().variables().size(), 1);
    EXPECT_EQ(w->report().variables()[0].expression, QStringLiteral("'Etat du stock'"));
    // The new variable also appears in the data tree.
    EXPECT_FALSE(control<QTreeWidget>("tvData")
                     ->findItems(QStringLiteral("Titre"), Qt::MatchExactly | Qt::MatchRecursive)
                     .isEmpty());
}

TEST_F(DesignerTest, TextsFollowTheLanguage)
{
    EXPECT_EQ(action("actBandMasterData")->text(), QStringLiteral("Données maître"));
    tdv::i18n::setLanguage(2);
    // Language 2 switches action texts and band tree labels to English.
    EXPECT_EQ(action("actBandMasterData")->text(), QStringLiteral("Master data"));
    EXPECT_EQ(action("actInsertText")->text(), QStringLiteral("Insert a text"));
    const auto items = control<QTreeWidget>("tvBands")->findItems(QStringLiteral("Master data : MasterData1"),
                                                                  Qt::MatchStartsWith);
    EXPECT_EQ(items.size(), 1);
    tdv::i18n::setLanguage(3);
    // Language 3 lays the window out right to left.
    EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
}

TEST_F(DesignerTest, TheSheetIsDrawn)
{
    w->selectObject(w->report().findObject(QStringLiteral("Libelle")));
    // The band selected last is where the three inserted objects go.
    w->selectBand(w->report().findBand(QStringLiteral("MasterData1")));
    w->insertObject(ObjectType::Barcode);
    w->insertObject(ObjectType::Shape);
    w->insertObject(ObjectType::Picture);
    w->selectObject(w->report().findObject(QStringLiteral("Libelle")));
    const QImage picture = w->grab().toImage();
    keepPicture(w.get(), QStringLiteral("designer"));
    // More than 10 colours means drawn content; a blank window has one or two.
    EXPECT_GT(colourCount(picture), 10);
    w->selectBand(w->report().findBand(QStringLiteral("MasterData1")));
    keepPicture(w.get(), QStringLiteral("designer-band"));
    tdv::i18n::setLanguage(3);
    // The pictures are written only when TRADIVO_SCREENSHOT_DIR is set.
    keepPicture(w.get(), QStringLiteral("designer-arabic"));
}

} // namespace

TEST_F(DesignerTest, ChangesUndoAndRedoAndObjectsCopyPasteAndAlign)
{
    auto *code = static_cast<TextObject *>(w->report().findObject(QStringLiteral("Code")));
    w->selectObject(code);
    // The deletion must be undoable, then redoable.
    action("actDelete")->trigger();
    EXPECT_EQ(w->report().findObject(QStringLiteral("Code")), nullptr);
    ASSERT_TRUE(w->canUndo());
    action("actUndo")->trigger();
    ASSERT_NE(w->report().findObject(QStringLiteral("Code")), nullptr);
    EXPECT_EQ(w->report().findText(QStringLiteral("Code"))->text(), QStringLiteral("[Articles.Code]"));
    action("actRedo")->trigger();
    EXPECT_EQ(w->report().findObject(QStringLiteral("Code")), nullptr);
    // This last undo brings Code back for the steps that follow.
    action("actUndo")->trigger();

    // Copy and paste: a new name, 2 mm further, same text, in the band.
    w->selectObject(w->report().findObject(QStringLiteral("Libelle")));
    action("actCopy")->trigger();
    action("actPaste")->trigger();
    ReportObject *pasted = w->selectedObject();
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted->name(), QStringLiteral("Libelle"));
    EXPECT_EQ(static_cast<TextObject *>(pasted)->text(), QStringLiteral("[Articles.Libelle]"));
    // Libelle sits at 30 mm, so the copy lands at 32.
    EXPECT_DOUBLE_EQ(pasted->left(), 32);
    EXPECT_EQ(pasted->band()->name(), QStringLiteral("MasterData1"));

    // Several objects aligned on the first selected: a click, then
    // Ctrl+click on the canvas.
    ReportObject *first = w->report().findObject(QStringLiteral("Code"));
    // A top of 1 gives align-top a visible effect; refresh updates the canvas rectangles.
    first->setTop(1);
    canvas->refresh();
    // A plain click selects Code; the Ctrl+click 3 px inside the copy's corner adds it as the
    // second object.
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      canvas->objectRect(first->band(), *first).center().toPoint());
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ControlModifier,
                      canvas->objectRect(pasted->band(), *pasted).topLeft().toPoint() + QPoint(3, 3));
    ASSERT_EQ(w->selectedObjects(), (std::vector<ReportObject *>{first, pasted}));
    action("actAlignTop")->trigger();
    // The copy's top goes from 0 to Code's 1 mm.
    EXPECT_DOUBLE_EQ(pasted->top(), 1);
    action("actSameWidth")->trigger();
    // The copy's width goes from 100 to Code's 30 mm.
    EXPECT_DOUBLE_EQ(pasted->width(), 30);
    action("actAlignRight")->trigger();
    // Code spans 0 to 30 mm, so the copy's right edge moves to 30.
    EXPECT_DOUBLE_EQ(pasted->left() + pasted->width(), first->left() + first->width());
    // ... and undone step by step (undo rebuilds the objects).
    const QString pastedName = pasted->name();
    // Two undos revert align-right and same-width while keeping align-top. The object is looked up
    // by name again because undo rebuilds objects.
    action("actUndo")->trigger();
    action("actUndo")->trigger();
    EXPECT_DOUBLE_EQ(w->report().findObject(pastedName)->width(), 100);
    EXPECT_DOUBLE_EQ(w->report().findObject(pastedName)->top(), 1);
}

TEST_F(DesignerTest, FunctionsAreListedWithTheirArgumentsAndTooWideValuesAreReported)
{
    HostFunction f;
    f.name = QStringLiteral("ENLETTRE_ESSAI");
    f.arguments = {ArgType::Integer};
    f.call = [](const QVariantList &a) { return a[0]; };
    f.declaration = QStringLiteral("function ENLETTRE_ESSAI(N: integer): string");
    // The function is registered process-wide; it is removed before the asserts so a failure
    // cannot leave it behind.
    ASSERT_TRUE(FunctionRegistry::global().add(f));
    // Setting the report again rebuilds the data tree, which then lists the new function.
    w->setReport(articleTemplate());
    auto *tree = control<QTreeWidget>("tvData");
    const QList<QTreeWidgetItem *> found =
        tree->findItems(QStringLiteral("ENLETTRE_ESSAI(N: integer): string"), Qt::MatchRecursive);
    FunctionRegistry::global().remove(f.name);
    ASSERT_EQ(found.size(), 1);
    // The insertion text stored at UserRole + 2 is the call in brackets, with the argument names
    // only.
    EXPECT_EQ(found[0]->data(0, Qt::UserRole + 2).toString(), QStringLiteral("[ENLETTRE_ESSAI(N)]"));

    // Every value fits as designed; "Article 30" does not fit 15 mm.
    EXPECT_TRUE(w->widthWarnings().isEmpty()) << w->widthWarnings().join(QLatin1Char('\n')).toStdString();
    // At 15 mm the article labels no longer fit; the single warning names Libelle and quotes one
    // of the first values.
    w->report().findObject(QStringLiteral("Libelle"))->setWidth(15);
    const QStringList warnings = w->widthWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Libelle : « Article 1")) ||
                warnings[0].startsWith(QStringLiteral("Libelle : « Article 2")))
        << warnings[0].toStdString();
}
