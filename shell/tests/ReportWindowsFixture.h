/*
 * Provides a gtest fixture that builds the data module over a program folder prepared by
 * ProgramFolderTest, with French texts, UserLevel 5, AliasName "Test" and the company database
 * open, and replaces the module's report hooks so previews and prints are collected as prepared
 * documents. Its helpers seed and read the common database's tables of queued documents (spl),
 * templates (Report) and template links (actif_report); SetUp empties the last two first and adds
 * a user for the queue. samplePages supplies the sample documents queued or compared. TearDown
 * clears the hooks before destroying the module and resetting the globals SetUp set.
 */
#pragma once
// The data module over a fresh program folder, as the program start makes
// it, for the windows of the report store, the print queue and the preview:
// the delivered texts in French, a user allowed everything, the folder "Test"
// open, and the module's preview and print recorded instead of shown.

#include "DialogTestSupport.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/os/IniFile.h"
#include "platform/report/PreparedReport.h"
#include "shell/ShellReportHooks.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>

#include <memory>

namespace reportwindows {

// A document of `pages` A4 pages, each carrying "<title> page <n>".
inline tdv::report::PreparedReport samplePages(const QString &title, int pages)
{
    // Fonts are registered once on the document and each run refers to its font by index.
    tdv::report::PreparedReport doc;
    doc.setName(title);
    tdv::report::FontSpec heading;
    heading.size = 16;
    heading.bold = true;
    const int headingFont = doc.fontIndex(heading);
    const int bodyFont = doc.fontIndex(tdv::report::FontSpec{});
    // Each 210 by 297 page gets a heading run at y 20, a rule at y 32, and twenty body runs 6
    // apart from y 40 to y 154; body text numbers articles page*100+line, so page 2 lists articles
    // 200 to 219.
    for (int n = 1; n <= pages; ++n) {
        tdv::report::PreparedPage &page = doc.addPage(QSizeF(210, 297));
        tdv::report::TextRun head;
        head.rect = QRectF(20, 20, 170, 10);
        head.font = headingFont;
        head.lines = {QStringLiteral("%1 page %2").arg(title).arg(n)};
        head.top = 20;
        head.lineHeight = 7;
        head.ascent = 5.5;
        page.items.push_back(head);
        for (int line = 0; line < 20; ++line) {
            tdv::report::TextRun body;
            body.rect = QRectF(20, 40 + line * 6, 170, 6);
            body.font = bodyFont;
            body.lines = {QStringLiteral("Ligne %1 : article %2").arg(line + 1).arg(n * 100 + line)};
            body.top = body.rect.top();
            body.lineHeight = 5;
            body.ascent = 3.8;
            page.items.push_back(body);
        }
        page.items.push_back(
            tdv::report::LineItem{QPointF(20, 32), QPointF(190, 32), 1.0, QColor(Qt::black)});
    }
    return doc;
}

class ReportWindowsTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The module loads the program folder's store: the delivered one.
        QFile::copy(QStringLiteral(TRADIVO_SOURCE_DIR "/base/lang.sib"),
                    AppDir + QStringLiteral("base/lang.sib"));
        // The setup file, Language and InstallType are all set before the module is created, as at
        // program start.
        tdv::os::IniFile setup(AppDir + QStringLiteral("setup.ini"));
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), QStringLiteral("FR"));
        setup.save();
        Language = 1;
        InstallType = QStringLiteral("M");
        module = std::make_unique<TDataModule1>();
        module->DataModuleCreate();
        module->mydb.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        module->mydb.open();
        // Language 1 is set again once the module exists.
        dialogtest::useDeliveredTexts(1);
        UserLevel = 5;
        AliasName = QStringLiteral("Test");
        // The hooks belong to the module class, not to this module object, so TearDown must reset
        // them or the lambdas would keep capturing a dead fixture.
        TDataModule1::ReportHooks &hooks = TDataModule1::reportHooks();
        hooks.preview = [this](TDataModule1::ReportComponent &r) { previewed.push_back(r.prepared); };
        hooks.print = [this](TDataModule1::ReportComponent &r) {
            printed.push_back(r.prepared);
            // printedUnattended gets one entry per print, in the same order as printed.
            printedUnattended.push_back(UnattendedPrinting::active());
        };
        // The store starts empty: the tests lay out the templates they need.
        common().exec(QStringLiteral("DELETE FROM Report"));
        common().exec(QStringLiteral("DELETE FROM actif_report"));
        // User 901 is the default owner of the documents queue() adds.
        common().exec(QStringLiteral("INSERT INTO users (Number, UserName, Level) VALUES (?, ?, ?)"),
                      {901, QStringLiteral("caisse"), 5});
    }
    void TearDown() override
    {
        // The hooks are cleared before the module is destroyed, then the globals SetUp changed are
        // put back.
        TDataModule1::reportHooks() = {};
        module.reset();
        UserLevel = 0;
        AliasName.clear();
        ProgramFolderTest::TearDown();
    }

    tdv::db::Database &common() { return *module->Session1.openDatabase(QStringLiteral("quelsor")); }

    // A queued document of `alias`, its pages saying "Document <id>".
    void queue(int id, const QString &alias, const QString &tiers, int user = 901)
    {
        // Each row carries a serialized two-page sample saying "Document <id>", a time of 10:(id
        // mod 60) and a number of "FC" plus the id padded to six digits, 42 giving FC000042.
        common().exec(
            QStringLiteral("INSERT INTO spl (ID, Alias_Name, STORED_REPORT, Report_Date, Report_Time, "
                           "Type_Piece, Piece_Id, REPORT_TITLE, User_Id, NUM_PIECE, DATE_PIECE, "
                           "CODE_TIERS, NOM_TIERS) VALUES (?, ?, ?, ?, ?, 'FC', ?, 'Facture client', ?, "
                           "?, ?, ?, ?)"),
            {id, alias, samplePages(QStringLiteral("Document %1").arg(id), 2).serialize(), QDate(2026, 3, 2),
             QTime(10, id % 60), id, user, QStringLiteral("FC%1").arg(id, 6, 10, QChar('0')),
             QDate(2026, 3, 1), tiers, tiers + QStringLiteral(" SARL")});
    }
    QList<int> queuedIds()
    {
        QList<int> ids;
        for (const QVariantList &row : common().rows(QStringLiteral("SELECT ID FROM spl ORDER BY ID")))
            ids << row.at(0).toInt();
        return ids;
    }

    int addTemplate(const QString &name, const QString &module, const QByteArray &content = "tpl")
    {
        // On an empty table MAX gives null, which toInt turns into 0, so the first template gets
        // id 1.
        const int id = common().scalar(QStringLiteral("SELECT MAX(REPORT_ID) FROM Report")).toInt() + 1;
        // Templates are stored inactive, with the content plus "-ini" as their ini copy and "desc
        // " plus the name as description.
        common().exec(
            QStringLiteral("INSERT INTO Report (REPORT_ID, REPORT_NAME, DESCRIPTION, STORED_REPORT, "
                           "INI_STORED_REPORT, MODULE, ACTIF_REPORT) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {id, name, QStringLiteral("desc ") + name, content, content + "-ini", module, false});
        return id;
    }
    void link(int id, const QString &name, const QString &module)
    {
        common().exec(
            QStringLiteral("INSERT INTO actif_report (REPORT_NAME, REPORT_ID, MODULE) VALUES (?, ?, ?)"),
            {name, double(id), module});
    }
    // module -> the REPORT_IDs its links name.
    QMap<QString, QList<int>> links()
    {
        // Rows come ordered by REPORT_ID, so each module's list is ascending.
        QMap<QString, QList<int>> result;
        for (const QVariantList &row :
             common().rows(QStringLiteral("SELECT MODULE, REPORT_ID FROM actif_report ORDER BY REPORT_ID")))
            result[row.at(0).toString()] << row.at(1).toInt();
        return result;
    }
    QStringList templateNames()
    {
        // Names are listed in REPORT_ID order, which is creation order for templates added through
        // addTemplate.
        QStringList names;
        for (const QVariantList &row :
             common().rows(QStringLiteral("SELECT REPORT_NAME FROM Report ORDER BY REPORT_ID")))
            names << row.at(0).toString();
        return names;
    }

    // Created in SetUp and destroyed in TearDown before the folder is torn down.
    std::unique_ptr<TDataModule1> module;
    std::vector<tdv::report::PreparedReport> previewed, printed;
    std::vector<bool> printedUnattended;
};

} // namespace reportwindows
