/*
 * Tests which targets openWithDefaultHandler, desktopTarget and openWebPage accept, and the exact
 * URL each hands to the desktop. Before every test the fixture swaps in a recording opener through
 * setDesktopOpener, and it restores the earlier opener afterwards. It also creates a real file in
 * a temporary folder so the local-file cases have something to find.
 */
#include "platform/os/DesktopOpen.h"

#include "platform/os/tests/helpers/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tdv::os;

namespace {

// Records what would have been opened; no browser or viewer is started.
class DesktopOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The opener returned here is kept so TearDown can put it back. The lambda captures this,
        // so it must not outlive the fixture.
        previous_ = setDesktopOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        ASSERT_TRUE(dir.isValid());
        // The blank in the file name checks that local paths with spaces still become valid file
        // URLs.
        document = dir.filePath(QStringLiteral("Sommaire aide.htm"));
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    void TearDown() override { setDesktopOpener(previous_); }

    QList<QUrl> opened;
    QTemporaryDir dir;
    QString document;

private:
    DesktopOpener previous_;
};

} // namespace

TEST_F(DesktopOpenTest, WebAddressesAndExistingFilesAreOpened)
{
    struct Case {
        QString target;
        QUrl expected;
    } cases[] = {
        {QStringLiteral("http://www.example.com/aide/page.htm"),
         QUrl(QStringLiteral("http://www.example.com/aide/page.htm"))},
        {QStringLiteral("HTTPS://Example.com/?q=1"), QUrl(QStringLiteral("https://example.com/?q=1"))},
        {QStringLiteral("  https://example.com  "), QUrl(QStringLiteral("https://example.com"))},
        {document, QUrl::fromLocalFile(document)},
    };
    // Each target must produce exactly one opener call. The expected URLs show the scheme
    // lower-cased and the surrounding blanks dropped.
    for (const Case &c : cases) {
        opened.clear();
        EXPECT_TRUE(openWithDefaultHandler(c.target)) << c.target.toStdString();
        ASSERT_EQ(opened.size(), 1) << c.target.toStdString();
        EXPECT_EQ(opened.first(), c.expected) << c.target.toStdString();
    }
}

TEST_F(DesktopOpenTest, EverythingElseIsRefusedWithoutSideEffects)
{
    // Covers empty and blank text, file URLs given as text, schemes other than http and https,
    // addresses without a host or containing a space or a line break, a relative path, a folder
    // and a missing file.
    const QStringList refused = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("file://") + document,
        QStringLiteral("FILE:") + document,
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("ftp://example.com/x"),
        QStringLiteral("mailto:contact@example.com"),
        QStringLiteral("smb://serveur/partage"),
        QStringLiteral("http://"),
        QStringLiteral("http:///chemin"),
        QStringLiteral("http://exa mple.com/"),
        QStringLiteral("https://example.com/\nrm -rf"),
        QStringLiteral("Sommaire aide.htm"), // relative: depends on the current folder
        dir.path(),                          // a folder
        dir.filePath(QStringLiteral("missing.htm")),
    };
    for (const QString &target : refused) {
        EXPECT_FALSE(openWithDefaultHandler(target)) << target.toStdString();
        EXPECT_FALSE(desktopTarget(target).isValid()) << target.toStdString();
    }
    // Checked once after the loop: no refused target may have reached the opener.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DesktopOpenTest, OpenerFailureIsReported)
{
    // Replaces the recording opener for this test only; TearDown still restores the original one.
    setDesktopOpener([](const QUrl &) { return false; });
    EXPECT_FALSE(openWithDefaultHandler(QStringLiteral("https://example.com")));
}

TEST_F(DesktopOpenTest, WebPageAddressesTypedWithoutSchemeBecomeHttp)
{
    struct Case {
        const char *typed;
        const char *expected; // empty: refused
    } cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"example.com/contact.html", "http://example.com/contact.html"},
        {"intranet.local:8080/aide", "http://intranet.local:8080/aide"},
        {"https://example.com", "https://example.com"},
        {"javascript:alert(1)", ""},
        {"evil.scheme:payload", ""},
        {"localhost", ""}, // a single word is not taken for a host
        {"", ""},
    };
    for (const Case &c : cases) {
        opened.clear();
        const bool ok = openWebPage(QString::fromLatin1(c.typed));
        if (*c.expected) {
            EXPECT_TRUE(ok) << c.typed;
            ASSERT_EQ(opened.size(), 1) << c.typed;
            EXPECT_EQ(opened.first(), QUrl(QString::fromLatin1(c.expected))) << c.typed;
        } else {
            EXPECT_FALSE(ok) << c.typed;
            EXPECT_TRUE(opened.isEmpty()) << c.typed;
        }
    }
}
