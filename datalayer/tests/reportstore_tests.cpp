// The report store and the print queue: active templates by module, the
// queue's identifiers and replacement, prepared pages kept in the queue, and
// the delivered article catalogue.
#include "datamodule_fixture.h"

#include "platform/db/DateValues.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/DataSource.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportExport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tdv::report::MemoryDataSource;

// Each test gets a fresh data module and fixed in-memory data sources. The report hooks are
// replaced so that previewing or printing only records the prepared pages in shown or printed, and
// nothing reaches a screen or printer.
class ReportStore : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        // Queue rows store this alias in Alias_Name, so changing it later gives the same document
        // a different queue key.
        AliasName = QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias);
        TDataModule1::ReportHooks &hooks = TDataModule1::reportHooks();
        // The prepared pages are copied at the moment the hook runs. Later tests can then compare
        // them with what the queue stored, even after the component is reused.
        hooks.preview = [this](TDataModule1::ReportComponent &r) { shown.push_back(r.prepared); };
        hooks.print = [this](TDataModule1::ReportComponent &r) { printed.push_back(r.prepared); };

        articles = std::make_unique<MemoryDataSource>(
            QStringLiteral("Article"),
            QStringList{"Code_article", "Code_famille", "LibelleFamille", "Nom_Article", "Reference",
                        "Unite_Mesure", "Pu_Vente_HT", "PU_TTC", "photo"});
        // Each row gives eight values; the photo column is left without one.
        articles->addRow({"A001", "F1", "Outillage", "Marteau de charpentier", "M-12", "U", 100.0, 119.0});
        articles->addRow({"A002", "F1", "Outillage", "Tournevis plat", "T-3", "U", 10.0, 11.9});
        articles->addRow({"B001", "F2", "Quincaillerie", "Vis inox 4x40", "V-440", "BTE", 5.5, 6.55});
        // The company name row is the one the catalogue page is expected to print ("Quincaillerie
        // du Port").
        societe = std::make_unique<MemoryDataSource>(QStringLiteral("ParametreSociete"),
                                                     QStringList{"Denomination"});
        societe->addRow({"Quincaillerie du Port"});
        globaux = std::make_unique<MemoryDataSource>(QStringLiteral("ParametreGlobaux"),
                                                     QStringList{"Nom de la monnaie"});
        globaux->addRow({"Dinar"});
        // The catalogue component is given the article, company and global-parameter sources
        // before every test, including the ones that only queue invoices.
        catalogue.sources = {articles.get(), societe.get(), globaux.get()};
    }
    void TearDown() override
    {
        // The hooks are reached through a static accessor, and the lambdas capture this. They are
        // cleared before the base teardown so that no later test calls into a destroyed fixture.
        TDataModule1::reportHooks() = {};
        DataModuleTest::TearDown();
    }

    tdv::db::Database &db() { return common(); }
    // Columns come back in this order: 0 ID, 1 Piece_Id, 2 Type_Piece, 3 Alias_Name, 4
    // REPORT_TITLE. Sorting by ID makes index positions stable across calls.
    std::vector<QVariantList> queue()
    {
        return db().rows(
            QStringLiteral("SELECT ID, Piece_Id, Type_Piece, Alias_Name, REPORT_TITLE FROM spl ORDER "
                           "BY ID"));
    }
    void queueInvoice(int pieceId)
    {
        // The argument before pieceId is stored as User_Id (see the credit-note test, where 5
        // comes back). pieceId becomes Piece_Id, the value used to spot a document already in the
        // queue.
        module->SaveReportToSpooler(catalogue, QStringLiteral("FC"), QStringLiteral("catalogue_article"),
                                    QStringLiteral("Facture client"), QStringLiteral("ignored"), {}, {}, 3,
                                    pieceId);
    }

    std::unique_ptr<MemoryDataSource> articles, societe, globaux;
    TDataModule1::ReportComponent catalogue;
    std::vector<tdv::report::PreparedReport> shown, printed;
};

TEST_F(ReportStore, ModuleWithoutUsableTemplateShowsTheModuleAndPrintsNothing)
{
    // A link naming a template that was deleted must not print whatever row
    // the template table stands on. (The delivered invoice template's own
    // link goes first.)
    db().exec(QStringLiteral("DELETE FROM actif_report WHERE MODULE = ?"), {QStringLiteral("facture")});
    // REPORT_ID 9999 has no template row. The link exists but points at nothing.
    db().exec(QStringLiteral("INSERT INTO actif_report (REPORT_NAME, REPORT_ID, MODULE) VALUES (?, ?, ?)"),
              {QStringLiteral("Facture"), 9999.0, QStringLiteral("facture")});
    // The delivered delivery-note template is taken away: a module with no link at all.
    db().exec(QStringLiteral("DELETE FROM actif_report WHERE MODULE = ?"), {QStringLiteral("livraison")});
    struct Case {
        const char *module;
        int mode;
    };
    // Mode 1 goes through the preview hook and mode 2 through the print hook. "Catalogue_Article"
    // differs from the working "catalogue_article" only in case, and it is still reported as not
    // linked.
    for (const Case c : {Case{"livraison", 1}, Case{"livraison", 2}, Case{"facture", 1}, Case{"facture", 2},
                         Case{"Catalogue_Article", 1}}) {
        SCOPED_TRACE(c.module);
        boxes.clear();
        module->LoadReport(catalogue, c.mode, QString::fromLatin1(c.module));
        // One information box per call, whose text is the not-linked message, " : ", then the
        // module name exactly as passed.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].caption, module->strstrInformation);
        EXPECT_EQ(boxes[0].text,
                  module->strmsgDocNotLinked + QStringLiteral(" : ") + QString::fromLatin1(c.module));
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(printed.empty());

    // Queuing is refused the same way, and nothing is queued.
    EXPECT_THROW(module->SaveReportToSpooler(catalogue, QStringLiteral("FC"), QStringLiteral("facture"),
                                             QStringLiteral("Facture client"), {}, {}, {}, 1, 7),
                 tdv::SilentAbort);
    // The refusal happens before any row is written.
    EXPECT_TRUE(queue().empty());
}

TEST_F(ReportStore, QueueIdsStartAtOneAndFollowTheGreatest)
{
    queueInvoice(10);
    ASSERT_EQ(queue().size(), 1u);
    EXPECT_EQ(queue()[0][0].toInt(), 1);
    EXPECT_EQ(queue()[0][2].toString(), QStringLiteral("FC"));
    EXPECT_EQ(queue()[0][3].toString(), AliasName);
    EXPECT_EQ(boxes.last().text, module->strmsgWellProcessed);

    // A gap below is not reused: the greatest plus one.
    db().exec(QStringLiteral("UPDATE spl SET ID = 41"));
    queueInvoice(11);
    ASSERT_EQ(queue().size(), 2u);
    EXPECT_EQ(queue()[1][0].toInt(), 42);
}

TEST_F(ReportStore, QueuingADocumentAlreadyQueuedAsks)
{
    queueInvoice(10);
    queueInvoice(20); // another document: no question
    boxes.clear();

    answer = tdv::ui::mrNo;
    // Answering No aborts silently and leaves both existing rows untouched.
    EXPECT_THROW(queueInvoice(10), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, module->strstrWarning);
    EXPECT_EQ(boxes[0].text,
              QString(module->strmsgReportIsQueued).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    EXPECT_EQ(boxes[0].buttons, tdv::ui::Buttons::YesNo);
    const auto before = queue();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0][0].toInt(), 1);

    answer = tdv::ui::mrYes;
    // Answering Yes drops document 10's row and appends a new one. Its ID is 3 (greatest
    // remaining, 2, plus one), so document 20's row now sorts first.
    queueInvoice(10);
    const auto after = queue();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0][0].toInt(), 2); // document 20 kept
    EXPECT_EQ(after[0][1].toInt(), 20);
    EXPECT_EQ(after[1][0].toInt(), 3); // document 10, under a new ID
    EXPECT_EQ(after[1][1].toInt(), 10);

    // The same document of another folder is another queued document.
    AliasName = QStringLiteral("Autre");
    boxes.clear();
    // The duplicate check uses the alias together with the document, so no question is asked here.
    queueInvoice(10);
    EXPECT_EQ(queue().size(), 3u);
    EXPECT_EQ(boxes.size(), 1); // only the confirmation

    // With false, only the row whose ID is given goes (ID 2, document 20). With true and ID 0,
    // every row goes.
    module->DeleteDocFromSpooler(2, false);
    EXPECT_EQ(queue().size(), 2u);
    module->DeleteDocFromSpooler(0, true);
    EXPECT_TRUE(queue().empty());
}

TEST_F(ReportStore, QueuedPagesReloadAndRenderTheSamePrimitives)
{
    queueInvoice(10);
    // A copy is taken because catalogue.prepared may change if the component is used again.
    const tdv::report::PreparedReport queued = catalogue.prepared;
    ASSERT_GT(queued.pageCount(), 0);

    // Another workstation's component: the pages come from the queue alone.
    TDataModule1::ReportComponent other;
    // A separate component with no prepared pages proves that the pages are read back from the
    // stored queue row.
    module->LoadReportFromSpooler(other, 2, {}, queue()[0][0].toInt());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].pages(), queued.pages());
    EXPECT_EQ(printed[0].fonts(), queued.fonts());
    EXPECT_EQ(printed[0].name(), QStringLiteral("Facture client"));

    module->LoadReportFromSpooler(other, 1, {}, queue()[0][0].toInt());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].pages(), queued.pages());

    // A missing row or unreadable pages: the error box, nothing shown.
    db().exec(QStringLiteral("UPDATE spl SET STORED_REPORT = ?"), {QByteArray("not pages")});
    boxes.clear();
    EXPECT_THROW(module->LoadReportFromSpooler(other, 1, {}, queue()[0][0].toInt()), tdv::SilentAbort);
    // ID 777 has no row. Both failures show a box and abort, and the shown count stays at the
    // single earlier preview.
    EXPECT_THROW(module->LoadReportFromSpooler(other, 1, {}, 777), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, module->strmsgCannotLoadReport);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ReportStore, CataloguePreparesOverArticlesAndExportsToPdf)
{
    module->LoadReport(catalogue, 1, QStringLiteral("catalogue_article"));
    EXPECT_TRUE(boxes.isEmpty()) << (boxes.isEmpty() ? std::string() : boxes.last().text.toStdString());
    ASSERT_EQ(shown.size(), 1u);
    const tdv::report::PreparedReport &pages = shown[0];
    // Three articles fit on one page, so the footer reads "Page 1 / 1".
    ASSERT_EQ(pages.pageCount(), 1);
    const QString text = pages.pageText(0);
    // "119.00" comes from PU_TTC 119.0 printed with two decimals. "Outillage" is the family label
    // of the first two articles.
    for (const char *expected : {"Quincaillerie du Port", "Marteau de charpentier", "Vis inox 4x40",
                                 "Outillage", "Catalogue des articles", "119.00", "Page 1 / 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("catalogue.pdf"));
    // The check is only that a PDF header is present and the file is not trivially small.
    tdv::report::exportPdf(pages, pdf);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF-"));
    EXPECT_GT(f.size(), 1000);

    // An empty family: the template runs on no article and still prints.
    articles->clearRows();
    module->LoadReport(catalogue, 2, QStringLiteral("catalogue_article"));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_FALSE(printed[0].pageText(0).contains(QStringLiteral("Marteau")));
}

// A preparation the user gives up ends the command with no box and shows
// nothing.
TEST_F(ReportStore, ACancelledPreparationShowsNoBox)
{
    // Any preparation now fails with the Cancelled code, as when the user stops it.
    TDataModule1::reportHooks().prepare = [](tdv::report::ReportEngine &) -> tdv::report::PreparedReport {
        throw tdv::report::ReportError(tdv::report::ReportError::Code::Cancelled, QStringLiteral("stop"));
    };
    EXPECT_THROW(module->LoadReport(catalogue, 1, QStringLiteral("catalogue_article")), tdv::SilentAbort);
    // Queuing prepares the report too, so it is cancelled the same way, with no box and no queue
    // row.
    EXPECT_THROW(queueInvoice(1), tdv::SilentAbort);
    EXPECT_TRUE(boxes.isEmpty()) << (boxes.isEmpty() ? std::string() : boxes.last().text.toStdString());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(queue().empty());
}

TEST_F(ReportStore, SavedTemplateReplacesTheWholeStoredContent)
{
    // The designer hook edits the template and saves it, as the designer's
    // save command does.
    TDataModule1::reportHooks().design = [this](TDataModule1::ReportComponent &r, const QString &m) {
        // The delivered template still holds its NomArticle object when the designer opens.
        // Clearing and adding one bare page leaves nothing of it.
        ASSERT_NE(r.report.findText(QStringLiteral("NomArticle")), nullptr);
        r.report.clear();
        r.report.addPage(QStringLiteral("Seule"));
        module->SaveReport(r, m);
    };
    // The design hook saves during DesignReport, so the stored row is already replaced when the
    // call returns.
    module->DesignReport(catalogue, QStringLiteral("catalogue_article"));
    const QByteArray stored = db().scalar(QStringLiteral("SELECT STORED_REPORT FROM Report WHERE MODULE = ?"),
                                          {"catalogue_article"})
                                  .toByteArray();
    const tdv::report::Report reloaded = tdv::report::Report::fromXml(stored);
    ASSERT_EQ(reloaded.pages().size(), 1u);
    // No object of the old template survives; the saved content is not merged with the previous
    // one.
    EXPECT_TRUE(reloaded.objects().empty());
    EXPECT_FALSE(stored.contains("NomArticle"));
    // The delivered form stays as it was.
    const QByteArray delivered =
        db().scalar(QStringLiteral("SELECT INI_STORED_REPORT FROM Report WHERE MODULE = ?"),
                    {"catalogue_article"})
            .toByteArray();
    // INI_STORED_REPORT keeps the delivered template, untouched by the save.
    EXPECT_TRUE(delivered.contains("NomArticle"));
}

TEST_F(ReportStore, QueuedRowDescribesTheCurrentDocument)
{
    // A client credit note: its own number, date and client.
    company().exec(
        QStringLiteral("INSERT INTO Avoir (Num_Ligne, Num_Avoir, Date_avoir, Code_Client) VALUES (?, ?, "
                       "?, ?)"),
        {1, QStringLiteral("AV000007"), tdv::db::dateToStorage(QDate(2026, 3, 9)), QStringLiteral("CL0042")});
    // The credit-note dataset is opened so that its current row supplies the number, date and
    // client copied into the queue row.
    module->avoir.open();
    module->SaveReportToSpooler(catalogue, QStringLiteral("AC"), QStringLiteral("catalogue_article"),
                                QStringLiteral("Avoir client"), {}, {}, {}, 5, 7);
    const auto rows =
        db().rows(QStringLiteral("SELECT NUM_PIECE, DATE_PIECE, CODE_TIERS, User_Id, REPORT_TITLE, "
                                 "Report_Date FROM spl"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("AV000007"));
    EXPECT_EQ(tdv::db::dateFromStorage(rows[0][1]), QDate(2026, 3, 9));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("CL0042"));
    EXPECT_EQ(rows[0][3].toInt(), 5);
    EXPECT_EQ(rows[0][4].toString(), QStringLiteral("Avoir client"));
    // Report_Date is the day of queuing, not the document's own date.
    EXPECT_EQ(tdv::db::dateFromStorage(rows[0][5]), QDate::currentDate());
}

} // namespace
