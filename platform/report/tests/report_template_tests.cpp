// Templates: canonical XML round trip, and what a template may not hold.

#include "ReportTestSupport.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

using namespace tdv::report;
using namespace tdv::report::testing;

namespace {

// Encodes a solid w×h image as PNG bytes in memory; the same arguments give the same bytes, so a
// reloaded picture can be compared with a fresh call.
QByteArray samplePng(const QColor &color = Qt::red, int w = 8, int h = 4)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// The sales statement with one object of every kind and awkward texts.
Report richReport()
{
    // Adds to the sales statement a title band with one object of every kind and text full of
    // quotes, angle brackets, ampersands, tabs, mixed line endings and non-ASCII letters, to test
    // XML escaping; it also sets landscape, uneven margins and keep-together.
    Report r = salesReport();
    r.setDescription(QStringLiteral("Modèle \"livré\" <v1> & co"));
    r.setVariable(QStringLiteral("Titre"), QStringLiteral("'Ventes' + ' du ' + DateToStr(Date)"));
    Band *title =
        r.page(0)->insertBand(0, std::make_unique<Band>(BandType::ReportTitle, QStringLiteral("Entete")));
    title->setHeight(40);
    auto *shape = title->add<ShapeObject>(QStringLiteral("Cadre"));
    shape->setGeometry(0, 0, 190, 30);
    shape->setShape(ShapeObject::Shape::RoundRect);
    shape->setFillColor(QColor(200, 220, 255));
    shape->setGradient(ShapeObject::Gradient::Vertical);
    // A half-transparent end colour checks that alpha survives the round trip.
    shape->setGradientEndColor(QColor(255, 255, 255, 128));
    shape->setPenColor(QColor());
    auto *logo = title->add<PictureObject>(QStringLiteral("Logo"));
    logo->setGeometry(2, 2, 30, 15);
    logo->setImageData(samplePng());
    auto *photo = title->add<PictureObject>(QStringLiteral("Photo"));
    photo->setGeometry(40, 2, 30, 15);
    photo->setDataField(QStringLiteral("<Ventes.\"Photo\">"));
    photo->setScale(PictureObject::Scale::Stretch);
    auto *code = title->add<BarcodeObject>(QStringLiteral("CodeBarre"));
    code->setGeometry(100, 2, 60, 20);
    code->setSymbology(Symbology::Ean13);
    code->setText(QStringLiteral("[Ventes.Code]"));
    code->setSymbologyExpression(QStringLiteral("<Ventes.\"Type\">"));
    TextObject *memo = title->addText(QStringLiteral("Adresse"), 2, 20, 90, 15,
                                      QStringLiteral("Ligne 1\r\nLigne 2\n\t«tab» & <b> \"x\" 'y'\r"));
    memo->setVAlign(VAlign::Bottom);
    memo->setHAlign(HAlign::Justify);
    memo->setStretchMode(StretchMode::Grow);
    memo->setAllowExpressions(false);
    FrameSpec frame;
    frame.sides = FrameSpec::Left | FrameSpec::Bottom;
    frame.width = 1.5;
    frame.color = QColor(10, 20, 30);
    frame.style = PenStyle::Dot;
    memo->setFrame(frame);
    LineObject *line = title->addLine(QStringLiteral("Trait"), 0, 38, 190, 38);
    line->setPenStyle(PenStyle::DashDot);
    line->setPenWidth(0.25);
    r.page(0)->setLandscape(true);
    // The 12.25 bottom margin is compared exactly after reloading.
    r.page(0)->setMargins(5, 7.5, 5, 12.25);
    r.findBand(QStringLiteral("MasterData1"))->setKeepTogether(true);
    return r;
}

// Loads xml into a fresh report and returns the ReportError it throws; if nothing is thrown it
// records a failure and returns a Template error with an empty message, so the caller's message
// check fails too.
ReportError loadError(const QByteArray &xml)
{
    Report r;
    try {
        r.load(xml);
    } catch (const ReportError &e) {
        return e;
    }
    ADD_FAILURE() << "accepted: " << xml.left(200).toStdString();
    return ReportError(ReportError::Code::Template, QString());
}

QByteArray wrap(const QByteArray &inner)
{
    // Wraps inner in the XML declaration and the version-1 root element that every template
    // accepted here has.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TradivoReport version=\"1\">\n" + inner +
           "\n</TradivoReport>\n";
}

} // namespace

TEST(ReportTemplate, SaveLoadSaveIsByteIdentical)
{
    const Report original = richReport();
    const QByteArray first = original.save();
    Report loaded;
    loaded.load(first);
    // Save, load and save again must give the same bytes.
    EXPECT_EQ(loaded.save(), first);

    // What was loaded is what was saved, object by object.
    const TextObject *memo = loaded.findText(QStringLiteral("adresse"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->text(), original.findText(QStringLiteral("Adresse"))->text());
    EXPECT_EQ(memo->frame(), original.findText(QStringLiteral("Adresse"))->frame());
    EXPECT_EQ(memo->hAlign(), HAlign::Justify);
    EXPECT_FALSE(memo->allowExpressions());
    // The static_cast relies on Logo being the picture object richReport built.
    const auto *logo = static_cast<const PictureObject *>(loaded.findObject(QStringLiteral("Logo")));
    EXPECT_EQ(logo->imageData(), samplePng());
    const auto *shape = static_cast<const ShapeObject *>(loaded.findObject(QStringLiteral("Cadre")));
    EXPECT_EQ(shape->gradientEndColor(), QColor(255, 255, 255, 128));
    EXPECT_FALSE(shape->penColor().isValid());
    // The Montant format and the CURRENCY tag come from the base sales template, so its settings
    // must survive too.
    EXPECT_EQ(loaded.findText(QStringLiteral("Montant"))->displayFormat(),
              DisplayFormat::number(QStringLiteral("%2.2n")));
    EXPECT_EQ(loaded.textObjectsByTag(QStringLiteral("CURRENCY")).size(), 1u);
    EXPECT_EQ(loaded.variables(), original.variables());
    EXPECT_DOUBLE_EQ(loaded.page(0)->bottomMargin(), 12.25);
    EXPECT_TRUE(loaded.page(0)->isLandscape());
    EXPECT_EQ(loaded.objects().size(), original.objects().size());

    // No date, machine or generator stamp: two saves are equal.
    EXPECT_EQ(original.save(), first);
    EXPECT_FALSE(first.contains("Date\"") || first.contains("generator"));
}

TEST(ReportTemplate, CanonicalFormOfAHandWrittenTemplate)
{
    // Attributes in another order, defaults written out: loading and saving
    // gives the canonical form, which is then stable.
    const QByteArray hand = wrap(R"(<Page bottomMargin="10" name="P" paperWidth="210">
  <Band height="5" type="MasterData" name="M" rowCount="3" stretch="false">
   <Text text="[Line#]" width="20" left="0" name="T" hAlign="left" font="Arial" visible="1"/>
  </Band>
 </Page>)");
    Report r;
    r.load(hand);
    const QByteArray canonical = r.save();
    // The hand-written text is not itself canonical.
    EXPECT_NE(canonical, hand);
    // The canonical Text keeps only name, width and text, in that order; left, hAlign, font and
    // visible are left out as defaults.
    EXPECT_TRUE(canonical.contains("<Text name=\"T\" width=\"20\" text=\"[Line#]\"/>"))
        << canonical.toStdString();
    // The canonical form is stable: loading and saving it again changes nothing.
    EXPECT_EQ(Report::fromXml(canonical).save(), canonical);
    ReportEngine engine(r);
    // rowCount 3 with no data source prints three records, and [Line#] gives 1, 2 and 3.
    EXPECT_EQ(engine.prepare().pageText(0), QStringLiteral("1\n2\n3"));
}

TEST(ReportTemplate, RefusesWhatATemplateCannotHold)
{
    // Messages are checked against their English wording; French is set back at the end.
    setEngineLanguage(EngineLanguage::English);
    struct Case {
        const char *name;
        QByteArray xml;
        const char *mention;
    };
    // Each case pairs refused XML with a fragment its message must quote, so the user sees what
    // was refused.
    const std::vector<Case> cases = {
        {"script element", wrap("<Script>Exec('rm')</Script>"), "<Script>"},
        {"picture read from a file",
         wrap(R"(<Page><Band type="ReportTitle"><Picture name="P" file="/etc/passwd"/></Band></Page>)"),
         "\"file\""},
        {"unknown element inside a band",
         wrap(R"(<Page><Band type="ReportTitle"><Include href="x.xml"/></Band></Page>)"), "<Include>"},
        {"bad number", wrap(R"(<Page><Band type="ReportTitle" height="abc"/></Page>)"), "\"abc\""},
        {"huge coordinate", wrap(R"(<Page><Band type="ReportTitle"><Text left="1e300"/></Band></Page>)"),
         "left"},
        {"bad band type", wrap(R"(<Page><Band type="Script"/></Page>)"), "\"Script\""},
        {"bad symbology", wrap(R"(<Page><Band type="ReportTitle"><Barcode symbology="bcQR"/></Band></Page>)"),
         "bcQR"},
        {"too many rows", wrap(R"(<Page><Band type="MasterData" rowCount="2000000000"/></Page>)"),
         "rowCount"},
        {"duplicate names", wrap(R"(<Page><Band type="ReportTitle" name="X"><Text name="x"/></Band></Page>)"),
         "\"x\""},
        {"text between elements", wrap("<Page>texte</Page>"), "texte"},
        {"missing version", "<TradivoReport/>", "\"version\""},
        {"future version", "<TradivoReport version=\"2\"/>", "version 2"},
        {"other document", "<html><body/></html>", "not a report template"},
        {"not XML", "PK\x03\x04 binary", "not a report template"},
        {"entity declarations",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<TradivoReport version=\"1\" name=\"&b;\"/>",
         "DTD"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<TradivoReport version=\"1\" name=\"&x;\"/>",
         "DTD"},
    };
    // SCOPED_TRACE names the case in every failure reported inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReportError e = loadError(c.xml);
        EXPECT_EQ(e.code(), ReportError::Code::Template);
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mention))) << e.message().toStdString();
    }
    setEngineLanguage(EngineLanguage::French);
}

TEST(ReportTemplate, SizeLimitAndFailedLoadKeepsTheReport)
{
    Report r = salesReport();
    const QByteArray before = r.save();
    QByteArray big = wrap("<Page/>");
    // Padding with MaxTemplateBytes spaces puts the total over the limit, although the XML is
    // otherwise well formed.
    big.append(QByteArray(Report::MaxTemplateBytes, ' '));
    EXPECT_THROW(r.load(big), ReportError);
    EXPECT_THROW(r.load(wrap("<Page><Unknown/></Page>")), ReportError);
    // After both failed loads the report saves as before, so a failed load changes nothing.
    EXPECT_EQ(r.save(), before);
}

TEST(ReportTemplate, PicturesNeverComeFromFiles)
{
    // A field holding a path to a real picture file prints nothing; the
    // same picture's bytes print.
    QTemporaryDir dir;
    // A real PNG on disk; its path and its file URL are given as field values.
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage(4, 4, QImage::Format_RGB32).save(path, "PNG");
    Report r;
    Band *m = r.addPage()->addBand(BandType::MasterData, QStringLiteral("M"), 20);
    m->setDataSet(QStringLiteral("Images"));
    auto *pic = m->add<PictureObject>(QStringLiteral("Image"));
    pic->setGeometry(0, 0, 20, 20);
    pic->setDataField(QStringLiteral("[Images.Data]"));
    MemoryDataSource src(QStringLiteral("Images"), {QStringLiteral("Data")});
    // Five records: a path, a file URL, bytes that are not an image, PNG bytes and JPEG bytes.
    src.addRow({path});
    src.addRow({QUrl::fromLocalFile(path).toString()});
    src.addRow({QByteArray("not a picture")});
    src.addRow({samplePng(Qt::blue)});
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        QImage(6, 6, QImage::Format_RGB32).save(&b, "JPEG");
    }
    src.addRow({jpeg});
    ReportEngine engine(r);
    engine.addDataSource(&src);
    const PreparedReport doc = engine.prepare();
    std::vector<int> images;
    for (const PageItem &item : doc.page(0).items) {
        if (const auto *i = std::get_if<ImageItem>(&item))
            images.push_back(int(std::lround((i->rect.top() - 10) / 20)));
    }
    // Only records 3 (PNG) and 4 (JPEG) print a picture.
    EXPECT_EQ(images, (std::vector<int>{3, 4}));
    // The two printed pictures are two distinct entries in the image table.
    EXPECT_EQ(doc.images().size(), 2u);
}

TEST(ReportTemplate, TaggedMemosAreFoundAndChangedBeforePrinting)
{
    // The template goes through XML first, so the tags must be found on a loaded template.
    Report r = Report::fromXml(salesReport().save());
    for (TextObject *t : r.textObjectsByTag(QStringLiteral("CURRENCY")))
        t->setDisplayFormat(DisplayFormat::number(QStringLiteral("%2.3n")));
    for (TextObject *t : r.textObjectsByTag(QStringLiteral("TITLE")))
        t->setText(QStringLiteral("Etat des ventes"));
    ReportEngine engine(r);
    engine.addDataSource(salesSource(3));
    const PreparedReport doc = engine.prepare();
    EXPECT_EQ(runsStartingWith(doc, 0, QStringLiteral("Etat")),
              QStringList{QStringLiteral("Etat des ventes")});
    // The first amount now prints with three decimals.
    EXPECT_EQ(runsStartingWith(doc, 0, QStringLiteral("3.750")), QStringList{QStringLiteral("3.750")});
}

TEST(ReportTemplate, MirroringForRightToLeft)
{
    Report r = salesReport();
    r.mirror();
    const TextObject *code = r.findText(QStringLiteral("Code"));
    // Mirroring puts Code at 190 - 25 from the left and swaps left and right alignment.
    EXPECT_DOUBLE_EQ(code->left(), 190 - 25);
    EXPECT_EQ(code->hAlign(), HAlign::Right);
    EXPECT_EQ(r.findText(QStringLiteral("Montant"))->hAlign(), HAlign::Left);
    // A frame with only a bottom side keeps only that side.
    EXPECT_EQ(r.findText(QStringLiteral("TCode"))->frame().sides, int(FrameSpec::Bottom));
    r.mirror();
    // Mirroring twice gives back exactly the original template.
    EXPECT_EQ(r.save(), salesReport().save());
}
