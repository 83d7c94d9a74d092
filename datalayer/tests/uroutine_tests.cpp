// Engine-facing shared routines: error log, configuration entries, statements
// on an alias, field probes, table locks and restructures.
#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFile>
#include <QRegularExpression>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

// The interceptor records every message box and answers OK, so no test waits on a dialog; it
// captures this, so TearDown must clear it before the fixture is destroyed.
class UroutineTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // Language and Edition are globals read by the routines; tests may change them, and SetUp
        // puts them back to French (1) and "expert" for each test.
        Language = 1;
        Edition = QStringLiteral("expert");
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return int(tdv::ui::mrOk);
        });
    }
    void TearDown() override
    {
        tdv::ui::setMessageInterceptor({});
        ProgramFolderTest::TearDown();
    }
    // Returns an empty list when ErrorLog.txt does not exist yet; SkipEmptyParts drops blank
    // lines, so the indexes below count only written lines.
    QStringList errorLogLines() const
    {
        QFile f(AppDir + QStringLiteral("ErrorLog.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QList<tdv::ui::MessageRecord> boxes;
};

// Two writes make two blocks of eight lines, so 16 lines; the second block starts at index 8, so
// 11 is its Variantes line and 14 its trailer.
TEST_F(UroutineTest, ErrorLogBlockHasEightLinesBetweenDashes)
{
    // With Language 1 and edition "commercial", the block shows "Variantes : standard" and the
    // French trailer; Language 2 with edition "other" gives an empty Variantes and the English
    // trailer.
    Edition = QStringLiteral("commercial");
    WriteErrorLog(QStringLiteral("disk full"), QStringLiteral("TfmFacture.Save"));
    Language = 2;
    Edition = QStringLiteral("other");
    WriteErrorLog(QStringLiteral("second"), QStringLiteral("M"));
    const QStringList lines = errorLogLines();
    ASSERT_EQ(lines.size(), 16);
    const QString dashes(56, '-');
    EXPECT_EQ(lines[0], dashes);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Date : ")));
    EXPECT_EQ(lines[2], QStringLiteral("Version : ") + GetExeVersion());
    EXPECT_EQ(lines[3], QStringLiteral("Variantes : standard"));
    EXPECT_EQ(lines[4], QStringLiteral("Module : TfmFacture.Save"));
    EXPECT_EQ(lines[5], QStringLiteral("Message : disk full"));
    EXPECT_EQ(lines[6], QStringLiteral("Si le problème persiste, veuillez contacter l'editeur"));
    EXPECT_EQ(lines[7], dashes);
    EXPECT_EQ(lines[11], QStringLiteral("Variantes : "));
    EXPECT_EQ(lines[14], QStringLiteral("If the problem still remain, please contact the author"));
    EXPECT_EQ(GetExeVersion().split('.').size(), 4);
}

// The message mixes \n, \r\n, a lone \r and U+2028, and the module carries "\nVersion : 9"; each
// break must start a continuation line indented by four spaces.
TEST_F(UroutineTest, ErrorLogMessagesWithLineBreaksCannotForgeABlock)
{
    const QString dashes(56, '-');
    WriteErrorLog(QStringLiteral("first line\n") + dashes +
                      QStringLiteral("\r\nModule : forged\rMessage : ") + QChar(0x2028) + QStringLiteral("x"),
                  QStringLiteral("TfmPassWord\nVersion : 9"));
    const QStringList lines = errorLogLines();
    // One block: a separator opens and closes it, nothing else is one.
    EXPECT_EQ(lines.count(dashes), 2);
    EXPECT_EQ(lines.first(), dashes);
    EXPECT_EQ(lines.last(), dashes);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Module : "))).size(), 1);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Message : "))).size(), 1);
    // Only the block's own Version line starts with "Version : ", so the module's injected
    // "Version : 9" was indented.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Version : "))).size(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Message : first line")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    ") + dashes));
    EXPECT_TRUE(lines.contains(QStringLiteral("    Module : forged")));
    // Every line that is not a field of the block is a continuation.
    for (const QString &line : lines)
        EXPECT_TRUE(line == dashes || line.startsWith(QStringLiteral("    ")) ||
                    line.contains(QStringLiteral(" : ")) || line.startsWith(QStringLiteral("Si le problème")))
            << line.toStdString();
}

// The argument is split at the semicolon into a section path and an entry name; both a missing
// semicolon and an unknown entry raise EngineError instead of writing.
TEST_F(UroutineTest, EngineConfigurationEntriesAreSetByPathAndEntry)
{
    SetBdeConfigParameter(QStringLiteral("\\SYSTEM\\FORMATS\\NUMBER;DECIMALDIGITS"), QStringLiteral("3"));
    // The configuration file is reread from disk, so this checks the value was saved, not only
    // held in memory.
    EXPECT_EQ(EngineConfig(folder->engineConfigPath()).decimalDigits(), 3);
    try {
        SetBdeConfigParameter(QStringLiteral("\\SYSTEM\\FORMATS\\NUMBER"), QStringLiteral("3"));
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Invalid parameter passed to function.  There must be a semi-colon "
                                 "delimited sting passed"));
    }
    try {
        SetBdeConfigParameter(QStringLiteral("\\SYSTEM\\INIT;NOPE"), QStringLiteral("1"));
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("\\SYSTEM\\INIT;NOPE entry was not found in configuration file"));
    }
}

TEST_F(UroutineTest, StatementOnAliasReportsItsErrorAndLetsTheCallerGoOn)
{
    // A session named MaSession must exist before the alias quelsor can be used; the update made
    // through quelsor is read back through common().
    folder->session(QStringLiteral("MaSession"));
    // The {20} list binds to the ? placeholder; success shows no box at all.
    EXPECT_TRUE(ExecSqlOnAlias(QStringLiteral("quelsor"),
                               QStringLiteral("UPDATE config_db SET TAUX_ARRONDI = ?"), {20}));
    EXPECT_EQ(folder->common().scalar(QStringLiteral("SELECT TAUX_ARRONDI FROM config_db")).toInt(), 20);
    EXPECT_TRUE(boxes.isEmpty());

    const QString bad = QStringLiteral("ALTER TABLE nowhere ADD COLUMN x INTEGER");
    // On failure the routine returns false instead of throwing, shows one "Erreur" box and logs
    // the statement after "TMainForm.UpdateTable ---- ".
    EXPECT_FALSE(ExecSqlOnAlias(QStringLiteral("quelsor"), bad));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Erreur"));
    EXPECT_TRUE(errorLogLines().contains(QStringLiteral("Module : TMainForm.UpdateTable ---- ") + bad));
}

// Field names match whatever their case, and the table name is accepted with or without ".db"; an
// unknown table throws EngineError instead of returning false.
TEST_F(UroutineTest, FieldProbeIgnoresCaseAndMissingTablesReachTheCaller)
{
    folder->session(QStringLiteral("MaSession"));
    EXPECT_TRUE(FieldExistsOnAlias(QStringLiteral("quelsor"), QStringLiteral("users"),
                                   QStringLiteral("ACCOUNT_LOCKED")));
    EXPECT_TRUE(FieldExistsOnAlias(QStringLiteral("quelsor"), QStringLiteral("config_db.db"),
                                   QStringLiteral("taux_arrondi")));
    EXPECT_FALSE(
        FieldExistsOnAlias(QStringLiteral("quelsor"), QStringLiteral("users"), QStringLiteral("Nope")));
    EXPECT_THROW(
        FieldExistsOnAlias(QStringLiteral("quelsor"), QStringLiteral("nowhere"), QStringLiteral("x")),
        EngineError);
}

} // namespace
