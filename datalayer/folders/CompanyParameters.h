#pragma once
// The settings of one company folder: the single rows of Parametre and
// Codification and the document counters of compteur. The parameters window
// reads them with load(), gathers what is typed and calls save(), which
// checks everything first and writes as units of work.
//
//   tdv::data::CompanyParameters params(company, common, UserName);
//   tdv::data::CompanyParametersValues v = params.load();
//   v.parametre["Denomination"] = "Sarl Atlas";
//   v.counters["FC"] = 120;
//   const auto out = params.save(v);     // out.refusal (a Refusal), out.pendingRows
//
// A change of the stock kinds (VALIDATION_STOCK_VENTE / _ACHAT) is refused
// while pending-stock rows exist, since they were written under the old
// kinds; the counters typed with it are stored all the same.

#include "datalayer/routines/Refusal.h"
#include "platform/db/Database.h"

#include <QMap>
#include <QString>
#include <QVariant>

namespace tdv::data {

// The counters shown, in the order they are written.
inline constexpr const char *kCompanyCounters[] = {"PC", "BL", "FC", "AV", "AC", "CF", "BP", "BR"};

struct CompanyParametersValues {
    QMap<QString, QVariant> parametre;   // column -> value (dates QDate, logo QByteArray)
    QMap<QString, QString> codification; // prefix column -> prefix
    QMap<QString, int> counters;         // code_table -> valeur
};

// What a save answers: done, or a refusal of section "TfmParametre"
// (strmsgParametreNotAllowed, strmsgUnknownColumn, strmsgInvalidPrefix,
// strmsgCompanyName, strmsgDateDebut, strmsgDateFin, strmsgIncorrectPeriod,
// strmsgParametreStockage with `pendingRows`, strmsgParametreWriteFailed
// with the engine's message).
struct CompanyParametersSaved {
    Refusal refusal;
    int pendingRows = 0; // with strmsgParametreStockage
    bool countersSaved = false;
};

// A prefix may be typed: at most 2 of the capital letters A to Z and '.'.
bool validCodePrefix(const QString &prefix);

// Whether `userName` may change the company parameters: the account
// exists, is not locked and holds the `administration` right (the menu the
// command belongs to). Read from the common table users, never from the
// window's state.
bool mayChangeCompanyParameters(tdv::db::Database &common, const QString &userName);

class CompanyParameters {
public:
    // `actingUser` is the account that saves; `common` holds the accounts.
    CompanyParameters(tdv::db::Database &company, tdv::db::Database &common, const QString &actingUser);

    CompanyParametersValues load() const;

    // Refuses an acting user without the right (nothing
    // written). Checks the company name, the fiscal year and the prefixes (nothing
    // written on a refusal), writes the counters, then refuses a change of
    // the stock kinds while pending-stock rows exist, else writes Parametre
    // and Codification in one transaction. Columns not given keep their
    // stored values.
    CompanyParametersSaved save(const CompanyParametersValues &values);

private:
    tdv::db::Database &db_;
    tdv::db::Database &common_;
    QString actingUser_;
};

// Holds the write locks of Parametre and Codification while the parameters
// window is open, so that no other workstation changes them meanwhile.
// Taking them fails at once (EngineError TableBusy) when another holds them.
class CompanyParametersLock {
public:
    explicit CompanyParametersLock(tdv::db::Database &company)
        : locks_(company, {QStringLiteral("Parametre"), QStringLiteral("Codification")})
    {
    }

private:
    tdv::db::TableLocks locks_;
};

} // namespace tdv::data
