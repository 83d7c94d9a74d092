// The supplier order and the reception printed on their delivered document
// models: the PDF names the document, the supplier, each line and the totals.

#include "purchase_fixture.h"

#include "datalayer/purchasing/PurchasePrint.h"
#include "datalayer/routines/Uroutine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs pdftotext with -layout, sending the text to stdout ("-"), and returns that output as UTF-8.
// If the process fails to start or does not finish within 60 s, it returns an empty string, and
// every contains check on it then fails.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PurchasePrint : public PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        // Saved before being forced to 2 so amounts print as "30.00"; TearDown restores it before
        // the purchase fixture restores its own globals.
        decimals_ = DecimalCurrency;
        DecimalCurrency = 2;
    }
    void TearDown() override
    {
        DecimalCurrency = decimals_;
        PurchaseTest::TearDown();
    }
    int decimals_ = 2;
};

TEST_F(PurchasePrint, OrderAndReceptionPrintOnTheirDocumentModels)
{
    // The test is skipped rather than failed when the tool is absent, because pdfText depends on
    // it.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    sql(QStringLiteral("UPDATE Article SET Nom_Article = 'Vis inox 6 mm' WHERE Code_article = 'A1'"));
    sql(QStringLiteral("UPDATE Article SET Nom_Article = 'Rondelle plate' WHERE Code_article = 'A2'"));
    sql(QStringLiteral("UPDATE Four SET adresse = '12 rue du Port', ville = 'Oran' WHERE Code_four = 'F1'"));
    // Worked totals: 10 × 2.5 + 4 × 1.25 = 30.00 before tax, and with the default 19 % VAT, 30 ×
    // 1.19 = 35.70. The number CF0007 follows the CF counter of 6.
    const QString order =
        newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10, 2.5}, {QStringLiteral("A2"), 4, 1.25}},
                 QDate::currentDate(), {.numFact = QStringLiteral("FA-77")});
    // Takes 6 units of the first order line (A1 at 2.5), so the reception shows 6 × 2.5 = 15.00
    // and must not name A2.
    const QString reception = receive(order, orderLines(order).first(), 6, QStringLiteral("LIV-12"));

    QTemporaryDir dir;
    const QString orderPdf = dir.filePath(QStringLiteral("order.pdf"));
    ASSERT_EQ(tdv::data::exportSupplierOrderPdf(*module, order, orderPdf), 1);
    const QString o = pdfText(orderPdf);
    for (const char *expected : {"BON DE COMMANDE", "CF0007", "Grossiste", "12 rue du Port", "Vis inox 6 mm",
                                 "Rondelle plate", "FA-77", "30.00", "35.70"})
        EXPECT_TRUE(o.contains(QString::fromUtf8(expected))) << expected << "\n" << o.toStdString();

    const QString receptionPdf = dir.filePath(QStringLiteral("reception.pdf"));
    ASSERT_EQ(tdv::data::exportReceptionPdf(*module, reception, receptionPdf), 1);
    const QString r = pdfText(receptionPdf);
    for (const char *expected : {"BON DE RÉCEPTION", "BR0001", "LIV-12", "CF0007", "Vis inox 6 mm", "15.00"})
        EXPECT_TRUE(r.contains(QString::fromUtf8(expected))) << expected << "\n" << r.toStdString();
    EXPECT_FALSE(r.contains(QStringLiteral("Rondelle plate")));

    // The pages of the docs, when asked for.
    if (const QString dir = qEnvironmentVariable("TRADIVO_SCREENS_DIR"); !dir.isEmpty()) {
        QFile::copy(orderPdf, QDir(dir).filePath(QStringLiteral("supplier-order.pdf")));
        QFile::copy(receptionPdf, QDir(dir).filePath(QStringLiteral("reception.pdf")));
    }

    // No such document: nothing written.
    const QString none = dir.filePath(QStringLiteral("none.pdf"));
    // An id with no reception must throw EngineError, and the target file must not have been
    // created.
    EXPECT_THROW(tdv::data::exportReceptionPdf(*module, QStringLiteral("99999999"), none),
                 tdv::db::EngineError);
    EXPECT_FALSE(QFile::exists(none));
}

} // namespace
