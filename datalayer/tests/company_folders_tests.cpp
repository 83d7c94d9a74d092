// The data steps of the company-folder lifecycle, without the main window.
#include "datalayer/folders/CompanyFolders.h"
#include "testsupport/ProgramFolderFixture.h"

using tdv::test::ProgramFolderTest;

// Menu rights and connection flags come from the users table of the common database, not from the
// company database.
TEST_F(ProgramFolderTest, UserRowsGiveMenuRightsAndConnectedFlags)
{
    tdv::db::Database &common = folder->common();
    // marie: folder, purchases and statistics granted, sales refused, the
    // other flags never written; paul: connected from another workstation.
    common.exec(QStringLiteral("INSERT INTO users (Number, UserName, Level, Dossier, achat, vente, stat, "
                               "Connected, ComputerName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {101, QStringLiteral("marie"), 3, true, true, false, true, true, QStringLiteral("POSTE-1")});
    common.exec(QStringLiteral("INSERT INTO users (Number, UserName, Level, Connected, ComputerName) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {102, QStringLiteral("paul"), 2, true, QStringLiteral("POSTE-2")});
    // Counted after both inserts, so the later check against before - 1 shows that exactly one
    // user was disconnected and that the empty name touched nobody.
    const int before = tdv::data::connectedUserCount(common);

    const auto rights = tdv::data::menuRights(common, QStringLiteral("marie"));
    ASSERT_TRUE(rights.has_value());
    // Nine flags. The three granted columns give the only true entries, and both the refused sales
    // flag and every column never written read false.
    const std::array<bool, 9> expected{true, false, true, false, false, false, true, false, false};
    EXPECT_EQ(*rights, expected);
    // An unknown user gives no value at all rather than an array of false flags, so a caller can
    // tell a user without rights from a missing user.
    EXPECT_FALSE(tdv::data::menuRights(common, QStringLiteral("nobody")).has_value());
    EXPECT_TRUE(tdv::data::userExists(common, QStringLiteral("paul")));
    EXPECT_FALSE(tdv::data::userExists(common, QStringLiteral("nobody")));

    tdv::data::disconnectUser(common, QStringLiteral("marie"));
    tdv::data::disconnectUser(common, QString()); // nobody logged in: nothing changes
    EXPECT_EQ(tdv::data::connectedUserCount(common), before - 1);
    const auto rows = common.rows(QStringLiteral("SELECT UserName, Connected, ComputerName FROM users "
                                                 "WHERE Number IN (101, 102) ORDER BY Number"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].at(1).toBool());
    // Disconnecting also clears the workstation name, which reads back as an empty string.
    EXPECT_EQ(rows[0].at(2).toString(), QString());
    EXPECT_TRUE(rows[1].at(1).toBool()); // the other user stays connected
    EXPECT_EQ(rows[1].at(2).toString(), QStringLiteral("POSTE-2"));
}

TEST_F(ProgramFolderTest, JournalSizeCountsTextsAndFixedFields)
{
    tdv::db::Database &company = folder->company();
    EXPECT_EQ(tdv::data::journalSize(company), 0);
    company.exec(QStringLiteral("INSERT INTO Trans (Numero, Utilisateur, Transaction_type) VALUES (?, ?, ?)"),
                 {1, QStringLiteral("ab"), QStringLiteral("xyz")});
    company.exec(QStringLiteral("INSERT INTO Trans (Numero, Transaction_type) VALUES (?, ?)"),
                 {2, QStringLiteral("t")});
    // Each row counts the length of its texts plus 12 fixed. Row 1 is 2 ("ab") + 3 ("xyz") + 12 =
    // 17. Row 2 has no user, so it is 1 ("t") + 12 = 13. The total is 30.
    EXPECT_EQ(tdv::data::journalSize(company), (2 + 3 + 12) + (1 + 12));
}

TEST_F(ProgramFolderTest, FolderListReadsEveryCompanyAsStored)
{
    tdv::db::Database &common = folder->common();
    // The check compares against the count before the insert, because the fixture's common
    // database may already list folders.
    const auto before = tdv::data::listedFolders(common);
    common.exec(QStringLiteral("INSERT INTO als_db (Nom_alias, Chemin) VALUES (?, ?)"),
                {QStringLiteral("Negoce"), QStringLiteral("Dossiers/Negoce")});
    const auto after = tdv::data::listedFolders(common);
    ASSERT_EQ(after.size(), before.size() + 1);
    bool found = false;
    for (const tdv::data::ListedFolder &f : after)
        found = found || (f.alias == QLatin1String("Negoce") && f.path == QLatin1String("Dossiers/Negoce"));
    EXPECT_TRUE(found);
}

TEST_F(ProgramFolderTest, LeftoverWorkTableIsDroppedAndItsAbsenceIsNoError)
{
    tdv::db::Database &company = folder->company();
    company.exec(QStringLiteral("CREATE TABLE Temp_Detail (Code VARCHAR(20))"));
    tdv::data::removeLeftoverWorkTable(company);
    EXPECT_FALSE(company.tableExists(QStringLiteral("Temp_Detail")));
    // A second call, made once the table is gone, must not throw.
    EXPECT_NO_THROW(tdv::data::removeLeftoverWorkTable(company));
    EXPECT_TRUE(company.tableExists(QStringLiteral("Article"))); // nothing else goes
}
