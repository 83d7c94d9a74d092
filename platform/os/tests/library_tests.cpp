/*
 * Checks Library against a small test module whose absolute path comes from TEST_MODULE_PATH. The
 * tests cover loading it, resolving tdv_test_add, unloading on request, on destruction and after a
 * move, and refusing paths that are not absolute. moduleMapped asks the dynamic loader directly,
 * so the checks do not rest on Library's own report of its state.
 */
#include "platform/os/Library.h"

#include "platform/os/tests/helpers/QtPrinters.h"
#include <QFileInfo>
#include <dlfcn.h>
#include <gtest/gtest.h>

using tdv::os::Library;

namespace {

const QString ModulePath = QStringLiteral(TEST_MODULE_PATH);
using AddFn = int (*)(int, int);

// Whether the dynamic loader still has the module mapped.
bool moduleMapped()
{
    // RTLD_NOLOAD gives a handle only if the module is already mapped, and dlclose drops the
    // reference that call added, so the probe never keeps the module loaded.
    void *h = dlopen(TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

} // namespace

TEST(Library, LoadsByAbsolutePathAndResolvesEntries)
{
    ASSERT_TRUE(QFileInfo(ModulePath).isAbsolute());
    Library lib(ModulePath);
    ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
    const auto add = lib.entry<AddFn>("tdv_test_add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    // A missing entry is a presence test, not an error.
    EXPECT_EQ(lib.resolve("tdv_no_such_entry"), nullptr);
    EXPECT_EQ(lib.resolve(nullptr), nullptr);
}

TEST(Library, UnloadsOnDestructionAndOnRequest)
{
    // Requires that nothing earlier in this process left the module mapped.
    ASSERT_FALSE(moduleMapped());
    {
        Library lib(ModulePath);
        ASSERT_TRUE(lib.isLoaded());
        EXPECT_TRUE(moduleMapped());
        lib.unload();
        EXPECT_FALSE(lib.isLoaded());
        EXPECT_EQ(lib.resolve("tdv_test_add"), nullptr);
        EXPECT_FALSE(moduleMapped());
        ASSERT_TRUE(lib.load(ModulePath));
        EXPECT_TRUE(moduleMapped());
    }
    EXPECT_FALSE(moduleMapped());

    // A moved-from wrapper gives up the library instead of unloading it.
    Library target;
    {
        Library source(ModulePath);
        // After the move, target is the only owner, so source's destructor at the closing brace
        // must not unload the module.
        target = std::move(source);
    }
    EXPECT_TRUE(moduleMapped());
    EXPECT_NE(target.resolve("tdv_test_add"), nullptr);
    target.unload();
    EXPECT_FALSE(moduleMapped());
}

TEST(Library, BareNamesAndRelativePathsAreRefused)
{
    const QString name = QFileInfo(ModulePath).fileName();
    // A bare name, a system library name, two relative paths and an empty string are each refused,
    // with a message that mentions 'absolute'.
    for (const QString &path : {name, QStringLiteral("libc.so.6"), QStringLiteral("./") + name,
                                QStringLiteral("../lib/") + name, QString()}) {
        Library lib;
        EXPECT_FALSE(lib.load(path)) << path.toStdString();
        EXPECT_FALSE(lib.isLoaded());
        EXPECT_TRUE(lib.errorString().contains(QStringLiteral("absolute")))
            << lib.errorString().toStdString();
    }
}

TEST(Library, MissingOrInvalidFileIsReported)
{
    Library missing(QStringLiteral("/nonexistent/libRapporta.so"));
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_FALSE(missing.errorString().isEmpty());

    // Not a shared object at all.
    Library text(QStringLiteral("/proc/self/status"));
    EXPECT_FALSE(text.isLoaded());
    EXPECT_FALSE(text.errorString().isEmpty());
}
