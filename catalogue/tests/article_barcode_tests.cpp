// The article card's bar-code box and the label sheets it prints.

#include "article_panels_fixture.h"
#include "catalogue/ArticleBarcodePanel.h"
#include "catalogue/ArticleLabels.h"
#include "datalayer/articles/Labels.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/DataSource.h"
#include "platform/report/ReportExport.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using tdv::catalogue::ArticleBarcodePanel;
using tdv::catalogue::ArticleMode;

namespace {

class BarcodePanel : public ArticlePanelTest {
protected:
    // Types the code first and then presses Enter, the same path a scanner takes. enterPressed
    // reads the box, so the text must be there before it runs.
    void scan(ArticleBarcodePanel &panel, const QString &code)
    {
        panel.edCodeBarre->setText(code);
        panel.enterPressed();
    }
    // Counts only the BarcodeItem entries of one page of the prepared report and skips every other
    // kind of item. With three labels to a row, two rows give 6.
    int barcodeItems(const tdv::report::PreparedReport &doc, int page)
    {
        int n = 0;
        for (const auto &item : doc.page(page).items)
            n += std::holds_alternative<tdv::report::BarcodeItem>(item) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(BarcodePanel, ShowsTheStoredCodeAndTypeAndAPlaceholderWithoutOne)
{
    ArticleBarcodePanel panel(nullptr);
    panel.refreshArticle();
    EXPECT_EQ(panel.edCodeBarre->text(), "5901234123457");
    EXPECT_EQ(panel.cbTypeCodeBarre->currentText(), "EAN-13");
    EXPECT_EQ(panel.typeName(), "bcEAN_13");
    EXPECT_EQ(panel.Barcode1->code(), "5901234123457");
    EXPECT_TRUE(panel.Barcode1->problem().isEmpty());
    // AR0003 has no stored code. The box empties, the type list falls back to index 0, and the
    // picture shows the ten-zero placeholder rather than nothing.
    moveTo("AR0003");
    panel.refreshArticle();
    EXPECT_EQ(panel.edCodeBarre->text(), "");
    EXPECT_EQ(panel.cbTypeCodeBarre->currentIndex(), 0);
    EXPECT_EQ(panel.Barcode1->code(), "0000000000");
    // A new article of the folder's default type shows the placeholder, not
    // a complaint about it; a code typed then is checked against the type.
    DefaultBarcodeType = "bcEAN_13";
    // Creation takes DefaultBarcodeType from the line above. The type becomes EAN-13 even though
    // the list sat at index 0.
    panel.setMode(ArticleMode::Creation);
    EXPECT_EQ(panel.typeName(), "bcEAN_13");
    EXPECT_TRUE(panel.Barcode1->problem().isEmpty());
    // A five-digit code gives a problem that names EAN-13. The full thirteen digits clear it
    // again, so the check follows each setText.
    panel.edCodeBarre->setText("59012");
    EXPECT_TRUE(panel.Barcode1->problem().contains("EAN-13"));
    panel.edCodeBarre->setText("5901234123457");
    EXPECT_TRUE(panel.Barcode1->problem().isEmpty());
}

TEST_F(BarcodePanel, TypeListSetsTheLengthOfTheBox)
{
    ArticleBarcodePanel panel(nullptr);
    struct Case {
        int position;
        int maxLength;
        const char *stored;
    };
    // Each case gives a list position, the box length it sets and the type name stored afterwards.
    // Position 9 sets the length to 20 but keeps the bcQRCode stored by the case before it, so the
    // cases must run in this order.
    const Case cases[] = {{2, 13, "bcEAN_13"},
                          {1, 20, "bcCode128"},
                          {4, 8, "bcEAN_8"},
                          {10, 20, "bcQRCode"},
                          {9, 20, "bcQRCode"}}; // Code11 keeps what was chosen
    for (const Case &c : cases) {
        panel.cbTypeCodeBarre->setCurrentIndex(c.position);
        // setCurrentIndex does not emit activated, because Qt emits that signal only on a user's
        // choice. The test emits it by hand so the panel reacts as it would to a click.
        Q_EMIT panel.cbTypeCodeBarre->activated(c.position);
        EXPECT_EQ(panel.edCodeBarre->maxLength(), c.maxLength) << c.position;
        EXPECT_EQ(panel.typeName(), c.stored) << c.position;
    }
}

TEST_F(BarcodePanel, ScanningInConsultationFindsTheArticleOrGivesTheCodeToTheOneShown)
{
    ArticleBarcodePanel panel(nullptr);
    panel.refreshArticle();
    QSignalSpy found(&panel, &ArticleBarcodePanel::articleFound);
    // "PINCE-250" is AR0002's code. The scan moves the data module's Article cursor to AR0002,
    // emits articleFound once with that code, and shows AR0002's Code128 type.
    scan(panel, "PINCE-250");
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found.at(0).at(0).toString(), "AR0002");
    EXPECT_EQ(module->Article.fieldByName("Code_article")->asString(), "AR0002");
    EXPECT_EQ(panel.typeName(), "bcCode128");

    // An unknown code, no type chosen and no default type: nothing stored.
    moveTo("AR0003");
    panel.refreshArticle();
    // Clearing the boxes first means the count covers only this scan. It shows two boxes, and the
    // last one asks for a bar-code type.
    boxes.clear();
    scan(panel, "TV-6MM");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.last().text.contains("type de code à barre")) << boxes.last().text.toStdString();
    EXPECT_TRUE(annex("AR0003", "Code_barre").isNull());

    // A user of level 2 is refused before anything is written.
    UserLevel = 2;
    // Choosing a type gets past the type question, but level 2 makes enterPressed abort silently
    // before any write. The annex column therefore stays null.
    panel.cbTypeCodeBarre->setCurrentIndex(1);
    Q_EMIT panel.cbTypeCodeBarre->activated(1);
    boxes.clear();
    panel.edCodeBarre->setText("TV-6MM");
    EXPECT_THROW(panel.enterPressed(), tdv::SilentAbort);
    EXPECT_TRUE(annex("AR0003", "Code_barre").isNull());

    // Level 3: stored with the chosen type, and shown again.
    UserLevel = 3;
    // The spy is created before the scan so it catches the single annexChanged. The data module's
    // Art_Anx row already shows the new code.
    QSignalSpy changed(&panel, &ArticleBarcodePanel::annexChanged);
    scan(panel, "TV-6MM");
    EXPECT_EQ(annex("AR0003", "Code_barre").toString(), "TV-6MM");
    EXPECT_EQ(annex("AR0003", "CODE_BARRE_TYPE").toString(), "bcCode128");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(module->Art_Anx.fieldByName("Code_barre")->asString(), "TV-6MM");

    // The folder's default type serves when the list shows none.
    DefaultBarcodeType = "bcCode39";
    moveTo("AR0002");
    // The code and type of AR0002 are cleared in SQL and Art_Anx is refreshed, so the list shows
    // no type. moveTo is called again after the refresh so the panel re-reads AR0002, and the scan
    // then falls back to bcCode39.
    company().exec(
        "UPDATE Art_anx SET Code_barre = NULL, CODE_BARRE_TYPE = NULL WHERE Code_article = 'AR0002'");
    module->Art_Anx.refresh();
    moveTo("AR0002");
    panel.refreshArticle();
    scan(panel, "PM-250");
    EXPECT_EQ(annex("AR0002", "CODE_BARRE_TYPE").toString(), "bcCode39");
}

TEST_F(BarcodePanel, TheSaveRefusesACodeAnotherArticleHas)
{
    ArticleBarcodePanel panel(nullptr);
    moveTo("AR0002");
    panel.refreshArticle();
    // The annex row is put in edit and the panel in Modification. In that state typing writes into
    // Code_barre instead of searching for an article.
    module->Art_Anx.edit();
    panel.setMode(ArticleMode::Modification);
    // Typing a code that begins like another article's: refused as soon
    // as it equals it.
    panel.edCodeBarre->setText("590123412345");
    // setText does not emit textEdited, so the test emits it. Twelve digits that only begin like
    // AR0001's code are accepted into the field.
    Q_EMIT panel.edCodeBarre->textEdited(panel.edCodeBarre->text());
    EXPECT_EQ(module->Art_Anx.fieldByName("Code_barre")->asString(), "590123412345");
    panel.edCodeBarre->setText("5901234123457");
    // Once the box equals AR0001's full code, both Enter and checkBeforeSave abort. The save check
    // shows exactly one "Erreur" box, and that box names AR0001.
    EXPECT_THROW(panel.enterPressed(), tdv::SilentAbort);
    boxes.clear();
    EXPECT_THROW(panel.checkBeforeSave(), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().caption, "Erreur");
    EXPECT_TRUE(boxes.first().text.contains("AR0001"));
    // Its own code, or none, passes.
    panel.edCodeBarre->setText("PINCE-250");
    EXPECT_NO_THROW(panel.checkBeforeSave());
    panel.edCodeBarre->clear();
    EXPECT_NO_THROW(panel.checkBeforeSave());
    EXPECT_TRUE(module->Art_Anx.fieldByName("Code_barre")->isNull());
    module->Art_Anx.cancel();
}

TEST_F(BarcodePanel, LabelsAskTheRowsAndPrintThreeAcross)
{
    // "deux" is not a number, so the prompt repeats and "2" is taken. That gives two prompts and
    // one single-page sheet of 2 × LabelsPerRow bar codes.
    inputs = {"deux", "2"};
    tdv::catalogue::printArticleLabels(nullptr, "AR0001");
    ASSERT_EQ(prompts.size(), 2); // asked again until a number is typed
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].pageCount(), 1);
    EXPECT_EQ(barcodeItems(shown[0], 0), 2 * tdv::data::LabelsPerRow);

    // Zero rows ends without showing a report, so shown keeps its single entry from before.
    inputs = {"0"};
    tdv::catalogue::printArticleLabels(nullptr, "AR0001");
    EXPECT_EQ(shown.size(), 1u); // no rows: nothing printed

    // A code its symbology cannot draw is named before anything prints.
    company().exec("UPDATE Art_anx SET Code_barre = '5901234123458' WHERE Code_article = 'AR0001'");
    inputs = {"1"};
    boxes.clear();
    EXPECT_THROW(tdv::catalogue::printArticleLabels(nullptr, "AR0001"), tdv::SilentAbort);
    EXPECT_EQ(shown.size(), 1u);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains("AR0001 : ")) << boxes.first().text.toStdString();

    // A level-1 user is refused with a silent abort.
    UserLevel = 1;
    EXPECT_THROW(tdv::catalogue::printArticleLabels(nullptr, "AR0002"), tdv::SilentAbort);
}

TEST_F(BarcodePanel, AFullSheetHoldsEightRowsOfThreeLabelsInEveryBarcodeKind)
{
    // Giving AR0003 a QR code puts EAN-13, Code128 and QR symbols on the same sheet.
    company().exec("UPDATE Art_anx SET Code_barre = 'TDV:AR0003', CODE_BARRE_TYPE = 'bcQRCode' "
                   "WHERE Code_article = 'AR0003'");
    // The counts are rows, and AR0002 appears as two separate entries. 3+3+2+1 = 9 rows of three
    // labels. Eight rows fill page one with 24 symbols, and the ninth row puts 3 on page two.
    auto labels =
        tdv::data::articleLabels(company(), {{"AR0001", 3}, {"AR0002", 3}, {"AR0003", 2}, {"AR0002", 1}});
    TDataModule1::ReportComponent sheet;
    sheet.sources = {labels.get()};
    module->LoadReport(sheet, 1, tdv::catalogue::LabelModule);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].pageCount(), 2); // the ninth row starts a page
    EXPECT_EQ(barcodeItems(shown[0], 0), 24);
    EXPECT_EQ(barcodeItems(shown[0], 1), 3);
    // Every label of the first page lies inside the sheet, none overlapping
    // another's column.
    for (const auto &item : shown[0].page(0).items)
        if (const auto *b = std::get_if<tdv::report::BarcodeItem>(&item)) {
            // 210 by 297 are the A4 page's bounds. Dividing left and right by 70, a third of 210,
            // checks that each symbol stays within one of the three columns.
            EXPECT_GE(b->rect.left(), 0);
            EXPECT_LE(b->rect.right(), 210);
            EXPECT_LE(b->rect.bottom(), 297);
            EXPECT_EQ(int(b->rect.left()) / 70, int(b->rect.right()) / 70);
        }

    // The picture is written only when TRADIVO_SHOTS is set and pdftoppm is on the PATH. Page one
    // goes to a PDF, then to an 80 dpi PNG, and the PDF is removed.
    const QString shots = qEnvironmentVariable("TRADIVO_SHOTS");
    if (!shots.isEmpty() && !QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
        const QString pdf = shots + "/labels-3x8.pdf";
        tdv::report::exportPdf(shown[0], pdf);
        QProcess::execute("pdftoppm", {"-r", "80", "-png", "-singlefile", "-f", "1", "-l", "1", pdf,
                                       shots + "/labels-3x8"});
        QFile::remove(pdf);
    }
}
