// Data-aware controls: showing the current record, writing on leaving, and
// refusals that leave the stored value in place.

#include "platform/os/SilentAbort.h"
#include "platform/ui/DataControls.h"
#include "ui_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tdv::ui;
using tdv::db::DataSetState;
using tdv::ui::testing::BoxCapture;

namespace {

// Each test builds its controls on the fixture's window. other exists only to take the focus away,
// which is what makes an edit write its text.
class ControlsTest : public tdv::ui::testing::UiTest {
protected:
    // An edit on `fieldName` and a second control to move the focus to.
    template <typename Edit> Edit *makeEdit(const char *fieldName)
    {
        auto *layout = new QVBoxLayout(window());
        auto *edit =
            new Edit(dsClient.get(), QString::fromUtf8(fieldName), window(), QStringLiteral("edTest"));
        other = new QLineEdit(window());
        other->setObjectName(QStringLiteral("edOther"));
        layout->addWidget(edit);
        layout->addWidget(other);
        activate();
        leave(); // the window gave the focus to its first control
        return edit;
    }

    // Ctrl+A selects the whole text first, so what is typed replaces the old value instead of
    // being appended to it.
    void typeInto(QWidget *w, const QString &text)
    {
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
    }

    // A Tab reason is an ordinary focus change, unlike the popup and window-switch reasons that
    // NumericEdit leaves uncommitted.
    void leave() { other->setFocus(Qt::TabFocusReason); }

    QLineEdit *other = nullptr;
};

// Encodes a solid w by h image as JPEG bytes in memory, so a test can check the decoded size.
QByteArray jpegBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    return out;
}

// A 1x1 GIF picture.
const QByteArray kGif =
    QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c0000000001"
                        "0001000002024401003b");

} // namespace

// Unfocused, the edit shows the field's formatted display text; focused, it shows the plain text.
// Moving the record or closing the dataset updates it, and a closed dataset leaves it empty and
// read-only.
TEST_F(ControlsTest, EditShowsTheCurrentRecordDisplayTextUnlessFocused)
{
    field("Solde")->setDisplayFormat(QStringLiteral("# ##0.00"));
    auto *edit = makeEdit<DBEdit>("Solde");
    EXPECT_EQ(edit->text(), QStringLiteral("1 234.50"));
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->text(), field("Solde")->text());
    leave();
    clients->next();
    EXPECT_EQ(edit->text(), QStringLiteral("-12.25"));
    clients->close();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(static_cast<QLineEdit *>(edit)->isReadOnly());
}

// Keys put the dataset into Edit at once, but the field only takes the text when the edit loses
// focus; posting then writes row C1.
TEST_F(ControlsTest, TypingEditsTheDatasetAndLeavingWritesTheField)
{
    auto *edit = makeEdit<DBEdit>("Nom");
    typeInto(edit, QStringLiteral("Durand"));
    EXPECT_EQ(clients->state(), DataSetState::Edit);
    EXPECT_EQ(field("Nom")->asString(), QStringLiteral("Dupont")); // not yet
    leave();
    EXPECT_EQ(field("Nom")->asString(), QStringLiteral("Durand"));
    clients->post();
    EXPECT_EQ(scalar("SELECT Nom FROM Client WHERE Code = 'C1'").toString(), QStringLiteral("Durand"));

    // Enter writes too, and keeps the focus.
    typeInto(edit, QStringLiteral("Dumas"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(field("Nom")->asString(), QStringLiteral("Dumas"));
    EXPECT_TRUE(edit->hasFocus());
}

// The rule shows its own box and throws SilentAbort, and handleException shows nothing for that.
// So exactly one box is captured, and the field, the text and the modified flag all keep the old
// value.
TEST_F(ControlsTest, ValueRefusedByValidationKeepsTheOldValueWithOnlyItsOwnBox)
{
    BoxCapture capture;
    field("Nom")->onValidate = [](tdv::db::Field &f) {
        if (f.asString() == QStringLiteral("X")) {
            messageBox(QStringLiteral("Nom"), QStringLiteral("Nom refusé"), Icon::Warning);
            tdv::abortSilently();
        }
    };
    auto *edit = makeEdit<DBEdit>("Nom");
    typeInto(edit, QStringLiteral("X"));
    leave();
    ASSERT_EQ(capture.boxes.size(), 1);
    EXPECT_EQ(capture.boxes[0].text, QStringLiteral("Nom refusé"));
    EXPECT_EQ(field("Nom")->asString(), QStringLiteral("Dupont"));
    EXPECT_EQ(edit->text(), QStringLiteral("Dupont"));
    EXPECT_FALSE(edit->isModified());
    field("Nom")->onValidate = nullptr;
}

// Num holds an integer, so 'abc' cannot be stored: one error box appears, and both the field and
// the edit keep 1.
TEST_F(ControlsTest, TextTheFieldCannotReadGetsOneErrorBoxAndNothingChanges)
{
    BoxCapture capture;
    auto *edit = makeEdit<DBEdit>("Num");
    typeInto(edit, QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(capture.boxes.size(), 1);
    EXPECT_EQ(capture.boxes[0].caption, QStringLiteral("Erreur"));
    EXPECT_EQ(field("Num")->asInteger(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
}

// Escape puts back the field's text before anything is written. The read-only state is checked
// only when the dataset refreshes; a read-only field, or a source without auto edit, makes the
// edit read-only.
TEST_F(ControlsTest, EscapeDropsTypedTextAndReadOnlyFieldsCannotBeTyped)
{
    auto *edit = makeEdit<DBEdit>("Nom");
    typeInto(edit, QStringLiteral("Durand"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QStringLiteral("Dupont"));
    leave();
    EXPECT_EQ(field("Nom")->asString(), QStringLiteral("Dupont"));
    clients->cancel();

    field("Nom")->setReadOnly(true);
    clients->refresh(); // controls look again
    EXPECT_TRUE(static_cast<QLineEdit *>(edit)->isReadOnly());
    field("Nom")->setReadOnly(false);
    clients->refresh();
    EXPECT_FALSE(static_cast<QLineEdit *>(edit)->isReadOnly());
    dsClient->setAutoEdit(false); // browsing and no edit on demand
    clients->refresh();
    EXPECT_TRUE(static_cast<QLineEdit *>(edit)->isReadOnly());
}

// Disabling the source blanks the edit, and enabling it shows the current record again.
TEST_F(ControlsTest, DisabledSourceShowsNothing)
{
    auto *edit = makeEdit<DBEdit>("Nom");
    dsClient->setEnabled(false);
    EXPECT_EQ(edit->text(), QString());
    dsClient->setEnabled(true);
    EXPECT_EQ(edit->text(), QStringLiteral("Dupont"));
}

// With the display format, the unfocused edit shows '1 234.50'; focused, it shows '1234.5',
// because the edit text drops trailing zeros.
TEST_F(ControlsTest, NumericEditFormatsAndRoundsWhatIsTyped)
{
    auto *edit = makeEdit<DBNumericEdit>("Solde");
    edit->setDisplayFormat(QStringLiteral("# ### ##0.00"));
    edit->setDecimals(2);
    EXPECT_EQ(edit->text(), QStringLiteral("1 234.50"));
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->text(), QStringLiteral("1234.5"));

    struct Case {
        QString typed;
        QVariant stored;
    };
    // For '2 500,456' the validator refuses the 6, so '2 500,45' is stored as 2500.45. The empty
    // case stores NULL, an invalid QVariant.
    const QList<Case> cases = {
        {QStringLiteral("2 500,456"), 2500.45}, // a third decimal cannot be typed
        {QStringLiteral("-7,5"), -7.5},
        {QStringLiteral("17"), 17.0},
        {QString(), QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(edit, c.typed);
        // Typing nothing leaves the Ctrl+A selection in place; Backspace deletes it so the edit is
        // truly empty.
        if (c.typed.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        leave();
        EXPECT_EQ(field("Solde")->value(), c.stored);
    }
}

TEST_F(ControlsTest, NumericParsingAndRounding)
{
    EXPECT_EQ(parseNumber(QStringLiteral(" 1 234,5 ")), 1234.5);
    EXPECT_EQ(parseNumber(QStringLiteral("1,2,3")), std::nullopt);
    EXPECT_EQ(parseNumber(QString()), std::nullopt);
    // Traced: 2.675 is formatted with '0.00' to '2.68', and -2.125 gives '-2.13', so the half
    // rounds away from zero.
    EXPECT_EQ(roundToDecimals(2.675, 2), 2.68);
    EXPECT_EQ(roundToDecimals(-2.125, 2), -2.13);
    EXPECT_EQ(numberEditText(1234.5, 3), QStringLiteral("1234.5"));
}

// A click writes the new state at once and puts the dataset into Edit, and cancel puts the box
// back. With the field read-only, the click changes nothing and the dataset stays in Browse.
TEST_F(ControlsTest, CheckBoxWritesOnClickUnlessTheFieldIsReadOnly)
{
    auto *box = new DBCheckBox(dsClient.get(), QStringLiteral("Actif"), QStringLiteral("Actif"), window(),
                               QStringLiteral("chkActif"));
    activate();
    EXPECT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(clients->state(), DataSetState::Edit);
    EXPECT_FALSE(field("Actif")->asBoolean());
    clients->cancel();
    EXPECT_TRUE(box->isChecked());

    field("Actif")->setReadOnly(true);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(clients->state(), DataSetState::Browse);
    field("Actif")->setReadOnly(false);
}

// The field tells a NULL date apart from day 0, which the edit shows as 30 December 1899. Entering
// and leaving an empty edit, then posting, keeps NULL in the table.
TEST_F(ControlsTest, DateEditKeepsNullApartFromDayZero)
{
    auto *edit = makeEdit<DBDateEdit>("Naissance");
    EXPECT_EQ(edit->date(), QDate(1980, 5, 17));
    clients->next(); // C2: no date
    EXPECT_TRUE(edit->isNull());
    edit->setFocus(Qt::TabFocusReason);
    leave();
    clients->edit();
    clients->post();
    EXPECT_TRUE(scalar("SELECT Naissance FROM Client WHERE Code = 'C2'").isNull());
    clients->next(); // C3: day 0 is a date
    EXPECT_FALSE(edit->isNull());
    EXPECT_EQ(edit->date(), QDate(1899, 12, 30));

    // Emptying the edit stores NULL; a date typed is stored.
    clients->first();
    edit->setFocus(Qt::TabFocusReason);
    edit->clear();
    EXPECT_EQ(clients->state(), DataSetState::Edit);
    leave();
    EXPECT_TRUE(field("Naissance")->isNull());
    edit->setFocus(Qt::TabFocusReason);
    edit->setDate(QDate(2001, 2, 3));
    leave();
    EXPECT_EQ(field("Naissance")->asDate(), QDate(2001, 2, 3));
}

// activated is emitted by hand, as a user's choice would emit it. The field then holds 'TN', and
// cancel brings 'FR' back.
TEST_F(ControlsTest, ComboWritesTheChosenText)
{
    auto *combo = new DBComboBox(dsClient.get(), QStringLiteral("Pays"),
                                 {QStringLiteral("DZ"), QStringLiteral("FR"), QStringLiteral("TN")}, window(),
                                 QStringLiteral("cbPays"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("FR"));
    combo->setCurrentIndex(2);
    Q_EMIT combo->activated(2);
    EXPECT_EQ(field("Pays")->asString(), QStringLiteral("TN"));
    clients->cancel();
    EXPECT_EQ(combo->currentText(), QStringLiteral("FR"));
}

// The list comes from the Pays table: the combo shows Nom and writes Code, so choosing 'Tunisie'
// stores 'TN'. The list dataset's record stays where it was.
TEST_F(ControlsTest, LookupComboShowsTheListTextAndWritesTheKey)
{
    tdv::db::Table pays(db.get(), QStringLiteral("Pays"));
    pays.open();
    DataSource dsPays(&pays);
    auto *combo =
        new DBLookupComboBox(dsClient.get(), QStringLiteral("Pays"), &dsPays, QStringLiteral("Code"),
                             QStringLiteral("Nom"), window(), QStringLiteral("lcbPays"));
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), QStringLiteral("France"));
    clients->next();
    EXPECT_EQ(combo->currentText(), QStringLiteral("Algérie"));
    const int tunisie = combo->findText(QStringLiteral("Tunisie"));
    combo->setCurrentIndex(tunisie);
    Q_EMIT combo->activated(tunisie);
    EXPECT_EQ(field("Pays")->asString(), QStringLiteral("TN"));
    EXPECT_EQ(pays.recNo(), 1); // the list's cursor did not move
    // Deleted here so the combo does not outlive dsPays and pays, which end with this test while
    // the window outlives them.
    delete combo;
}

// The kind comes from the leading bytes only. Two bytes of a JPEG start are too few and give
// Other, and empty data gives None.
TEST(PictureTest, KindsByFirstBytes)
{
    struct Case {
        QByteArray data;
        PictureKind kind;
    };
    const QList<Case> cases = {
        {QByteArray(), PictureKind::None},
        {QByteArray::fromHex("ffd8ffe0"), PictureKind::Jpeg},
        {QByteArray::fromHex("ffd8"), PictureKind::Other},
        {QByteArray("GIF89a"), PictureKind::Gif},
        {QByteArray("BM\x00\x00"), PictureKind::Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pictureKind(c.data), c.kind) << c.data.toHex().toStdString();
}

// An unchanged cacheKey shows the old picture stayed: data of another kind and a JPEG that does
// not decode both leave it in place, while clearing the field empties it.
TEST_F(ControlsTest, ImageShowsJpegAndGifLeavesOtherDataAndClearsWhenEmpty)
{
    auto *image = new DBImage(dsClient.get(), QStringLiteral("Photo"), window(), QStringLiteral("imgPhoto"));
    EXPECT_TRUE(image->picture().isNull());
    clients->edit();
    field("Photo")->setAsBytes(jpegBytes(8, 6));
    ASSERT_FALSE(image->picture().isNull());
    EXPECT_EQ(image->picture().size(), QSize(8, 6));
    const qint64 shown = image->picture().cacheKey();

    field("Photo")->setAsBytes(QByteArray("BM not a picture we show"));
    EXPECT_EQ(image->picture().cacheKey(), shown);
    field("Photo")->setAsBytes(QByteArray::fromHex("ffd8ff00deadbeef")); // a JPEG that does not decode
    EXPECT_EQ(image->picture().cacheKey(), shown);

    field("Photo")->setAsBytes(kGif);
    EXPECT_EQ(image->picture().size(), QSize(1, 1));
    field("Photo")->clear();
    EXPECT_TRUE(image->picture().isNull());
}

TEST_F(ControlsTest, NavigatorButtonsFollowTheStateAndPostWritesPendingText)
{
    BoxCapture capture;
    auto *edit = makeEdit<DBEdit>("Nom");
    auto *nav = new DBNavigator(dsClient.get(), window(), QStringLiteral("navClient"));
    auto enabled = [nav](const char *name) {
        return nav->findChild<QToolButton *>(QString::fromUtf8(name))->isEnabled();
    };
    // On the first record First and Prior are disabled; Next moves to record 2.
    EXPECT_FALSE(enabled("nbFirst"));
    EXPECT_FALSE(enabled("nbPrior"));
    EXPECT_TRUE(enabled("nbNext"));
    EXPECT_TRUE(enabled("nbEdit"));
    EXPECT_FALSE(enabled("nbPost"));
    QTest::mouseClick(nav->findChild<QToolButton *>(QStringLiteral("nbNext")), Qt::LeftButton);
    EXPECT_EQ(clients->recNo(), 2);
    EXPECT_TRUE(enabled("nbFirst"));

    // The navigator takes no focus: post asks the edit for its text.
    typeInto(edit, QStringLiteral("Morel"));
    // Once typing starts the dataset is in Edit, so Post is enabled and Edit is not.
    EXPECT_TRUE(enabled("nbPost"));
    EXPECT_FALSE(enabled("nbEdit"));
    QTest::mouseClick(nav->findChild<QToolButton *>(QStringLiteral("nbPost")), Qt::LeftButton);
    EXPECT_EQ(clients->state(), DataSetState::Browse);
    EXPECT_EQ(scalar("SELECT Nom FROM Client WHERE Code = 'C2'").toString(), QStringLiteral("Morel"));

    // Delete asks first; Cancel keeps the record.
    capture.answer = mrCancel;
    nav->clickButton(NavigateButton::Delete);
    EXPECT_EQ(capture.boxes.size(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Client").toInt(), 3);

    // A closed dataset disables the moving and inserting buttons.
    clients->close();
    EXPECT_FALSE(enabled("nbNext"));
    EXPECT_FALSE(enabled("nbInsert"));
}

// Resetting clients destroys the dataset: the source drops its pointer, the edit goes blank, and
// the grid's model has no rows or columns.
TEST_F(ControlsTest, ControlsGoBlankWhenTheirDatasetIsDestroyed)
{
    auto *edit = makeEdit<DBEdit>("Nom");
    auto *grid = new DataGrid(dsClient.get(), window(), QStringLiteral("grdClient"));
    EXPECT_EQ(grid->model()->rowCount(), 3);
    clients.reset();
    EXPECT_EQ(dsClient->dataSet(), nullptr);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(grid->model()->columnCount(), 0);
}
