/*
 * Serial numbers of articles: a list window (TfmListeNumSerie) and an entry dialog (TfmNumSerie)
 * for adding and editing one number. The list keeps its records in rows_. showArticle,
 * executeFilter and sortByColumn each replace rows_ and then call fill(), which redraws the
 * 11-column grid from it. Side panels let the user choose which article to show, filter the
 * records, or export them to a text file. The entry dialog is created once, with the list as
 * owner, and reads and writes through its own serial store. After each save it calls the list's
 * reload(id), and its < and > buttons walk the list's rows through currentRow, setCurrentRow and
 * rows().
 */
#include "libs/stocks/ui/TfmListeNumSerie.h"

#include "datalayer/DashboardStatistics.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockElements.h"
#include "datalayer/stock/StoragePlaces.h"
#include "libs/stocks/ui/StocksModule.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/LookupField.h"
#include "platform/ui/kit/RowTable.h"
#include "shell/kit/Pickers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace stocks {

namespace {

using tdv::data::SerialMode;
using tdv::data::SerialRow;
using tdv::data::SerialSort;

// Gives the cell text of the "En stock" and "En réparation" columns.
QString yesNo(bool v)
{
    return v ? QStringLiteral("Oui") : QStringLiteral("Non");
}

// An invalid (unset) date gives an empty cell rather than a text, so missing dates show blank in
// the grid.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// An empty or blank box gives nullopt (no date), while any other text is parsed as dd/MM/yyyy.
// Text that does not parse still yields an engaged optional holding an invalid QDate, which the
// caller receives as is.
std::optional<QDate> dateOf(const QLineEdit *box)
{
    const QString typed = box->text().trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    return QDate::fromString(typed, QStringLiteral("dd/MM/yyyy"));
}

} // namespace

// ---- the list ------------------------------------------------------------------

TfmListeNumSerie::TfmListeNumSerie(QWidget *owner, StocksModule &dm)
    : Form(owner, QStringLiteral("TfmListeNumSerie")), dm_(dm),
      serials_((dm.OpenLibraryDatabase(), dm.program()))
{
    // By now serials_ has been built from dm.program() after dm.OpenLibraryDatabase() ran: the
    // comma operator in its initializer calls that first and discards its result.
    setWindowTitle(text("strstrTitle", QStringLiteral("Numéros de série d'articles")));
    auto *layout = new QVBoxLayout(this);
    auto *commands = new QHBoxLayout;
    layout->addLayout(commands);
    // These command buttons use mrNone so a click does not close the window; their actions are
    // connected further down.
    cmdCreer = addButton(QStringLiteral("cmdCreer"), QStringLiteral("&Créer"), tdv::ui::mrNone, commands);
    cmdModifier =
        addButton(QStringLiteral("cmdModifier"), QStringLiteral("&Modifier"), tdv::ui::mrNone, commands);
    cmdSupprimer =
        addButton(QStringLiteral("cmdSupprimer"), QStringLiteral("&Supprimer"), tdv::ui::mrNone, commands);
    cmdFiltre = addButton(QStringLiteral("cmdFiltre"), QStringLiteral("Filtre"), tdv::ui::mrNone, commands);
    cmdTous = addButton(QStringLiteral("cmdTous"), QStringLiteral("&Tous les n°"), tdv::ui::mrNone, commands);
    cmdExporter = addButton(QStringLiteral("cmdExporter"),
                            QStringLiteral("&Exporter la liste (fichier texte)"), tdv::ui::mrNone, commands);
    cmdArticles =
        addButton(QStringLiteral("cmdArticles"), QStringLiteral("&Articles"), tdv::ui::mrNone, commands);
    commands->addStretch();

    auto *titles = new QHBoxLayout;
    layout->addLayout(titles);
    lblTitle = tdv::ui::named(new QLabel(this), "lblTitle");
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblRecordNumSerie = tdv::ui::named(new QLabel(this), "lblRecordNumSerie");
    titles->addWidget(lblTitle, 1);
    titles->addWidget(lblRecordNumSerie);

    auto *middle = new QHBoxLayout;
    layout->addLayout(middle, 1);
    dbgNumSerie = tdv::ui::named(new QTableWidget(this), "dbgNumSerie");
    // The 11 columns must match the 11 cells built in fill() and the 11 entries of the table in
    // sortByColumn.
    dbgNumSerie->setColumnCount(11);
    dbgNumSerie->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("N° de série"), QStringLiteral("Article"),
         QStringLiteral("Fabricant"), QStringLiteral("En stock"), QStringLiteral("En réparation"),
         QStringLiteral("Emplacement"), QStringLiteral("Fabrication"), QStringLiteral("Expiration"),
         QStringLiteral("n° pièce"), QStringLiteral("Date pièce")});
    dbgNumSerie->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgNumSerie->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgNumSerie->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgNumSerie->setAlternatingRowColors(true);
    dbgNumSerie->setStyleSheet(QStringLiteral("alternate-background-color: #D0ECFB;"));
    dbgNumSerie->verticalHeader()->hide();
    middle->addWidget(dbgNumSerie, 1);

    // The filter panel.
    pnlFiltre = tdv::ui::named(new QGroupBox(QStringLiteral("Recherche filtrée"), this), "pnlFiltre");
    auto *filter = new QVBoxLayout(pnlFiltre);
    lblDansArticle = tdv::ui::named(new QLabel(pnlFiltre), "lblDansArticle");
    filter->addWidget(lblDansArticle);
    rbChercher = tdv::ui::named(new QRadioButton(QStringLiteral("Chercher un n°"), pnlFiltre), "rbChercher");
    edChercher = tdv::ui::named(new QLineEdit(pnlFiltre), "edChercher");
    rbCriteres = tdv::ui::named(
        new QRadioButton(QStringLiteral("Sinon, précisez le(s) critère(s)"), pnlFiltre), "rbCriteres");
    chkFabricant = tdv::ui::named(new QCheckBox(QStringLiteral("du fabricant"), pnlFiltre), "chkFabricant");
    lkFabricant = new tdv::ui::kit::LookupField(pnlFiltre, QStringLiteral("lkFiltreFabricant"));
    bindLookup(lkFabricant, QStringLiteral("fabricant"));
    chkEmplacement =
        tdv::ui::named(new QCheckBox(QStringLiteral("emplacement"), pnlFiltre), "chkEmplacement");
    lkEmplacement = new tdv::ui::kit::LookupField(pnlFiltre, QStringLiteral("lkFiltreEmplacement"));
    bindLookup(lkEmplacement, QStringLiteral("emplacement"));
    auto *stockBox = new QGroupBox(pnlFiltre);
    auto *stockLayout = new QVBoxLayout(stockBox);
    rbLesDeux = tdv::ui::named(new QRadioButton(QStringLiteral("les deux"), stockBox), "rbLesDeux");
    rbEnStock = tdv::ui::named(new QRadioButton(QStringLiteral("en stock"), stockBox), "rbEnStock");
    rbSortie = tdv::ui::named(new QRadioButton(QStringLiteral("sortie"), stockBox), "rbSortie");
    for (QRadioButton *b : {rbLesDeux, rbEnStock, rbSortie})
        stockLayout->addWidget(b);
    rbLesDeux->setChecked(true);
    cmdExecuter = tdv::ui::named(new QPushButton(QStringLiteral("&Executer"), pnlFiltre), "cmdExecuter");
    // The widgets are added top to bottom in this order: search mode, search box, criteria mode,
    // the two criteria with their lookups, the stock choice, then Executer.
    for (QWidget *w :
         std::initializer_list<QWidget *>{rbChercher, edChercher, rbCriteres, chkFabricant, lkFabricant,
                                          chkEmplacement, lkEmplacement, stockBox, cmdExecuter})
        filter->addWidget(w);
    filter->addStretch();
    // rbChercher and rbCriteres get their own group so that they exclude only each other; the
    // three stock radios are exclusive among themselves inside stockBox.
    auto *modes = new QButtonGroup(pnlFiltre);
    modes->addButton(rbChercher);
    modes->addButton(rbCriteres);
    rbChercher->setChecked(true);
    pnlFiltre->setFixedWidth(260);
    pnlFiltre->hide();
    middle->addWidget(pnlFiltre);

    // The article panel.
    pnlArticle = tdv::ui::named(new QGroupBox(QStringLiteral("Articles"), this), "pnlArticle");
    auto *articles = new QVBoxLayout(pnlArticle);
    lblArticleCount = tdv::ui::named(new QLabel(pnlArticle), "lblArticleCount");
    articles->addWidget(lblArticleCount);
    // Each column names its field key, header text and width; the fourth value, "0.00", formats
    // the stock figure.
    dbgArticle = new tdv::ui::kit::RowTable(pnlArticle, QStringLiteral("dbgArticle"), objectName(),
                                            {{"Code_article", "Article", 80},
                                             {"Designation", "Désignation", 150},
                                             {"Stock_actuel", "Stock réel", 60, "0.00"},
                                             {"Famille", "Famille", 80}});
    articles->addWidget(dbgArticle, 1);
    auto *articleButtons = new QHBoxLayout;
    cmdVoir = tdv::ui::named(new QPushButton(QStringLiteral("&Voir les n° "), pnlArticle), "cmdVoir");
    cmdFiltreArticle =
        tdv::ui::named(new QPushButton(QStringLiteral("Filtre"), pnlArticle), "cmdFiltreArticle");
    articleButtons->addWidget(cmdVoir);
    articleButtons->addWidget(cmdFiltreArticle);
    articles->addLayout(articleButtons);
    pnlArticle->setFixedWidth(400);
    pnlArticle->hide();
    middle->addWidget(pnlArticle);

    // Fermer is the only button that closes the window (mrOk).
    addButton(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"), tdv::ui::mrOk);

    // The entry dialog is made once here; createNumber and modifyNumber reuse it, switching its
    // mode each time.
    entry_ = new TfmNumSerie(this, dm_, *this);

    using tdv::ui::connectAction;
    connectAction(cmdCreer, &QPushButton::clicked, this, [this] { createNumber(); });
    connectAction(cmdModifier, &QPushButton::clicked, this, [this] { modifyNumber(); });
    connectAction(cmdSupprimer, &QPushButton::clicked, this, [this] { deleteNumber(); });
    connectAction(cmdTous, &QPushButton::clicked, this, [this] { showAll(); });
    connectAction(cmdArticles, &QPushButton::clicked, this, [this] { toggleArticles(); });
    connectAction(cmdVoir, &QPushButton::clicked, this, [this] { showCurrentArticle(); });
    connectAction(dbgArticle, &QTableWidget::cellDoubleClicked, this, [this] { showCurrentArticle(); });
    connect(dbgArticle, &QTableWidget::currentCellChanged, this, [this] { showArticleCounter(); });
    connectAction(cmdFiltreArticle, &QPushButton::clicked, this, [this] {
        filterArticles(
            tdv::ui::inputBox(text("strstrFilterByName", QStringLiteral("Filtre par désignation")),
                              text("strmsgTypeFilter", QStringLiteral("Tapez des caractères du filtre")),
                              articleFilter_, this));
    });
    // Each click hides the article panel, toggles the filter panel and puts it back in search mode
    // with an empty search box.
    connectAction(cmdFiltre, &QPushButton::clicked, this, [this] {
        pnlArticle->hide();
        pnlFiltre->setVisible(!pnlFiltre->isVisible());
        rbChercher->setChecked(true);
        edChercher->clear();
    });
    // Executer runs the number search when "Chercher un n°" is chosen and the criteria filter
    // otherwise; Enter in the search box always searches.
    connectAction(cmdExecuter, &QPushButton::clicked, this, [this] {
        if (rbChercher->isChecked())
            searchNumber(edChercher->text());
        else
            executeFilter();
    });
    connectAction(edChercher, &QLineEdit::returnPressed, this, [this] { searchNumber(edChercher->text()); });
    // chooseExportPath is read at click time, so the assignment below (or any later replacement)
    // takes effect. An empty path means the user cancelled, and nothing is written.
    connectAction(cmdExporter, &QPushButton::clicked, this, [this] {
        const QString path = chooseExportPath ? chooseExportPath(this) : QString();
        if (!path.isEmpty())
            exportList(path);
    });
    // Header clicks sort through the serial store in sortByColumn, not through the table widget's
    // own sorting.
    connectAction(dbgNumSerie->horizontalHeader(), &QHeaderView::sectionClicked, this,
                  [this](int column) { sortByColumn(column); });
    connectAction(dbgNumSerie, &QTableWidget::cellDoubleClicked, this, [this] { modifyNumber(); });
    // Shows the position as "n/total": row index 2 of 5 rows gives "3/5", and no current row (-1)
    // gives "0/5".
    connect(dbgNumSerie, &QTableWidget::currentCellChanged, this, [this] {
        lblRecordNumSerie->setText(QString::number(currentRow() + 1) + QLatin1Char('/') +
                                   QString::number(rows_.size()));
    });
    // The dialog does not confirm overwriting itself, because exportList asks the user when the
    // file exists.
    chooseExportPath = [](QWidget *parent) {
        QFileDialog dialog(parent, QStringLiteral("Enregistrer sous ..."));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("document texte (*.txt)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    translate();
    resize(1100, 560);
    showAll();
}

TfmListeNumSerie::~TfmListeNumSerie() = default;

int TfmListeNumSerie::currentRow() const
{
    return dbgNumSerie->currentRow();
}

// A row outside the grid is ignored; the cursor goes to column 1, the serial number.
void TfmListeNumSerie::setCurrentRow(int row)
{
    if (row >= 0 && row < dbgNumSerie->rowCount())
        dbgNumSerie->setCurrentCell(row, 1);
}

QString TfmListeNumSerie::title() const
{
    return lblTitle->text();
}

void TfmListeNumSerie::showArticle(const QString &article)
{
    // The code is cut to 25 characters, the same limit as the article field of the entry dialog.
    article_ = article.left(25);
    rows_ = serials_.rows(article_);
    fill();
    setTitles();
}

void TfmListeNumSerie::reload(int id)
{
    // The rows are re-read for the shown article, so a filter or sort in effect is dropped. The
    // row with `id` is then selected; with no match, fill's selection of the first row stays.
    showArticle(article_);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            setCurrentRow(int(i));
}

// ---- the article panel ------------------------------------------------------------

void TfmListeNumSerie::toggleArticles()
{
    pnlFiltre->hide();
    // The article list is rebuilt only when the panel is being opened, so filters typed earlier
    // are applied afresh each time.
    const bool show = pnlArticle->isHidden();
    if (show)
        fillArticles();
    pnlArticle->setVisible(show);
}

void TfmListeNumSerie::fillArticles()
{
    // ConcatArticle is the separator used to build each article's display name.
    const QString separator = ConcatArticle;
    QList<tdv::ui::kit::RowTable::Row> rows;
    for (const tdv::data::dashboard::ElementArticle &a :
         tdv::data::dashboard::elementArticles(dm_.program().mydb, tdv::data::dashboard::ElementFilter::All,
                                               tdv::data::dashboard::ElementOrder::Code)) {
        const QString name = tdv::data::dashboard::elementDesignation(a, separator);
        // The filter is a case-insensitive prefix of the built name, so "vis" keeps "Vis 6x20" but
        // not "Boulon vis".
        if (!articleFilter_.isEmpty() && !name.startsWith(articleFilter_, Qt::CaseInsensitive))
            continue;
        // Each row is keyed by the article code, which currentArticle and selectKey use.
        rows.append({a.code, {a.code, name, a.stock, a.family}});
    }
    dbgArticle->setRows(rows);
    // Reselects the article whose numbers are shown, when there is one.
    if (!article_.isEmpty())
        dbgArticle->selectKey(article_);
    showArticleCounter();
}

void TfmListeNumSerie::showArticleCounter()
{
    const int count = dbgArticle->rowCount();
    // With no rows the label reads "0/0" rather than using currentRow()'s -1; row index 4 of 12
    // reads "5/12".
    lblArticleCount->setText(text("strstrArticles", QStringLiteral("Articles")) + QStringLiteral(" - ") +
                             QString::number(count == 0 ? 0 : dbgArticle->currentRow() + 1) +
                             QLatin1Char('/') + QString::number(count));
    const QString current = currentArticle();
    // Voir is enabled only when an article is selected and it is not the one already shown.
    cmdVoir->setEnabled(!current.isEmpty() && current != article_);
}

QString TfmListeNumSerie::currentArticle() const
{
    return dbgArticle->currentKey().toString();
}

void TfmListeNumSerie::setCurrentArticle(const QString &code)
{
    dbgArticle->selectKey(code);
    showArticleCounter();
}

void TfmListeNumSerie::showCurrentArticle()
{
    const QString code = currentArticle();
    if (code.isEmpty())
        return;
    showArticle(code);
    showArticleCounter();
}

// Returns true only when a non-empty filter kept at least one article. A blank filter shows every
// article and returns false. A filter with no match warns the user, is cleared, refills the list
// unfiltered and also returns false.
bool TfmListeNumSerie::filterArticles(const QString &typed)
{
    articleFilter_ = typed.trimmed();
    fillArticles();
    if (articleFilter_.isEmpty() || dbgArticle->rowCount() > 0)
        return !articleFilter_.isEmpty();
    warnBox(text("strstrInformation", QStringLiteral("Information")),
            text("strmsgNoRecordForCriteria",
                 QStringLiteral("Aucun(s) enregistrement(s) pour le(s) critère(s) sélectionné(s)")));
    articleFilter_.clear();
    fillArticles();
    return false;
}

void TfmListeNumSerie::setTitles()
{
    // The titles name the shown article, or say "all" when article_ is empty.
    if (article_.isEmpty()) {
        lblTitle->setText(text("strstrAllNumbers", QStringLiteral("Numéros de série (tous)")));
        lblDansArticle->setText(text("strstrInAllArticles", QStringLiteral("Dans tous les articles")));
    } else {
        lblTitle->setText(text("strstrArticleNumbers", QStringLiteral("Numéros de série de l'article ")) +
                          article_);
        lblDansArticle->setText(text("strstrInArticle", QStringLiteral("Dans l'article")) +
                                QStringLiteral(" : ") + article_);
    }
    // Modify and Delete are enabled only when there are rows to act on.
    const bool any = !rows_.empty();
    cmdModifier->setEnabled(any);
    cmdSupprimer->setEnabled(any);
    // With no rows the title is replaced, after a beep, by the "no number" text followed by " : "
    // and the article.
    if (!any) {
        tdv::ui::warningBeep();
        lblTitle->setText(text("strstrNoNumber", QStringLiteral("Aucun n° de série pour l'article")) +
                          QStringLiteral(" : ") + article_);
    }
}

void TfmListeNumSerie::fill()
{
    // setRowCount also drops grid rows left over from a larger earlier set; every cell is then
    // recreated.
    dbgNumSerie->setRowCount(int(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i) {
        const SerialRow &r = rows_[size_t(i)];
        // The ID is padded to six digits, so 42 shows as "000042".
        const QStringList cells{QString::number(r.id).rightJustified(6, QLatin1Char('0')),
                                r.number,
                                r.article,
                                r.manufacturerName,
                                yesNo(r.inStock),
                                yesNo(r.underRepair),
                                r.placeLabel,
                                dateText(r.made),
                                dateText(r.expires),
                                r.piece,
                                dateText(r.pieceDate)};
        for (int c = 0; c < cells.size(); ++c)
            dbgNumSerie->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    dbgNumSerie->resizeColumnsToContents();
    // setCurrentRow(0) does nothing on an empty grid and may not fire currentCellChanged, so the
    // counter is set here explicitly: "1/n", or "0/0" when empty.
    setCurrentRow(0);
    lblRecordNumSerie->setText(QString::number(rows_.empty() ? 0 : 1) + QLatin1Char('/') +
                               QString::number(rows_.size()));
}

void TfmListeNumSerie::sortByColumn(int column)
{
    // The index is the grid column; the ID column (0) and the Expiration column (8) have no sort.
    static const std::optional<SerialSort> sorts[] = {
        std::nullopt,        SerialSort::Number, SerialSort::Article,  SerialSort::Manufacturer,
        SerialSort::InStock, SerialSort::Repair, SerialSort::Place,    SerialSort::Made,
        std::nullopt,        SerialSort::Piece,  SerialSort::PieceDate};
    // Unsortable columns and sets of fewer than two rows are left as they are.
    if (column < 0 || column >= int(std::size(sorts)) || !sorts[column] || rows_.size() < 2)
        return;
    // When a single article is shown, every row has that article, so sorting by it is skipped.
    if (*sorts[column] == SerialSort::Article && !article_.isEmpty())
        return;
    // The direction flips on every accepted click, whichever column it is, so two clicks on the
    // same column give both orders.
    descending_ = !descending_;
    // The rows come fresh from the store for article_, not from the current rows_.
    rows_ = serials_.sorted(article_, *sorts[column], descending_);
    fill();
}

bool TfmListeNumSerie::searchNumber(const QString &number)
{
    // find returns the row index of the number, or a negative value when it is absent.
    const int at = tdv::data::SerialList::find(rows_, number);
    if (at < 0) {
        tdv::ui::warningBeep();
        informBox(text("strstrInformation", QStringLiteral("Information")),
                  text("strmsgNotFound", QStringLiteral("Inexistant...")));
        return false;
    }
    setCurrentRow(at);
    dbgNumSerie->setFocus();
    return true;
}

bool TfmListeNumSerie::executeFilter()
{
    // The filter always stays within the shown article (or all articles when article_ is empty).
    tdv::data::SerialFilter f;
    f.article = article_;
    f.byManufacturer = chkFabricant->isChecked();
    f.manufacturer = lkFabricant->code();
    f.byPlace = chkEmplacement->isChecked();
    // An empty or non-numeric place code becomes 0.
    f.placeId = lkEmplacement->code().trimmed().toInt();
    // "en stock" and "sortie" map to their choices; "les deux", the default, means both.
    f.stock = rbEnStock->isChecked()  ? tdv::data::StockChoice::InStock
              : rbSortie->isChecked() ? tdv::data::StockChoice::Out
                                      : tdv::data::StockChoice::Both;
    // A filter refused by the store is reported and neither rows_ nor the grid changes.
    if (const tdv::data::Refusal r = serials_.checkFilter(f); !r.ok())
        return warnBox(text("strstrError", QStringLiteral("Erreur")), r.text(), tdv::ui::Icon::Error);
    // The grid is redrawn even when nothing matched, so an empty result clears it before the
    // message.
    rows_ = serials_.filtered(f);
    fill();
    if (rows_.empty()) {
        tdv::ui::warningBeep();
        informBox(text("strstrInformation", QStringLiteral("Information")),
                  text("strmsgNoRecord",
                       QStringLiteral("Aucun(s) enregistrement(s) pour le(s) critère(s) sélectionné(s)")));
        return false;
    }
    return true;
}

void TfmListeNumSerie::createNumber()
{
    // SetMode(Insert) clears the boxes and unlocks the article, so setArticle must come after it
    // to prefill and lock the shown article.
    entry_->SetMode(SerialMode::Insert);
    entry_->setArticle(article_);
    entry_->execute();
}

void TfmListeNumSerie::modifyNumber()
{
    // Nothing happens without a valid current row, as on an empty grid.
    const int row = currentRow();
    if (row < 0 || row >= int(rows_.size()))
        return;
    entry_->SetMode(SerialMode::Edit);
    entry_->load(rows_[size_t(row)].id);
    entry_->execute();
}

void TfmListeNumSerie::deleteNumber()
{
    const int row = currentRow();
    if (row < 0 || row >= int(rows_.size()))
        return;
    // The row is copied because reload() below replaces rows_.
    const SerialRow r = rows_[size_t(row)];
    if (!askYesNo(text("strstrConfirm", QStringLiteral("Confirmation")),
                  text("strmsgConfirmDelete", QStringLiteral("Confirmez-vous la suppression du n° ")) +
                      r.number + QStringLiteral(" ?"),
                  true))
        return;
    // A refused removal is reported but the list is still reloaded; with the default id 0 the
    // first row ends up selected.
    if (const tdv::data::Refusal out = serials_.remove(r.id); !out.ok())
        warnBox(text("strstrImpossible", QStringLiteral("Impossible")), out.text());
    reload();
}

bool TfmListeNumSerie::exportList(const QString &path)
{
    // The overwrite question is asked here for every caller, since the save dialog skips it;
    // answering No returns false without writing.
    if (QFileInfo::exists(path) &&
        !askYesNo(
            text("strstrConfirm", QStringLiteral("Confirmation")),
            text("strmsgFileExists", QStringLiteral("Un nom de fichier identique existe déjà.\rVoulez-vous "
                                                    "l'écraser ?")),
            true))
        return false;
    // The selected row is put back after the export; the wait cursor lasts until the method
    // returns.
    const int kept = currentRow();
    tdv::ui::WaitCursor wait;
    // The window title (lblTitle's text) and the rows as currently shown are written, so a filter
    // or sort carries into the file.
    const tdv::data::Refusal out = tdv::data::SerialList::exportText(path, title(), rows_);
    setCurrentRow(kept);
    if (!out.ok())
        return warnBox(text("strstrError", QStringLiteral("Erreur")), out.text(), tdv::ui::Icon::Error);
    return true;
}

// ---- the entry dialog ----------------------------------------------------------

TfmNumSerie::TfmNumSerie(QWidget *owner, StocksModule &dm, TfmListeNumSerie &list)
    : Form(owner, QStringLiteral("TfmNumSerie")), dm_(dm), list_(list), serials_(dm.program())
{
    // The entry form: typed number, dates and piece, looked-up manufacturer, place and article,
    // plus the in-stock box.
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    edNumSerie = tdv::ui::named(new QLineEdit(this), "edNumSerie");
    // Limits: number 30, manufacturer 8, article 25 and piece 15 characters.
    edNumSerie->setMaxLength(30);
    edFabLe = tdv::ui::named(new QLineEdit(this), "edFabLe");
    // Dates are typed as dd/MM/yyyy; dateOf reads them back.
    edFabLe->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
    lkFabricant = new tdv::ui::kit::LookupField(this, QStringLiteral("lkFabricant"));
    bindLookup(lkFabricant, QStringLiteral("fabricant"));
    lkFabricant->codeEdit()->setMaxLength(8);
    lkEmplacement = new tdv::ui::kit::LookupField(this, QStringLiteral("lkEmplacement"));
    bindLookup(lkEmplacement, QStringLiteral("emplacement"));
    lkArticle = new tdv::ui::kit::LookupField(this, QStringLiteral("lkArticle"));
    bindLookup(lkArticle, QStringLiteral("article"));
    lkArticle->codeEdit()->setMaxLength(25);
    edPiece = tdv::ui::named(new QLineEdit(this), "edPiece");
    edPiece->setMaxLength(15);
    edDatePiece = tdv::ui::named(new QLineEdit(this), "edDatePiece");
    edDatePiece->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
    chkEnStock = tdv::ui::named(new QCheckBox(QStringLiteral("En stock"), this), "chkEnStock");
    form->addRow(QStringLiteral("N° de série :"), edNumSerie);
    form->addRow(QStringLiteral("Fabriqué le :"), edFabLe);
    form->addRow(QStringLiteral("Fabricant :"), lkFabricant);
    form->addRow(QStringLiteral("Emplacement :"), lkEmplacement);
    form->addRow(QStringLiteral("Article :"), lkArticle);
    form->addRow(QStringLiteral("N° pièce :"), edPiece);
    form->addRow(QStringLiteral("Date pièce :"), edDatePiece);
    form->addRow(QString(), chkEnStock);

    auto *navigator = new QHBoxLayout;
    layout->addLayout(navigator);
    // < and > step through the list's rows; SetMode enables them only in Edit mode.
    cmdPrior = addButton(QStringLiteral("cmdPrior"), QStringLiteral("<"), tdv::ui::mrNone, navigator);
    cmdNext = addButton(QStringLiteral("cmdNext"), QStringLiteral(">"), tdv::ui::mrNone, navigator);
    navigator->addStretch();
    // Valider is the default button, so Enter saves without closing; Annuler and Terminer close
    // the dialog.
    cmdValider = addButton(QStringLiteral("cmdValider"), QStringLiteral("&Valider"));
    cmdValider->setDefault(true);
    addButton(QStringLiteral("cmdAnnuler"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    addButton(QStringLiteral("cmdTerminer"), QStringLiteral("&Terminer"), tdv::ui::mrOk);
    using tdv::ui::connectAction;
    connectAction(cmdValider, &QPushButton::clicked, this, [this] { valider(); });
    connectAction(cmdPrior, &QPushButton::clicked, this, [this] { move(-1); });
    connectAction(cmdNext, &QPushButton::clicked, this, [this] { move(1); });
    translate();
}

// Edit mode only sets the title and the navigation buttons; load() fills the boxes. Insert mode
// also empties loaded_ and the boxes, ticks "En stock" and unlocks the article.
void TfmNumSerie::SetMode(tdv::data::SerialMode mode)
{
    mode_ = mode;
    const bool insert = mode == SerialMode::Insert;
    setWindowTitle(insert ? text("strstrInsertTitle", QStringLiteral("Ajout de numéros de séries"))
                          : text("strstrEditTitle", QStringLiteral("Modification numéro de séries")));
    cmdPrior->setEnabled(!insert);
    cmdNext->setEnabled(!insert);
    if (insert) {
        loaded_ = {};
        clearBoxes();
        chkEnStock->setChecked(true);
        lkArticle->setEnabled(true);
    }
}

void TfmNumSerie::clearBoxes()
{
    // Empties every text box and lookup code; the in-stock box and the article's enabled state are
    // left to the caller.
    for (QLineEdit *e : {edNumSerie, edFabLe, edPiece, edDatePiece})
        e->clear();
    for (tdv::ui::kit::LookupField *f : {lkFabricant, lkEmplacement, lkArticle})
        f->setCode(QString());
}

// A given article is locked in the box; an empty one leaves it free to type or pick.
void TfmNumSerie::setArticle(const QString &article)
{
    lkArticle->setCode(article);
    lkArticle->setEnabled(article.isEmpty());
}

// An id the store does not know leaves the boxes as they were. A record with an article locks that
// field; a place id of 0 or less shows as no place.
void TfmNumSerie::load(int id)
{
    const std::optional<tdv::data::SerialEntry> e = serials_.entry(id);
    if (!e)
        return;
    loaded_ = *e;
    edNumSerie->setText(e->number);
    lkArticle->setCode(e->article);
    lkArticle->setEnabled(e->article.isEmpty());
    lkFabricant->setCode(e->manufacturer);
    lkEmplacement->setCode(e->placeId > 0 ? QString::number(e->placeId) : QString());
    edFabLe->setText(e->made ? dateText(*e->made) : QString());
    edPiece->setText(e->piece);
    edDatePiece->setText(e->pieceDate ? dateText(*e->pieceDate) : QString());
    chkEnStock->setChecked(e->inStock);
}

tdv::data::SerialEntry TfmNumSerie::entry() const
{
    // Starting from loaded_ carries the record's id and any fields the form does not show; in
    // Insert mode loaded_ is empty.
    tdv::data::SerialEntry e = loaded_;
    e.number = edNumSerie->text();
    e.article = lkArticle->code();
    e.manufacturer = lkFabricant->code();
    e.placeId = lkEmplacement->code().trimmed().toInt();
    e.made = dateOf(edFabLe);
    e.pieceDate = dateOf(edDatePiece);
    e.piece = edPiece->text();
    e.inStock = chkEnStock->isChecked();
    return e;
}

// Checks the entry, asks for confirmation when the store wants it, then adds or changes it and
// refreshes the list. Returns true only when the store accepted the write.
bool TfmNumSerie::valider()
{
    const tdv::data::SerialEntry e = entry();
    if (const tdv::data::Refusal r = serials_.checkEntry(e, mode_); !r.ok()) {
        // Missing-field refusals are titled "Impossible", all others "Erreur"; a missing number
        // focuses its box and a missing article, manufacturer or place opens that picker.
        const bool missing = r.is("strmsgEnterNumber") || r.is("strmsgArticleRequired") ||
                             r.is("strmsgManufacturerRequired") || r.is("strmsgPlaceRequired");
        warnBox(missing ? text("strstrImpossible", QStringLiteral("Impossible"))
                        : text("strstrError", QStringLiteral("Erreur")),
                r.text());
        // A missing choice opens its picker.
        if (r.is("strmsgEnterNumber"))
            edNumSerie->setFocus();
        else if (r.is("strmsgArticleRequired"))
            lkArticle->pick();
        else if (r.is("strmsgManufacturerRequired"))
            lkFabricant->pick();
        else if (r.is("strmsgPlaceRequired"))
            lkEmplacement->pick();
        return false;
    }
    // When the store asks for confirmation, answering No abandons the save.
    if (serials_.asksConfirmation(e, mode_) &&
        !askYesNo(text("strstrConfirm", QStringLiteral("Confirmation")),
                  text("strmsgConfirm", QStringLiteral("Confirmez le traitement ?"))))
        return false;
    // add writes the new record's id into `id`; for a change the id stays the loaded one.
    int id = e.id;
    const tdv::data::Refusal out = mode_ == SerialMode::Insert ? serials_.add(e, &id) : serials_.change(e);
    if (!out.ok())
        return warnBox(text("strstrError", QStringLiteral("Erreur")), out.text(), tdv::ui::Icon::Error);
    // After an insert the form is readied for the next number: boxes cleared, a locked article
    // kept, "En stock" unticked and focus on the number.
    if (mode_ == SerialMode::Insert) {
        const bool articleFixed = !lkArticle->isEnabled();
        const QString article = lkArticle->code();
        clearBoxes();
        if (articleFixed)
            lkArticle->setCode(article);
        chkEnStock->setChecked(false);
        edNumSerie->setFocus();
    } else {
        // After a change the stored record is re-read into loaded_; if it cannot be found, the
        // entry just written is kept.
        loaded_ = serials_.entry(id).value_or(e);
    }
    // The list re-reads its rows and selects the saved record.
    list_.reload(id);
    return true;
}

// Only in Edit mode, and only to a row inside the list: the list selection moves, then that row's
// record is loaded. Any typed text not yet validated is replaced.
void TfmNumSerie::move(int delta)
{
    if (mode_ != SerialMode::Edit)
        return;
    const int row = list_.currentRow() + delta;
    if (row < 0 || row >= int(list_.rows().size()))
        return;
    list_.setCurrentRow(row);
    load(list_.rows()[size_t(row)].id);
}

} // namespace stocks
