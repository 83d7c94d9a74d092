#pragma once
// What the statement tests share: the printed texts of pages, a column of a
// dataset, and a company with two clients, a supplier, two articles and
// client and supplier orders.
#include "datalayer/reports/Statements.h"
#include "platform/report/PreparedReport.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDate>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <variant>
#include <vector>

namespace statement_test {

inline QStringList pageTexts(const tdv::report::PreparedReport &pages)
{
    QStringList texts;
    for (int p = 0; p < pages.pageCount(); ++p)
        for (const tdv::report::PageItem &item : pages.page(p).items)
            if (const auto *t = std::get_if<tdv::report::TextRun>(&item))
                texts << t->value;
    return texts;
}

// Column `field` of every row of `source`.
// Whether `text` shows the amount `plain` ("1002.00") in any of the usual
// ways: "1 002,00", "1002,00", "1,002.00"...
inline bool hasAmount(const QString &text, const QString &plain)
{
    QString flat = text;
    flat.remove(QChar(' ')).remove(QChar(0x00a0)).remove(QChar(0x202f));
    const QString whole = plain.section('.', 0, 0), decimals = plain.section('.', 1);
    QString grouped;
    for (int i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += ',';
        grouped += whole[i];
    }
    return flat.contains(whole + ',' + decimals) || flat.contains(whole + '.' + decimals) ||
           flat.contains(grouped + '.' + decimals) ||
           flat.contains(QString(grouped).replace(',', '.') + ',' + decimals);
}

inline QStringList column(tdv::report::MemoryDataSource *source, const QString &field)
{
    QStringList values;
    const int index = source->fieldIndex(field);
    for (source->first(); !source->eof(); source->next()) {
        // A missing value reads empty on both engines (a typed null is not 0).
        const QVariant v = source->value(index);
        values << (v.isNull() ? QString() : v.toString());
    }
    return values;
}

// Each statement, with the company's datasets, printed to PDF on its
// delivered template as etat-<name>.pdf: in TRADIVO_STATEMENT_PDF_DIR when set
// (the pictures of the documentation are made from them), else in a
// scratch folder.
inline void
expectEachPrintsToPdf(std::vector<std::pair<QString, tdv::data::statements::Statement>> &statements,
                      tdv::db::Database &company, tdv::db::Database &common)
{
    QTemporaryDir scratch;
    const QString keep = qEnvironmentVariable("TRADIVO_STATEMENT_PDF_DIR");
    const QString target = keep.isEmpty() ? scratch.path() : keep;
    for (auto &[name, statement] : statements) {
        SCOPED_TRACE(name.toStdString());
        tdv::data::statements::addCompanyDatasets(statement, company, common);
        const QString file = target + "/etat-" + name + ".pdf";
        EXPECT_GE(tdv::data::statements::exportStatementPdf(common, statement, file), 1);
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    }
}

class StatementTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        tdv::db::Database &c = folder->company();
        for (const auto &[code, name] : {std::pair{"CL1", "Dupont"}, {"CL2", "Martin"}})
            c.exec("INSERT INTO Client (Code_client, nom) VALUES (?, ?)", {code, name});
        c.exec("INSERT INTO Four (Code_four, nom) VALUES (?, ?)", {"F1", "Grossiste"});
        for (const auto &[code, name] : {std::pair{"A1", "Vis"}, {"A2", "Ecrou"}})
            c.exec("INSERT INTO Article (Code_article, Nom_Article, Reference) VALUES (?, ?, ?)",
                   {code, name, QString::fromUtf8(code) + "-REF"});
        const auto order = [&](const char *num, const char *client, QDate date) {
            c.exec("INSERT INTO Commande_Client (Num_Commande, Code_client, Date_Commande) VALUES (?, ?, ?)",
                   {num, client, date});
        };
        int line = 0;
        const auto orderLine = [&](const char *num, const char *article, double ordered, double delivered,
                                   double price) {
            c.exec("INSERT INTO Detail_Commande (num_ligne, Num_commande, Code_article, Qte_commande, "
                   "Qte_livre, "
                   "Pu) VALUES (?, ?, ?, ?, ?, ?)",
                   {++line, num, article, ordered, delivered, price});
        };
        order("C001", "CL1", QDate(2026, 3, 2));
        orderLine("C001", "A1", 10, 10, 2.5); // settled
        orderLine("C001", "A2", 5, 2, 4);     // 3 still due
        order("C002", "CL2", QDate(2026, 4, 15));
        orderLine("C002", "A1", 4, 6, 2.5);      // delivered beyond the order
        order("C003", "CL1", QDate(2026, 5, 1)); // no line yet
        c.exec("INSERT INTO Commande_Four (Id_Commande, Num_Commande, Code_Four, Date_Commande) VALUES (?, "
               "?, ?, ?)",
               {"IDF1", "CF001", "F1", QDate(2026, 3, 5)});
        c.exec(
            "INSERT INTO Detail_Cde_Four (num_ligne, Id_Commande, Num_commande, Code_article, Qte_commande, "
            "Qte_recu, Pu) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {1, "IDF1", "CF001", "A2", 8, 3, 1.5});
        c.exec("INSERT INTO Parametre (Denomination) VALUES (?)", {"Quincaillerie du Port"});
    }

    tdv::db::Database &common() { return folder->common(); }
};

} // namespace statement_test
