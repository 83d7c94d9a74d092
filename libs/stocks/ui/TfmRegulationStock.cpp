/*
 * Shows the stock regulation grid and drives tdv::data::StockRegulation from it. regulation_ holds
 * the counts: reload copies its rows into rows_ and fill repaints the grid from rows_, so every
 * change goes through the store and comes back. A count typed in the "Physique" cell reaches
 * typeCount through the cellChanged handler, which filling_ mutes while fill writes its own cells.
 * In the article layout the constructor resets the counts and refreshes the theoretical stock
 * before the first reload. The four commands then reset or clear the counts, preview the report,
 * or run the regulation after three questions.
 */
#include "libs/stocks/ui/TfmRegulationStock.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/RegulationReport.h"
#include "datalayer/stock/TheoreticalStock.h"
#include "libs/stocks/ui/StocksModule.h"
#include "platform/ui/Guard.h"
#include "shell/TPrevi.h"
#include "shell/TfmWait.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace stocks {

TfmRegulationStock::TfmRegulationStock(QWidget *owner, StocksModule &dm)
    : Form(owner, QStringLiteral("TfmRegulationStock")), dm_(dm),
      regulation_((dm.OpenLibraryDatabase(), dm.program()))
{
    // Editions "stock" and "expert" get the 9-column warehouse layout; any other edition gets the
    // 7-column article layout and the preparation pass below.
    perWarehouse_ = Edition == QLatin1String("stock") || Edition == QLatin1String("expert");
    setWindowTitle(text("strstrRegulationStock", QStringLiteral("Régulation de stocks")));
    auto *layout = new QVBoxLayout(this);
    auto *commands = new QHBoxLayout;
    layout->addLayout(commands);
    cmdUpdateRegulation = addButton(QStringLiteral("cmdUpdateRegulation"),
                                    QStringLiteral("&Lancer la régulation"), tdv::ui::mrNone, commands);
    cmdRazStock =
        addButton(QStringLiteral("cmdRazStock"), QStringLiteral("&Raz stock"), tdv::ui::mrNone, commands);
    cmdPreview =
        addButton(QStringLiteral("cmdPreview"), QStringLiteral("&Générer l'etat"), tdv::ui::mrNone, commands);
    cmdRefresh = addButton(QStringLiteral("cmdRefresh"), QStringLiteral("R&afraîchir la liste"),
                           tdv::ui::mrNone, commands);
    commands->addStretch();

    dbgRegul = new QTableWidget(this);
    dbgRegul->setObjectName(perWarehouse_ ? QStringLiteral("dbgRegulMultiDepot")
                                          : QStringLiteral("dbgRegulArticle"));
    dbgRegul->verticalHeader()->setDefaultSectionSize(25);
    dbgRegul->verticalHeader()->hide();
    dbgRegul->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each branch is one comma expression that sets the column count and its labels together;
    // "Physique" falls at index 5 in the first layout and 3 in the second, and countColumn must
    // match.
    if (perWarehouse_)
        dbgRegul->setColumnCount(9),
            dbgRegul->setHorizontalHeaderLabels(
                {QStringLiteral("Code ") + EntityWord, QStringLiteral("Article"),
                 QStringLiteral("Désignation"), QStringLiteral("Réel article"),
                 QStringLiteral("Réel ") + EntityWord, QStringLiteral("Physique"), QStringLiteral("Ecart"),
                 QStringLiteral("Min."), QStringLiteral("Max.")});
    else
        dbgRegul->setColumnCount(7),
            dbgRegul->setHorizontalHeaderLabels({QStringLiteral("Article"), QStringLiteral("Désignation"),
                                                 QStringLiteral("Stock réel"), QStringLiteral("Physique"),
                                                 QStringLiteral("Ecart"), QStringLiteral("Min."),
                                                 QStringLiteral("Max.")});
    layout->addWidget(dbgRegul, 1);
    connect(dbgRegul, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // fill's own setItem calls emit cellChanged too; without the filling_ test each repainted
        // cell would be taken as a typed count. Only the count column is handled.
        if (filling_ || column != countColumn())
            return;
        bool ok = false;
        // A decimal comma becomes a point, so "12,5" reads as 12.5; text that still does not
        // parse, such as "abc", makes fill repaint from rows_, which puts the stored count back.
        const double typed =
            dbgRegul->item(row, column)->text().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok) {
            fill();
            return;
        }
        typeCount(row, typed);
    });

    auto *close = addButton(QStringLiteral("cmdOk"), QStringLiteral("&Fermer"), tdv::ui::mrOk);
    (void)close;
    using tdv::ui::connectAction;
    connectAction(cmdUpdateRegulation, &QPushButton::clicked, this, [this] { runRegulation(); });
    connectAction(cmdRazStock, &QPushButton::clicked, this, [this] { resetCounts(); });
    connectAction(cmdPreview, &QPushButton::clicked, this, [this] { preview(); });
    connectAction(cmdRefresh, &QPushButton::clicked, this, [this] { clearCounts(); });
    translate();
    resize(1000, 560);

    if (!perWarehouse_) {
        // Each opening starts a new count of the articles, against their
        // theoretical stock.
        TfmWait wait(this);
        wait.setWindowTitle(text("strstrRegulation", QStringLiteral("Régulation de stocks")));
        wait.Label1->setText(text("strstrPreparation", QStringLiteral("Préparation")) +
                             QStringLiteral(" ..."));
        wait.PbProgress->show();
        wait.show();
        // guarded's result is ignored here, so reload below runs whether or not the preparation
        // went through.
        tdv::ui::guarded([&] {
            regulation_.resetCounts();
            tdv::data::refreshTheoreticalStock(dm_.program().mydb, [this, &wait](int done, int total) {
                wait.PbProgress->setMaximum(total);
                // The share done is shown as two digits: done 3 of total 40 gives 3*100/40 = 7,
                // written "07"; "(%)" stays as typed, since arg replaces only %1.
                wait.Label1->setText(
                    text("strstrPreparingArticles", QStringLiteral("Préparation des articles")) +
                    QStringLiteral(" ... %1 (%) ").arg(done * 100 / total, 2, 10, QLatin1Char('0')));
                wait.SetProgress(done);
            });
        });
    }
    reload();
}

int TfmRegulationStock::countColumn() const
{
    // Index of the "Physique" column in the current layout: the only editable column in fill and
    // the only one the cellChanged handler reacts to.
    return perWarehouse_ ? 5 : 3;
}

void TfmRegulationStock::reload()
{
    rows_ = regulation_.rows();
    fill();
    // With no rows every command is disabled, so an empty list can be neither regulated, reset,
    // cleared nor printed.
    for (QPushButton *b : {cmdUpdateRegulation, cmdRazStock, cmdPreview, cmdRefresh})
        b->setEnabled(!rows_.empty());
}

void TfmRegulationStock::fill()
{
    // Every cell is rebuilt from rows_; filling_ stays true until the end so the cellChanged
    // handler ignores these writes.
    filling_ = true;
    dbgRegul->setRowCount(int(rows_.size()));
    const auto n = [](double v) { return QString::number(v, 'f', 2); };
    for (int i = 0; i < int(rows_.size()); ++i) {
        const tdv::data::RegulationRow &r = rows_[size_t(i)];
        QString name = r.nomArticle;
        // The reference is appended only when both it and the ConcatArticle separator are set:
        // "Vis" with separator " / " and reference "R12" shows "Vis / R12".
        if (!ConcatArticle.isEmpty() && !r.reference.isEmpty())
            name += ConcatArticle + r.reference;
        const QString difference = n(tdv::data::countDifference(r.count, r.stock));
        const QStringList cells =
            perWarehouse_
                ? QStringList{r.codeDepot, r.codeArticle, name,         n(r.stockArticle), n(r.stock),
                              n(r.count),  difference,    n(r.minimum), n(r.maximum)}
                : QStringList{r.codeArticle, name,         n(r.stock),  n(r.count),
                              difference,    n(r.minimum), n(r.maximum)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Only the count cell stays editable; every other cell loses Qt::ItemIsEditable.
            if (c != countColumn())
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // A flagged row is painted white on red in every cell; rowPaintedFlagged reads that
            // colour back from column 0.
            item->setBackground(r.flagged ? QColor(Qt::red) : QColor(Qt::white));
            item->setForeground(r.flagged ? QColor(Qt::white) : QColor(Qt::black));
            dbgRegul->setItem(i, c, item);
        }
    }
    dbgRegul->resizeColumnsToContents();
    filling_ = false;
}

bool TfmRegulationStock::rowPaintedFlagged(int row) const
{
    const QTableWidgetItem *item = dbgRegul->item(row, 0);
    // A row with no item, such as one past the end, reads as not flagged.
    return item && item->background().color() == QColor(Qt::red);
}

bool TfmRegulationStock::typeCount(int row, double count)
{
    // An out-of-range row returns false without a box.
    if (row < 0 || row >= int(rows_.size()))
        return false;
    const tdv::data::RegulationRow r = rows_[size_t(row)];
    tdv::data::Refusal refusal;
    // When guarded reports a failure, false is returned without repainting the grid.
    if (!tdv::ui::guarded([&] { refusal = regulation_.setCount(r.codeDepot, r.codeArticle, count); }))
        return false;
    if (!refusal.ok()) {
        warnBox(text("strstrInformation", QStringLiteral("Information")), refusal.text());
        // On a refusal rows_ is unchanged, so fill puts back the count stored before the typing.
        fill();
        return false;
    }
    // reload re-reads the rows so the difference and flag come from the store; fill mutes the
    // handler meanwhile, and the cursor returns to the count cell just typed.
    reload();
    dbgRegul->setCurrentCell(row, countColumn());
    return true;
}

int TfmRegulationStock::runRegulation()
{
    // The three questions come in order; a No to any of them returns -1 before anything is
    // written.
    if (!askYesNo(text("strstrConfirm", QStringLiteral("Confirmation")),
                  text("strmsgDidYouPrintReport",
                       QStringLiteral(
                           "Avez-vous penser à imprimer\rl'etat de régulation avant le traitement ?"))) ||
        !askYesNo(
            text("strstrConfirm", QStringLiteral("Confirmation")),
            text("strmsgFileWillBeModified",
                 QStringLiteral("Le fichier des stocks va être modifie\rde façon irréversible. Continuez ?")),
            true) ||
        !askYesNo(text("strstrConfirm", QStringLiteral("Confirmation")),
                  text("strmsgAreYouContinue", QStringLiteral("Etes-vous sûr de vouloir continuer ?")), true))
        return -1;
    // result lives outside the block so the wait window, destroyed at the closing brace, is gone
    // before the reload and the boxes below; a failure reported by guarded returns -1.
    tdv::data::RegulationResult result;
    {
        // A count of many articles takes a while: the wait window follows
        // the rows as they are written.
        TfmWait wait(this);
        wait.setWindowTitle(text("strstrRegulation", QStringLiteral("Régulation de stocks")));
        wait.Label1->setText(text("strstrTraitement", QStringLiteral("traitement")) +
                             QStringLiteral(" ...."));
        wait.PbProgress->show();
        wait.show();
        const auto progress = [&wait](int done, int total) {
            // The maximum is set on each call, since the total is only known from the progress
            // callback.
            wait.PbProgress->setMaximum(total);
            wait.SetProgress(done);
        };
        if (!tdv::ui::guarded([&] { result = regulation_.regulate(progress); }))
            return -1;
    }
    // The grid is reloaded before the refusal is checked, so it shows the stored state even when
    // the regulation was refused.
    reload();
    if (!result.refusal.ok()) {
        warnBox(text("strstrError", QStringLiteral("Erreur")), result.refusal.text(), tdv::ui::Icon::Error);
        return -1;
    }
    // Success puts the count in front of the message, e.g. "(3)  régulation(s) efféctuée(s) !!"
    // for three rows, and returns it.
    informBox(text("strstrConfirm", QStringLiteral("Confirmation")),
              QStringLiteral("(%1)  ").arg(result.regulated) +
                  text("strmsgRegulationEffectuer", QStringLiteral("régulation(s) efféctuée(s) !!")));
    return result.regulated;
}

void TfmRegulationStock::resetCounts()
{
    tdv::data::Refusal r;
    // The error box appears only when the call went through and returned a refusal; reload runs in
    // every case.
    if (tdv::ui::guarded([&] { r = regulation_.resetCounts(); }) && !r.ok())
        warnBox(text("strstrError", QStringLiteral("Erreur")), r.text());
    reload();
}

void TfmRegulationStock::clearCounts()
{
    tdv::data::Refusal r;
    // Same pattern as resetCounts: a box only for a returned refusal, a reload always.
    if (tdv::ui::guarded([&] { r = regulation_.clearCounts(); }) && !r.ok())
        warnBox(text("strstrError", QStringLiteral("Erreur")), r.text());
    reload();
}

std::vector<tdv::data::RegulationRow> TfmRegulationStock::previewRows()
{
    // The question is asked only when rows(true) is empty; a No returns an empty list, otherwise
    // reportRows is returned, and it may itself be empty.
    if (regulation_.rows(true).empty() &&
        !askYesNo(text("strstrConfirm", QStringLiteral("Confirmation")),
                  text("strmsgNothingToPrint",
                       QStringLiteral("Rien à imprimer.... Aucune régulation n'a été faite.\r"
                                      "Voulez-vous quand même editer l'etat de régulation ?"))))
        return {};
    return regulation_.reportRows();
}

bool TfmRegulationStock::preview()
{
    // previewRows only gates the preview: the pages come from regulationReport(dm_.program()), not
    // from the rows it returned.
    if (previewRows().empty())
        return false;
    TPrevi window(this);
    window.setReportName(QStringLiteral("QrRegulation"));
    window.setPages(tdv::data::regulationReport(dm_.program()));
    window.execute();
    // Text 2020 of the string library: the report was previewed.
    dm_.program().LogTransaction(LoadLangString(2020));
    return true;
}

} // namespace stocks
