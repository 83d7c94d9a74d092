// Routines on windows, grids, stored pictures, the bar-code type list and
// report templates.
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Table.h"
#include "platform/report/ReportModel.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Form.h"
#include "platform/ui/NumericEdit.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

using tdv::test::ProgramFolderTest;

namespace {

// Restores the globals a test changes.
struct GlobalsGuard {
    // Each member copies its global when the guard is built, so the guard must be declared before
    // a test changes anything; the destructor writes every value back even when a failed ASSERT
    // leaves the test early.
    quint16 decimalQuantity = DecimalQuantity;
    quint16 decimalCurrency = DecimalCurrency;
    QString quantityFormat = QuantityFormat;
    QString moneyFormat = MoneyFormat;
    int gridFontSize = GridFontSize;
    int rowHeight = RowHeight;
    // Report title, first and second subtitle and period title, in that order; the destructor
    // restores them by the same indexes.
    QString titles[4] = {ReportTitle, ReportSubTitle1, ReportSubTitle2, ReportPeriodTitle};
    ~GlobalsGuard()
    {
        DecimalQuantity = decimalQuantity;
        DecimalCurrency = decimalCurrency;
        QuantityFormat = quantityFormat;
        MoneyFormat = moneyFormat;
        GridFontSize = gridFontSize;
        RowHeight = rowHeight;
        ReportTitle = titles[0];
        ReportSubTitle1 = titles[1];
        ReportSubTitle2 = titles[2];
        ReportPeriodTitle = titles[3];
    }
};

// The tests select entries by index, so the expected symbology for each index in the case tables
// follows this order exactly.
const QStringList kBarcodeItems = {QStringLiteral("<<aucun>>"), QStringLiteral("Code128"),
                                   QStringLiteral("EAN-13"),    QStringLiteral("UPC-E"),
                                   QStringLiteral("EAN-8"),     QStringLiteral("UPC-A"),
                                   QStringLiteral("Code39"),    QStringLiteral("Code93"),
                                   QStringLiteral("codabar"),   QStringLiteral("Code11")};

} // namespace

TEST(RoutinesForms, BarcodeTypeListGivesSymbologyAndMaximumLength)
{
    struct Case {
        int index;
        BarcodeKind kind; // expected; Code11 stands for "kept as it was"
        int maxLength;
    };
    // Rows for -1, 0 and 9 expect Code11, the value the loop writes before each call, so they
    // check that the kind is left untouched; a maximum length of 0 marks a type with no fixed
    // length.
    const Case cases[] = {
        {-1, BarcodeKind::Code11, 0}, // nothing selected
        {0, BarcodeKind::Code11, 0},  // "<<aucun>>"
        {1, BarcodeKind::Code128, 0}, {2, BarcodeKind::EAN13, 13},
        {3, BarcodeKind::UPCE, 6},    {4, BarcodeKind::EAN8, 8},
        {5, BarcodeKind::UPCA, 13},   {6, BarcodeKind::Code39, 8},
        {7, BarcodeKind::Code93, 8},  {8, BarcodeKind::Codabar, 0},
        {9, BarcodeKind::Code11, 0}, // "Code11": no symbology of its own
    };
    QComboBox combo;
    combo.addItems(kBarcodeItems);
    for (const Case &c : cases) {
        combo.setCurrentIndex(c.index);
        // Reset before every call, so a row expecting Code11 proves the routine wrote nothing.
        BarcodeKind kind = BarcodeKind::Code11;
        EXPECT_EQ(SetBarcodeTypeFromCombo(&combo, kind), c.maxLength) << c.index;
        EXPECT_EQ(kind, c.kind) << c.index;
    }
    // With no combo the routine returns 0, and EAN8, a value different from the loop's start
    // value, shows that the kind stays as it was.
    BarcodeKind kind = BarcodeKind::EAN8;
    EXPECT_EQ(SetBarcodeTypeFromCombo(nullptr, kind), 0);
    EXPECT_EQ(kind, BarcodeKind::EAN8);
}

TEST(RoutinesForms, Code128ShowsItsLengthNoteOnce)
{
    // The item text followed by a length note; each list below is set twice to check that the note
    // is not appended a second time.
    const QString shown = QStringLiteral("Code128 Max caractères : (12)");
    BarcodeKind kind = BarcodeKind::None;

    // Editable list: the edit text carries the note, the items stay as they are.
    QComboBox editable;
    editable.setEditable(true);
    editable.addItems(kBarcodeItems);
    editable.setCurrentIndex(1);
    SetBarcodeTypeFromCombo(&editable, kind);
    SetBarcodeTypeFromCombo(&editable, kind);
    EXPECT_EQ(editable.currentText(), shown);
    // Only the edit text carries the note, so the item keeps its plain text and findText still
    // finds it at index 1.
    EXPECT_EQ(editable.itemText(1), QStringLiteral("Code128"));
    EXPECT_EQ(editable.findText(QStringLiteral("Code128")), 1);

    // Fixed list: only the item's text can show it.
    QComboBox fixed;
    fixed.addItems(kBarcodeItems);
    fixed.setCurrentIndex(1);
    SetBarcodeTypeFromCombo(&fixed, kind);
    SetBarcodeTypeFromCombo(&fixed, kind);
    EXPECT_EQ(fixed.currentText(), shown);
    // Same count as the source list: the note replaced the item's text and no item was added.
    EXPECT_EQ(fixed.count(), kBarcodeItems.size());

    // Another type leaves the text alone.
    fixed.setCurrentIndex(2);
    // Selecting EAN-13 after Code128 shows the plain item text, with no note carried over.
    SetBarcodeTypeFromCombo(&fixed, kind);
    EXPECT_EQ(fixed.currentText(), QStringLiteral("EAN-13"));
}

TEST(RoutinesForms, NumericEditsTakeMoneyOrQuantityFormats)
{
    GlobalsGuard guard;
    // Three currency decimals and one quantity decimal; BuildDisplayFormats must run after they
    // are set, because the edits take the formats it builds.
    DecimalCurrency = 3;
    DecimalQuantity = 1;
    BuildDisplayFormats();

    tdv::ui::Form form(nullptr, QStringLiteral("TfmEssai"));
    auto *panel = new QWidget(&form); // the routine reaches nested edits too
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(panel);
    auto *amount = new tdv::ui::NumericEdit(panel, QStringLiteral("edMontant"));
    // The edit with tag 10 is expected to take the quantity format; the untagged edit takes the
    // money format.
    auto *quantity = new tdv::ui::DBNumericEdit(&form);
    quantity->setTag(10);
    amount->setValue(1234.5);

    FormatNumericEdits(&form);
    EXPECT_EQ(amount->displayFormat(), QStringLiteral("# ### ##0.000"));
    EXPECT_EQ(amount->decimals(), 3);
    // 1234.5 with three decimals and a space between thousands gives "1 234.500".
    EXPECT_EQ(amount->text(), QStringLiteral("1 234.500"));
    EXPECT_EQ(quantity->displayFormat(), QStringLiteral("# ##0.0"));
    EXPECT_EQ(quantity->decimals(), 1);

    // Installed as the show hook: a new form is formatted when first shown,
    // then the chained hook runs.
    QStringList chained;
    // The callback only records which form was shown, after the routine has formatted it.
    InstallFormShowHook([&](tdv::ui::Form *f) { chained << f->objectName(); });
    // Rebuilt with two decimals, so the new form can only show "##0.00" if it is formatted when
    // shown, not at construction.
    DecimalCurrency = 2;
    BuildDisplayFormats();
    {
        tdv::ui::Form shown(nullptr, QStringLiteral("TfmAutre"));
        auto *edit = new tdv::ui::NumericEdit(&shown);
        // Nothing is formatted before the form is first shown.
        EXPECT_EQ(edit->displayFormat(), QString());
        shown.show();
        EXPECT_EQ(edit->displayFormat(), QStringLiteral("# ### ##0.00"));
        EXPECT_EQ(edit->decimals(), 2);
        shown.hide();
    }
    // The hook is cleared so that forms in later tests are not formatted; the first form was never
    // shown, so only TfmAutre was recorded.
    tdv::ui::Form::setShowHook({});
    EXPECT_EQ(chained, QStringList{QStringLiteral("TfmAutre")});
}

TEST(RoutinesForms, ReportTemplateRoutines)
{
    GlobalsGuard guard;
    // Three currency decimals and two quantity decimals give the "%2.3n" and "%2.2n" formats
    // checked below.
    DecimalCurrency = 3;
    DecimalQuantity = 2;
    BuildDisplayFormats();
    ReportTitle = QStringLiteral("Etat des ventes");
    ReportSubTitle1 = QStringLiteral("Client : Dupont");
    ReportSubTitle2 = QString();
    ReportPeriodTitle = QStringLiteral("Du 01/01/2024 au 31/01/2024");

    using namespace tdv::report;
    Report report;
    ReportPage *page = report.addPage();
    Band *title = page->addBand(BandType::ReportTitle, QStringLiteral("Titre"));
    Band *data = page->addBand(BandType::MasterData, QStringLiteral("Lignes"));
    // Every text is created at the same position and size; only its band, name, content and tag
    // matter to the routines.
    auto text = [](Band *band, const char *name, const char *content, const char *tag = "") {
        TextObject *t = band->addText(QString::fromUtf8(name), 0, 0, 20, 5, QString::fromUtf8(content));
        t->setTag(QString::fromUtf8(tag));
        return t;
    };
    TextObject *memoTitle = text(title, "mTitre", "Titre", "TITLE");
    TextObject *memoSub1 = text(title, "mSous1", "", "SUB_TITLE1");
    TextObject *memoSub2 = text(title, "mSous2", "Ancien", "SUB_TITLE2");
    TextObject *memoPeriod = text(title, "mPeriode", "", "TITLE_PERIOD");
    TextObject *label = text(title, "lblClient", "Client :");
    TextObject *emptyBrackets = text(title, "lblVide", "Total [ ]"); // blank brackets print as they are
    TextObject *literal = text(title, "lblCrochets", "[Lignes.Qte]");
    // The text holds brackets, but with expressions turned off they are not evaluated.
    literal->setAllowExpressions(false);
    TextObject *titleExpr = text(title, "mPage", "Page [Page#]");
    TextObject *price = text(data, "mPrix", "[Lignes.\"Prix\"]", "CURRENCY");
    TextObject *total = text(data, "mTotal", "[SUM(<Lignes.\"Prix\">)]", "CURRENCY_BOTTOM");
    TextObject *qty = text(data, "mQte", "[Lignes.Qte]", "QUANTITY");
    TextObject *caption = text(data, "lblQte", "Qté", "QUANTITY");
    TextObject *unclosed = text(data, "mCasse", "Prix [Lignes.Prix");

    // Formats follow the tag: CURRENCY and CURRENCY_BOTTOM take the currency decimals, QUANTITY
    // the quantity decimals even on a caption with no expression, and an untagged text keeps no
    // format.
    ApplyReportNumberFormats(report);
    EXPECT_EQ(price->displayFormat(), DisplayFormat::number(QStringLiteral("%2.3n")));
    EXPECT_EQ(total->displayFormat(), DisplayFormat::number(QStringLiteral("%2.3n")));
    EXPECT_EQ(qty->displayFormat(), DisplayFormat::number(QStringLiteral("%2.2n")));
    EXPECT_EQ(caption->displayFormat(), DisplayFormat::number(QStringLiteral("%2.2n")));
    EXPECT_TRUE(label->displayFormat().isNone());

    // Titles are placed by tag; the empty second subtitle replaces the old "Ancien" text.
    ApplyReportTitles(report);
    EXPECT_EQ(memoTitle->text(), ReportTitle);
    EXPECT_EQ(memoSub1->text(), ReportSubTitle1);
    EXPECT_EQ(memoSub2->text(), QString());
    EXPECT_EQ(memoPeriod->text(), ReportPeriodTitle);

    // Only the expression texts of the band given take the money mask.
    price->setDisplayFormat({});
    caption->setDisplayFormat({});
    // Only the data band is passed: the quantity text takes the money mask despite its QUANTITY
    // tag, while the caption without brackets, the unclosed bracket and the title band's
    // expression keep none.
    SetReportExprMasks(*data);
    // The money mask built from three currency decimals.
    const DisplayFormat money = DisplayFormat::number(QStringLiteral("# ### ##0.000"));
    EXPECT_EQ(price->displayFormat(), money);
    EXPECT_EQ(qty->displayFormat(), money);
    EXPECT_TRUE(caption->displayFormat().isNone());
    EXPECT_TRUE(unclosed->displayFormat().isNone());
    EXPECT_TRUE(titleExpr->displayFormat().isNone());

    // The cleared texts are plain labels, blank brackets, brackets with expressions off, and the
    // title placed above; texts with a bracketed expression, and the one with an unclosed bracket,
    // keep their content.
    ClearReportLabels(report);
    for (TextObject *cleared : {label, emptyBrackets, literal, caption, memoTitle})
        EXPECT_EQ(cleared->text(), QString()) << cleared->name();
    EXPECT_EQ(titleExpr->text(), QStringLiteral("Page [Page#]"));
    EXPECT_EQ(price->text(), QStringLiteral("[Lignes.\"Prix\"]"));
    EXPECT_EQ(unclosed->text(), QStringLiteral("Prix [Lignes.Prix"));
}

TEST(RoutinesForms, ScaleFormToScreenFollowsTheScreenWidth)
{
    QWidget form;
    // A widget not yet shown may have no screen, so the primary screen is used instead.
    QScreen *screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect whole = screen->geometry();
    const QPoint centre = screen->availableGeometry().center();

    // Designed for the screen's own width: the size stays, the window is centred.
    form.resize(300, 200);
    // The design width equals the real width, so the scale is 1 even though the design height is
    // doubled; only the width sets the factor.
    ScaleFormToScreen(&form, whole.width(), whole.height() * 2);
    EXPECT_EQ(form.size(), QSize(300, 200));
    // A tolerance of one pixel allows for rounding when the window is centred.
    EXPECT_LE((form.frameGeometry().center() - centre).manhattanLength(), 1);

    // Designed for a screen twice as wide and high: half the size, centred.
    ScaleFormToScreen(&form, whole.width() * 2, whole.height() * 2);
    EXPECT_EQ(form.size(), QSize(150, 100));
    EXPECT_LE((form.frameGeometry().center() - centre).manhattanLength(), 1);
}

namespace {

class RoutinesFormsData : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The company database of the test's program folder; the Photos table is created there for
        // each test.
        tdv::db::Database &db = folder->company();
        const auto def = tdv::db::SchemaSet::parse(
            QStringLiteral("table Photos.db\n  Id I\n  Nom A 20\n  Photo G\n  primary Id\nend\n"),
            QStringLiteral("test"));
        tdv::db::TableAdmin::createTable(db, *def.table(QStringLiteral("Photos")));
        // Five rows in this order: a 4 x 3 JPEG, a 1 x 1 GIF, a 2 x 2 PNG, a broken JPEG and an
        // empty value.
        const QByteArray rows[] = {jpeg(QSize(4, 3)), gif(), png(), QByteArray("\xFF\xD8\xFF garbage"),
                                   QByteArray()};
        // Ids run from 1 to 5, and an empty byte array is stored as NULL, not as an empty blob.
        int id = 0;
        for (const QByteArray &bytes : rows)
            db.exec(
                QStringLiteral("INSERT INTO Photos (Id, Nom, Photo) VALUES (?, ?, ?)"),
                {++id, QStringLiteral("Photo %1").arg(id), bytes.isEmpty() ? QVariant() : QVariant(bytes)});
        // The table is opened after the inserts, so it sees all five rows.
        photos = std::make_unique<tdv::db::Table>(&db, QStringLiteral("Photos"));
        photos->open();
    }
    void TearDown() override
    {
        // The table is released before the base class tears down, the reverse of the order in
        // SetUp.
        photos.reset();
        ProgramFolderTest::TearDown();
    }

    // Encodes the image in the named format into memory through a buffer, without writing a file.
    static QByteArray encoded(const QImage &image, const char *format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    // A solid red RGB32 image, so the only thing that differs between the picture rows is size and
    // format.
    static QImage image(QSize size)
    {
        QImage i(size, QImage::Format_RGB32);
        i.fill(Qt::red);
        return i;
    }
    static QByteArray jpeg(QSize size) { return encoded(image(size), "JPEG"); }
    static QByteArray png() { return encoded(image(QSize(2, 2)), "PNG"); }
    // A 1 x 1 GIF (Qt reads GIF but does not write it).
    static QByteArray gif()
    {
        static const unsigned char bytes[] = {
            0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
            0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
            0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
        // sizeof gives the exact length of the table, so no terminator is added.
        return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
    }

    // The Photo field of whichever row the table is on, read again for each row as the loop moves.
    tdv::db::Field &photo() { return *photos->fieldByName(QStringLiteral("Photo")); }

    std::unique_ptr<tdv::db::Table> photos;
};

} // namespace

TEST_F(RoutinesFormsData, StoredPicturesAreRecognisedByTheirFirstBytes)
{
    // What each routine shows from the rows in order: JPEG 4x3, GIF 1x1, PNG,
    // a broken JPEG, NULL. "kept" is the 7x7 picture set before each call,
    // "none" a cleared picture.
    const QSize kept(7, 7), none(0, 0), jpegSize(4, 3), gifSize(1, 1);
    // load returns whether the target changed; reset puts the 7 x 7 picture back; shown reads the
    // size now displayed.
    struct Target {
        const char *routine;
        std::function<bool(tdv::db::Field &)> load;
        std::function<void()> reset;
        std::function<QSize()> shown;
        QSize expected[5];
    };
    QLabel label;
    QToolButton button;
    tdv::report::PictureObject reportImage;
    const QPixmap before(kept);
    auto labelSize = [&] { return label.pixmap().size(); };
    // Only LoadBlobPicture also reads the GIF; the PNG and the broken JPEG leave the kept picture
    // for every routine, and NULL clears it for all four.
    const Target targets[] = {
        {"LoadBlobPicture",
         [&](tdv::db::Field &f) { return LoadBlobPicture(f, &label); },
         [&] { label.setPixmap(before); },
         labelSize,
         {jpegSize, gifSize, kept, kept, none}},
        {"LoadBlobImage",
         [&](tdv::db::Field &f) { return LoadBlobImage(f, &label); },
         [&] { label.setPixmap(before); },
         labelSize,
         {jpegSize, kept, kept, kept, none}},
        {"LoadBlobGlyph",
         [&](tdv::db::Field &f) { return LoadBlobGlyph(f, &button); },
         [&] { button.setIcon(QIcon(before)); },
         [&] { return button.icon().isNull() ? none : button.icon().availableSizes().value(0); },
         {jpegSize, kept, kept, kept, none}},
        {"LoadReportImage",
         [&](tdv::db::Field &f) { return LoadReportImage(f, reportImage); },
         [&] { reportImage.setImageData(encoded(image(kept), "PNG")); },
         [&] { return QImage::fromData(reportImage.imageData()).size(); },
         {jpegSize, kept, kept, kept, none}},
    };
    for (const Target &t : targets) {
        photos->first();
        // The row advances in the loop's increment, so the table must start on the first row for
        // each target.
        for (int row = 0; row < 5; ++row, photos->next()) {
            // The picture is reset before each load, so "kept" can only mean the routine left the
            // target alone.
            t.reset();
            const bool changed = t.load(photo());
            EXPECT_EQ(t.shown(), t.expected[row]) << t.routine << " row " << row + 1;
            // A load must report a change exactly when the shown picture differs from the kept
            // one, including when NULL clears it.
            EXPECT_EQ(changed, t.expected[row] != kept) << t.routine << " row " << row + 1;
        }
    }
}

TEST_F(RoutinesFormsData, GridFontAndZoomFollowTheUserSettings)
{
    GlobalsGuard guard;
    tdv::ui::DataSource source(photos.get());
    tdv::ui::DataGrid grid(&source, nullptr, QStringLiteral("DBGrid1"));
    // Two columns, 40 and 120 wide, used to measure how zooming changes their widths.
    grid.setColumns({{QStringLiteral("Id"), QStringLiteral("N°"), 40},
                     {QStringLiteral("Nom"), QStringLiteral("Nom"), 120}});

    GridFontSize = 11;
    // The font size reaches both the grid and its header.
    ApplyGridFontSize(&grid);
    EXPECT_EQ(grid.fontSize(), 11);
    EXPECT_EQ(grid.horizontalHeader()->font().pointSize(), 11);
    GridFontSize = 0; // not set: the font stays
    ApplyGridFontSize(&grid);
    EXPECT_EQ(grid.fontSize(), 11);

    // The zoomed row height is derived from RowHeight and the new font size.
    RowHeight = 20;
    // Zooming in from 11: the font grows to 12, each column grows by 10 (40 to 50, 120 to 130),
    // and the row height is 12 + 20 + 15 = 47.
    ZoomGridFont(QLatin1Char('+'), &grid);
    EXPECT_EQ(grid.fontSize(), 12);
    EXPECT_EQ(grid.columnWidth(0), 50);
    EXPECT_EQ(grid.columnWidth(1), 130);
    EXPECT_EQ(grid.rowHeight(), 12 + 20 + 15);
    // Zooming out from 12: the font returns to 11, column 1 goes from 130 to 129, and the row
    // height is 20 - 11 - 1 = 8.
    ZoomGridFont(QLatin1Char('-'), &grid);
    EXPECT_EQ(grid.fontSize(), 11);
    EXPECT_EQ(grid.columnWidth(1), 129);
    EXPECT_EQ(grid.rowHeight(), 20 - 11 - 1);

    // Column titles are emptied in the grid's model.
    ClearGridTitles(&grid);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QString());
}
