// The document window frame on a small document kind of the tests: header,
// lines with the article picker, totals from header fields, one guard for
// the locks, save and cancel as one unit of work.

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/os/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "shell/kit/DocumentWindow.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A bare delivery note: its own code, the delivery counter, no pending
// stock, no taxes, no report.
constexpr tdv::data::DocumentKind kTestKind = {"TD",
                                               "Document d'essai",
                                               "Livraison",
                                               "Id_Livraison",
                                               "Detail_Livraison",
                                               "Id_Livraison",
                                               "",
                                               "",
                                               "",
                                               false,
                                               "livraison_client",
                                               "BL",
                                               tdv::data::StockDirection::None,
                                               "",
                                               "Qte_livree",
                                               "Client",
                                               "Code_client",
                                               "Num_Livraison",
                                               "Date_Livraison",
                                               "Code_Client",
                                               "Num_livraison",
                                               "",
                                               "",
                                               "",
                                               ""};

// Fixture for the document window tests: it opens a company database through the data module and
// keeps every message box as a record instead of showing it. It also seeds the delivery counter,
// so the number a save gives can be predicted.
class DocumentWindowTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The interface language is written to setup.ini in the program folder and saved to disk
        // before the data module below is created and opened.
        tdv::os::IniFile setup(AppDir + QStringLiteral("setup.ini"));
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), QStringLiteral("FR"));
        setup.save();
        // Each box is answered with Ok at once and appended to boxes, so a test can check the
        // exact count and texts of the boxes it caused.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return int(tdv::ui::mrOk);
        });
        Language = 1;
        InstallType = QStringLiteral("M");
        module = std::make_unique<TDataModule1>();
        module->DataModuleCreate();
        module->mydb.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        module->mydb.open();
        // Boxes raised while the module was created and opened are dropped here, so the tests'
        // boxes.isEmpty() checks count only what the window itself shows.
        boxes.clear();
        // The counter row matches the kind's counter table and code (livraison_client, BL) and
        // starts at 0. The first save is expected to give TD0001, and a cancelled creation must
        // leave valeur at 0.
        module->mydb.exec(QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES "
                                         "('livraison_client', 'BL', 0)"));
    }
    void TearDown() override
    {
        // An empty function removes the interceptor, so boxes raised after this fixture are no
        // longer recorded. The module is destroyed before the program folder is torn down.
        tdv::ui::setMessageInterceptor({});
        module.reset();
        ProgramFolderTest::TearDown();
    }

    // Builds a window over kTestKind with one header field, two line columns and two totals. The
    // window is wired to the fixture through hooks: the picker reads nextArticle, and saved writes
    // savedNumber.
    std::unique_ptr<DocumentWindow> makeWindow()
    {
        DocumentWindowSpec spec;
        spec.kind = &kTestKind;
        spec.systemName = QStringLiteral("TfmDocumentEssai");
        spec.caption = QStringLiteral("Document d'essai");
        spec.header = {
            {QStringLiteral("lblClient"), QStringLiteral("Client :"), QStringLiteral("Code_Client")}};
        spec.lineColumns = {{"Code_article", "Article", 110}, {"Qte_livree", "Quantité", 70}};
        // The first total shows header field Note, which the tests find as the label txtNote. The
        // second reads key "lines" from hooks.totals, formatted with "0.00", in the label
        // edLignes.
        spec.totals = {
            {QStringLiteral("lblTotal"), QStringLiteral("Quantité totale :"), QStringLiteral("Note")},
            {QStringLiteral("lblLignes"), QStringLiteral("Lignes :"), QStringLiteral("lines"),
             QStringLiteral("0.00"), QStringLiteral("edLignes")}};
        spec.numberPrefix = QStringLiteral("TD");
        // There is no parent widget; the returned unique_ptr is the window's only owner.
        auto w = std::make_unique<DocumentWindow>(nullptr, *module, spec);
        // The picker returns whatever nextArticle holds at the moment pickArticle calls it.
        w->articlePicker = [this]() -> std::optional<QString> { return nextArticle; };
        // Every new line starts with quantity 1; pickLine then overwrites it with its own
        // quantity.
        w->hooks.lineAdded = [](tdv::db::DataSet &line) {
            line.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(1);
        };
        // The total of the quantities, kept in a header field.
        w->hooks.recalculate = [](tdv::data::DocumentEdit &edit) {
            // Each row is read by index through rowValue instead of by navigating the table. Lines
            // of 3 and 2 give a sum of 5.
            double sum = 0;
            tdv::db::Table &lines = edit.lines();
            for (int row = 0; row < lines.recordCount(); ++row)
                sum +=
                    lines.rowValue(row, lines.fieldByName(QStringLiteral("Qte_livree"))->index()).toDouble();
            // The header is put in edit only when it is not in edit already. It is then posted, so
            // the sum lands in Note as text; QString::number(5.0) gives "5".
            if (!edit.header().isEditing())
                edit.header().edit();
            edit.header().fieldByName(QStringLiteral("Note"))->setAsString(QString::number(sum));
            edit.header().post();
        };
        // Receives the number the save gave the document; the first test expects TD0001 here.
        w->hooks.saved = [this](const QString &number) { savedNumber = number; };
        // A figure of the window's own: the number of lines.
        w->hooks.totals = [w = w.get()] {
            // The lambda captures the raw window pointer, which is fine because the hook is stored
            // in the window's own hooks member. With no open edit it reports 0 lines, which shows
            // as "0.00".
            return QVariantMap{
                {QStringLiteral("lines"), w->edit().isOpen() ? w->edit().lines().recordCount() : 0}};
        };
        return w;
    }
    // The order matters: append a line, set nextArticle, let pickArticle call the picker, then
    // overwrite the quantity and post. A failed ASSERT_TRUE here returns only from this helper,
    // not from the calling test.
    void pickLine(DocumentWindow &w, const char *article, double qty)
    {
        w.edit().lines().append();
        nextArticle = QString::fromLatin1(article);
        ASSERT_TRUE(w.pickArticle());
        w.edit().lines().fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(qty);
        w.edit().lines().post();
    }
    bool kindLockedElsewhere()
    {
        // A second connection on the same session and alias probes the lock. If lockTable throws
        // EngineError, another holder has the table; if it succeeds, the lock is released at once,
        // so the probe leaves none behind.
        tdv::db::Database other(&module->Session1, QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        try {
            other.lockTable(QStringLiteral("Livraison"));
            other.unlockTable(QStringLiteral("Livraison"));
            return false;
        } catch (const tdv::db::EngineError &) {
            return true;
        }
    }
    // Runs a one-value query on the module's main connection, which sees only what has been
    // written to the database.
    QVariant value(const QString &sql) { return module->mydb.scalar(sql); }

    std::unique_ptr<TDataModule1> module;
    QList<tdv::ui::MessageRecord> boxes;
    // Read by the article picker on every call; pickLine sets it just before picking.
    std::optional<QString> nextArticle;
    QString savedNumber;
};

} // namespace

TEST_F(DocumentWindowTest, LinesFromThePickerTotalsFromTheHeaderAndOneSave)
{
    auto w = makeWindow();
    ASSERT_TRUE(w->openNew());
    w->edit().header().fieldByName(QStringLiteral("Code_Client"))->setAsString(QStringLiteral("CL01"));
    // The client code is posted before any line is picked, so the header is not left in edit when
    // the lines change.
    w->edit().header().post();
    pickLine(*w, "A1", 3);
    pickLine(*w, "A2", 2);

    // The total label shows Note as computed by the recalculate hook: 3 + 2 gives "5".
    auto *total = w->findChild<QLabel *>(QStringLiteral("txtNote"));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->text(), QStringLiteral("5"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison")).toInt(),
              0); // nothing before Save

    // Save writes the header and both lines together. The number is the prefix TD followed by the
    // counter's next value.
    ASSERT_TRUE(w->save());
    EXPECT_EQ(savedNumber, QStringLiteral("TD0001"));
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Livraison FROM Livraison")).toString(),
              QStringLiteral("TD0001"));
    // Note was saved with the header, so the database holds the same "5" that the label showed.
    EXPECT_EQ(value(QStringLiteral("SELECT Note FROM Livraison")).toString(), QStringLiteral("5"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison WHERE Num_livraison = 'TD0001' AND "
                                   "Code_article IN ('A1', 'A2')"))
                  .toInt(),
              2);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DocumentWindowTest, LocksLastWhileTheWindowIsOpenAndGoWithIt)
{
    auto w = makeWindow();
    ASSERT_TRUE(w->openNew());
    // openNew takes the lock on Livraison, so the second connection's lockTable throws.
    EXPECT_TRUE(kindLockedElsewhere());

    // Closing the window ends the edit and releases every lock.
    w->reject();
    // After reject, the probe's lock succeeds, which shows the window released the table.
    EXPECT_FALSE(kindLockedElsewhere());
    EXPECT_FALSE(w->edit().isOpen());
}

TEST_F(DocumentWindowTest, CancelOfANewDocumentWritesNothingAndClosesTheWindow)
{
    auto w = makeWindow();
    // The window is shown first so that isVisible turning false after cancel proves the window
    // closed.
    w->show();
    ASSERT_TRUE(w->openNew());
    pickLine(*w, "A1", 4);
    w->cancel();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->edit().isOpen());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Livraison")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison")).toInt(), 0);
    // The counter is still 0: no number was drawn for the abandoned document.
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'BL'")).toInt(), 0);
    // After the cancel, no lock on Livraison is left behind.
    EXPECT_FALSE(kindLockedElsewhere());
}

TEST_F(DocumentWindowTest, DeclaredTotalsFollowLinesTypedValuesAndHeaderFields)
{
    auto w = makeWindow();
    auto *lines = w->findChild<QLabel *>(QStringLiteral("edLignes"));
    auto *quantity = w->findChild<QLabel *>(QStringLiteral("txtNote"));
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(w->findChild<QLabel *>(QStringLiteral("lblLignes")), nullptr);
    // Before openNew there is no edit to set a field in, so the call returns false.
    EXPECT_FALSE(w->setHeaderField(QStringLiteral("Note"), QStringLiteral("9"))); // nothing edited
    ASSERT_TRUE(w->openNew());
    // Right after openNew there are no lines, and 0 formatted with "0.00" shows as "0.00".
    EXPECT_EQ(lines->text(), QStringLiteral("0.00"));
    pickLine(*w, "A1", 3);
    pickLine(*w, "A2", 2);
    // Two picked lines give 2, formatted as "2.00".
    EXPECT_EQ(lines->text(), QStringLiteral("2.00"));
    EXPECT_EQ(quantity->text(), QStringLiteral("5"));

    // A value typed in a line: the totals follow once the edit is done.
    tdv::db::Table &l = w->edit().lines();
    l.first();
    l.edit();
    l.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(7);
    // Processing events lets the window react to the typed value. Afterwards the line is no longer
    // in edit, so it was posted, and the total is 7 + 2 = 9.
    QCoreApplication::processEvents();
    EXPECT_FALSE(l.isEditing());
    EXPECT_EQ(quantity->text(), QStringLiteral("9"));

    // A header field set through the frame: posted, the totals shown again.
    w->hooks.recalculate = {};
    ASSERT_TRUE(w->setHeaderField(QStringLiteral("Note"), QStringLiteral("12")));
    EXPECT_FALSE(w->edit().header().isEditing());
    // setHeaderField posts the header itself, and the label is refreshed to "12".
    EXPECT_EQ(quantity->text(), QStringLiteral("12"));

    // A double click on a total names its field.
    QString opened;
    // The hook receives the total's source key; for the edLignes label this is "lines", not the
    // label's name.
    w->hooks.totalOpened = [&opened](const QString &field) { opened = field; };
    QTest::mouseDClick(lines, Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("lines"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DocumentWindowTest, CommandsRunFromTheirKeysAndRefuseTheWrongMode)
{
    auto w = makeWindow();
    // addCommands creates the named actions and their shortcuts that the checks below look up.
    w->addCommands();
    w->show();
    // EXPECT_NE is used here because ASSERT_* cannot be used in a lambda that returns a value.
    const auto action = [&w](const char *name) {
        auto *a = w->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    const std::pair<const char *, QKeySequence> keys[] = {
        {"mnCreer", QKeySequence(Qt::Key_F2)},       {"mnModifier", QKeySequence(Qt::Key_F3)},
        {"mnSauvegarder", QKeySequence(Qt::Key_F4)}, {"mnCancel", QKeySequence(Qt::Key_F5)},
        {"mnDupliquer", QKeySequence(Qt::Key_F6)},   {"mnClose", QKeySequence(Qt::CTRL | Qt::Key_F)}};
    for (const auto &[name, key] : keys)
        EXPECT_EQ(action(name)->shortcut(), key) << name;
    // mnQueue must exist; its shortcut is not checked.
    ASSERT_NE(w->findChild<QAction *>(QStringLiteral("mnQueue")), nullptr);

    // Sauvegarder in consultation: the edition refusal, nothing opened.
    action("mnSauvegarder")->trigger();
    // In consultation mode, Sauvegarder raises exactly one box and changes nothing.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front().caption, QStringLiteral("Information"));
    EXPECT_EQ(boxes.front().text, QStringLiteral("Vous devez effectuer cette opération en mode édition."));
    EXPECT_EQ(w->mode(), DocumentWindow::Mode::Consultation);

    // Créer: a new document; Créer again: the consultation refusal.
    action("mnCreer")->trigger();
    // Créer opens a new document, and that alone takes the lock on the document table.
    EXPECT_EQ(w->mode(), DocumentWindow::Mode::Creation);
    EXPECT_TRUE(kindLockedElsewhere());
    // A second Créer is refused because the window is already in creation mode, not in
    // consultation.
    action("mnCreer")->trigger();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.back().text, QStringLiteral("Veuillez effectuer cette opération en mode consultation."));
    EXPECT_EQ(w->mode(), DocumentWindow::Mode::Creation);

    // Fermer: the window closes and the locks go with it.
    auto *close = w->findChild<QPushButton *>(QStringLiteral("cmdClose"));
    ASSERT_NE(close, nullptr);
    // The close button both hides the window and ends the edit, so the probe succeeds afterwards.
    close->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(kindLockedElsewhere());
}
