/*
 * Draws the "Historiques" tab: a Qt chart with one bar series and one line series that share a
 * category axis of the twelve months and a value axis. Whether the chart shows bars or the line
 * depends on mnHistogrammes. The invoice filter comes from the checked cmnValider and
 * cmnNonValider actions. draw reads the current Article row, fetches its twelve monthly
 * quantities, and stores them in values_. fillBars rebuilds the bar sets from values_, so bar
 * colour changes need no new query. showEvent draws on the first showing in consultation, and
 * refreshArticle clears drawn_ so the next showing draws again.
 */
#include "catalogue/ArticleHistoryPanel.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QActionGroup>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QLineSeries>
#include <QMenu>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace tdv::catalogue {

namespace {

const tdv::ui::Texts text(QStringLiteral("ArticleHistoryPanel"));

QStringList monthLabels()
{
    return {QStringLiteral("Jan"),  QStringLiteral("Fév"),  QStringLiteral("Mar"),  QStringLiteral("Avr"),
            QStringLiteral("Mai"),  QStringLiteral("Juin"), QStringLiteral("Juil"), QStringLiteral("Aoû"),
            QStringLiteral("Sept"), QStringLiteral("Oct"),  QStringLiteral("Nov"),  QStringLiteral("Déc")};
}

const QColor kBarColour(255, 128, 64);

// Twelve colours for "Colorés", one per month.
QColor monthColour(int month)
{
    // Spreads the twelve hues evenly, 30 degrees apart, starting at 20: month 0 gets hue 20 and
    // month 11 gets hue 350.
    return QColor::fromHsv((month * 360 / 12 + 20) % 360, 170, 235);
}

} // namespace

ArticleHistoryPanel::ArticleHistoryPanel(QWidget *parent) : ArticlePanel(parent)
{
    setObjectName(QStringLiteral("ArticleHistoryPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chart_ = new QChart();
    chart_->legend()->hide();
    QFont title(QStringLiteral("Liberation Sans"), 11);
    title.setBold(true);
    chart_->setTitleFont(title);
    // Stacked, so that "Colorés" can give each month a set (a colour) of
    // its own; with one set it draws plain bars.
    bars_ = new QStackedBarSeries(chart_);
    bars_->setBarWidth(0.6);
    bars_->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    line_ = new QLineSeries(chart_);
    line_->setColor(Qt::red);
    line_->setPointsVisible(true);
    line_->setPointLabelsVisible(true);
    // Each point of the line is labelled with its y value.
    line_->setPointLabelsFormat(QStringLiteral("@yPoint"));
    chart_->addSeries(bars_);
    chart_->addSeries(line_);
    auto *axisX = new QBarCategoryAxis(chart_);
    axisX->append(monthLabels());
    axisY_ = new QValueAxis(chart_);
    axisY_->setTitleText(text("strstrQuantite", "Quantité"));
    axisY_->setLabelFormat(QStringLiteral("%g"));
    chart_->addAxis(axisX, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // Both series attach to both axes so that they share one scale when the view switches between
    // them.
    for (QAbstractSeries *s :
         {static_cast<QAbstractSeries *>(bars_), static_cast<QAbstractSeries *>(line_)}) {
        s->attachAxis(axisX);
        s->attachAxis(axisY_);
    }
    // The chart starts in bar mode, matching mnHistogrammes, which is checked below.
    line_->setVisible(false);
    chartView = new QChartView(chart_, this);
    chartView->setObjectName(QStringLiteral("chartHistory"));
    chartView->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(chartView);
    // Starts on the pale yellow that is also the "jaune" choice and the plain-bars background.
    setBackgroundEnd(QColor(255, 255, 160));

    popHistory = new QMenu(this);
    cmnValider = popHistory->addAction(text("cmnValider.Caption", "Factures validées"));
    cmnNonValider = popHistory->addAction(text("cmnNonValider.Caption", "Factures non validées"));
    cmnLesDeux = popHistory->addAction(text("cmnLesDeux.Caption", "les deux"));
    // "les deux" is never shown; it is only unchecked alongside the other two.
    cmnLesDeux->setVisible(false);
    for (QAction *a : {cmnValider, cmnNonValider, cmnLesDeux})
        a->setCheckable(true);
    cmnValider->setObjectName(QStringLiteral("cmnValider"));
    cmnNonValider->setObjectName(QStringLiteral("cmnNonValider"));
    popHistory->addSeparator();
    QAction *zoomIn = popHistory->addAction(text("cmnZoomIn.Caption", "Zoom (+)"));
    QAction *zoomOut = popHistory->addAction(text("cmnZoomOut.Caption", "Zoom (-)"));
    QMenu *background = popHistory->addMenu(text("cmnCouleurGraphe.Caption", "Couleur du graphe"));
    const struct {
        const char *key, *caption;
        QColor colour;
    } backgrounds[] = {{"cmnJaune.Caption", "jaune", QColor(255, 255, 160)},
                       {"cmnBlanc.Caption", "blanc", Qt::white},
                       {"cmnCyan.Caption", "cyan", QColor(160, 255, 255)},
                       {"cmnLime.Caption", "lime", QColor(190, 255, 160)}};
    for (const auto &b : backgrounds) {
        QAction *a = background->addAction(text(b.key, b.caption));
        // The colour is copied into each action's lambda, so each action keeps its own colour
        // after the loop.
        const QColor colour = b.colour;
        tdv::ui::connectAction(a, &QAction::triggered, this, [this, colour] { setBackgroundEnd(colour); });
    }
    QMenu *barColours = popHistory->addMenu(text("cmnCouleurBarres.Caption", "Couleur des barres"));
    QAction *red = barColours->addAction(text("cmnRouge.Caption", "Rouge"));
    QAction *coloured = barColours->addAction(text("cmnColores.Caption", "Colorés"));
    popHistory->addSeparator();
    QAction *save = popHistory->addAction(text("cmnEnregistrer.Caption", "Enregistrer sous..."));
    tdv::ui::connectAction(cmnValider, &QAction::triggered, this, [this] { chooseValidated(true); });
    tdv::ui::connectAction(cmnNonValider, &QAction::triggered, this, [this] { chooseValidated(false); });
    tdv::ui::connectAction(zoomIn, &QAction::triggered, this, [this] { zoomBy(1); });
    tdv::ui::connectAction(zoomOut, &QAction::triggered, this, [this] { zoomBy(-1); });
    tdv::ui::connectAction(red, &QAction::triggered, this, [this] { setBarsColoured(false); });
    tdv::ui::connectAction(coloured, &QAction::triggered, this, [this] { setBarsColoured(true); });
    tdv::ui::connectAction(save, &QAction::triggered, this, [this] { saveChart(); });
    chartView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chartView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popHistory->popup(chartView->mapToGlobal(at)); });

    // "O&utils" > "&Graphe".
    auto *graph = new QMenu(this);
    mnHistogrammes = graph->addAction(text("mnHistogrammes.Caption", "Histogrammes"));
    mnCourbes = graph->addAction(text("mnCourbes.Caption", "Courbes"));
    mnHistogrammes->setCheckable(true);
    mnCourbes->setCheckable(true);
    mnHistogrammes->setChecked(true);
    tdv::ui::connectAction(mnHistogrammes, &QAction::triggered, this, [this] { chooseBars(true); });
    tdv::ui::connectAction(mnCourbes, &QAction::triggered, this, [this] { chooseBars(false); });
    // The "Graphe" submenu is not placed here; commands() hands it to the card under "mnOutils".
    mnGraphe_ = new QAction(text("mnGraphe.Caption", "&Graphe"), this);
    mnGraphe_->setObjectName(QStringLiteral("mnGraphe"));
    mnGraphe_->setMenu(graph);
}

QList<PanelCommand> ArticleHistoryPanel::commands()
{
    return {{QStringLiteral("mnOutils"), mnGraphe_}};
}

void ArticleHistoryPanel::refreshArticle()
{
    // The chart keeps the previous article until the tab shows again.
    drawn_ = false;
}

void ArticleHistoryPanel::setMode(ArticleMode mode)
{
    mode_ = mode;
}

void ArticleHistoryPanel::showEvent(QShowEvent *event)
{
    ArticlePanel::showEvent(event);
    // Only the first showing after a refresh queries the database. This draws with the validated
    // invoices. In other modes the tab keeps whatever it drew before.
    if (mode_ == ArticleMode::Consultation && !drawn_)
        tdv::ui::guarded([this] { chooseValidated(true); });
}

void ArticleHistoryPanel::requireConsultation()
{
    if (mode_ == ArticleMode::Consultation)
        return;
    // Outside consultation the user is told why, and the command is then aborted silently before
    // it changes any check or redraws.
    tdv::ui::warningBeep();
    tdv::ui::messageBox(
        text("strstrInformation", "Information"),
        text("strmsgModeConsultation", "Vous devez effectuer cette opération en mode consultation."),
        tdv::ui::Icon::Information);
    tdv::abortSilently();
}

void ArticleHistoryPanel::chooseValidated(bool validated)
{
    requireConsultation();
    cmnValider->setChecked(validated);
    cmnNonValider->setChecked(!validated);
    cmnLesDeux->setChecked(false);
    // The "stock" edition charts purchases; every other edition charts sales.
    if (Edition == QLatin1String("stock"))
        DrawPurchaseHistory();
    else
        DrawSalesHistory();
}

void ArticleHistoryPanel::chooseBars(bool bars)
{
    requireConsultation();
    mnHistogrammes->setChecked(bars);
    mnCourbes->setChecked(!bars);
    // As the card always did: choosing the kind of chart unticks the
    // invoices chosen, so what shows is the invoices not validated.
    cmnValider->setChecked(false);
    cmnNonValider->setChecked(false);
    cmnLesDeux->setChecked(false);
    if (Edition == QLatin1String("stock"))
        DrawPurchaseHistory();
    else
        DrawSalesHistory();
}

void ArticleHistoryPanel::DrawSalesHistory()
{
    draw(tdv::data::HistorySource::Sales);
}

void ArticleHistoryPanel::DrawPurchaseHistory()
{
    draw(tdv::data::HistorySource::Purchases);
}

void ArticleHistoryPanel::draw(tdv::data::HistorySource source)
{
    // Without an active, non-empty Article row nothing is drawn, and drawn_ stays false, so the
    // next showing tries again.
    if (!DataModule1 || !DataModule1->Article.isActive() || DataModule1->Article.isEmpty())
        return;
    tdv::ui::WaitCursor wait;
    const QString code = DataModule1->Article.fieldByName(QStringLiteral("Code_article"))->asString();
    const QString name = DataModule1->Article.fieldByName(QStringLiteral("Nom_Article"))->asString();
    // Validated invoices are asked for only when cmnValider alone is checked. Both unchecked, as
    // after chooseBars, gives the invoices not validated.
    const bool validated = cmnValider->isChecked() && !cmnNonValider->isChecked();
    if (source == tdv::data::HistorySource::Sales) {
        chart_->setTitle(text("strstrSalesHistory", "Historique des ventes de l'article") +
                         QStringLiteral(" : ") + name);
    } else {
        // A non-empty string from the language table takes precedence; the translated text serves
        // only when it is empty.
        QString title = LoadLangString(2144);
        if (title.isEmpty())
            title = text("strstrPurchaseHistory", "Historique des achats de l'article :");
        chart_->setTitle(title + QLatin1Char(' ') + name);
    }
    values_ = tdv::data::monthlyInvoicedQuantities(DataModule1->mydb, source, code, validated);
    const bool bars = mnHistogrammes->isChecked();
    bars_->setVisible(bars);
    line_->setVisible(!bars);
    // The line is refilled only in line mode, and the loop finds the largest month either way for
    // the axis.
    line_->clear();
    double top = 0;
    for (int m = 0; m < 12; ++m) {
        top = std::max(top, values_[size_t(m)]);
        if (!bars)
            line_->append(m, values_[size_t(m)]);
    }
    fillBars();
    // The axis starts at 0, or lower when a month is negative, and leaves 15% headroom: a top of
    // 40 gives 46 before applyNiceNumbers rounds the range. With no positive month the top is 1.
    axisY_->setRange(std::min(0.0, *std::min_element(values_.begin(), values_.end())),
                     top > 0 ? top * 1.15 : 1);
    axisY_->applyNiceNumbers();
    drawn_ = true;
}

void ArticleHistoryPanel::zoomBy(int percent)
{
    // The level is kept between 10 and 500, and the chart zooms by the ratio of the new level to
    // the old. From the starting 91, one step in gives a factor of 92/91. A step that the clamp
    // cancels does nothing.
    const int next = std::clamp(zoom_ + percent, 10, 500);
    if (next == zoom_)
        return;
    chart_->zoom(double(next) / double(zoom_));
    zoom_ = next;
}

void ArticleHistoryPanel::setBackgroundEnd(const QColor &color)
{
    backgroundEnd_ = color;
    QLinearGradient gradient(0, 0, 0, 1);
    // In bounding mode the 0..1 coordinates span the chart's own height, so the gradient runs from
    // white at the top to the chosen colour at the bottom.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, color);
    chart_->setBackgroundBrush(gradient);
}

void ArticleHistoryPanel::fillBars()
{
    // Old sets are cleared first; in line mode the series stays empty.
    bars_->clear();
    if (!mnHistogrammes->isChecked())
        return;
    if (!coloured_) {
        auto *set = new QBarSet(QString());
        set->setColor(kBarColour);
        set->setLabelColor(Qt::black);
        for (double v : values_)
            set->append(v);
        bars_->append(set);
        bars_->setLabelsVisible(true);
        return;
    }
    // One set per month, holding only that month's value.
    for (int m = 0; m < 12; ++m) {
        auto *set = new QBarSet(QString());
        set->setColor(monthColour(m));
        for (int k = 0; k < 12; ++k)
            set->append(k == m ? values_[size_t(m)] : 0.0);
        bars_->append(set);
    }
    bars_->setLabelsVisible(false);
}

void ArticleHistoryPanel::setBarsColoured(bool coloured)
{
    coloured_ = coloured;
    // Coloured bars switch the background to the palette's button colour, and red bars restore the
    // pale yellow.
    setBackgroundEnd(coloured ? palette().color(QPalette::Button) : QColor(255, 255, 160));
    fillBars();
}

void ArticleHistoryPanel::saveChart()
{
    const QString file = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("historique.png"),
                                                      QStringLiteral("PNG (*.png);;Bitmap (*.bmp)"));
    if (file.isEmpty())
        return;
    // The view is grabbed as it appears on screen. The save picks the image format from the file's
    // suffix, and a failed save names the file in the warning.
    if (!chartView->grab().save(file)) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrImpossible", "Impossible"),
                            text("strmsgCannotSavePicture", "L'image ne peut pas être enregistrée.") +
                                QStringLiteral("\r") + file,
                            tdv::ui::Icon::Warning);
    }
}

} // namespace tdv::catalogue
