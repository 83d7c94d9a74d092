/*
 * Recomputes the VAT rate of the still-open lines of customer orders dated within a period, then
 * stores each order's totals and logs it in a journal. The public entry point first runs the
 * single-user check against the common database and the period check against the company database.
 * Only then does it lock the order, line, order-tax and invoice tables and do all the rewriting
 * inside one unit of work. Engine errors and an empty period come back as refusals built from the
 * texts below, never as exceptions.
 */
#include "datalayer/documents/VatRateUpdate.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/Orders.h"
#include "datalayer/folders/CompanyFolders.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"

#include <QLocale>

namespace tdv::data {

using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;

namespace {

// Default French texts for each refusal key used in this file, registered under the same
// "VatRateUpdate" context the refusals name.
const RefusalTexts
    kTexts("VatRateUpdate",
           {
               {"strmsgNotAlone", "Ce traitement exige qu'aucun autre utilisateur ne soit connecté."},
               {"strmsgIncorrectDateFrom", "Début de période incorrect !"},
               {"strmsgIncorrectDateTo", "Fin de période incorrecte !"},
               {"strmsgIntervalIncorrect", "Intervalle incorrect"},
               {"strmsgFiscalYear", "L'intervalle de dates doit être compris dans l'exercice saisi dans les "
                                    "paramètres de la société."},
               {"strmsgNoCriteria", "Aucune commande ne répond à ce critère."},
               {"strmsgTableBusy",
                "Une des tables concernées par le traitement est utilisée par un autre poste.\rTable : "},
               {"strmsgEngineError", "Le traitement a échoué, rien n'a été enregistré : "},
           });

// The lines of an order still open to a rate change: an unset flag counts as
// not validated.
const char *const kOpenLine = "(d.valider IS NULL OR d.valider = ?)";

} // namespace

// Refuses when userIsAlone reports other connected users; a default-built Refusal means the check
// passed.
Refusal checkMaintenanceAlone(Database &common)
{
    if (!userIsAlone(common))
        return Refusal::refused("VatRateUpdate", "strmsgNotAlone");
    return {};
}

// Runs the checks in order (start valid, end valid, start not after end, fiscal year) and reports
// only the first that fails.
Refusal checkVatRatePeriod(Database &company, const QDate &from, const QDate &to)
{
    if (!from.isValid())
        return Refusal::refused("VatRateUpdate", "strmsgIncorrectDateFrom");
    if (!to.isValid())
        return Refusal::refused("VatRateUpdate", "strmsgIncorrectDateTo");
    if (to < from)
        return Refusal::refused("VatRateUpdate", "strmsgIntervalIncorrect");
    const auto year = company.rows(QStringLiteral("SELECT Debut_exercice, Fin_exercice FROM Parametre"));
    // With no Parametre row, or no valid fiscal start, the period is accepted without a
    // fiscal-year check.
    if (year.empty())
        return {};
    const QDate start = year.front().value(0).toDate();
    const QDate end = year.front().value(1).toDate();
    if (!start.isValid())
        return {};
    // Only calendar years are compared: the start must share the fiscal start's year, and the end
    // must share the fiscal end's year when that end is set. The message appends both fiscal
    // bounds in short locale format, leaving the end blank when it is unset.
    if (from.year() != start.year() || (end.isValid() && to.year() != end.year()))
        return Refusal::refused(
            "VatRateUpdate", "strmsgFiscalYear",
            QStringLiteral("\r (%1)  -  (%2)")
                .arg(QLocale().toString(start, QLocale::ShortFormat),
                     end.isValid() ? QLocale().toString(end, QLocale::ShortFormat) : QString()));
    return {};
}

// Writes *result only on success and only when result is non-null; progress is optional and is
// called once per rewritten order.
Refusal
updateOpenOrderVatRates(TDataModule1 &dm, Database &common, const QDate &from, const QDate &to,
                        VatRateUpdateResult *result,
                        const std::function<void(int done, int total, const QString &order)> &progress)
{
    if (Refusal out = checkMaintenanceAlone(common); !out.ok())
        return out;
    Database &db = dm.mydb;
    if (Refusal out = checkVatRatePeriod(db, from, to); !out.ok())
        return out;

    // Journal prefix, trimmed here because a single space is put back before each order number.
    const QString journal =
        tdv::i18n::message(QStringLiteral("TfmMajTvaCommande"), QStringLiteral("strstrMajTaux"),
                           QStringLiteral("M.A.J. taux tva cde cli. n° "))
            .trimmed();
    VatRateUpdateResult done;
    bool anyLine = false;
    try {
        // The orders, their lines and tax rows are rewritten, the invoices
        // made from them must not move meanwhile.
        tdv::db::TableLocks locks(db, {QStringLiteral("Commande_Client"), QStringLiteral("Detail_Commande"),
                                       QStringLiteral("commandecli_taxe"), QStringLiteral("Facture")});
        tdv::db::runUnitOfWork(db, [&] {
            // Reset at the start of each run of the body so its counts never carry over.
            done = {};
            // Counts every line in the period, validated or not. So "no criteria" is refused only
            // when the period has no lines at all; a period whose lines are all validated succeeds
            // with zero orders.
            anyLine =
                !db.rows(QStringLiteral("SELECT d.num_ligne FROM Detail_Commande d JOIN Commande_Client c "
                                        "ON c.Num_Commande = d.Num_commande "
                                        "WHERE c.Date_Commande >= ? AND c.Date_Commande <= ?"),
                         {from, to})
                     .empty();
            if (!anyLine)
                return;
            // Each order with at least one open line, once; the bound false fills the placeholder
            // of kOpenLine.
            const auto orders =
                db.rows(QStringLiteral("SELECT DISTINCT c.Num_Commande, c.Code_client FROM Commande_Client c "
                                       "JOIN Detail_Commande d ON d.Num_commande = c.Num_Commande "
                                       "WHERE c.Date_Commande >= ? AND c.Date_Commande <= ? AND %1 "
                                       "ORDER BY c.Num_Commande")
                            .arg(QLatin1String(kOpenLine)),
                        {from, to, false});
            for (const QVariantList &order : orders) {
                const QString number = order.value(0).toString();
                // For an exempt client, every line of the order gets rate 0 whatever its article's
                // rate.
                const bool exempt = dm.IsClientExonere(order.value(1).toString());
                // The article's rate, or the line's own when the article is gone.
                const auto lines = db.rows(
                    QStringLiteral("SELECT d.num_ligne, a.Taux_Taxe, a.Code_article FROM Detail_Commande d "
                                   "LEFT JOIN Article a ON a.Code_article = d.Code_article "
                                   "WHERE d.Num_commande = ? AND %1 ORDER BY d.num_ligne")
                        .arg(QLatin1String(kOpenLine)),
                    {number, false});
                for (const QVariantList &line : lines) {
                    // A line whose article no longer exists yields a null code from the left join;
                    // it is skipped and keeps its current rate.
                    if (line.value(2).isNull())
                        continue;
                    const double rate = exempt ? 0.0 : line.value(1).toDouble();
                    db.exec(QStringLiteral("UPDATE Detail_Commande SET taux_tva = ? WHERE num_ligne = ?"),
                            {rate, line.value(0)});
                    ++done.lines;
                }
                // Totals are stored only after all of the order's lines carry their new rates.
                storeOrderTotals(dm, number);
                dm.LogTransaction(journal + QStringLiteral(" ") + number);
                done.orders.append(number);
                // Reports orders rewritten so far out of the number selected, e.g. 3 of 10 after
                // the third order.
                if (progress)
                    progress(int(done.orders.size()), int(orders.size()), number);
            }
        });
    } catch (const EngineError &e) {
        // A busy table gets its own refusal carrying the engine message; any other engine error
        // gets the generic failure text.
        if (e.code() == ErrorCode::TableBusy)
            return Refusal::refused("VatRateUpdate", "strmsgTableBusy", e.message());
        return Refusal::refused("VatRateUpdate", "strmsgEngineError", e.message());
    }
    // Checked after the try so that a period without lines gives a refusal rather than an empty
    // success.
    if (!anyLine)
        return Refusal::refused("VatRateUpdate", "strmsgNoCriteria");
    if (result)
        *result = done;
    return {};
}

} // namespace tdv::data
