// bench_article_list [articles] [keys]     (default 50000; runs offscreen)
//
// The article list over a company of many articles: the time from opening
// the window to its first rows painted (median of 5 openings), then a scroll
// through the whole list two ways, painting after every step:
//   - the scroll bar moved a page at a time (the view alone);
//   - Page Down in the grid (the article cursor moves, the caption follows);
// and a designation filter typed into the search box. Prints the median,
// 99th percentile and worst time of a step: a step above 50 ms is a stall
// the user sees.
//
// With "keys" as second argument the scrolls are left out and each key is
// typed 5 times over (medians): into the list's search box and into the
// article picker's designation box (the real windows, caption count
// included, painted). Targets: first rows and each key under 50 ms.

#include "catalogue/TFmQuickListeArticle.h"
#include "catalogue/TfmListeArticle.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void fill(tdv::db::Database &db, int count)
{
    tdv::data::createCompanyTables(db);
    tdv::db::Transaction tx(db);
    for (int f = 1; f <= 40; ++f)
        db.exec(
            QStringLiteral(
                "INSERT INTO Famille (id, Code_famille, Libelle, parent, Code_Taxe) VALUES (?, ?, ?, ?, 1)"),
            {f, QStringLiteral("FA%1").arg(f, 4, 10, QLatin1Char('0')),
             QStringLiteral("Famille numéro %1").arg(f), f > 10 ? f % 10 + 1 : 0});
    static const char *const words[] = {"Vis",     "Écrou", "Perceuse", "Cheville",
                                        "Marteau", "Scie",  "Clé",      "Foret"};
    for (int i = 1; i <= count; ++i)
        db.exec(QStringLiteral(
                    "INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Nom_Article, Reference, "
                    "Stock_actuel, Stock_Min, Stock_Max, STOCK_GERE, Pu_Vente_HT, Pu_achat_HT, Taux_Taxe, "
                    "Type_Calcul) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 20, 1)"),
                {i, QStringLiteral("AR%1").arg(i, 6, 10, QLatin1Char('0')),
                 QStringLiteral("FA%1").arg(i % 40 + 1, 4, 10, QLatin1Char('0')),
                 QStringLiteral("%1 modèle %2").arg(QString::fromUtf8(words[i % 8])).arg(i),
                 QStringLiteral("R%1").arg(i * 7 % 100000), double(i % 50 - 5), i % 3 ? 0.0 : 10.0,
                 i % 4 ? 0.0 : 40.0, i % 5 != 0, 1.5 * (i % 300), 1.0 * (i % 300)});
    tx.commit();
}

struct Figures {
    double median = 0, p99 = 0, worst = 0;
    int steps = 0;
};

Figures figures(std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.steps = int(ms.size());
    f.median = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))];
    f.worst = ms.back();
    return f;
}

void worstSteps(const std::vector<double> &ms)
{
    if (qEnvironmentVariableIsEmpty("BENCH_DETAIL"))
        return;
    for (size_t i = 0; i < ms.size(); ++i)
        if (ms[i] > 40)
            std::printf("    step %zu: %.1f ms\n", i, ms[i]);
}

void print(const char *what, const Figures &f, qint64 totalMs)
{
    std::printf("%-22s: %d steps in %lld ms; step median %.2f ms, p99 %.2f ms, worst %.2f ms\n", what,
                f.steps, totalMs, f.median, f.p99, f.worst);
}

// The list opened, shown and painted.
void showPainted(TfmListeArticle &list)
{
    list.prepare();
    list.resize(1000, 700);
    list.show();
    QCoreApplication::processEvents();
    list.dbGridArticle->viewport()->grab();
}

// Each prefix typed 5 times over, into the list's search box then into the
// picker's designation box; the median of each key's time until painted.
int typeKeys(TfmListeArticle &list)
{
    static const char *const prefixes[] = {"P", "Pe", "Per", "Perc", "Perceuse modèle 1", "Z", "É"};
    const auto run = [](const char *what, QLineEdit *box, QWidget *painted,
                        const std::function<QString()> &title) {
        for (const char *typed : prefixes) {
            std::vector<double> ms;
            QString caption;
            for (int round = 0; round < 5; ++round) {
                box->clear();
                QCoreApplication::processEvents();
                QElapsedTimer step;
                step.start();
                box->setText(QString::fromUtf8(typed));
                QCoreApplication::processEvents();
                painted->grab();
                ms.push_back(step.nsecsElapsed() / 1e6);
                caption = title();
            }
            const Figures f = figures(ms);
            std::printf("%-8s key \"%s\"%*s: median %6.1f ms, worst %6.1f ms  (%s; target under 50)\n", what,
                        typed, int(18 - QString::fromUtf8(typed).size()), "", f.median, f.worst,
                        qPrintable(caption));
        }
    };
    list.toggleSearchPanel();
    list.rbDesignation->setChecked(true);
    run("list", list.edRecherche, list.dbGridArticle->viewport(), [&] { return list.windowTitle(); });
    list.close();

    TFmQuickListeArticle picker;
    picker.resize(1000, 700);
    picker.show();
    QCoreApplication::processEvents();
    run("picker", picker.edSearch1, picker.ItemsGrid->viewport(), [&] { return picker.windowTitle(); });
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;

    QTemporaryDir dir;
    const QString root = dir.path();
    tdv::os::setProgramFolder(root);
    AppDir = root + QLatin1Char('/');
    tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
    UserLevel = 5;

    TDataModule1 module;
    QDir().mkpath(root + QStringLiteral("/company"));
    module.mydb.setDirectory(root + QStringLiteral("/company"));
    module.mydb.open();
    QElapsedTimer t;
    t.start();
    fill(module.mydb, count);
    std::printf("company               : %d articles written in %lld ms\n", count, t.elapsed());

    const bool keysOnly = argc > 2 && qstrcmp(argv[2], "keys") == 0;
    std::vector<double> openings;
    for (int round = 0; round < 5; ++round) {
        module.Article.close();
        QElapsedTimer o;
        o.start();
        module.Article.open();
        TfmListeArticle shown;
        showPainted(shown);
        openings.push_back(o.nsecsElapsed() / 1e6);
    }
    std::printf("first rows            : median %.1f ms from opening to painted (worst %.1f ms; target "
                "under 50)\n",
                figures(openings).median, figures(openings).worst);
    TfmListeArticle list;
    showPainted(list);
    if (keysOnly)
        return typeKeys(list);

    tdv::ui::DataGrid *grid = list.dbGridArticle;
    {
        // The first move of the cursor: the caption's count reads the table.
        ListWindowRegistration registration(QStringLiteral("TfmListeArticle"), &list);
        grid->setFocus();
        t.restart();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(grid, &down);
        QCoreApplication::processEvents();
        grid->viewport()->grab();
        std::printf("first cursor move     : %lld ms (caption \"%s\")\n", t.elapsed(),
                    qPrintable(list.windowTitle()));
    }
    QScrollBar *bar = grid->verticalScrollBar();
    std::vector<double> steps;
    QElapsedTimer total;
    total.start();
    int guard = 0;
    while (bar->value() < bar->maximum() || grid->model()->canFetchMore({})) {
        QElapsedTimer step;
        step.start();
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents();
        grid->viewport()->grab();
        steps.push_back(step.nsecsElapsed() / 1e6);
        if (++guard > count)
            break;
    }
    worstSteps(steps);
    print("scroll bar, by page", figures(steps), total.elapsed());
    const int shown = grid->model()->rowCount();

    module.Article.first();
    QCoreApplication::processEvents();
    steps.clear();
    total.restart();
    grid->setFocus();
    int pages = 0;
    while (!module.Article.eof() && pages < count) {
        QElapsedTimer step;
        step.start();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(grid, &down);
        QCoreApplication::processEvents();
        grid->viewport()->grab();
        steps.push_back(step.nsecsElapsed() / 1e6);
        ++pages;
        if (module.Article.recNo() >= shown)
            break;
    }
    worstSteps(steps);
    print("Page Down, cursor", figures(steps), total.elapsed());

    list.toggleSearchPanel();
    list.rbDesignation->setChecked(true);
    steps.clear();
    total.restart();
    for (const char *typed : {"P", "Pe", "Per", "Perc", "Perceuse modèle 1"}) {
        QElapsedTimer step;
        step.start();
        list.edRecherche->setText(QString::fromUtf8(typed));
        QCoreApplication::processEvents();
        grid->viewport()->grab();
        steps.push_back(step.nsecsElapsed() / 1e6);
    }
    print("search box, per key", figures(steps), total.elapsed());
    std::printf("rows                  : %d read by the grid, %d after the last filter\n", shown,
                grid->model()->rowCount());
    return shown == count ? 0 : 1;
}
