/*
 * Adds three tabs to the supplier invoice card: per-line landed charges, invoice-wide charges, and
 * linked documents, plus archive controls placed in the card's header. InstallSupplierInvoicePages
 * registers, once, an extension that builds a LandedCostsPanel and an AttachmentsPanel for each
 * card and hooks them to the card's rebinding, closing and saving. Each command takes the
 * consulted invoice through consultedInvoice, calls the data layer, and then redisplays the rows
 * in RowTables keyed by the data layer's ids. LandedCostsPanel keeps a set of invoices whose
 * charges changed since their last recalculation; changed() adds to it, while recalculate() and a
 * successful save remove from it, and mayClose() reports what is left. Dialogs, choosers and the
 * preview are called through std::function members that the constructors fill, and scans are shown
 * as a one-page report built by scanPages.
 */
#include "purchasing/LandedCostPages.h"

#include "purchasing/TfmCategorieCharge.h"
#include "purchasing/TfmFactureFour.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/DataSource.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ui/PreviewWindow.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/RowTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using tdv::db::Currency;
using tdv::ui::Form;
using tdv::ui::kit::RowTable;
namespace d = tdv::data;

namespace {

// Captions come from the card's section; each lookup gives a key and the text to use for it.
const tdv::ui::Texts text(QStringLiteral("TfmFactureFour"));

// The title used by most message boxes in both panels.
QString information()
{
    return text("strstrInformation", QStringLiteral("Information"));
}

// Adds a named command button before the first spacer in the bar, so buttons keep the order of the
// calls. For a bar from page(), which holds [stretch, total], the first button goes in at 0 to
// give [b1, stretch, total], and the second goes in at 1 to give [b1, b2, stretch, total]. A bar
// with no spacer yet takes the button at its end.
QPushButton *button(QWidget *parent, QBoxLayout *bar, const char *name, const char *caption,
                    std::function<void()> run)
{
    auto *b = tdv::ui::named(new QPushButton(text(name, QString::fromUtf8(caption)), parent),
                             QString::fromLatin1(name));
    // Before a bar's stretch and total, when it has them.
    int at = bar->count();
    // Stops at the first spacer only; with none, `at` stays at the count and the button is
    // appended.
    for (int i = 0; i < bar->count(); ++i)
        if (bar->itemAt(i)->spacerItem()) {
            at = i;
            break;
        }
    bar->insertWidget(at, b);
    tdv::ui::connectAction(b, &QPushButton::clicked, parent, std::move(run));
    return b;
}

// A charge page: its grid (`stretched`: the column that takes the width)
// over a bar of commands ending with the bold total `footer`. The bar, for
// the commands; they come before the total.
QBoxLayout *page(QWidget *tab, RowTable *grid, int stretched, const char *footerName, QLabel **footer)
{
    auto *layout = new QVBoxLayout(tab);
    // `stretched` is a column index of the grid; the other columns keep the header's own resize
    // mode.
    grid->horizontalHeader()->setSectionResizeMode(stretched, QHeaderView::Stretch);
    layout->addWidget(grid, 1);
    auto *bar = new QHBoxLayout;
    // The stretch comes before the total, so button() inserts the commands to its left and the
    // total stays at the right edge.
    bar->addStretch();
    *footer = tdv::ui::named(new QLabel(tab), QString::fromLatin1(footerName));
    QFont f = (*footer)->font();
    f.setBold(true);
    f.setPointSize(9);
    (*footer)->setFont(f);
    bar->addWidget(*footer);
    layout->addLayout(bar);
    return bar;
}

// The parameters of one line charge on the invoice.
class TfrmEditCharge : public Form {
public:
    // Starts every field from the charge `c` being edited. The charge list comes from the data
    // layer's definitions, with each id kept as item data so chosen() can read it back.
    explicit TfrmEditCharge(QWidget *owner, TDataModule1 &dm, const d::InvoiceCharge &c)
        : Form(owner, QStringLiteral("TfrmEditCharge"))
    {
        setWindowTitle(text("Caption", QStringLiteral("Paramètres charge")));
        auto *rows = new QFormLayout;
        auto *article = tdv::ui::named(new QLabel(text("strstrArticle", QStringLiteral("Article")) +
                                                      QStringLiteral(" : ") + c.articleName,
                                                  this),
                                       QStringLiteral("lblArticle"));
        rows->addRow(article);
        charge_ = tdv::ui::named(new QComboBox(this), QStringLiteral("cbCharge"));
        for (const d::ChargeDefinition &def : d::chargeDefinitions(dm))
            charge_->addItem(def.name, def.id);
        // findData gives -1 when c.chargeId is not among the definitions, and std::max turns that
        // into 0, so the first definition is shown rather than no selection.
        charge_->setCurrentIndex(std::max(0, charge_->findData(c.chargeId)));
        mode_ = tdv::ui::named(new QComboBox(this), QStringLiteral("cbRepartition"));
        for (const char *m : {d::kModeUnitPrice, d::kModeWeight, d::kModeVolume})
            mode_->addItem(QString::fromLatin1(m));
        // The combo is not editable, so a mode that is not one of the three keeps the first item,
        // the unit-price mode.
        mode_->setCurrentText(c.mode);
        order_ = tdv::ui::named(new QSpinBox(this), QStringLiteral("edOrdre"));
        // QSpinBox clamps to its range, so an order of 1200 stored on the charge is shown and
        // returned as 999. The rate's range caps it at 1000 in the same way.
        order_->setRange(0, 999);
        order_->setValue(c.order);
        rate_ = tdv::ui::named(new QDoubleSpinBox(this), QStringLiteral("edTaux"));
        rate_->setRange(0, 1000);
        rate_->setDecimals(2);
        rate_->setValue(c.rate);
        vat_ = tdv::ui::named(new QCheckBox(text("chkTva", QStringLiteral("Inclure la TVA")), this),
                              QStringLiteral("chkTva"));
        vat_->setChecked(c.vat);
        vatRate_ = tdv::ui::named(new QDoubleSpinBox(this), QStringLiteral("edTauxTva"));
        vatRate_->setRange(0, 100);
        // The VAT rate is clamped to 0–100. It can be changed only while the VAT box is ticked,
        // and the toggled connection keeps it that way as the box changes.
        vatRate_->setValue(c.vatRate);
        vatRate_->setEnabled(c.vat);
        connect(vat_, &QCheckBox::toggled, vatRate_, &QWidget::setEnabled);
        rows->addRow(text("lblCharge", QStringLiteral("Charge :")), charge_);
        rows->addRow(text("lblRepartition", QStringLiteral("Répartir par :")), mode_);
        rows->addRow(text("lblOrdre", QStringLiteral("Ordre de traitement :")), order_);
        rows->addRow(text("lblTaux", QStringLiteral("Taux de la charge :")), rate_);
        rows->addRow(vat_);
        rows->addRow(text("lblTva", QStringLiteral("Tva :")), vatRate_);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(rows);
        layout->addLayout(buttonRow());
        addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), tdv::ui::mrOk);
        addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
        translate();
    }
    // Valid to read once execute() has returned mrOk. The values are listed in the order of
    // LineChargeParameters' fields.
    d::LineChargeParameters chosen() const
    {
        return {charge_->currentData().toInt(),
                mode_->currentText(),
                order_->value(),
                rate_->value(),
                vat_->isChecked(),
                vatRate_->value()};
    }

private:
    QComboBox *charge_, *mode_;
    QSpinBox *order_;
    QDoubleSpinBox *rate_, *vatRate_;
    QCheckBox *vat_;
};

// The link to another supplier invoice.
class TfrmEditDocLier : public Form {
public:
    // Edits or creates the link; `current` is empty for a new link. The invoice list starts with
    // an empty entry whose data is an empty string, and OK refuses that entry.
    TfrmEditDocLier(QWidget *owner, TDataModule1 &dm, const std::optional<d::InvoiceLink> &current)
        : Form(owner, QStringLiteral("TfrmEditDocLier"))
    {
        setWindowTitle(text("Caption", QStringLiteral("Lien document")));
        auto *rows = new QFormLayout;
        invoice_ = tdv::ui::named(new QComboBox(this), QStringLiteral("edPiece"));
        // With no current link, or a linked id no longer in the list, findData's -1 clamps to this
        // empty entry. OK then stays refused until an invoice is chosen.
        invoice_->addItem(QString(), QString());
        for (const auto &[invoiceId, label] : d::linkableInvoices(dm.mydb))
            invoice_->addItem(label, invoiceId);
        label_ = tdv::ui::named(new QLineEdit(this), QStringLiteral("edIntitule"));
        // The label is limited to 30 characters.
        label_->setMaxLength(30);
        if (current) {
            invoice_->setCurrentIndex(std::max(0, invoice_->findData(current->linkedId)));
            label_->setText(current->label);
        }
        path_ = tdv::ui::named(new QLabel(text("strstrPath", QStringLiteral("Chemin ")), this),
                               QStringLiteral("lblPath"));
        auto *locate = addButton(QStringLiteral("cmdLocaliser"),
                                 text("cmdLocaliser", QStringLiteral("&Localiser ..... (format GIF)")));
        // Only a file that readScanFile accepts becomes scan_. A refused file clears any earlier
        // choice, so entry() never carries a path that failed to read.
        connect(locate, &QPushButton::clicked, this, [this] {
            const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                              QStringLiteral("CompuServe GIF Image (*.gif)"));
            if (file.isEmpty())
                return;
            QByteArray bytes;
            if (d::Refusal r = d::readScanFile(file, &bytes); !r.ok()) {
                scan_.clear();
                warnBox(text("strstrImpossible", QStringLiteral("Impossible")), r.text());
                return;
            }
            scan_ = file;
            path_->setText(text("strstrPath", QStringLiteral("Chemin ")) + file);
        });
        rows->addRow(text("lblPiece", QStringLiteral("Pièce facture :")), invoice_);
        rows->addRow(text("lblIntitule", QStringLiteral("Intitulé :")), label_);
        rows->addRow(text("lblDocument", QStringLiteral("Document scanné :")), locate);
        rows->addRow(path_);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(rows);
        auto *bar = new QHBoxLayout;
        layout->addLayout(bar);
        // OK uses mrNone so that its click handler can check the invoice first and close with mrOk
        // only when one is chosen.
        auto *ok = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), tdv::ui::mrNone, bar);
        addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel, bar);
        connect(ok, &QPushButton::clicked, this, [this] {
            if (invoice_->currentData().toString().isEmpty()) {
                warnBox(text("strstrImpossible", QStringLiteral("Impossible")),
                        text("strmsgNumPiece", QStringLiteral("Numéro de pièce obligatoire")));
                return;
            }
            setModalResult(tdv::ui::mrOk);
        });
        translate();
    }
    // scan_ starts empty even when an existing link is edited, so the path is empty unless a new
    // file was located here.
    AttachmentsPanel::LinkEntry entry() const
    {
        return {invoice_->currentData().toString(), label_->text(), scan_};
    }

private:
    QComboBox *invoice_;
    QLineEdit *label_;
    QLabel *path_;
    QString scan_;
};

// The invoice the card shows in consultation; refused (told) otherwise.
QString consultedInvoice(TfmFactureFour &card)
{
    // Outside consultation the operation is refused with a message, as the comment above says.
    if (card.mode() != TfmFactureFour::Mode::Consultation)
        Form::refuseBox(information(),
                        text("strmsgMustExecuteOnBrowseMode",
                             QStringLiteral("Veuillez effectuer cette opération en mode consultation.")));
    const QString id = card.shownInvoice();
    // In consultation with no invoice shown, the command ends through abortSilently with no
    // message.
    if (id.isEmpty())
        tdv::abortSilently();
    return id;
}

// A scan in the report preview, as a page.
void showScan(QWidget *owner, const QByteArray &gif, const QString &title)
{
    // Used as the default `preview` of AttachmentsPanel; execute() shows the pages from scanPages.
    tdv::report::PreviewWindow window(owner);
    window.setPages(scanPages(gif, title));
    window.setDocumentTitle(title);
    window.execute();
}

} // namespace

// ---- landed costs ------------------------------------------------------------------------------

LandedCostsPanel::LandedCostsPanel(TfmFactureFour &card, TDataModule1 &dm, QWidget *lineTab,
                                   QWidget *globalTab)
    : QWidget(lineTab), card_(card), dm_(dm)
{
    // The panel is a child of lineTab, while each grid belongs to its own tab. The column entries
    // give a name, a caption, -1, an optional display format and an object name. Formats such as
    // "0.00" round for display only, so a 10.125 currency shows as "10.13".
    setObjectName(QStringLiteral("LandedCostsPanel"));
    lineGrid_ = new RowTable(lineTab, QStringLiteral("dbgChargeArticle"), QStringLiteral("TfmFactureFour"),
                             {{"ligne", "ID", -1, nullptr, "colChargeId"},
                              {"code", "Code article", -1, nullptr, "colChargeCode"},
                              {"name", "Désignation", -1, nullptr, "colChargeDesignation"},
                              {"charge", "Charge affectée", -1, nullptr, "colChargeNom"},
                              {"mode", "Répartition", -1, nullptr, "colChargeRepartition"},
                              {"order", "Ordre", -1, nullptr, "colChargeOrdre"},
                              {"rate", "Taux (%)", -1, "0.00", "colChargeTaux"},
                              {"price", "PU achat", -1, "0.00", "colChargePu"},
                              {"amount", "Montant", -1, "0.0000", "colChargeMontant"},
                              {"qty", "Qté", -1, "0.##", "colChargeQte"},
                              {"total", "Total", -1, "0.00", "colChargeTotal"}});
    // A double-click on any cell of the line grid opens the parameters of the current row.
    connect(lineGrid_, &QTableWidget::cellDoubleClicked, this,
            [this] { tdv::ui::guarded([this] { editParameters(); }); });
    QBoxLayout *lineBar = page(lineTab, lineGrid_, 2, "lblTotalChargeArticle", &lineTotal_);
    button(lineTab, lineBar, "cmnAddChargeArticle", "Ajouter charges", [this] { addLineCharges(); });
    button(lineTab, lineBar, "cmnDeleteChargeArticle", "Supprimer charges", [this] { deleteLineCharge(); });
    button(lineTab, lineBar, "cmnRapatrierCharge", "Importer les charges", [this] { importCharges(); });
    button(lineTab, lineBar, "cmnSettingLocale", "Modifier les paramètres", [this] { editParameters(); });
    button(lineTab, lineBar, "cmnMajQuantite", "Mettre à jour quantités && prix",
           [this] { updateQuantities(); });
    button(lineTab, lineBar, "cmnRecalculerCharges", "Recalculer les charges", [this] { recalculate(); });

    globalGrid_ =
        new RowTable(globalTab, QStringLiteral("dbgChargeGlobale"), QStringLiteral("TfmFactureFour"),
                     {{"ligne", "ID", -1, nullptr, "colGlobaleId"},
                      {"charge", "Charge", -1, nullptr, "colGlobaleCharge"},
                      {"mode", "Répartition", -1, nullptr, "colGlobaleRepartition"},
                      {"amount", "Montant", -1, "0.00", "colGlobaleMontant"}});
    // On the global grid only a click on column 3, the amount, edits the amount.
    connect(globalGrid_, &QTableWidget::cellClicked, this, [this](int, int column) {
        if (column == 3)
            tdv::ui::guarded([this] { editGlobalAmount(); });
    });
    QBoxLayout *globalBar = page(globalTab, globalGrid_, 1, "lblTotalChargeGlobale", &globalTotal_);
    button(globalTab, globalBar, "cmnAddChargeFacture", "Ajouter charges", [this] { addGlobalCharges(); });
    button(globalTab, globalBar, "cmnDeleteChrageFacture", "Supprimer charges",
           [this] { deleteGlobalCharge(); });
    button(globalTab, globalBar, "cmnEditMontant", "Insérer/modifier montant",
           [this] { editGlobalAmount(); });
    button(globalTab, globalBar, "cmnRecalculerGlobales", "Recalculer les charges",
           [this] { recalculate(); });
    // The panel's widgets all live in the two tabs, so the panel itself is hidden. It only holds
    // the commands and the set of stale invoices.
    hide();

    // The default dialogs behind the commands; each gives an empty optional when the user cancels.
    chooseCharges = [this](bool lineCharges) { return TfrmListeCharge::choose(&card_, lineCharges); };
    parameters = [this](const d::InvoiceCharge &c) -> std::optional<d::LineChargeParameters> {
        TfrmEditCharge dialog(&card_, dm_, c);
        if (dialog.execute() != tdv::ui::mrOk)
            return std::nullopt;
        return dialog.chosen();
    };
    // The current amount is offered with two decimals in the C locale. A comma is taken as the
    // decimal point, so "12,5" becomes 12.5. An empty or unreadable answer gives nullopt.
    amount = [this](const QString &caption, const QString &prompt, double current) -> std::optional<double> {
        const QString typed =
            tdv::ui::inputBox(caption, prompt, QLocale::c().toString(current, 'f', 2), &card_);
        bool ok = false;
        const double v =
            QLocale::c().toDouble(typed.trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
        if (!ok)
            return std::nullopt;
        return v;
    };
}

QString LandedCostsPanel::invoiceId()
{
    return consultedInvoice(card_);
}

// Works for any data-layer outcome with ok() and text(). A failure is refused with the outcome's
// own text.
template <class Outcome> void LandedCostsPanel::check(const Outcome &out)
{
    if (!out.ok())
        Form::refuseBox(information(), out.text());
}

// The shown invoice is marked stale before the redisplay, so mayClose and upToDate see every
// change made through these commands.
void LandedCostsPanel::changed()
{
    stale_.insert(card_.shownInvoice());
    showInvoice();
}

// Asks the per-invoice overload about the invoice the card shows now.
bool LandedCostsPanel::upToDate() const
{
    return upToDate(card_.shownInvoice());
}

// Called after a save: `yes` when the save's refresh succeeded, otherwise the invoice stays or
// becomes stale.
void LandedCostsPanel::markUpToDate(const QString &invoiceId, bool yes)
{
    if (yes)
        stale_.remove(invoiceId);
    else
        stale_.insert(invoiceId);
}

// Ids are sorted so that the listed numbers and `first` do not depend on the set's order. For
// stale ids {"B", "A"} that both still exist, the message lists A's number and then B's, and
// `first` is "A". With no stale invoice left, closing goes ahead at once.
bool LandedCostsPanel::mayClose()
{
    QStringList ids = stale_.values();
    ids.sort();
    QStringList numbers;
    QString first;
    for (const QString &id : ids) {
        const std::optional<QString> number = d::landedInvoiceNumber(dm_, id);
        if (!number) { // deleted since: nothing left to recalculate
            stale_.remove(id);
            continue;
        }
        numbers << *number;
        if (first.isEmpty())
            first = id;
    }
    if (numbers.isEmpty())
        return true;
    // When the card shows an invoice that is up to date, it switches to the first stale one, so
    // the invoice named in the message is the one on screen.
    if (card_.mode() == TfmFactureFour::Mode::Consultation && !stale_.contains(card_.shownInvoice()))
        card_.showInvoice(first);
    return Form::warnBox(information(),
                         text("strmsgPleaseRecalcul", QStringLiteral("Veuillez recalculer la pièce")) +
                             QStringLiteral(" : ") + numbers.join(QStringLiteral(", ")));
}

// Fills both grids only in consultation with an invoice shown. Otherwise both grids are emptied
// and both totals left blank. setRows puts the rows back in the data layer's order with the first
// row current.
void LandedCostsPanel::showInvoice()
{
    const bool shown = card_.mode() == TfmFactureFour::Mode::Consultation && !card_.shownInvoice().isEmpty();
    QList<RowTable::Row> rows;
    Currency lineSum, globalSum;
    if (shown)
        for (const d::InvoiceCharge &c : d::invoiceLineCharges(dm_, card_.shownInvoice())) {
            // The per-unit charge includes the VAT part. Each line's total is rounded back to a
            // Currency before summing, so a 2.50 per-unit charge on a quantity of 3 adds 7.50 to
            // lineSum.
            const Currency perUnit = c.amountHt + c.amountTva;
            const Currency total = Currency::fromDouble(perUnit.toDouble() * c.quantity);
            lineSum += total;
            rows.append({c.ligneId,
                         {c.ligneId, c.articleCode, c.articleName, c.chargeName, c.mode, c.order, c.rate,
                          QVariant::fromValue(c.unitPrice), QVariant::fromValue(perUnit), c.quantity,
                          QVariant::fromValue(total)}});
        }
    lineGrid_->setRows(rows);
    rows.clear();
    if (shown)
        for (const d::InvoiceCharge &c : d::invoiceGlobalCharges(dm_, card_.shownInvoice())) {
            // The global total adds only the amounts before tax.
            globalSum += c.amountHt;
            rows.append({c.ligneId, {c.ligneId, c.chargeName, c.mode, QVariant::fromValue(c.amountHt)}});
        }
    globalGrid_->setRows(rows);
    lineTotal_->setText(shown ? lineSum.toString(2) : QString());
    globalTotal_->setText(shown ? globalSum.toString(2) : QString());
}

// The invoice is checked before the chooser opens, so a refusal comes before any dialog. A choice
// with no charges counts as a cancel. The id is returned through `id` for the caller's data-layer
// call.
std::optional<ChargeChoice> LandedCostsPanel::pickCharges(bool lineCharges, QString *id)
{
    *id = invoiceId();
    std::optional<ChargeChoice> choice = chooseCharges(lineCharges);
    if (!choice || choice->chargeIds.isEmpty())
        return std::nullopt;
    return choice;
}

// With no current row nothing happens. After the deletion the invoice becomes stale through
// changed(), and the user is told to recalculate.
void LandedCostsPanel::deleteCharge(RowTable *grid)
{
    const QString id = invoiceId();
    const QVariant row = grid->currentKey();
    if (row.isNull())
        return;
    check(d::deleteInvoiceCharge(dm_, id, row.toInt()));
    changed();
    Form::informBox(information(),
                    text("strmsgPleaseRecalcul", QStringLiteral("Veuillez recalculer la pièce")));
}

// Finds the full charge in a fresh list from the data layer, choosing the line or the global list
// by which grid is passed. `edit` returns false on cancel, and then nothing is refreshed. If the
// row's charge is no longer found, nothing happens.
void LandedCostsPanel::editCharge(
    RowTable *grid, const std::function<bool(const QString &id, const d::InvoiceCharge &)> &edit)
{
    const QString id = invoiceId();
    const QVariant row = grid->currentKey();
    if (row.isNull())
        return;
    for (const d::InvoiceCharge &c :
         grid == lineGrid_ ? d::invoiceLineCharges(dm_, id) : d::invoiceGlobalCharges(dm_, id))
        if (c.ligneId == row.toInt()) {
            if (!edit(id, c))
                return;
            changed();
            // changed() rebuilds the rows with the first row current, so the edited charge is
            // selected again by its key.
            grid->selectKey(c.ligneId);
            return;
        }
}

void LandedCostsPanel::addLineCharges()
{
    QString id;
    const std::optional<ChargeChoice> choice = pickCharges(true, &id);
    if (!choice)
        return;
    QString article;
    // When the charges are not for all articles, they go to the article of the card's current
    // invoice line, and the command stops when the card has no line. With allArticles, `article`
    // stays empty.
    if (!choice->allArticles) {
        tdv::db::DataSet *lines = card_.linesSource()->dataSet();
        if (!lines || lines->isEmpty())
            return;
        article = lines->fieldByName(QStringLiteral("Code_article"))->asString();
    }
    check(d::addLineCharges(dm_, id, choice->chargeIds, article));
    changed();
}

void LandedCostsPanel::deleteLineCharge()
{
    deleteCharge(lineGrid_);
}

// Asks before importing. The count and any articles without charges are reported, and a
// recalculation runs only when at least one charge was added.
void LandedCostsPanel::importCharges()
{
    const QString id = invoiceId();
    if (!Form::askYesNo(
            text("strstrChargeArticle", QStringLiteral("Charges articles")),
            text("strmsgImportCharges",
                 QStringLiteral("Importer toutes les charges renseignées sur la fiche des articles ?"))))
        return;
    const d::ChargeImport done = d::importArticleCharges(dm_, id);
    check(done);
    changed();
    QString message =
        text("strmsgChargesImported", QStringLiteral("Charges importées : ")) + QString::number(done.added);
    if (!done.withoutCharges.isEmpty())
        message += QLatin1Char('\n') +
                   text("strmsgArticlesWithoutCharges", QStringLiteral("Articles sans charges : ")) +
                   done.withoutCharges.join(QStringLiteral(", "));
    Form::informBox(information(), message);
    if (done.added > 0)
        recalculate();
}

void LandedCostsPanel::editParameters()
{
    editCharge(lineGrid_, [this](const QString &id, const d::InvoiceCharge &c) {
        const std::optional<d::LineChargeParameters> p = parameters(c);
        if (!p)
            return false;
        check(d::setLineChargeParameters(dm_, id, c.ligneId, *p));
        return true;
    });
}

// The count of processed lines is padded to two digits: 7 shows as "07", while 123 stays "123".
void LandedCostsPanel::updateQuantities()
{
    const QString id = invoiceId();
    const d::QuantityUpdate done = d::updateChargeQuantitiesPrices(dm_, id);
    check(done);
    changed();
    Form::informBox(text("strstrConfirmation", QStringLiteral("Confirmation")),
                    text("strmsgArticleTraiter", QStringLiteral("Articles traités")) + QStringLiteral(" : ") +
                        QStringLiteral("%1").arg(done.lines, 2, 10, QLatin1Char('0')));
}

void LandedCostsPanel::addGlobalCharges()
{
    QString id;
    const std::optional<ChargeChoice> choice = pickCharges(false, &id);
    if (!choice)
        return;
    check(d::addGlobalCharges(dm_, id, choice->chargeIds));
    changed();
}

void LandedCostsPanel::deleteGlobalCharge()
{
    deleteCharge(globalGrid_);
}

void LandedCostsPanel::editGlobalAmount()
{
    // An amount that is zero, negative or NaN (the `!(x > 0)` form also rejects NaN) is taken as a
    // cancel, with no message.
    editCharge(globalGrid_, [this](const QString &id, const d::InvoiceCharge &c) {
        // The amount is the data layer's to accept (level 4 whichever way it is typed).
        CheckAccessLevel(4);
        const std::optional<double> typed = amount(
            text("strstrChargeAmount", QStringLiteral("Montant de la charge")) + QStringLiteral(" : ") +
                c.chargeName,
            text("strmsgEnterChargeAmount", QStringLiteral("Veuillez indiquer le montant de la charge (HT)")),
            c.amountHt.toDouble());
        if (!typed || !(*typed > 0))
            return false;
        check(d::setGlobalChargeAmount(dm_, id, c.ligneId, *typed));
        return true;
    });
}

// On failure the result of warnBox is returned and the invoice stays stale. On success the invoice
// leaves the stale set and the card shows it again.
bool LandedCostsPanel::recalculate()
{
    const QString id = invoiceId();
    const d::LandedResult r = d::recalculateLandedCosts(dm_, id);
    if (!r.ok())
        return Form::warnBox(text("strstrError", QStringLiteral("Erreur")), r.text());
    stale_.remove(id);
    card_.showInvoice(id);
    return true;
}

// ---- scans and links ---------------------------------------------------------------------------

AttachmentsPanel::AttachmentsPanel(TfmFactureFour &card, TDataModule1 &dm, QWidget *parent)
    : QWidget(parent), card_(card), dm_(dm)
{
    // Builds the archive label and menu in a separate widget that the installation places in the
    // card's header, and the links grid with its command bar in the tab itself.
    setObjectName(QStringLiteral("tsDocLier"));
    auto *layout = new QVBoxLayout(this);
    // The archive's state and commands go to the card's header.
    archiveControls_ = tdv::ui::named(new QWidget(this), QStringLiteral("pnlArchivage"));
    auto *archiveBar = new QHBoxLayout(archiveControls_);
    archiveBar->setContentsMargins(0, 0, 0, 0);
    archived_ = tdv::ui::named(new QLabel(archiveControls_), QStringLiteral("lblArchiver"));
    archiveBar->addWidget(archived_);
    auto *archiving = tdv::ui::named(new QToolButton(archiveControls_), QStringLiteral("btnArchivage"));
    archiving->setText(text("btnArchivage", QStringLiteral("Archivage")));
    archiving->setPopupMode(QToolButton::InstantPopup);
    archiving->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(archiving);
    archiving->setMenu(menu);
    // Each menu action is named after its key and runs the given member function through
    // connectAction.
    const auto command = [this, menu](const char *name, const char *caption,
                                      void (AttachmentsPanel::*run)()) {
        QAction *a = menu->addAction(text(name, QString::fromUtf8(caption)));
        a->setObjectName(QString::fromLatin1(name));
        tdv::ui::connectAction(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    };
    command("cmnAddArchive", "Archiver une pièce", &AttachmentsPanel::archive);
    command("cmnDeletePiece", "Supprimer une archive", &AttachmentsPanel::deleteArchive);
    command("cmnShowArchive", "Visualiser une archive", &AttachmentsPanel::previewArchive);
    archiveBar->addWidget(archiving);
    archiveBar->addStretch();
    archiveControls_->hide(); // until the card's header takes it
    grid_ = new RowTable(this, QStringLiteral("dbgDocLier"), QStringLiteral("TfmFactureFour"),
                         {{"id", "ID", -1, nullptr, "colLienId"},
                          {"label", "Intitulé", -1, nullptr, "colLienIntitule"},
                          {"number", "Facture n°", -1, nullptr, "colLienFacture"},
                          {"date", "Date", -1, nullptr, "colLienDate"},
                          {"supplier", "Fournisseur", -1, nullptr, "colLienFournisseur"},
                          {"scan", "Document", -1, nullptr, "colLienDocument"}});
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(grid_, 1);
    auto *linkBar = new QHBoxLayout;
    // These buttons are added before the bar's stretch, so button() appends them in order and the
    // stretch added after them keeps them at the left.
    button(this, linkBar, "cmnAddDocLier", "Lier un document", [this] { addLink(); });
    button(this, linkBar, "cmnEditDocLier", "Modifier le lien", [this] { editLink(); });
    button(this, linkBar, "cmnDeleteDocLier", "Supprimer le lien", [this] { deleteLink(); });
    button(this, linkBar, "cmnPreviewDocLier", "Visualiser le document", [this] { previewLink(); });
    linkBar->addStretch();
    layout->addLayout(linkBar);

    // The default sources for a scan file, a link entry and a preview; each dialog has the card as
    // its parent.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(&card_, QString(), QString(),
                                            QStringLiteral("GIF Image File (*.gif)"));
    };
    editEntry = [this](const std::optional<d::InvoiceLink> &current) -> std::optional<LinkEntry> {
        TfrmEditDocLier dialog(&card_, dm_, current);
        if (dialog.execute() != tdv::ui::mrOk)
            return std::nullopt;
        return dialog.entry();
    };
    preview = [this](const QByteArray &gif, const QString &title) { showScan(&card_, gif, title); };
}

QString AttachmentsPanel::invoiceId()
{
    return consultedInvoice(card_);
}

// An empty path, as a cancelled file dialog gives, means no scan. A path that readScanFile refuses
// is refused with its text.
std::optional<QByteArray> AttachmentsPanel::scanFrom(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    if (d::Refusal r = d::readScanFile(path, &bytes); !r.ok())
        Form::refuseBox(text("strstrImpossible", QStringLiteral("Impossible")), r.text());
    return bytes;
}

void AttachmentsPanel::showInvoice()
{
    // Only in consultation is there an invoice. Otherwise the archive answer is left blank and the
    // grid emptied.
    const QString id = card_.mode() == TfmFactureFour::Mode::Consultation ? card_.shownInvoice() : QString();
    archived_->setText(text("lblPieceArchiver", QStringLiteral("Pièce archivée : ")) +
                       (id.isEmpty()                      ? QString()
                        : d::invoiceArchive(dm_.mydb, id) ? text("strstrOui", QStringLiteral("Oui"))
                                                          : text("strstrNon", QStringLiteral("Non"))));
    // Rows are keyed by link id, which editLink, deleteLink and previewLink read back through
    // currentKey.
    QList<RowTable::Row> rows;
    if (!id.isEmpty())
        for (const d::InvoiceLink &l : d::invoiceLinks(dm_.mydb, id))
            rows.append({l.id,
                         {l.id, l.label, l.number, l.date, l.supplier,
                          l.hasScan ? text("strstrOui", QStringLiteral("Oui"))
                                    : text("strstrNon", QStringLiteral("Non"))}});
    grid_->setRows(rows);
}

// The invoice is checked first, then the access level, then a file is asked for. Cancelling the
// file dialog stops without storing.
void AttachmentsPanel::archive()
{
    const QString id = invoiceId();
    CheckAccessLevel(4);
    const std::optional<QByteArray> scan = scanFrom(chooseFile());
    if (!scan)
        return;
    if (d::Refusal r = d::storeInvoiceArchive(dm_, id, *scan); !r.ok())
        Form::refuseBox(information(), r.text());
    showInvoice();
}

void AttachmentsPanel::deleteArchive()
{
    const QString id = invoiceId();
    if (d::Refusal r = d::deleteInvoiceArchive(dm_, id); !r.ok())
        Form::refuseBox(information(), r.text());
    showInvoice();
}

// Reads the shown invoice directly, not through consultedInvoice, so a preview is not limited to
// consultation. With no invoice or no archive the user is told so with the information icon.
void AttachmentsPanel::previewArchive()
{
    const QString id = card_.shownInvoice();
    const std::optional<QByteArray> scan = id.isEmpty() ? std::nullopt : d::invoiceArchive(dm_.mydb, id);
    if (!scan)
        Form::refuseBox(information(),
                        text("strmsgPieceNotArchiver", QStringLiteral("La pièce n'est pas archivée...")),
                        tdv::ui::Icon::Information);
    preview(*scan, text("strstrDocument", QStringLiteral("Document")));
}

// A new link needs access level 3. A link entry without a located file is stored with no scan.
void AttachmentsPanel::addLink()
{
    const QString id = invoiceId();
    CheckAccessLevel(3);
    const std::optional<LinkEntry> e = editEntry(std::nullopt);
    if (!e)
        return;
    if (d::Refusal r = d::addInvoiceLink(dm_, id, {e->linkedId, e->label, scanFrom(e->scanPath)}); !r.ok())
        Form::refuseBox(information(), r.text());
    showInvoice();
}

// Finds the link in a fresh list by the grid's key and opens the dialog on it. After the
// redisplay, which makes the first row current, the edited link is selected again.
void AttachmentsPanel::editLink()
{
    const QString id = invoiceId();
    const QVariant key = grid_->currentKey();
    if (key.isNull())
        return;
    CheckAccessLevel(3);
    for (const d::InvoiceLink &l : d::invoiceLinks(dm_.mydb, id))
        if (l.id == key.toInt()) {
            const std::optional<LinkEntry> e = editEntry(l);
            if (!e)
                return;
            if (d::Refusal r =
                    d::editInvoiceLink(dm_, id, l.id, {e->linkedId, e->label, scanFrom(e->scanPath)});
                !r.ok())
                Form::refuseBox(information(), r.text());
            showInvoice();
            grid_->selectKey(l.id);
            return;
        }
}

void AttachmentsPanel::deleteLink()
{
    const QString id = invoiceId();
    const QVariant key = grid_->currentKey();
    if (key.isNull())
        return;
    if (d::Refusal r = d::deleteInvoiceLink(dm_, id, key.toInt()); !r.ok())
        Form::refuseBox(information(), r.text());
    showInvoice();
}

// Needs only the grid's current link, not the invoice mode. A link with an empty scan is refused
// rather than previewed.
void AttachmentsPanel::previewLink()
{
    const QVariant key = grid_->currentKey();
    if (key.isNull())
        return;
    const QByteArray scan = d::invoiceLinkScan(dm_.mydb, key.toInt());
    if (scan.isEmpty())
        Form::refuseBox(information(),
                        text("strmsgLinkNoScan", QStringLiteral("Ce lien n'a pas de document scanné.")),
                        tdv::ui::Icon::Information);
    preview(scan, text("strstrDocumentLier", QStringLiteral("Document lié")));
}

// ---- the scan as a page ------------------------------------------------------------------------

tdv::report::PreparedReport scanPages(const QByteArray &gif, const QString &title)
{
    using namespace tdv::report;
    // Builds a one-page report over a single-row data source whose "document" field holds the GIF
    // bytes. The master-data band prints once per row, so it prints once.
    Report report;
    report.setName(title);
    ReportPage *page = report.addPage();
    page->setMargins(10, 10, 10, 10);
    // 184 x 266 mm, centred across the 190 mm between the margins.
    Band *band = page->addBand(BandType::MasterData, QStringLiteral("Document"), 268);
    band->setDataSet(QStringLiteral("Document"));
    auto picture = std::make_unique<PictureObject>();
    picture->setName(QStringLiteral("Picture1"));
    // The x of 3 centres the picture: (190 − 184) / 2 = 3.
    picture->setGeometry(3, 1, 184, 266);
    picture->setDataField(QStringLiteral("<Document.\"document\">"));
    picture->setScale(PictureObject::Scale::Fit);
    band->addObject(std::move(picture));
    MemoryDataSource source(QStringLiteral("Document"), {QStringLiteral("document")});
    source.addRow({gif});
    ReportEngine engine(report);
    engine.addDataSource(&source);
    return engine.prepare();
}

// ---- installation ----------------------------------------------------------------------------

void InstallSupplierInvoicePages()
{
    // Later calls return at once, so each card gets the pages from a single registered extension.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Runs for each card. It creates the tabs and panels as children of the card's tab widget and
    // binds the panels to the card's hooks.
    TfmFactureFour::extensions().push_back([](TfmFactureFour &card, QTabWidget *tabs) {
        TDataModule1 &dm = *DataModule1;
        auto *lineTab = tdv::ui::named(new QWidget(tabs), QStringLiteral("tsChargeArticle"));
        auto *globalTab = tdv::ui::named(new QWidget(tabs), QStringLiteral("tsChargeGlobale"));
        auto *landed = new LandedCostsPanel(card, dm, lineTab, globalTab);
        tabs->addTab(lineTab, text("tsChargeArticle", QStringLiteral("&Charges/Articles")));
        tabs->addTab(globalTab, text("tsChargeGlobale", QStringLiteral("C&harges globales")));
        auto *attachments = new AttachmentsPanel(card, dm, tabs);
        tabs->addTab(attachments, text("tsDocLier", QStringLiteral("&Documents liés")));
        // The archive controls are shown only here, as the card's header takes them.
        attachments->archiveControls()->show();
        card.headerRows().addWide(attachments->archiveControls());
        // Each rebind of the card refreshes both panels from the invoice now shown.
        card.reboundHooks.push_back([landed, attachments] {
            landed->showInvoice();
            attachments->showInvoice();
        });
        // Closing with charges changed since the last recalculation is refused.
        card.closeChecks.push_back([landed] { return landed->mayClose(); });
        // A save brings the charges and cost prices up to date in its transaction.
        card.invoiceEdit().afterSave = [&dm, landed](tdv::db::Database &, const QString &id) {
            // The save's refresh decides whether the saved invoice leaves or joins the stale set
            // that mayClose reports.
            const d::LandedResult r = d::refreshLandedCostsInSave(dm, id);
            landed->markUpToDate(id, r.ok());
        };
    });
}
