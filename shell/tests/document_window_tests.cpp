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

#include <QLabel>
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

class DocumentWindowTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::os::IniFile setup(AppDir + QStringLiteral("setup.ini"));
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), QStringLiteral("FR"));
        setup.save();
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
        boxes.clear();
        module->mydb.exec(QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES "
                                         "('livraison_client', 'BL', 0)"));
    }
    void TearDown() override
    {
        tdv::ui::setMessageInterceptor({});
        module.reset();
        ProgramFolderTest::TearDown();
    }

    std::unique_ptr<DocumentWindow> makeWindow()
    {
        DocumentWindowSpec spec;
        spec.kind = &kTestKind;
        spec.systemName = QStringLiteral("TfmDocumentEssai");
        spec.caption = QStringLiteral("Document d'essai");
        spec.header = {
            {QStringLiteral("lblClient"), QStringLiteral("Client :"), QStringLiteral("Code_Client")}};
        spec.lineColumns = {{"Code_article", "Article", 110}, {"Qte_livree", "Quantité", 70}};
        spec.totals = {
            {QStringLiteral("lblTotal"), QStringLiteral("Quantité totale :"), QStringLiteral("Note")}};
        spec.numberPrefix = QStringLiteral("TD");
        auto w = std::make_unique<DocumentWindow>(nullptr, *module, spec);
        w->articlePicker = [this]() -> std::optional<QString> { return nextArticle; };
        w->hooks.lineAdded = [](tdv::db::DataSet &line) {
            line.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(1);
        };
        // The total of the quantities, kept in a header field.
        w->hooks.recalculate = [](tdv::data::DocumentEdit &edit) {
            double sum = 0;
            tdv::db::Table &lines = edit.lines();
            for (int row = 0; row < lines.recordCount(); ++row)
                sum +=
                    lines.rowValue(row, lines.fieldByName(QStringLiteral("Qte_livree"))->index()).toDouble();
            if (!edit.header().isEditing())
                edit.header().edit();
            edit.header().fieldByName(QStringLiteral("Note"))->setAsString(QString::number(sum));
            edit.header().post();
        };
        w->hooks.saved = [this](const QString &number) { savedNumber = number; };
        return w;
    }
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
    QVariant value(const QString &sql) { return module->mydb.scalar(sql); }

    std::unique_ptr<TDataModule1> module;
    QList<tdv::ui::MessageRecord> boxes;
    std::optional<QString> nextArticle;
    QString savedNumber;
};

} // namespace

TEST_F(DocumentWindowTest, LinesFromThePickerTotalsFromTheHeaderAndOneSave)
{
    auto w = makeWindow();
    ASSERT_TRUE(w->openNew());
    w->edit().header().fieldByName(QStringLiteral("Code_Client"))->setAsString(QStringLiteral("CL01"));
    w->edit().header().post();
    pickLine(*w, "A1", 3);
    pickLine(*w, "A2", 2);

    auto *total = w->findChild<QLabel *>(QStringLiteral("txtNote"));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->text(), QStringLiteral("5"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison")).toInt(),
              0); // nothing before Save

    ASSERT_TRUE(w->save());
    EXPECT_EQ(savedNumber, QStringLiteral("TD0001"));
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Livraison FROM Livraison")).toString(),
              QStringLiteral("TD0001"));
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
    EXPECT_TRUE(kindLockedElsewhere());

    // Closing the window ends the edit and releases every lock.
    w->reject();
    EXPECT_FALSE(kindLockedElsewhere());
    EXPECT_FALSE(w->edit().isOpen());
}

TEST_F(DocumentWindowTest, CancelOfANewDocumentWritesNothingAndClosesTheWindow)
{
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(w->openNew());
    pickLine(*w, "A1", 4);
    w->cancel();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->edit().isOpen());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Livraison")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'BL'")).toInt(), 0);
    EXPECT_FALSE(kindLockedElsewhere());
}
