#pragma once
// What a purchase unit of work answers: done, or refused with the
// translation key of its reason (section "Purchasing" of the translation
// store) and a detail appended to the text (a number, a code).
//
//   PurchaseOutcome out = deleteSupplierOrder(dm, id, true);
//   if (!out.ok()) messageBox(out.title(), out.text());

#include <QString>

namespace tdv::data {

struct PurchaseOutcome {
    QString refusal; // translation key, section "Purchasing"; empty: done
    QString detail;
    bool ok() const { return refusal.isEmpty(); }
    // The refusal in the interface language, followed by the detail.
    QString text() const;
    static PurchaseOutcome refused(const char *key, const QString &detail = {});
};

// A text of section "Purchasing".
QString purchaseText(const char *key);

} // namespace tdv::data
