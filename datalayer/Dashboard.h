#pragma once
// The main window's dashboard counters, the stock alert flags and the tips
// setting, as routines the windows call (no SQL in the windows).
//
//   const int queued = CountPrintQueue(common);           // spl rows
//   const DuePayments due = CountDuePayments(company, AlertJourEcheance, QDate::currentDate());
//   lbl->setText(DashboardCount(queued) + text);           // "(05)Documents…"
//   const StockFlags flags = RecomputeStockFlags(company);  // IsMin / IsMax rewritten
//   for (const AlertArticle &a : ArticlesInAlert(company, StockAlertMode::Shortage)) ...

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace tdv::db {
class Database;
}

// "(" + n with at least two digits + ")": 5 gives "(05)", 123 "(123)".
QString DashboardCount(int n);

int CountPrintQueue(tdv::db::Database &common);    // rows of spl
int CountPendingStock(tdv::db::Database &company); // rows of encours_stock

struct DuePayments {
    int suppliers = 0; // Reglement_Four
    int customers = 0; // Reglement_Client
};
// Unpaid instalments with a due date that falls within `thresholdDays` of
// `today` or has already passed (however long ago): a payment overdue for
// months is the one the counter must not lose. Paid instalments and those
// without a due date are not counted.
DuePayments CountDuePayments(tdv::db::Database &company, int thresholdDays, const QDate &today);

struct StockFlags {
    bool shortage = false; // some article below its minimum
    bool surplus = false;  // some article above its maximum
};
// Recomputes Article.IsMin and IsMax from scratch in one unit of work: only
// stock-managed articles are flagged; IsMin when the stock is below the
// minimum, IsMax when it is above a maximum that is set (a maximum of 0 means
// none).
StockFlags RecomputeStockFlags(tdv::db::Database &company);

enum class StockAlertMode { Shortage, Surplus };
struct AlertArticle {
    QString code;
    QString name; // the name, then the user's separator and the reference when both are set
    double stock = 0;
    double minimum = 0;
    double maximum = 0;
};
// The flagged articles of one kind, by code.
std::vector<AlertArticle> ArticlesInAlert(tdv::db::Database &company, StockAlertMode mode);

// The message above the stock alert list for `count` flagged articles: "Aucun
// article en rupture de stock" when none, else "Attention  !!05  articles
// sont en rupture de stock" (the count on at least two digits, thousands
// separated by a space), in the interface language.
QString StockAlertMessage(StockAlertMode mode, int count);

// config_db.Tips: show the tips box when a folder opens.
void SaveShowTips(tdv::db::Database &common, bool show);

// SysDb.Alerte_Stock_DialogBox of the user `userId`: whether the stock check
// shows the alert window when this user opens the folder. Other users keep
// theirs. Engine errors propagate.
void SaveStockAlertDialogBox(tdv::db::Database &company, int userId, bool show);

// The tips box's six tips in the interface language (1 French, other English);
// `site` is the web site's host name named by the last tip.
QStringList TipTexts(int language, const QString &site);
