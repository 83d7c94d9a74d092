/*
 * Builds and runs the dashboard window: radio choices for period, statistic and scope, fields for
 * year, dates and article, a statistics grid, and labels for counts and payments. The constructor
 * loads the common and user settings, lays out and wires every widget, then fills the counts and
 * runs a first computation. Each computation goes through request(), checkStatRequest,
 * computeStatistics and showTable, in that order. generate() also fills the year's payments and
 * retitles the window. scopeChanged() keeps the choices consistent, and the exports read the grid
 * back through gridTexts() and report ReportError in a message box.
 */
#include "libs/extensions/ui/TfmTableauBord.h"

#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "libs/common/TDM1.h"
#include "libs/extensions/ui/TfmListeElement.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/os/DesktopOpen.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportExport.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "shell/TfmWait.h"
#include "shell/TfrmCalculette.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace annexa {

using namespace tdv::data::dashboard;
using tdv::ui::Icon;

// Looks up a translated string under the window's object name and the given key, passing the
// French text along. The key is read as Latin-1 and the French as UTF-8 because it carries
// accents.
QString TfmTableauBord::text(const char *key, const char *french) const
{
    return tdv::i18n::message(objectName(), QString::fromLatin1(key), QString::fromUtf8(french));
}

TfmTableauBord::TfmTableauBord(QWidget *owner, TDM1 &dm, int captionNumber)
    : Form(owner, QStringLiteral("TfmTableauBord")), dm_(dm), captionNumber_(captionNumber)
{
    // The cursor guard lives until the constructor returns, so it also covers fillCounts() and the
    // first run(false) at the end.
    tdv::ui::WaitCursor wait;
    // The decimals of the common configuration and the user's settings.
    tdv::data::loadCommonConfigGlobals(dm_.Common());
    // The display formats are built between the two loads: after the common configuration with its
    // decimals, and before the user's own settings.
    BuildDisplayFormats();
    tdv::data::loadUserGlobals(dm_.Database1, UserId);

    setWindowTitle(text("strstrCaption", "Tableau de bord"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QMenuBar(this);
    layout->setMenuBar(bar);

    // ---- choices ----
    auto *top = new QHBoxLayout;
    // Creates one group box of radio buttons and stores each new button through its member
    // pointer. Buttons and captions are walked in step, so both lists must have the same length.
    const auto group = [&](const char *name, const QString &title,
                           std::initializer_list<QRadioButton **> buttons,
                           std::initializer_list<std::pair<const char *, QString>> captions) {
        auto *box = new QGroupBox(title, this);
        box->setObjectName(QString::fromLatin1(name));
        auto *v = new QVBoxLayout(box);
        auto *g = new QButtonGroup(box);
        auto caption = captions.begin();
        for (QRadioButton **b : buttons) {
            *b = new QRadioButton(caption->second, box);
            (*b)->setObjectName(QString::fromLatin1(caption->first));
            g->addButton(*b);
            v->addWidget(*b);
            ++caption;
        }
        top->addWidget(box);
    };
    group("grbPeriode", text("strstrPeriode", "Période"), {&rbMensuelle, &rbTrimestre, &rbJour},
          {{"rbMensuelle", text("strstrMensuelle", "mensuelle")},
           {"rbTrimestre", text("strstrTrimestrielle", "Trimestrielle")},
           {"rbJour", text("strstrJournaliere", "Journalière")}});
    group("grbStat", text("strstrStatistique", "Statistiques"), {&rbVente, &rbProduction, &rbAchat},
          {{"rbVente", text("strstrVentes", "Ventes")},
           {"rbProduction", text("strstrProduction", "Production")},
           {"rbAchat", text("strstrAchats", "Achats")}});
    group("grbSelection", text("strstrSelection", "Sélection"), {&rbAll, &rbArticle},
          {{"rbAll", text("strstrToutesFactures", "Toutes les factures")},
           {"rbArticle", text("strstrParArticles", "Par articles")}});
    // These defaults (monthly, sales, all invoices) are a combination that scopeChanged() allows
    // without article scope, so the first scopeChanged() call changes no choice.
    rbMensuelle->setChecked(true);
    rbVente->setChecked(true);
    rbAll->setChecked(true);

    auto *fields = new QGridLayout;
    edAnne = new QLineEdit(this);
    edAnne->setObjectName(QStringLiteral("edAnne"));
    // The validator holds the year to 0–9999, but an empty field is still possible; request() then
    // reads it as 0.
    edAnne->setValidator(new QIntValidator(0, 9999, edAnne));
    edDateFrom = new QDateEdit(QDate::currentDate(), this);
    edDateFrom->setObjectName(QStringLiteral("edDateFrom"));
    edDateTo = new QDateEdit(QDate::currentDate(), this);
    edDateTo->setObjectName(QStringLiteral("edDateTo"));
    // The dates start disabled; only scopeChanged() enables them, and only when the daily period
    // is checked.
    for (QDateEdit *d : {edDateFrom, edDateTo}) {
        d->setCalendarPopup(true);
        d->setEnabled(false);
    }
    edCodeArticle = new QLineEdit(this);
    edCodeArticle->setObjectName(QStringLiteral("edCodeArticle"));
    edCodeArticle->setToolTip(text("strstrHintCode", "code de l'article"));
    // The article code, its picker button and, below, Label3 are used only with "Par articles";
    // scopeChanged() enables them.
    edCodeArticle->setEnabled(false);
    cmdCode = new QPushButton(QStringLiteral("..."), this);
    cmdCode->setObjectName(QStringLiteral("cmdCode"));
    cmdCode->setToolTip(text("strstrHintCmdCode", "affiche la liste de choix des articles"));
    cmdCode->setEnabled(false);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    fields->addWidget(new QLabel(text("strstrAnneeStatistiques", "Année statistiques"), this), 0, 0);
    fields->addWidget(edAnne, 0, 1);
    fields->addWidget(new QLabel(text("strstrDu", "Du"), this), 1, 0);
    fields->addWidget(edDateFrom, 1, 1);
    fields->addWidget(new QLabel(text("strstrAu", "Au"), this), 1, 2);
    fields->addWidget(edDateTo, 1, 3);
    fields->addWidget(new QLabel(text("strstrArticle", "Article"), this), 2, 0);
    fields->addWidget(edCodeArticle, 2, 1);
    fields->addWidget(cmdCode, 2, 2);
    fields->addWidget(Label3, 2, 3);
    top->addLayout(fields);
    auto *commands = new QVBoxLayout;
    spdCalculer = new QPushButton(text("strstrGenerer", "&Générer"), this);
    spdCalculer->setObjectName(QStringLiteral("spdCalculer"));
    auto *spdCalc = new QPushButton(text("strstrCalculette", "&Calculette"), this);
    spdCalc->setObjectName(QStringLiteral("spdCalc"));
    auto *exportButton = new QToolButton(this);
    exportButton->setObjectName(QStringLiteral("JvArrowButton1"));
    exportButton->setText(text("strstrExporter", "Exporter ..."));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(exportButton);
    exportButton->setMenu(exportMenu);
    commands->addWidget(spdCalculer);
    commands->addWidget(spdCalc);
    commands->addWidget(exportButton);
    commands->addStretch();
    top->addLayout(commands);
    layout->addLayout(top);

    // ---- grid ----
    StringGrid1 = new QTableWidget(14, StatTable::Columns, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One width per column, indexed up to StatTable::Columns, so the array must have at least that
    // many entries. showTable() later resizes the columns to their contents, so these widths only
    // hold until the first table is shown.
    const int widths[] = {100, 100, 100, 100, 110, 100, 100, 100, 105, 112, 112};
    for (int c = 0; c < StatTable::Columns; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    layout->addWidget(StringGrid1, 1);

    // ---- counts and sums ----
    auto *bottom = new QHBoxLayout;
    const auto valueLabel = [&](QFormLayout *form, const QString &caption, const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->addRow(caption, l);
        return l;
    };
    const auto box = [&](const char *name, const QString &title) {
        auto *b = new QGroupBox(title, this);
        b->setObjectName(QString::fromLatin1(name));
        bottom->addWidget(b);
        return new QFormLayout(b);
    };
    // The sales and purchase sides show the same eight figures.
    const auto side = [&](QFormLayout *form, const char *partiesKey, const char *parties, const char *suffix,
                          std::initializer_list<QLabel **> labels) {
        const std::pair<const char *, const char *> captions[] = {{partiesKey, parties},
                                                                  {"strstrNbCommandes", "nb de commandes"},
                                                                  {"strstrNbFactures", "nb de factures"},
                                                                  {"strstrAvoirs", "avoirs"},
                                                                  {"strstrEspeces", "règlements espèces"},
                                                                  {"strstrCheques", "règlements chèques"},
                                                                  {"strstrVirements", "règlements virements"},
                                                                  {"strstrRegAvoirs", "règlements avoirs"}};
        const char *names[] = {"lblNb",        "lblNbCommande", "lblNbFacture",   "lblTotalAvoir",
                               "lblRegEspece", "lblRegCheque",  "lblRegVirement", "lblReglementAvoir"};
        int i = 0;
        for (QLabel **label : labels) {
            const QByteArray name = QByteArray(names[i]) + suffix;
            *label = valueLabel(form, text(captions[i].first, captions[i].second), name.constData());
            ++i;
        }
    };
    side(box("grbVente", text("strstrVentes", "Ventes")), "strstrNbClients", "nb de clients", "Client",
         {&lblNbClient, &lblNbCommandeClient, &lblNbFactureClient, &lblTotalAvoirVente, &lblRegEspeceClient,
          &lblRegChequeClient, &lblRegVirementClient, &lblReglementAvoirClient});
    side(box("grbAchat", text("strstrAchats", "Achats")), "strstrNbFournisseurs", "nb de fournisseurs",
         "Four",
         {&lblNbFour, &lblNbCommandeFour, &lblNbFactureFour, &lblTotalAvoirAchat, &lblRegEspeceFour,
          &lblRegChequeFour, &lblRegVirementFour, &lblReglementAvoirFour});
    QFormLayout *stock = box("grbStock", text("strstrStocks", "Stocks"));
    lblNbArticle = valueLabel(stock, text("strstrNbArticles", "nb articles"), "lblNbArticle");
    lblNbArticleGere = valueLabel(stock, text("strstrGeres", "gérés"), "lblNbArticleGere");
    lblNbArticleNonGere = valueLabel(stock, text("strstrNonGeres", "non gérés"), "lblNbArticleNonGere");
    // Builds a stock row whose count label sits next to a "Voir...." button. The button opens the
    // article list restricted to the given filter, and the lambda returns the label so
    // fillCounts() can write into it.
    const auto withList = [&](const QString &caption, const char *name, const char *button,
                              ElementFilter filter) {
        auto *row = new QWidget(this);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *l = new QLabel(row);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *b = new QPushButton(text("strstrVoir", "Voir...."), row);
        b->setObjectName(QString::fromLatin1(button));
        h->addWidget(l, 1);
        h->addWidget(b);
        stock->addRow(caption, row);
        // The filter is captured by value, so each button keeps its own filter after this lambda
        // returns.
        tdv::ui::connectAction(b, &QPushButton::clicked, this, [this, filter] { showArticles(filter); });
        return l;
    };
    lblNbArticleCompose = withList(text("strstrComposes", "composés"), "lblNbArticleCompose", "Button3",
                                   ElementFilter::Composite);
    lblNbArticleRupture = withList(text("strstrEnRupture", "en rupture"), "lblNbArticleRupture", "Button1",
                                   ElementFilter::Shortage);
    lblNbArticleSurplus = withList(text("strstrEnSurplus", "en surplus"), "lblNbArticleSurplus", "Button2",
                                   ElementFilter::Surplus);
    layout->addLayout(bottom);
    // Closing through this button ends the form with mrCancel, the same result as the "Fermer le
    // Tableau" menu entry.
    auto *cmdClose =
        addButton(QStringLiteral("cmdClose"), text("strstrFermer", "&Fermer"), tdv::ui::mrCancel);
    Q_UNUSED(cmdClose);

    // ---- commands ----
    QMenu *treatment = bar->addMenu(text("strstrTraitement", "&Traitement"));
    QAction *recalc = treatment->addAction(text("strstrRecalculer", "Recalculer les statistiques"));
    tdv::ui::connectAction(recalc, &QAction::triggered, this, [this] { recalculate(); });
    QMenu *exporting = bar->addMenu(text("strstrMenuExporter", "&Exporter"));
    QAction *toExcel = exporting->addAction(text("strstrVersExcel", "Vers tableur (xlsx)..."));
    // The same QAction goes into both the menu bar and the "Exporter ..." popup, so the single
    // connection below serves both.
    exportMenu->addAction(toExcel);
    tdv::ui::connectAction(toExcel, &QAction::triggered, this, [this] { exportCommand(); });
    QAction *toWord = exporting->addAction(text("strstrVersWord", "Vers traitement de texte (rtf)..."));
    toWord->setObjectName(QStringLiteral("mnVersWord"));
    exportMenu->addAction(toWord);
    tdv::ui::connectAction(toWord, &QAction::triggered, this, [this] { exportDocumentCommand(); });
    QAction *closeAction = exporting->addAction(text("strstrFermerTableau", "Fermer le Tableau"));
    closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(closeAction, &QAction::triggered, this, [this] { setModalResult(tdv::ui::mrCancel); });
    QMenu *tools = bar->addMenu(text("strstrOutils", "&Outils"));
    QAction *calculator = tools->addAction(text("strstrCalculetteF10", "Calculette (F10)"));
    calculator->setShortcut(QKeySequence(Qt::Key_F10));
    // The calculator is a local modal window, created afresh on each F10, menu choice or button
    // press and destroyed when it closes.
    const auto showCalculator = [this] {
        TfrmCalculette calc(this);
        calc.execute();
    };
    tdv::ui::connectAction(calculator, &QAction::triggered, this, showCalculator);
    tdv::ui::connectAction(spdCalc, &QPushButton::clicked, this, showCalculator);
    tdv::ui::connectAction(spdCalculer, &QPushButton::clicked, this, [this] { generate(); });
    tdv::ui::connectAction(edAnne, &QLineEdit::returnPressed, this, [this] { generate(); });
    tdv::ui::connectAction(cmdCode, &QPushButton::clicked, this, [this] { pickArticle(); });
    // toggled fires for the button being unchecked and for the one being checked, so
    // scopeChanged() can run twice per switch. It only derives states from the current checks, so
    // repeated calls give the same result.
    for (QRadioButton *b : {rbMensuelle, rbTrimestre, rbJour, rbAll, rbArticle})
        connect(b, &QRadioButton::toggled, this, [this] { scopeChanged(); });
    // Production statistics are refused when ModeGestionNomen starts with 'v'. Checking
    // "Production" then shows the box and moves the choice back to sales, which emits
    // toggled(false) here and is ignored.
    tdv::ui::connectAction(rbProduction, &QRadioButton::toggled, this, [this](bool on) {
        // Production statistics need the bills of materials in production mode.
        if (on && ModeGestionNomen.startsWith(QLatin1Char('v'))) {
            tdv::ui::messageBox(text("strstrInformation", "Information"),
                                text("strmsgSettingNomen",
                                     "Cette option exige le paramétrage\rde la gestion des "
                                     "nomenclatures en mode Production"),
                                Icon::Information, tdv::ui::Buttons::Ok, this);
            rbVente->setChecked(true);
        }
    });
    // Sets the initial enabled states. With "Toutes les factures" checked, production, daily, the
    // article fields and the dates all start disabled.
    scopeChanged();

    // ---- opening ----
    elementList = std::make_unique<TfmListeElement>(this, dm_.Database1);
    fillCounts();
    // The first computation passes withYear false to checkStatRequest. edAnne is still empty here,
    // so the request carries year 0.
    run(false);
    resize(1180, 700);
}

TfmTableauBord::~TfmTableauBord() = default;

// Article scope is the only scope that allows production, the daily period and the article code.
// Leaving it moves a checked production back to sales and daily back to monthly before the dates
// are set. That order matters: the date fields read rbJour after the reset. Checking rbMensuelle
// here re-enters this method through toggled, with the state already consistent.
void TfmTableauBord::scopeChanged()
{
    const bool article = rbArticle->isChecked();
    cmdCode->setEnabled(article);
    edCodeArticle->setEnabled(article);
    rbProduction->setEnabled(article);
    rbJour->setEnabled(article);
    if (!article) {
        if (rbProduction->isChecked())
            rbVente->setChecked(true);
        if (rbJour->isChecked())
            rbMensuelle->setChecked(true);
    }
    const bool daily = rbJour->isChecked();
    edDateFrom->setEnabled(daily);
    edDateTo->setEnabled(daily);
}

// Reads the current choices into a request. Purchases win over production, which wins over sales;
// daily wins over quarterly, which wins over monthly. The year is the trimmed text as a number, so
// an empty field gives 0.
StatRequest TfmTableauBord::request() const
{
    StatRequest r;
    r.kind = rbAchat->isChecked()        ? StatKind::Purchases
             : rbProduction->isChecked() ? StatKind::Production
                                         : StatKind::Sales;
    r.scope = rbArticle->isChecked() ? StatScope::Article : StatScope::AllInvoices;
    r.period = rbJour->isChecked()        ? StatPeriod::Daily
               : rbTrimestre->isChecked() ? StatPeriod::Quarterly
                                          : StatPeriod::Monthly;
    r.year = edAnne->text().trimmed().toInt();
    r.from = edDateFrom->date();
    r.to = edDateTo->date();
    r.article = edCodeArticle->text().trimmed();
    return r;
}

// Returns false with nothing computed when checkStatRequest refuses. The box uses the information
// icon only for an article refusal and the error icon otherwise, and focus goes to the field the
// refusal names. Any field other than year, from or to lands on the article code.
bool TfmTableauBord::run(bool withYear)
{
    const StatRequest r = request();
    if (const auto refusal = checkStatRequest(dm_.Database1, r, edAnne->text(), withYear)) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(refusal->title, refusal->text,
                            refusal->field == StatRefusal::Field::Article ? Icon::Information : Icon::Error,
                            tdv::ui::Buttons::Ok, this);
        QWidget *focus = refusal->field == StatRefusal::Field::Year   ? static_cast<QWidget *>(edAnne)
                         : refusal->field == StatRefusal::Field::From ? static_cast<QWidget *>(edDateFrom)
                         : refusal->field == StatRefusal::Field::To   ? static_cast<QWidget *>(edDateTo)
                                                                      : static_cast<QWidget *>(edCodeArticle);
        focus->setFocus();
        return false;
    }
    tdv::ui::WaitCursor wait;
    auto waitWindow = std::make_unique<TfmWait>(this);
    waitWindow->setWindowTitle(text("strstrPreparingDashboard", "Préparation du Tableau de bord"));
    waitWindow->PbProgress->setMaximum(12);
    waitWindow->PbProgress->show();
    // During the constructor the form is not yet visible, so the first computation runs with the
    // wait window hidden and only the cursor changed.
    if (isVisible())
        waitWindow->show();
    // The window stays owned by waitWindow until run() returns, so this raw pointer is valid for
    // the whole computeStatistics call. The callback replaces the initial maximum of 12 with the
    // step count it reports.
    TfmWait *progress = waitWindow.get();
    const StatTable table =
        computeStatistics(dm_.Database1, r, [progress](int step, int steps, const QString &label) {
            progress->Label1->setText(label);
            progress->PbProgress->setMaximum(steps);
            progress->SetProgress(step);
        });
    showTable(table);
    return true;
}

// Refills the grid from the formatted table, with updates suspended during the fill. Row 0 and
// column 0 are headers on the button colour, and only row 0 is bold. Every other cell is
// right-aligned on white. For example, (0,3) is a bold header, (5,0) a plain row caption and (5,3)
// a right-aligned figure. The row count follows the number of text rows, replacing the
// constructor's 14.
void TfmTableauBord::showTable(const StatTable &table)
{
    StringGrid1->setUpdatesEnabled(false);
    const QList<QStringList> texts = statisticsTexts(table);
    StringGrid1->clearContents();
    StringGrid1->setRowCount(int(texts.size()));
    for (int r = 0; r < texts.size(); ++r)
        for (int c = 0; c < texts[r].size(); ++c) {
            auto *item = new QTableWidgetItem(texts[r][c]);
            if (r > 0 && c > 0) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                item->setBackground(Qt::white);
            } else {
                item->setBackground(palette().button());
                QFont f = item->font();
                f.setBold(r == 0);
                item->setFont(f);
            }
            StringGrid1->setItem(r, c, item);
            StringGrid1->setRowHeight(r, 18);
        }
    StringGrid1->resizeColumnsToContents();
    StringGrid1->setUpdatesEnabled(true);
}

// Recomputes with the same check as at opening, skipping the year check that generate() asks for.
bool TfmTableauBord::recalculate()
{
    return run(false);
}

// Passes withYear true to checkStatRequest. On success it also fills the payment labels for the
// requested year and appends captionNumber_ to the title, which the rtf export uses as its
// heading.
bool TfmTableauBord::generate()
{
    if (!run(true))
        return false;
    fillPayments(request().year);
    setWindowTitle(text("strstrDashboardPeriod", "Tableau de bord - période des statistiques") +
                   QStringLiteral(" : ") + QString::number(captionNumber_));
    return true;
}

// Counts are read only here, from the constructor. recalculate() and generate() leave them as they
// were at opening. The first seven go through countText, and the stock breakdown is written as
// plain numbers.
void TfmTableauBord::fillCounts()
{
    const DashboardCounts c = dashboardCounts(dm_.Database1);
    const std::pair<QLabel *, int> counts[] = {{lblNbClient, c.clients},
                                               {lblNbCommandeClient, c.clientOrders},
                                               {lblNbFactureClient, c.invoices},
                                               {lblNbFour, c.suppliers},
                                               {lblNbCommandeFour, c.supplierOrders},
                                               {lblNbFactureFour, c.supplierInvoices},
                                               {lblNbArticle, c.articles}};
    for (const auto &[label, n] : counts)
        label->setText(countText(n));
    lblNbArticleGere->setText(QString::number(c.managed));
    lblNbArticleNonGere->setText(QString::number(c.notManaged));
    lblNbArticleCompose->setText(QString::number(c.composite));
    lblNbArticleRupture->setText(QString::number(c.shortage));
    lblNbArticleSurplus->setText(QString::number(c.surplus));
}

// Payments are taken for the given year and formatted with MoneyFormat. The open credit note
// totals are read without a year.
void TfmTableauBord::fillPayments(int year)
{
    const auto money = [](double v) { return tdv::db::formatNumber(v, MoneyFormat); };
    const YearPayments p = yearPayments(dm_.Database1, year);
    lblRegEspeceClient->setText(money(p.clients.cash));
    lblRegChequeClient->setText(money(p.clients.cheques));
    lblRegVirementClient->setText(money(p.clients.transfers));
    lblReglementAvoirClient->setText(money(p.clients.creditNotes));
    lblRegEspeceFour->setText(money(p.suppliers.cash));
    lblRegChequeFour->setText(money(p.suppliers.cheques));
    lblRegVirementFour->setText(money(p.suppliers.transfers));
    lblReglementAvoirFour->setText(money(p.suppliers.creditNotes));
    const OpenCreditNotes notes = openCreditNotes(dm_.Database1);
    lblTotalAvoirVente->setText(money(notes.clients));
    lblTotalAvoirAchat->setText(money(notes.suppliers));
}

// Reads back every cell of the grid as displayed, so an export matches the screen. A cell with no
// item gives an empty string, keeping each row as wide as the grid.
QList<QStringList> TfmTableauBord::gridTexts() const
{
    QList<QStringList> texts;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < StringGrid1->columnCount(); ++c) {
            const QTableWidgetItem *item = StringGrid1->item(r, c);
            row << (item ? item->text() : QString());
        }
        texts << row;
    }
    return texts;
}

// Only ReportError is caught, so any other exception leaves this method. The wait cursor is
// declared inside the try and is destroyed during unwinding, before the error box appears.
bool TfmTableauBord::exportWith(const std::function<void()> &write)
{
    try {
        tdv::ui::WaitCursor wait;
        write();
        return true;
    } catch (const tdv::report::ReportError &e) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"),
                            text("strmsgExportFailed", "Le tableau de bord n'a pas pu être exporté :") +
                                QStringLiteral("\r") + QString::fromUtf8(e.what()),
                            Icon::Error, tdv::ui::Buttons::Ok, this);
        return false;
    }
}

// The xlsx export takes the grid texts only, with no title.
bool TfmTableauBord::exportToSpreadsheet(const QString &fileName)
{
    return exportWith([&] { exportStatisticsXlsx(gridTexts(), fileName); });
}

// The rtf export puts the current window title above the grid texts.
bool TfmTableauBord::exportToDocument(const QString &fileName)
{
    return exportWith([&] { tdv::report::exportTextTableRtf(windowTitle(), gridTexts(), fileName); });
}

// The chooseFile hook, when set, replaces the save dialog. The extension is appended unless
// already present in any case: "bilan" gives "bilan.xlsx", "BILAN.XLSX" stays as typed, and an
// empty name, meaning cancelled, is returned unchanged.
QString TfmTableauBord::chosenFile(const QString &title, const QString &filter, const QString &extension)
{
    const QString file =
        chooseFile ? chooseFile() : QFileDialog::getSaveFileName(this, title, QString(), filter);
    if (file.isEmpty() || file.endsWith(extension, Qt::CaseInsensitive))
        return file;
    return file + extension;
}

// The written document is opened with the system's default handler, and only when the export
// succeeded. The spreadsheet export below opens nothing.
void TfmTableauBord::exportDocumentCommand()
{
    const QString file =
        chosenFile(text("strstrExportToWord", "Exportation du tableau de bord vers un document"),
                   QStringLiteral("Document (*.rtf)"), QStringLiteral(".rtf"));
    if (!file.isEmpty() && exportToDocument(file))
        tdv::os::openWithDefaultHandler(QFileInfo(file).absoluteFilePath());
}

void TfmTableauBord::exportCommand()
{
    const QString file = chosenFile(text("strstrExportToExcel", "Exportation du tableau de bord vers Excel"),
                                    QStringLiteral("Classeur (*.xlsx)"), QStringLiteral(".xlsx"));
    if (!file.isEmpty())
        exportToSpreadsheet(file);
}

// Maps the filter to the list's mode text. Shortage gives "rupture", Surplus gives "surplus", and
// Composite or any other filter gives "compose".
void TfmTableauBord::showArticles(ElementFilter filter)
{
    const char *mode = filter == ElementFilter::Shortage  ? "rupture"
                       : filter == ElementFilter::Surplus ? "surplus"
                                                          : "compose";
    elementList->SetMode(QString::fromLatin1(mode));
    elementList->setArticles(filter);
    elementList->Execute();
}

// Does nothing outside article scope, where the button is disabled anyway. The list is shown
// unfiltered with an empty mode, and the code and name are copied only when the user confirms with
// OK and a code is selected.
void TfmTableauBord::pickArticle()
{
    if (!rbArticle->isChecked())
        return;
    elementList->SetMode(QString());
    elementList->setArticles(ElementFilter::All);
    if (elementList->Execute() != tdv::ui::mrOk || elementList->currentCode().isEmpty())
        return;
    edCodeArticle->setText(elementList->currentCode());
    Label3->setText(elementList->currentName());
}

} // namespace annexa
