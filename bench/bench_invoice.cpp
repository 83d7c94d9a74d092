// bench_invoice [lines] [rounds]
// Saves a client invoice of 200 lines (by default) of 200 stock-managed
// articles, invoices being the stock stage, two ways, each on its own fresh
// folder, best of a few rounds (one new invoice per round):
//   - InvoiceEdit: the lines entered into the edit's datasets, then the save
//     as one unit of work (counter, header, lines, stored totals, pending
//     stock, open payment line); the save alone is reported too;
//   - raw SQL: the same rows written by prepared statements in one
//     transaction (counter, header, lines, pending rows, totals, open line).
// The same again with another stock stage, where no pending rows are
// written. Then the last invoice saved is printed on its document model
// (the common database's invoice template): the report's sources read, the
// pages prepared, the PDF written; median and best of the rounds. Prints
// the times and the ratios. Targets: the save within 3x of raw SQL, the
// print under 10 ms per line.
#include "BenchCompany.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/reports/ReportStore.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/ProgramFolder.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using tdv::db::Database;
using tdv::db::Transaction;

namespace {

// Builds an article code of "AR" and the number padded to four digits: 7 gives AR0007; past 9999
// the code just grows (12345 gives AR12345).
QString articleCode(int i)
{
    return QStringLiteral("AR%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Creates the company schema, then in one transaction writes one depot, one client, one
// codification row, a single FC counter starting at 0 and `articles` stock-managed articles of
// stock 1000 in depot D1.
void fill(Database &db, int articles)
{
    tdv::bench::createCompanyAtCurrentLayout(db);
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central')"));
    db.exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('CL01', 'Dupont')"));
    db.exec(QStringLiteral(
        "INSERT INTO Codification (Code_facture_client, Code_reg_client) VALUES ('FC', 'RC')"));
    // Deleting first leaves exactly one FC counter row, whatever the schema creation put there.
    db.exec(QStringLiteral("DELETE FROM compteur WHERE code_table = 'FC'"));
    db.exec(QStringLiteral(
        "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('facture_client', 'FC', 0)"));
    // Article i has Num_Ligne i and code articleCode(i); the invoice lines look articles up by
    // these codes, so `articles` must be at least the number of lines.
    for (int i = 1; i <= articles; ++i)
        db.exec(
            QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Stock_actuel, PAMP, "
                           "Pu_Vente_HT, Code_depot, STOCK_GERE) VALUES (?, ?, ?, 1000, 6, 12, 'D1', 1)"),
            {i, articleCode(i), QStringLiteral("Article de démonstration n° %1").arg(i)});
    tx.commit();
}

// Best times in seconds over the rounds; both start at 1e9 so the first round always replaces
// them. lastId is the id of the invoice saved in the last round.
struct Times {
    double whole = 1e9, save = 1e9;
    int lastId = 0;
};

// Each round builds a new InvoiceEdit on the same module, so every round adds one more invoice to
// the same folder. `whole` runs from the edit's construction to the end of the save, `save` covers
// the save call alone.
Times viaInvoiceEdit(TDataModule1 &module, int lines, int rounds)
{
    Times best;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        tdv::data::InvoiceEdit inv(module);
        // Any refusal ends the process, so the times always come from complete saves.
        if (!inv.openNew().ok())
            qFatal("openNew refused");
        inv.header().edit();
        inv.header().fieldByName(QStringLiteral("Code_client"))->setAsString(QStringLiteral("CL01"));
        inv.header().post();
        // Line i uses article i with quantity 1 + i % 5, which cycles 2, 3, 4, 5, 1.
        for (int i = 1; i <= lines; ++i) {
            inv.lines().append();
            inv.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(articleCode(i));
            inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(1 + i % 5);
            inv.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(12.5);
            inv.lines().fieldByName(QStringLiteral("taux_tva"))->setAsFloat(19);
            inv.lines().fieldByName(QStringLiteral("code_depot"))->setAsString(QStringLiteral("D1"));
            inv.lines().post();
        }
        QElapsedTimer s;
        s.start();
        // Timed on its own clock so the save can be reported apart from the entry of the lines.
        const tdv::data::InvoiceSave saved = inv.save();
        const double saveTime = s.nsecsElapsed() / 1e9;
        if (!saved.ok())
            qFatal("save refused: %s", qPrintable(saved.text()));
        best.whole = std::min(best.whole, t.nsecsElapsed() / 1e9);
        best.save = std::min(best.save, saveTime);
        best.lastId = saved.id;
    }
    return best;
}

// Prepares `sql` on the database's connection and ends the process if the engine rejects it.
QSqlQuery prepared(Database &db, const QString &sql)
{
    QSqlQuery q(db.connection());
    if (!q.prepare(sql))
        qFatal("prepare failed: %s", qPrintable(sql));
    return q;
}

// Binds the values to the placeholders in order, executes, then finish() so the same prepared
// statement can run again in the next call.
void run(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        qFatal("statement failed");
    q.finish();
}

// Writes the rows one invoice save writes, with the statements prepared once before the rounds;
// each round is one transaction and only that transaction is timed. withPending adds one
// encours_stock row per line.
double viaRawSql(Database &db, int lines, int rounds, bool withPending)
{
    QSqlQuery counter =
        prepared(db, QStringLiteral("UPDATE compteur SET valeur = valeur + 1 WHERE code_table = 'FC'"));
    QSqlQuery header =
        prepared(db, QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client, "
                                    "Montant_acompte, expedition_id) VALUES (?, ?, ?, 'CL01', 0, 0)"));
    QSqlQuery line =
        prepared(db, QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, "
                                    "Qte_commande, Pu, taux_tva, Taux_remise, code_depot) VALUES (?, ?, "
                                    "?, ?, 12.5, 19, 0, 'D1')"));
    QSqlQuery pending =
        prepared(db, QStringLiteral("INSERT INTO encours_stock (encours_id, article_id, type_piece, "
                                    "ligne_id, date_piece, quantite, code_tiers, num_piece, "
                                    "code_depot, type_mvt) VALUES (?, ?, 'FC', ?, ?, ?, 'CL01', ?, "
                                    "'D1', 'S')"));
    QSqlQuery totals =
        prepared(db, QStringLiteral("UPDATE Facture SET Total_ht = ?, Total_tva = ?, Montant_Remise = "
                                    "0, ecotaxe_ttc = 0, montant_autre_taxe = 0 WHERE Num_Ligne = ?"));
    QSqlQuery payment =
        prepared(db, QStringLiteral("INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, Date_Reg, "
                                    "id_fact, Code_client, Montant_Reg, Regler, Acompte, Code_Reg, "
                                    "Type_Reg) VALUES (?, '000000', ?, ?, 'CL01', ?, 0, 0, 'ATT', "
                                    "'A')"));
    // lineId and encoursId keep counting across rounds, so the keys of lines and pending rows stay
    // distinct between invoices.
    double best = 1e9;
    int lineId = 0, encoursId = 0;
    const QDate day = QDate::currentDate();
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        Transaction tx(db);
        // Round r writes invoice id r + 1 numbered FC0001, FC0002 and so on.
        const int id = r + 1;
        const QString number = QStringLiteral("FC%1").arg(id, 4, 10, QLatin1Char('0'));
        run(counter, {});
        run(header, {id, number, day});
        double ht = 0;
        for (int i = 1; i <= lines; ++i) {
            const double qty = 1 + i % 5;
            // The four values fill num_ligne, id_fact, Code_article and Qte_commande; price, rate,
            // discount and depot are fixed in the statement.
            run(line, {++lineId, id, articleCode(i), qty});
            if (withPending)
                run(pending, {++encoursId, i, lineId, day, qty, number});
            // For 200 lines the quantities sum to 40 blocks of 15, so 600, and ht is 600 × 12.5 =
            // 7500.
            ht += qty * 12.5;
        }
        // Tax is 19% of the net: 7500 gives 1425, and the open payment line below takes 7500 ×
        // 1.19 = 8925.
        run(totals, {ht, ht * 0.19, id});
        run(payment, {id, day, id, ht * 1.19});
        tx.commit();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

// Takes its own copy, sorts it and returns the middle element, the upper of the two middles for an
// even count (10 values give the sixth smallest); 0 when empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Per-round durations in seconds for each print step, the whole print included, and the page count
// of the latest round.
struct PrintTimes {
    std::vector<double> sources, prepare, pdf, whole;
    int pages = 0;
};

// The invoice's sources read, its pages prepared on the active template,
// the PDF written: each step timed, `rounds` times.
PrintTimes printInvoice(TDataModule1 &module, int id, const QString &pdf, int rounds)
{
    PrintTimes out;
    // The active invoice template is read once from the common database opened by its alias,
    // outside every timed span.
    const std::optional<tdv::data::ReportStore::Template> stored =
        tdv::data::ReportStore(*module.Session1.openDatabase(QStringLiteral("quelsor")))
            .activeTemplate(tdv::data::InvoiceModule);
    if (!stored)
        qFatal("no invoice template in the common database");
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        // The clock runs from the start of the round; read, prepared and whole are cumulative, and
        // the differences pushed below give each step's own time.
        t.start();
        const auto sources = tdv::data::invoiceReportSources(module, id);
        if (!sources)
            qFatal("no invoice %d", id);
        const double read = t.nsecsElapsed() / 1e9;
        tdv::report::Report report;
        // The report is loaded from the template's XML every round, so loading counts in the
        // prepare time.
        report.load(stored->xml);
        report.setName(stored->name);
        ApplyReportNumberFormats(report);
        tdv::report::ReportEngine engine(report);
        // Every report source of the invoice is handed to the engine before prepare.
        for (tdv::report::ReportDataSource *source : sources->list())
            engine.addDataSource(source);
        const tdv::report::PreparedReport pages = engine.prepare();
        const double prepared = t.nsecsElapsed() / 1e9;
        tdv::report::PdfOptions options;
        options.title = stored->name;
        tdv::report::exportPdf(pages, pdf, options);
        const double whole = t.nsecsElapsed() / 1e9;
        out.sources.push_back(read);
        out.prepare.push_back(prepared - read);
        out.pdf.push_back(whole - prepared);
        out.whole.push_back(whole);
        out.pages = pages.pageCount();
        // The data layer's own routine gives the same pages.
        if (r == 0 && tdv::data::exportInvoicePdf(module, id, pdf) != out.pages)
            qFatal("exportInvoicePdf gave another page count");
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Lines and rounds are at least 1: a missing or non-numeric value parses to 0 and becomes 1.
    const int lines = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 200;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 10;
    QTemporaryDir dir;
    const QString root = dir.path();
    // The program folder, AppDir and the engine configuration all point into the temporary folder.
    tdv::os::setProgramFolder(root);
    AppDir = root + QLatin1Char('/');
    tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
    // The common database, where the document models live.
    const QString base = root + QStringLiteral("/base");
    QDir(root).mkpath(QStringLiteral("base"));
    // Builds the common database under base and registers it under the alias that printInvoice
    // opens.
    tdv::data::buildCommonDatabase(base, QStringLiteral("bench1"));
    tdv::db::EngineConfig::instance().setAlias(QStringLiteral("quelsor"), base);
    // These globals are set before any TDataModule1 is built.
    Edition = QStringLiteral("expert");
    UserLevel = 5;

    // Invoices as the stock stage (pending rows written), then another
    // stage (none), to show what the pending stock costs.
    PrintTimes print;
    // For one stock stage: sets ValidationStockVente, then measures the edit and raw SQL each on
    // its own fresh folder named after the stage. Each module lives in its own block, so it is
    // destroyed before the next one opens. Only the FACTURE stage prints, on the id of the last
    // invoice saved.
    const auto measure = [&](const QString &stage, Times &edit, double &raw) {
        ValidationStockVente = stage;
        const QString editFolder = QStringLiteral("edit-") + stage,
                      rawFolder = QStringLiteral("raw-") + stage;
        {
            QDir(root).mkpath(editFolder);
            TDataModule1 module;
            module.mydb.setDirectory(root + QLatin1Char('/') + editFolder);
            module.mydb.open();
            fill(module.mydb, lines);
            edit = viaInvoiceEdit(module, lines, rounds);
            if (stage == QLatin1String("FACTURE"))
                print = printInvoice(module, edit.lastId, root + QStringLiteral("/invoice.pdf"), rounds);
        }
        {
            QDir(root).mkpath(rawFolder);
            TDataModule1 module;
            module.mydb.setDirectory(root + QLatin1Char('/') + rawFolder);
            module.mydb.open();
            fill(module.mydb, lines);
            // Pending rows are written in raw SQL only for the FACTURE stage, as the edit writes
            // them only then.
            raw = viaRawSql(module.mydb, lines, rounds, stage == QLatin1String("FACTURE"));
        }
    };
    Times edit, editNoPending;
    double raw = 0, rawNoPending = 0;
    measure(QStringLiteral("FACTURE"), edit, raw);
    measure(QStringLiteral("LIVRAISON"), editNoPending, rawNoPending);

    std::printf("invoice of %d lines, best of %d rounds\n", lines, rounds);
    std::printf("stock stage invoicing (pending rows written)\n");
    std::printf("  raw SQL inserts (one transaction)   : %8.2f ms\n", raw * 1e3);
    std::printf("  InvoiceEdit save                    : %8.2f ms  ratio %.2f (target at most 3)\n",
                edit.save * 1e3, edit.save / raw);
    std::printf("  InvoiceEdit lines entered and saved : %8.2f ms  ratio %.2f\n", edit.whole * 1e3,
                edit.whole / raw);
    std::printf("another stock stage (no pending rows)\n");
    std::printf("  raw SQL inserts (one transaction)   : %8.2f ms\n", rawNoPending * 1e3);
    std::printf("  InvoiceEdit save                    : %8.2f ms  ratio %.2f\n", editNoPending.save * 1e3,
                editNoPending.save / rawNoPending);
    std::printf("printing the last invoice (%d lines, %d pages), median (best) of %d rounds\n", lines,
                print.pages, rounds);
    // Prints the median of a step and, in parentheses, its best time; rounds is at least 1, so the
    // vectors are never empty here.
    const auto show = [&](const char *what, const std::vector<double> &v) {
        std::printf("  %-36s: %8.2f ms (%.2f)\n", what, median(v) * 1e3,
                    *std::min_element(v.begin(), v.end()) * 1e3);
    };
    show("sources read", print.sources);
    show("pages prepared", print.prepare);
    show("PDF written", print.pdf);
    show("whole print", print.whole);
    // Median time of the whole print divided by the number of lines, against the 10 ms target.
    std::printf("  per line                            : %8.3f ms (target under 10)\n",
                median(print.whole) * 1e3 / lines);
    return 0;
}
