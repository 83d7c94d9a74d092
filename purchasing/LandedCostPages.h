#pragma once
// The supplier invoice card's landed-cost and attachment pages, added to
// every card through TfmFactureFour::extensions:
// - "&Charges/Articles" and "C&harges globales": the invoice's line and
//   global charges with their commands (in consultation, level 4), and
//   "Recalculer les charges"; every change leaves the charges to
//   recalculate and the card refuses to close until then;
// - "&Documents liés": the archived scan ("Archiver une pièce",
//   "Supprimer une archive", "Visualiser une archive") and the links to
//   other supplier invoices with their own scans.
// A save recalculates the charges inside its transaction.
//
//   InstallSupplierInvoicePages();                  // once, at program start
//   auto *page = dynamic_cast<LandedCostsPanel *>(card.findChild<QWidget *>("LandedCostsPanel"));
//   page->chooseCharges = [](bool) { return ChargeChoice{{3}, true}; };   // tests answer the picker
//
// The work is the data layer's (datalayer/purchasing/LandedCosts.h,
// InvoiceAttachments.h).

#include "datalayer/purchasing/InvoiceAttachments.h"
#include "datalayer/purchasing/LandedCosts.h"
#include "platform/report/PreparedReport.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class TDataModule1;
class TfmFactureFour;
namespace tdv::ui::kit {
class RowTable;
}

void InstallSupplierInvoicePages();

// A scan as the report engine's page: A4 portrait, 10 mm margins, the
// picture filling the page (the preview of an archive or a link).
tdv::report::PreparedReport scanPages(const QByteArray &gif, const QString &title);

struct ChargeChoice {
    QList<int> chargeIds;
    bool allArticles = true;
};

class LandedCostsPanel : public QWidget {
public:
    LandedCostsPanel(TfmFactureFour &card, TDataModule1 &dm, QWidget *lineTab, QWidget *globalTab);

    void showInvoice(); // the card's shown invoice (nothing while editing)
    // Whether the charges of the invoice shown (or of `invoiceId`) were
    // recalculated since their last change. Each invoice keeps its own
    // state, so moving to another invoice neither clears nor inherits it.
    bool upToDate() const;
    bool upToDate(const QString &invoiceId) const { return !stale_.contains(invoiceId); }
    void markUpToDate(const QString &invoiceId, bool yes);
    // The close check: true when no invoice (still stored) was left with
    // stale charges; otherwise tells which, shows the first one and
    // answers false.
    bool mayClose();

    // Line and global commands; each refused (told) outside consultation.
    void addLineCharges();
    void deleteLineCharge();
    void importCharges();
    void editParameters();
    void updateQuantities();
    void addGlobalCharges();
    void deleteGlobalCharge();
    void editGlobalAmount(); // the menu command and the click on an amount cell
    bool recalculate();

    // The picker (global: without the choice of articles), the parameter
    // dialog and the amount box; tests answer them.
    std::function<std::optional<ChargeChoice>(bool lineCharges)> chooseCharges;
    std::function<std::optional<tdv::data::LineChargeParameters>(const tdv::data::InvoiceCharge &)>
        parameters;
    std::function<std::optional<double>(const QString &caption, const QString &prompt, double current)>
        amount;

    tdv::ui::kit::RowTable *lineGrid() const { return lineGrid_; }
    tdv::ui::kit::RowTable *globalGrid() const { return globalGrid_; }

private:
    QString invoiceId(); // refused (told) unless a stored invoice is shown in consultation
    void changed();
    // The commands' common steps: the picker's choice (none: cancelled or
    // empty) for the invoice shown; the deletion of `grid`'s current charge;
    // the change `edit` makes to it (false: nothing changed).
    std::optional<ChargeChoice> pickCharges(bool lineCharges, QString *id);
    void deleteCharge(tdv::ui::kit::RowTable *grid);
    void editCharge(tdv::ui::kit::RowTable *grid,
                    const std::function<bool(const QString &id, const tdv::data::InvoiceCharge &)> &edit);
    template <class Outcome> void check(const Outcome &out);

    TfmFactureFour &card_;
    TDataModule1 &dm_;
    tdv::ui::kit::RowTable *lineGrid_ = nullptr, *globalGrid_ = nullptr;
    QLabel *lineTotal_ = nullptr, *globalTotal_ = nullptr;
    QSet<QString> stale_; // invoices whose charges changed since their recalculation
};

class AttachmentsPanel : public QWidget {
public:
    AttachmentsPanel(TfmFactureFour &card, TDataModule1 &dm, QWidget *parent);

    void showInvoice();
    void archive();
    void deleteArchive();
    void previewArchive();
    void addLink();
    void editLink();
    void deleteLink();
    void previewLink(); // the selected link's scan

    // The scan file (empty: cancelled), the link entry (linked invoice id
    // and label, `current` when editing), and the preview of a scan; tests
    // answer them.
    std::function<QString()> chooseFile;
    struct LinkEntry {
        QString linkedId, label, scanPath;
    };
    std::function<std::optional<LinkEntry>(const std::optional<tdv::data::InvoiceLink> &current)> editEntry;
    std::function<void(const QByteArray &gif, const QString &title)> preview;

    tdv::ui::kit::RowTable *grid() const { return grid_; }
    QLabel *archivedLabel() const { return archived_; }
    // "Pièce archivée : Oui/Non" and the drop-down "Archivage" (store,
    // delete, preview the scan), which the card shows in its header.
    QWidget *archiveControls() const { return archiveControls_; }

private:
    QString invoiceId();
    std::optional<QByteArray> scanFrom(const QString &path); // refused (told) when the file fails the checks

    TfmFactureFour &card_;
    TDataModule1 &dm_;
    tdv::ui::kit::RowTable *grid_ = nullptr;
    QLabel *archived_ = nullptr;
    QWidget *archiveControls_ = nullptr;
};
