// The company list keeps folders under the program folder relative to it.
#include "datalayer/folders/FolderList.h"
#include "datalayer/routines/Uroutine.h"
#include "testsupport/ProgramFolderFixture.h"

using tdv::test::ProgramFolderTest;

// Each row gives the path as stored, the path expected after conversion, and the folder that
// FolderPathOf then resolves. Only Local and Deep lie under the program folder, so they become
// relative, and Deep loses its trailing separator. A relative path is kept and resolved against
// AppDir. Other absolute paths, Windows ones included, stay as stored.
TEST_F(ProgramFolderTest, CompanyListPathsUnderTheProgramFolderBecomeRelative)
{
    struct Row {
        const char *alias;
        QString stored, after, folder;
    };
    // chopped(1) drops that separator, so appending "-old" names a sibling folder that shares the
    // program folder's name as a prefix.
    const QString root = AppDir; // with its trailing separator
    const Row rows[] = {
        {"Local", root + QStringLiteral("Local"), QStringLiteral("Local"), root + QStringLiteral("Local")},
        {"Deep", root + QStringLiteral("Dossiers/Deep/"), QStringLiteral("Dossiers/Deep"),
         root + QStringLiteral("Dossiers/Deep")},
        {"Shared", QStringLiteral("/mnt/share/Shared"), QStringLiteral("/mnt/share/Shared"),
         QStringLiteral("/mnt/share/Shared")},
        // A sibling whose name starts like the program folder is not under it.
        {"Sibling", root.chopped(1) + QStringLiteral("-old/Sibling"),
         root.chopped(1) + QStringLiteral("-old/Sibling"), root.chopped(1) + QStringLiteral("-old/Sibling")},
        {"Relative", QStringLiteral("Relative"), QStringLiteral("Relative"),
         root + QStringLiteral("Relative")},
        {"Windows", QStringLiteral("C:\\old\\Windows"), QStringLiteral("C:\\old\\Windows"),
         QStringLiteral("C:\\old\\Windows")},
    };
    tdv::db::Database &common = folder->common();
    for (const Row &r : rows)
        common.exec(QStringLiteral("INSERT INTO als_db (Nom_alias, Chemin) VALUES (?, ?)"),
                    {QString::fromLatin1(r.alias), r.stored});
    // The count of 2 is Local and Deep; the second pass finds nothing left to convert.
    EXPECT_EQ(MakeFolderListRelative(common), 2);
    EXPECT_EQ(MakeFolderListRelative(common), 0); // once is enough
    for (const Row &r : rows) {
        SCOPED_TRACE(r.alias);
        const QString stored = common
                                   .scalar(QStringLiteral("SELECT Chemin FROM als_db WHERE Nom_alias = ?"),
                                           {QString::fromLatin1(r.alias)})
                                   .toString();
        EXPECT_EQ(stored, r.after);
        EXPECT_EQ(FolderPathOf(stored), r.folder);
    }
}
