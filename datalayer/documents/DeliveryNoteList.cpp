/*
 * Validates the delivery-note list filter, builds the list's rows and decides whether a user may
 * edit the delivery template. checkDeliveryFilter refuses an unknown order or client and an
 * incomplete or inverted period. deliveryList does not run that check itself: it builds one query,
 * adding one condition and its parameters per filter field that is set. mayEditDeliveryTemplate
 * turns the design right from statements into a refusal.
 */
#include "datalayer/documents/DeliveryNoteList.h"

#include "datalayer/documents/DeliveryNotes.h"
#include "datalayer/reports/Statements.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"

#include <QVariantList>

namespace tdv::data {

namespace {
const RefusalTexts kListTexts("DeliveryNotes", {
                                                   {"strmsgDebutPeriode", "Début de période obligatoire"},
                                                   {"strmsgFinPeriode", "Fin de période obligatoire"},
                                                   {"strmsgPeriodeIncorrect", "periode incorrect !"},
                                                   {"strmsgWrongPassword", "Mot de passe incorrect."},
                                               });
}

Refusal checkDeliveryFilter(tdv::db::Database &db, const DeliveryListFilter &f)
{
    // A blank order or client is no filter and is not checked; a typed code is trimmed and must
    // exist, letter case aside.
    if (!f.order.trimmed().isEmpty() &&
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Commande_Client WHERE UPPER(Num_Commande) = UPPER(?)"),
                  {f.order.trimmed()})
                .toInt() == 0)
        return deliveryRefusal("strmsgOrderUnknown");
    if (!f.client.trimmed().isEmpty() &&
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Client WHERE UPPER(Code_client) = UPPER(?)"),
                  {f.client.trimmed()})
                .toInt() == 0)
        return deliveryRefusal("strmsgClientUnknown");
    // Setting the period flag or either date requires both dates, with from not after to. For
    // example, from 5 March and to 4 March gives strmsgPeriodeIncorrect, while equal dates pass.
    if (f.period || f.from.isValid() || f.to.isValid()) {
        if (!f.from.isValid())
            return deliveryRefusal("strmsgDebutPeriode");
        if (!f.to.isValid())
            return deliveryRefusal("strmsgFinPeriode");
        if (f.to < f.from)
            return deliveryRefusal("strmsgPeriodeIncorrect");
    }
    return {};
}

QList<DeliveryListRow> deliveryList(tdv::db::Database &db, const DeliveryListFilter &f)
{
    QString sql =
        QStringLiteral("SELECT L.Id_Livraison, L.Num_Livraison, L.Num_commande, L.Code_Client, K.nom, "
                       "L.Date_Livraison, L.Id_Facture, L.Valider, L.transf_fact FROM Livraison L LEFT "
                       "JOIN Client K ON K.Code_client = L.Code_Client WHERE 1 = 1");
    QVariantList params;
    if (!f.client.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND UPPER(L.Code_Client) = UPPER(?)");
        params << f.client.trimmed();
    }
    if (!f.order.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND UPPER(L.Num_commande) = UPPER(?)");
        params << f.order.trimmed();
    }
    if (f.state != DeliveryState::Both) {
        // A null Valider counts as false, so NotValidated (binding false = false) also lists rows
        // never flagged.
        sql += QStringLiteral(" AND COALESCE(L.Valider, ?) = ?");
        params << false << (f.state == DeliveryState::Validated);
    }
    // Only with both dates valid is there a date condition. To 10 March binds < 11 March, so any
    // time on the 10th still matches.
    if (f.from.isValid() && f.to.isValid()) {
        // Days from..to both included: a half-open range of dates.
        sql += QStringLiteral(" AND L.Date_Livraison >= ? AND L.Date_Livraison < ?");
        params << f.from << f.to.addDays(1);
    }
    // The identifier breaks ties between equal numbers, so the order is stable.
    sql += QStringLiteral(" ORDER BY L.Num_Livraison, L.Id_Livraison");
    QList<DeliveryListRow> out;
    for (const QVariantList &r : db.rows(sql, params)) {
        DeliveryListRow row;
        row.id = r.value(0).toString();
        row.number = r.value(1).toString();
        row.order = r.value(2).toString().trimmed();
        row.client = r.value(3).toString();
        row.clientName = r.value(4).toString();
        row.date = tdv::db::dateFromStorage(r.value(5));
        // A null invoice identifier gives 0.
        row.invoiceId = r.value(6).toInt();
        row.validated = r.value(7).toBool();
        row.invoiced = r.value(8).toBool();
        out << row;
    }
    return out;
}

Refusal mayEditDeliveryTemplate(tdv::db::Database &common, int userId, const QString &typedPassword)
{
    using statements::DesignRight;
    const DesignRight right = statements::designRight(common, userId, typedPassword);
    // Too low a level refuses with strmsgAccessLevel and detail "5" whatever the password; a wrong
    // password refuses; any other right allows.
    if (right == DesignRight::LevelTooLow)
        return deliveryRefusal("strmsgAccessLevel", QStringLiteral("5"));
    return right == DesignRight::WrongPassword ? deliveryRefusal("strmsgWrongPassword") : Refusal{};
}

} // namespace tdv::data
