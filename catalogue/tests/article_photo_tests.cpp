// The article card's photo, the zoom picture control and the photo window,
// the history chart and the printed article sheet.

#include "article_panels_fixture.h"
#include "catalogue/ArticleBarcodePanel.h"
#include "catalogue/ArticleHistoryPanel.h"
#include "catalogue/ArticlePhotoPanel.h"
#include "catalogue/ArticleSheet.h"
#include "catalogue/ImageZoom.h"
#include "catalogue/TfrmZoomPhoto.h"
#include "datalayer/articles/ArticlePhoto.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/PageRenderer.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

using tdv::catalogue::ArticleMode;
using tdv::catalogue::ImageZoom;

namespace {

// The panel's file dialog is replaced by a chooser returning `chosen`, so an empty string acts as
// a cancelled dialog; TearDown restores the default chooser.
class PhotoPanel : public ArticlePanelTest {
protected:
    void SetUp() override
    {
        ArticlePanelTest::SetUp();
        tdv::catalogue::ArticlePhotoPanel::setFileChooser([this](QWidget *) { return chosen; });
    }
    void TearDown() override
    {
        tdv::catalogue::ArticlePhotoPanel::setFileChooser({});
        ArticlePanelTest::TearDown();
    }
    // Writes the bytes into the temporary folder, removed with the fixture, and returns the path
    // for `chosen`.
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
    QString chosen;
};

// A plain picture where only the size matters to the zoom tests.
QPixmap pixmap(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::darkGreen);
    return p;
}

} // namespace

TEST_F(PhotoPanel, AGifUpToTheLimitIsStoredAtOnceInConsultationAndALargerOneRefused)
{
    tdv::catalogue::ArticlePhotoPanel panel(nullptr);
    panel.resize(220, 200);
    panel.refreshArticle();
    EXPECT_FALSE(panel.ImageZoom1->hasPicture());
    const QByteArray picture = gif(sampleImage(40, 30));
    // NUL padding after the GIF trailer brings the file to exactly MaxPhotoBytes; one byte more is
    // refused with an "Impossible" box and nothing is written.
    const QByteArray atLimit = picture.leftJustified(int(tdv::data::MaxPhotoBytes), '\0');

    chosen = file("over.gif", atLimit + '\0');
    boxes.clear();
    EXPECT_THROW(panel.insertPicture(), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().caption, "Impossible");
    EXPECT_TRUE(annex("AR0001", "photo").isNull());

    // The level is asked before the annex table is locked.
    chosen = file("limit.gif", atLimit);
    UserLevel = 2;
    EXPECT_THROW(panel.insertPicture(), tdv::SilentAbort);
    EXPECT_TRUE(annex("AR0001", "photo").isNull());

    // At level 3 in Consultation the picture goes straight to the database, and the panel still
    // decodes it despite the padding, showing 40 × 30.
    UserLevel = 3;
    panel.insertPicture();
    EXPECT_EQ(annex("AR0001", "photo").toByteArray(), atLimit);
    EXPECT_TRUE(panel.ImageZoom1->hasPicture());
    EXPECT_EQ(panel.ImageZoom1->picture().size(), QSize(40, 30));

    // Cancelling the dialog keeps the photo; "Supprimer" needs edition.
    chosen.clear();
    panel.insertPicture();
    boxes.clear();
    EXPECT_THROW(panel.deletePicture(), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains("mode edition"));
    EXPECT_EQ(annex("AR0001", "photo").toByteArray(), atLimit);

    // In modification the photo goes into the row the card saves.
    module->Art_Anx.edit();
    // In Modification deletePicture only nulls the field of the row being edited; the stored photo
    // stays until the card saves, and cancel drops the change.
    panel.setMode(ArticleMode::Modification);
    panel.deletePicture();
    EXPECT_TRUE(module->Art_Anx.fieldByName("photo")->isNull());
    EXPECT_EQ(annex("AR0001", "photo").toByteArray(), atLimit);
    module->Art_Anx.cancel();

    // A new article: the picture waits in the inserted row for the save.
    module->Art_Anx.insert();
    panel.setMode(ArticleMode::Creation);
    chosen = file("new.gif", picture);
    panel.insertPicture();
    EXPECT_EQ(module->Art_Anx.fieldByName("photo")->asBytes(), picture);
    EXPECT_TRUE(panel.ImageZoom1->hasPicture());
    module->Art_Anx.cancel();
    // After the inserted row is cancelled, AR0001 is still the only article with a stored photo.
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Art_anx WHERE photo IS NOT NULL").toInt(), 1);
}

TEST_F(PhotoPanel, ZoomStaysAboveZeroAndAnEmptyPictureFitsWithoutDividing)
{
    ImageZoom zoom;
    zoom.resize(300, 300);
    zoom.zoomToFit(); // no picture: nothing changes
    EXPECT_EQ(zoom.zoom(), 100);
    // setZoom clamps into [MinZoom, MaxZoom], so zero, negative and huge values each land on a
    // bound.
    zoom.setZoom(0);
    EXPECT_EQ(zoom.zoom(), ImageZoom::MinZoom);
    zoom.setZoom(-50);
    EXPECT_EQ(zoom.zoom(), ImageZoom::MinZoom);
    zoom.setZoom(1000000);
    EXPECT_EQ(zoom.zoom(), ImageZoom::MaxZoom);
    zoom.grab(); // paints with no picture

    tdv::catalogue::TfrmZoomPhoto window;
    window.ImageZoom1->setPicture(pixmap(400, 300));
    window.ImageZoom1->setZoom(15);
    // From 15, two zoomOut steps stop at MinZoom instead of going below it, and one zoomIn then
    // adds 10.
    window.zoomOut();
    window.zoomOut();
    EXPECT_EQ(window.ImageZoom1->zoom(), ImageZoom::MinZoom);
    window.grab();
    window.zoomIn();
    EXPECT_EQ(window.ImageZoom1->zoom(), ImageZoom::MinZoom + 10);
}

TEST_F(PhotoPanel, ViewsAndScrollBarsFollowTheZoom)
{
    ImageZoom zoom;
    zoom.setScrollBar(true);
    zoom.resize(300, 300);
    zoom.show();
    // Smaller than the control: top left, no bars.
    zoom.setPicture(pixmap(100, 80));
    // computeView's state tells which bars apply: 0 none, 1 horizontal only and 3 both, as the
    // three cases check.
    EXPECT_EQ(zoom.computeView().state, 0);
    EXPECT_EQ(zoom.computeView().destination, QSize(100, 80));
    EXPECT_FALSE(zoom.horizontalScrollBar()->isVisibleTo(&zoom));
    // Wider only: the horizontal bar alone.
    zoom.setPicture(pixmap(600, 100));
    EXPECT_EQ(zoom.computeView().state, 1);
    EXPECT_TRUE(zoom.horizontalScrollBar()->isVisibleTo(&zoom));
    EXPECT_FALSE(zoom.verticalScrollBar()->isVisibleTo(&zoom));
    // 400 × 300 at 200 %: both bars; the far right shows the last columns.
    zoom.setPicture(pixmap(400, 300));
    // At 200 % the 400 × 300 picture needs 800 × 600 in a 300 × 300 control; with the horizontal
    // bar at its maximum the source rectangle ends on column 399, the picture's last.
    zoom.setZoom(200);
    const ImageZoom::View v = zoom.computeView();
    EXPECT_EQ(v.state, 3);
    zoom.horizontalScrollBar()->setValue(zoom.horizontalScrollBar()->maximum());
    EXPECT_EQ(zoom.scrollX(), 400 - zoom.computeView().source.width());
    EXPECT_EQ(zoom.computeView().source.right(), 399);
    // Fit: the whole picture in the control.
    zoom.zoomToFit();
    EXPECT_EQ(zoom.scrollX(), 0);
    EXPECT_LE(400 * zoom.zoom() / 100, zoom.viewport()->width());
    EXPECT_LE(300 * zoom.zoom() / 100, zoom.viewport()->height());
}

TEST_F(ArticlePanelTest, HistoryOfAnArticleNeverInvoicedIsTwelveZerosAndNeedsConsultationToRedraw)
{
    // F1 is validated and F2 is not; AR0001 has 4 on F1 and 9 on F2, while AR0003 has no invoice
    // line at all.
    company().exec("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Valider, Avoir_Valider) "
                   "VALUES (1, 'F1', '2026-02-10', 1, 0), (2, 'F2', '2026-02-20', 0, 0)");
    company().exec("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande) "
                   "VALUES (1, 1, 'AR0001', 4), (2, 2, 'AR0001', 9), (3, 1, 'AR0002', 5)");
    tdv::catalogue::ArticleHistoryPanel panel(nullptr);
    panel.setMode(ArticleMode::Consultation);
    moveTo("AR0003");
    panel.refreshArticle();
    panel.resize(600, 360);
    panel.show(); // showing the tab draws it
    EXPECT_TRUE(panel.drawn());
    EXPECT_EQ(panel.values(), tdv::data::MonthlyQuantities{});

    moveTo("AR0001");
    panel.refreshArticle();
    EXPECT_FALSE(panel.drawn()); // the previous chart stays until drawn again
    // Both invoices are in February, index 1, so validated invoices give AR0001 a 4 there.
    panel.chooseValidated(true);
    EXPECT_EQ(panel.values()[1], 4);
    panel.chooseBars(false); // as before: the line shows the invoices not validated
    EXPECT_EQ(panel.values()[1], 9);
    EXPECT_FALSE(panel.cmnValider->isChecked());

    // Switching the source of the chart is refused outside Consultation, with a single box naming
    // that mode.
    panel.setMode(ArticleMode::Modification);
    boxes.clear();
    EXPECT_THROW(panel.chooseValidated(true), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains("mode consultation"));
}

TEST_F(ArticlePanelTest, TheArticleSheetPrintsTheArticleAndItsDesignNeedsThePasswordAndLevelFive)
{
    company().exec("INSERT INTO Four (Code_four, nom) VALUES ('F01', 'Quincaillerie du Port')");
    // The preview hook puts the prepared report in `shown`; the text runs of its single page are
    // joined to find the article, family, unit, brand, supplier and barcode text.
    tdv::catalogue::PrintArticleCard(nullptr, 1, "AR0002", "F01");
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].pageCount(), 1);
    QString texts;
    for (const auto &item : shown[0].page(0).items)
        if (const auto *t = std::get_if<tdv::report::TextRun>(&item))
            texts += t->lines.join(' ') + '\n';
    for (const char *expected : {"Pince multiprise", "AR0002", "Outillage", "Pièce", "Stanley",
                                 "Quincaillerie du Port", "PINCE-250"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;

    // No password check installed: refused; a wrong password: refused.
    EXPECT_THROW(tdv::catalogue::DesignArticleCard(nullptr), tdv::SilentAbort);
    tdv::catalogue::setArticleSheetPasswordCheck([](const QString &) { return false; });
    EXPECT_THROW(tdv::catalogue::DesignArticleCard(nullptr), tdv::SilentAbort);
    tdv::catalogue::setArticleSheetPasswordCheck([](const QString &) { return true; });
    // The right password is not enough at level 4; only level 5 reaches the design hook, which
    // receives the module name fiche_article.
    UserLevel = 4;
    EXPECT_THROW(tdv::catalogue::DesignArticleCard(nullptr), tdv::SilentAbort);
    EXPECT_TRUE(designed.isEmpty());
    UserLevel = 5;
    tdv::catalogue::DesignArticleCard(nullptr);
    EXPECT_EQ(designed, QStringList{"fiche_article"});
    // Cleared so later tests start with no password check installed.
    tdv::catalogue::setArticleSheetPasswordCheck({});
}

// Pictures of the panels with real rows, written only when TRADIVO_SHOTS
// names a folder.
TEST_F(ArticlePanelTest, PicturesOfThePanels)
{
    const QString shots = qEnvironmentVariable("TRADIVO_SHOTS");
    if (shots.isEmpty())
        GTEST_SKIP() << "TRADIVO_SHOTS not set";
    // Two shapes are drawn on the sample picture before it is stored as AR0001's GIF photo, and
    // four validated invoices in different months give the history chart its data.
    QImage picture = sampleImage(160, 120);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        p.setBrush(QColor(150, 100, 50));
        p.drawRect(72, 40, 16, 70);
        p.setBrush(QColor(60, 60, 60));
        p.drawRoundedRect(40, 22, 80, 24, 6, 6);
    }
    company().exec("UPDATE Art_anx SET photo = ? WHERE Code_article = 'AR0001'", {gif(picture)});
    company().exec("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Valider, Avoir_Valider) "
                   "VALUES (1, 'F1', '2026-01-10', 1, 0), (2, 'F2', '2026-03-20', 1, 0), "
                   "(3, 'F3', '2026-06-05', 1, 0), (4, 'F4', '2025-11-02', 1, 0)");
    company().exec(
        "INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande) "
        "VALUES (1, 1, 'AR0001', 12), (2, 2, 'AR0001', 30), (3, 3, 'AR0001', 18), (4, 4, 'AR0001', 25)");
    // The annex dataset was opened before the photo was written, so it is refreshed and both
    // tables moved back to AR0001.
    module->Art_Anx.refresh();
    moveTo("AR0001");

    tdv::catalogue::ArticleBarcodePanel barcode(nullptr);
    barcode.refreshArticle();
    barcode.resize(520, 120);
    barcode.grab().save(shots + "/article-barcode.png");

    tdv::catalogue::ArticlePhotoPanel photo(nullptr);
    photo.resize(220, 200);
    photo.refreshArticle();
    photo.show();
    photo.grab().save(shots + "/article-photo.png");

    tdv::catalogue::TfrmZoomPhoto window;
    window.setWindowTitle("Marteau de menuisier 500 g");
    window.show();
    window.ImageZoom1->setZoom(250);
    window.grab().save(shots + "/photo-zoom.png");
    window.close();

    tdv::catalogue::ArticleHistoryPanel history(nullptr);
    history.resize(640, 380);
    history.show();
    history.grab().save(shots + "/article-history.png");

    company().exec("INSERT INTO Four (Code_four, nom) VALUES ('F01', 'Quincaillerie du Port')");
    // Tying AR0001 to supplier F01 gives the printed sheet a supplier, and the last prepared
    // report is rendered from its first page.
    company().exec("UPDATE Article SET Code_Four = 'F01' WHERE Code_article = 'AR0001'");
    tdv::catalogue::PrintArticleCard(nullptr, 1, "AR0001", "F01");
    ASSERT_FALSE(shown.empty());
    tdv::report::PageRenderer(shown.back()).toImage(0, 72).save(shots + "/article-sheet.png");
}
