// bench_scale [articles] [movements] [pending] [rounds]
// A company that has grown: 100 000 articles, 1 000 000 stock movements,
// 20 000 invoices with their pending stock lines (by default), made by the
// benchmark itself in one transaction. Medians of `rounds` (5) repetitions.
//   - the folder as the previous release left it (number keys indexed
//     without regard to case, no index on the invoice key of the taxes and
//     payments, on the pending rows' article and line, on the journal's
//     line): a 20-line invoice saved there;
//   - the first opening by this release (the indexes made again), then the
//     opening of the company as every day: database opened, cheap check,
//     the steps of every opening, stock alert flags, dashboard counts;
//   - the former opening steps one by one, for comparison: the whole-file
//     check, the probing upgrade of a folder already current, the ordered
//     quantities recomputed per article, the alert flags rewritten in full;
//   - the same 20-line invoice saved on the grown company and on an empty
//     one.
// Targets: opening under 300 ms; the save within 1.5x of the empty company's.
#include "BenchCompany.h"
#include "datalayer/Dashboard.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/FolderUpgrade.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/ProgramFolder.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using tdv::db::Database;
using tdv::db::Transaction;

namespace {

constexpr int kInvoiceLines = 20;

QString articleCode(int i)
{
    return QStringLiteral("AR%1").arg(i, 6, 10, QLatin1Char('0'));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e9;
}

double medianOf(int rounds, const std::function<void()> &work)
{
    std::vector<double> v;
    for (int r = 0; r < rounds; ++r)
        v.push_back(seconds(work));
    return median(v);
}

// A folder at this release's layout, with its reference rows; then the
// company's history in bulk: `articles` articles, `movements` journal rows
// spread over them, `invoices` one-line invoices each with its pending row
// and its open payment line.
void fill(Database &db, int articles, int movements, int invoices)
{
    tdv::bench::createCompanyAtCurrentLayout(db);
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO parametre (Denomination) VALUES ('Scale')"));
    db.exec(QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central')"));
    db.exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('CL01', 'Dupont')"));
    db.exec(QStringLiteral(
        "INSERT INTO Codification (Code_facture_client, Code_reg_client) VALUES ('FC', 'RC')"));
    db.exec(QStringLiteral("DELETE FROM compteur WHERE code_table = 'FC'"));
    db.exec(QStringLiteral(
                "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('facture_client', 'FC', ?)"),
            {invoices});
    // 1..count (no row for 0).
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 WHERE ? > 0 UNION ALL SELECT i + 1 "
                       "FROM n WHERE i < ?) ");
    db.exec(numbers +
                QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Stock_actuel, "
                               "PAMP, Pu_Vente_HT, Code_depot, STOCK_GERE, Stock_Min, Stock_Max) "
                               "SELECT i, printf('AR%06d', i), 'Article de démonstration n° ' || i, 1000, "
                               "6, 12, 'D1', 1, CASE WHEN i % 50 = 0 THEN 2000 ELSE 0 END, 0 FROM n"),
            {articles, articles});
    db.exec(numbers +
                QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Date_Mvt, Type_Mvt, valider, "
                               "Libelle, Code_Article, Quantite, Pu_Ht, Operation, Quantite_Stock, "
                               "Pamp_Avant_Mvt, Pamp_Apres_Mvt, Code_Depot, Quantite_Avant_Mvt, ligne_id, "
                               "num_piece, Date_Piece) SELECT i, printf('%010d', i), "
                               "date('2020-01-01', '+' || (i % 2000) || ' days'), 'S', 1, 'Vente', "
                               "printf('AR%06d', 1 + i % ?), 1, 12, '-', 1000, 6, 6, 'D1', 1001, i, "
                               "printf('FC%06d', i % 900000), date('2020-01-01', '+' || (i % 2000) || "
                               "' days') FROM n"),
            {movements, movements, articles});
    db.exec(QStringLiteral("DELETE FROM compteur_mvt"));
    db.exec(QStringLiteral("INSERT INTO compteur_mvt (dernier_num) VALUES (?)"), {movements});
    db.exec(numbers +
                QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client, Total_ht, "
                               "Total_tva, Montant_acompte, Valider, expedition_id) SELECT i, "
                               "printf('FC%06d', i), '2026-01-02', 'CL01', 12, 2.28, 0, 0, 0 FROM n"),
            {invoices, invoices});
    db.exec(numbers +
                QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande, "
                               "Pu, taux_tva, Taux_remise, code_depot, valider) SELECT i, i, "
                               "printf('AR%06d', 1 + i % ?), 1, 12, 19, 0, 'D1', 0 FROM n"),
            {invoices, invoices, articles});
    db.exec(numbers +
                QStringLiteral("INSERT INTO encours_stock (encours_id, article_id, type_piece, ligne_id, "
                               "date_piece, quantite, code_tiers, num_piece, code_depot, type_mvt) SELECT "
                               "i, 1 + i % ?, 'FC', i, '2026-01-02', 1, 'CL01', printf('FC%06d', i), "
                               "'D1', 'S' FROM n"),
            {invoices, invoices, articles});
    db.exec(numbers +
                QStringLiteral("INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, Date_Reg, id_fact, "
                               "Code_client, Montant_Reg, Regler, Acompte, Code_Reg, Type_Reg) SELECT i, "
                               "printf('RC%06d', i), '2026-01-02', i, 'CL01', 14.28, 0, 0, 'ATT', 'A' "
                               "FROM n"),
            {invoices, invoices});
    tx.commit();
    db.exec(QStringLiteral("ANALYZE"));
}

// The indexes as the previous release defined them: the number and date
// keys made case-insensitive, none on the lookups it did not serve.
void makeFormerIndexes(Database &db)
{
    for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
        if (!db.tableExists(t.name))
            continue;
        for (const tdv::db::IndexDef &idx : db.indexDefs(t.name)) {
            if (idx.primary || idx.caseInsensitive)
                continue;
            const QString name = t.name.toLower() + QLatin1Char('|') + idx.name.toLower();
            static const QStringList added = {
                QStringLiteral("commande_client|idfacture"), QStringLiteral("livraison|idfacture"),
                QStringLiteral("facturecli_taxe|factid"),    QStringLiteral("reglement_client|idfacture"),
                QStringLiteral("mvt_stk|ligneid"),           QStringLiteral("encours_stock|articleid"),
                QStringLiteral("encours_stock|ligneid"),     QStringLiteral("article|ecotaxe"),
                QStringLiteral("facture|numfactureexact"),   QStringLiteral("encours_stock|numpiece")};
            if (idx.descending)
                continue;
            tdv::db::TableAdmin::dropIndex(db, t.name, idx);
            if (added.contains(name))
                continue;
            tdv::db::IndexDef former = idx;
            former.caseInsensitive = true;
            tdv::db::TableAdmin::createIndex(db, t.name, former);
        }
    }
    db.exec(QStringLiteral("UPDATE parametre SET SCHEMA_VERSION = 1"));
}

// One invoice of kInvoiceLines lines of articles first..first+lines-1, saved
// through the invoice edit; the save alone is timed.
double saveInvoice(TDataModule1 &module, int first)
{
    tdv::data::InvoiceEdit inv(module);
    if (!inv.openNew().ok())
        qFatal("openNew refused");
    inv.header().edit();
    inv.header().fieldByName(QStringLiteral("Code_client"))->setAsString(QStringLiteral("CL01"));
    inv.header().post();
    for (int i = 0; i < kInvoiceLines; ++i) {
        inv.lines().append();
        inv.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(articleCode(first + i));
        inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(1 + i % 5);
        inv.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(12.5);
        inv.lines().fieldByName(QStringLiteral("taux_tva"))->setAsFloat(19);
        inv.lines().fieldByName(QStringLiteral("code_depot"))->setAsString(QStringLiteral("D1"));
        inv.lines().post();
    }
    QElapsedTimer s;
    s.start();
    const tdv::data::InvoiceSave saved = inv.save();
    const double t = s.nsecsElapsed() / 1e9;
    if (!saved.ok())
        qFatal("save refused: %s", qPrintable(saved.text()));
    return t;
}

// With TRADIVO_BENCH_PROFILE set: the statements of the saves on the grown
// company, by the time they took, to show what grows with the data.
QHash<QString, QPair<int, double>> &profile()
{
    static QHash<QString, QPair<int, double>> p;
    return p;
}

int profileStatement(unsigned, void *, void *statement, void *nanoseconds)
{
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    auto &entry = profile()[QString::fromUtf8(sql ? sql : "?")];
    entry.first += 1;
    entry.second += double(*static_cast<sqlite3_int64 *>(nanoseconds)) / 1e6;
    return 0;
}

void traceStatements(Database &db, bool on)
{
    const QVariant handle = db.connection().driver()->handle();
    sqlite3 *h = *static_cast<sqlite3 *const *>(handle.data());
    sqlite3_trace_v2(h, on ? SQLITE_TRACE_PROFILE : 0, on ? &profileStatement : nullptr, nullptr);
}

void printProfile()
{
    QList<QPair<double, QString>> byTime;
    for (auto it = profile().cbegin(); it != profile().cend(); ++it)
        byTime.append({it.value().second, it.key()});
    std::sort(byTime.begin(), byTime.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (int i = 0; i < std::min<int>(12, int(byTime.size())); ++i)
        std::printf("  %8.2f ms %5d x %s\n", byTime[i].first, profile()[byTime[i].second].first,
                    qPrintable(byTime[i].second.left(160)));
}

double medianSave(TDataModule1 &module, int rounds, int &first)
{
    std::vector<double> v;
    for (int r = 0; r < rounds; ++r) {
        v.push_back(saveInvoice(module, first));
        first += kInvoiceLines;
    }
    return median(v);
}

// The time of each step of the openings, in milliseconds, step by step.
std::vector<std::vector<double>> &openingSteps()
{
    static std::vector<std::vector<double>> steps(5);
    return steps;
}
const char *const kOpeningSteps[] = {"database opened (cheap check)", "upgrade step (current layout)",
                                     "stock alert flags", "pending stock count", "due payments count"};

// What opening the company does with its data, as the main window runs it.
void openCompany(TDataModule1 &module)
{
    const std::function<void()> steps[] = {
        [&] {
            module.mydb.close();
            module.mydb.open();
        },
        [] { UpgradeDossierTables(); },
        [&] { RecomputeStockFlags(module.mydb); },
        [&] { CountPendingStock(module.mydb); },
        [&] { CountDuePayments(module.mydb, 7, QDate::currentDate()); },
    };
    for (size_t i = 0; i < std::size(steps); ++i)
        openingSteps()[i].push_back(seconds(steps[i]) * 1e3);
}

// The alert flags as the former opening wrote them: every article's.
void formerAlertFlags(Database &db)
{
    Transaction tx(db);
    db.exec(QStringLiteral("UPDATE Article SET IsMin = ?, IsMax = ?"), {false, false});
    db.exec(QStringLiteral("UPDATE Article SET IsMin = ? WHERE STOCK_GERE = ? AND Stock_actuel < Stock_Min"),
            {true, true});
    db.exec(QStringLiteral("UPDATE Article SET IsMax = ? WHERE STOCK_GERE = ? AND Stock_Max > 0 AND "
                           "Stock_actuel > Stock_Max"),
            {true, true});
    db.scalar(QStringLiteral("SELECT COUNT(*) FROM Article WHERE IsMin = ?"), {true});
    db.scalar(QStringLiteral("SELECT COUNT(*) FROM Article WHERE IsMax = ?"), {true});
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto arg = [&](int i, int fallback) {
        return argc > i ? std::max(1, QString::fromLocal8Bit(argv[i]).toInt()) : fallback;
    };
    const int articles = std::max(arg(1, 100000), 200);
    const int movements = arg(2, 1000000);
    const int pending = arg(3, 20000);
    const int rounds = arg(4, 5);
    QTemporaryDir dir;
    const QString root = dir.path();
    tdv::os::setProgramFolder(root);
    AppDir = root + QLatin1Char('/');
    tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
    const QString base = root + QStringLiteral("/base");
    QDir(root).mkpath(QStringLiteral("base"));
    tdv::data::buildCommonDatabase(base, QStringLiteral("bench1"));
    tdv::db::EngineConfig::instance().setAlias(QStringLiteral("quelsor"), base);
    Edition = QStringLiteral("expert");
    UserLevel = 5;
    InstallType = QStringLiteral("M");
    ValidationStockVente = QStringLiteral("FACTURE");

    double emptySave = 0;
    {
        // The same save on an empty company (its articles only).
        QDir(root).mkpath(QStringLiteral("empty/data"));
        tdv::db::EngineConfig::instance().setAlias(QStringLiteral("Empty"),
                                                   root + QStringLiteral("/empty/data"));
        AliasName = QStringLiteral("Empty");
        TDataModule1 module;
        module.mydb.setAliasName(AliasName);
        module.mydb.open();
        fill(module.mydb, kInvoiceLines * rounds * 2, 0, 0);
        int first = 1;
        emptySave = medianSave(module, rounds, first);
    }

    QDir(root).mkpath(QStringLiteral("scale/data"));
    tdv::db::EngineConfig::instance().setAlias(QStringLiteral("Scale"), root + QStringLiteral("/scale/data"));
    AliasName = QStringLiteral("Scale");
    TDataModule1 module;
    module.mydb.setAliasName(AliasName);
    module.mydb.open();
    const double made = seconds([&] {
        fill(module.mydb, articles, movements, pending);
        makeFormerIndexes(module.mydb);
    });
    Database &db = module.mydb;
    int first = 1;
    const double formerSave = medianSave(module, rounds, first);
    const double firstOpening = seconds([&] {
        openCompany(module);
        MarkDossierClosed(db);
    });
    if (DossierSchemaVersion(db) != kCompanySchemaVersion)
        qFatal("the upgrade left the folder at layout %d", DossierSchemaVersion(db));
    for (auto &step : openingSteps())
        step.clear();
    const double opening = medianOf(rounds, [&] {
        openCompany(module);
        MarkDossierClosed(db);
    });
    std::vector<double> openingStepMedians;
    for (const auto &step : openingSteps())
        openingStepMedians.push_back(median(step));
    openCompany(module); // the program stops without closing: the mark stays
    const double uncleanOpening = seconds([&] { openCompany(module); });
    MarkDossierClosed(db);
    const bool profiling = !qEnvironmentVariableIsEmpty("TRADIVO_BENCH_PROFILE");
    if (profiling)
        traceStatements(db, true);
    const double save = medianSave(module, rounds, first);
    if (profiling) {
        traceStatements(db, false);
        printProfile();
    }

    // The former opening steps, one by one.
    const double wholeCheck = medianOf(rounds, [&] { db.checkIntegrity(); });
    const double probingUpgrade = medianOf(rounds, [&] {
        db.exec(QStringLiteral("UPDATE parametre SET SCHEMA_VERSION = 1"));
        UpgradeDossierTables();
        MarkDossierClosed(db);
    });
    const double formerOrdered = medianOf(rounds, [&] { RecomputeOrderedQuantities(); });
    const double formerAlerts = medianOf(rounds, [&] { formerAlertFlags(db); });
    const double alerts = medianOf(rounds, [&] { RecomputeStockFlags(db); });

    std::printf("company of %d articles, %d movements, %d invoices with pending lines (made in %.1f s); "
                "median of %d rounds\n",
                articles, movements, pending, made, rounds);
    std::printf("opening\n");
    std::printf("  first opening by this release (indexes remade) : %8.1f ms\n", firstOpening * 1e3);
    std::printf("  opening                                        : %8.1f ms  (target under 300)\n",
                opening * 1e3);
    for (size_t i = 0; i < openingStepMedians.size(); ++i)
        std::printf("    %-44s : %8.1f ms\n", kOpeningSteps[i], openingStepMedians[i]);
    std::printf("  opening after an unclean stop (whole check)    : %8.1f ms\n", uncleanOpening * 1e3);
    std::printf("  former steps: whole-file check                 : %8.1f ms\n", wholeCheck * 1e3);
    std::printf("                probing upgrade of a current one : %8.1f ms\n", probingUpgrade * 1e3);
    std::printf("                ordered quantities per article   : %8.1f ms (with the article index)\n",
                formerOrdered * 1e3);
    std::printf("                alert flags rewritten            : %8.1f ms (now %.1f ms)\n",
                formerAlerts * 1e3, alerts * 1e3);
    std::printf("invoice of %d lines saved\n", kInvoiceLines);
    std::printf("  empty company                                  : %8.2f ms\n", emptySave * 1e3);
    std::printf("  grown company, former indexes                  : %8.2f ms  ratio %.2f\n", formerSave * 1e3,
                formerSave / emptySave);
    std::printf(
        "  grown company                                  : %8.2f ms  ratio %.2f (target at most 1.5)\n",
        save * 1e3, save / emptySave);
    return 0;
}
