#include "libs/stocks/ui/TfmListeNumSerie.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockElements.h"
#include "datalayer/stock/StoragePlaces.h"
#include "libs/stocks/ui/StocksModule.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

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

QString yesNo(bool v)
{
    return v ? QStringLiteral("Oui") : QStringLiteral("Non");
}

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

std::optional<QDate> dateOf(const QLineEdit *box)
{
    const QString typed = box->text().trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    return QDate::fromString(typed, QStringLiteral("dd/MM/yyyy"));
}

// The manufacturers (code in the item data) and the places (identifier),
// with an empty first entry.
void fillManufacturers(QComboBox *box, tdv::db::Database &company)
{
    box->clear();
    box->addItem(QString(), QString());
    for (const tdv::data::ManufacturerElement &m : tdv::data::elementManufacturers(company))
        box->addItem(m.name.isEmpty() ? m.code : m.name, m.code);
}

void fillPlaces(QComboBox *box, TDataModule1 &module)
{
    box->clear();
    box->addItem(QString(), 0);
    for (const tdv::data::StoragePlace &p :
         tdv::data::placeList(module.mydb, *module.Session1.openDatabase(QStringLiteral("quelsor"))))
        box->addItem(p.label + QStringLiteral("  (") + p.code + QStringLiteral(" - ") + p.depotName +
                         QLatin1Char(')'),
                     p.id);
}

void selectData(QComboBox *box, const QVariant &value)
{
    const int at = box->findData(value);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

} // namespace

// ---- the list ------------------------------------------------------------------

TfmListeNumSerie::TfmListeNumSerie(QWidget *owner, StocksModule &dm)
    : Form(owner, QStringLiteral("TfmListeNumSerie")), dm_(dm),
      serials_((dm.OpenLibraryDatabase(), dm.program()))
{
    setWindowTitle(text("strstrTitle", QStringLiteral("Numéros de série d'articles")));
    auto *layout = new QVBoxLayout(this);
    auto *commands = new QHBoxLayout;
    layout->addLayout(commands);
    cmdCreer = addButton(QStringLiteral("cmdCreer"), QStringLiteral("&Créer"), tdv::ui::mrNone, commands);
    cmdModifier =
        addButton(QStringLiteral("cmdModifier"), QStringLiteral("&Modifier"), tdv::ui::mrNone, commands);
    cmdSupprimer =
        addButton(QStringLiteral("cmdSupprimer"), QStringLiteral("&Supprimer"), tdv::ui::mrNone, commands);
    cmdFiltre = addButton(QStringLiteral("cmdFiltre"), QStringLiteral("Filtre"), tdv::ui::mrNone, commands);
    cmdTous = addButton(QStringLiteral("cmdTous"), QStringLiteral("&Tous les n°"), tdv::ui::mrNone, commands);
    cmdExporter = addButton(QStringLiteral("cmdExporter"),
                            QStringLiteral("&Exporter la liste (fichier texte)"), tdv::ui::mrNone, commands);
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
    cbFabricant = tdv::ui::named(new QComboBox(pnlFiltre), "cbFabricant");
    chkEmplacement =
        tdv::ui::named(new QCheckBox(QStringLiteral("emplacement"), pnlFiltre), "chkEmplacement");
    cbEmplacement = tdv::ui::named(new QComboBox(pnlFiltre), "cbEmplacement");
    auto *stockBox = new QGroupBox(pnlFiltre);
    auto *stockLayout = new QVBoxLayout(stockBox);
    rbLesDeux = tdv::ui::named(new QRadioButton(QStringLiteral("les deux"), stockBox), "rbLesDeux");
    rbEnStock = tdv::ui::named(new QRadioButton(QStringLiteral("en stock"), stockBox), "rbEnStock");
    rbSortie = tdv::ui::named(new QRadioButton(QStringLiteral("sortie"), stockBox), "rbSortie");
    for (QRadioButton *b : {rbLesDeux, rbEnStock, rbSortie})
        stockLayout->addWidget(b);
    rbLesDeux->setChecked(true);
    cmdExecuter = tdv::ui::named(new QPushButton(QStringLiteral("&Executer"), pnlFiltre), "cmdExecuter");
    for (QWidget *w :
         std::initializer_list<QWidget *>{rbChercher, edChercher, rbCriteres, chkFabricant, cbFabricant,
                                          chkEmplacement, cbEmplacement, stockBox, cmdExecuter})
        filter->addWidget(w);
    filter->addStretch();
    auto *modes = new QButtonGroup(pnlFiltre);
    modes->addButton(rbChercher);
    modes->addButton(rbCriteres);
    rbChercher->setChecked(true);
    pnlFiltre->setFixedWidth(260);
    pnlFiltre->hide();
    middle->addWidget(pnlFiltre);
    fillManufacturers(cbFabricant, dm_.program().mydb);
    fillPlaces(cbEmplacement, dm_.program());

    addButton(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"), tdv::ui::mrOk);

    entry_ = new TfmNumSerie(this, dm_, *this);

    using tdv::ui::connectAction;
    connectAction(cmdCreer, &QPushButton::clicked, this, [this] { createNumber(); });
    connectAction(cmdModifier, &QPushButton::clicked, this, [this] { modifyNumber(); });
    connectAction(cmdSupprimer, &QPushButton::clicked, this, [this] { deleteNumber(); });
    connectAction(cmdTous, &QPushButton::clicked, this, [this] { showAll(); });
    connectAction(cmdFiltre, &QPushButton::clicked, this, [this] {
        pnlFiltre->setVisible(!pnlFiltre->isVisible());
        rbChercher->setChecked(true);
        edChercher->clear();
    });
    connectAction(cmdExecuter, &QPushButton::clicked, this, [this] {
        if (rbChercher->isChecked())
            searchNumber(edChercher->text());
        else
            executeFilter();
    });
    connectAction(edChercher, &QLineEdit::returnPressed, this, [this] { searchNumber(edChercher->text()); });
    connectAction(cmdExporter, &QPushButton::clicked, this, [this] {
        const QString path = chooseExportPath ? chooseExportPath(this) : QString();
        if (!path.isEmpty())
            exportList(path);
    });
    connectAction(dbgNumSerie->horizontalHeader(), &QHeaderView::sectionClicked, this,
                  [this](int column) { sortByColumn(column); });
    connectAction(dbgNumSerie, &QTableWidget::cellDoubleClicked, this, [this] { modifyNumber(); });
    connect(dbgNumSerie, &QTableWidget::currentCellChanged, this, [this] {
        lblRecordNumSerie->setText(QString::number(currentRow() + 1) + QLatin1Char('/') +
                                   QString::number(rows_.size()));
    });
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
    article_ = article.left(25);
    rows_ = serials_.rows(article_);
    fill();
    setTitles();
}

void TfmListeNumSerie::reload(int id)
{
    showArticle(article_);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            setCurrentRow(int(i));
}

void TfmListeNumSerie::setTitles()
{
    if (article_.isEmpty()) {
        lblTitle->setText(text("strstrAllNumbers", QStringLiteral("Numéros de série (tous)")));
        lblDansArticle->setText(text("strstrInAllArticles", QStringLiteral("Dans tous les articles")));
    } else {
        lblTitle->setText(text("strstrArticleNumbers", QStringLiteral("Numéros de série de l'article ")) +
                          article_);
        lblDansArticle->setText(text("strstrInArticle", QStringLiteral("Dans l'article")) +
                                QStringLiteral(" : ") + article_);
    }
    const bool any = !rows_.empty();
    cmdModifier->setEnabled(any);
    cmdSupprimer->setEnabled(any);
    if (!any) {
        tdv::ui::warningBeep();
        lblTitle->setText(text("strstrNoNumber", QStringLiteral("Aucun n° de série pour l'article")) +
                          QStringLiteral(" : ") + article_);
    }
}

void TfmListeNumSerie::fill()
{
    dbgNumSerie->setRowCount(int(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i) {
        const SerialRow &r = rows_[size_t(i)];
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
    setCurrentRow(0);
    lblRecordNumSerie->setText(QString::number(rows_.empty() ? 0 : 1) + QLatin1Char('/') +
                               QString::number(rows_.size()));
}

void TfmListeNumSerie::sortByColumn(int column)
{
    static const std::optional<SerialSort> sorts[] = {
        std::nullopt,        SerialSort::Number, SerialSort::Article,  SerialSort::Manufacturer,
        SerialSort::InStock, SerialSort::Repair, SerialSort::Place,    SerialSort::Made,
        std::nullopt,        SerialSort::Piece,  SerialSort::PieceDate};
    if (column < 0 || column >= int(std::size(sorts)) || !sorts[column] || rows_.size() < 2)
        return;
    if (*sorts[column] == SerialSort::Article && !article_.isEmpty())
        return;
    descending_ = !descending_;
    rows_ = serials_.sorted(article_, *sorts[column], descending_);
    fill();
}

bool TfmListeNumSerie::searchNumber(const QString &number)
{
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
    tdv::data::SerialFilter f;
    f.article = article_;
    f.byManufacturer = chkFabricant->isChecked();
    f.manufacturer = cbFabricant->currentData().toString();
    f.byPlace = chkEmplacement->isChecked();
    f.placeId = cbEmplacement->currentData().toInt();
    f.stock = rbEnStock->isChecked()  ? tdv::data::StockChoice::InStock
              : rbSortie->isChecked() ? tdv::data::StockChoice::Out
                                      : tdv::data::StockChoice::Both;
    if (const tdv::data::Refusal r = serials_.checkFilter(f); !r.ok())
        return warnBox(text("strstrError", QStringLiteral("Erreur")), r.text(), tdv::ui::Icon::Error);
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
    entry_->SetMode(SerialMode::Insert);
    entry_->setArticle(article_);
    entry_->execute();
}

void TfmListeNumSerie::modifyNumber()
{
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
    const SerialRow r = rows_[size_t(row)];
    if (!askYesNo(text("strstrConfirm", QStringLiteral("Confirmation")),
                  text("strmsgConfirmDelete", QStringLiteral("Confirmez-vous la suppression du n° ")) +
                      r.number + QStringLiteral(" ?"),
                  true))
        return;
    if (const tdv::data::Refusal out = serials_.remove(r.id); !out.ok())
        warnBox(text("strstrImpossible", QStringLiteral("Impossible")), out.text());
    reload();
}

bool TfmListeNumSerie::exportList(const QString &path)
{
    if (QFileInfo::exists(path) &&
        !askYesNo(
            text("strstrConfirm", QStringLiteral("Confirmation")),
            text("strmsgFileExists", QStringLiteral("Un nom de fichier identique existe déjà.\rVoulez-vous "
                                                    "l'écraser ?")),
            true))
        return false;
    const int kept = currentRow();
    tdv::ui::WaitCursor wait;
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
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    edNumSerie = tdv::ui::named(new QLineEdit(this), "edNumSerie");
    edNumSerie->setMaxLength(30);
    edFabLe = tdv::ui::named(new QLineEdit(this), "edFabLe");
    edFabLe->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
    cbFabricant = tdv::ui::named(new QComboBox(this), "cbFabricant");
    cbEmplacement = tdv::ui::named(new QComboBox(this), "cbEmplacement");
    edArticle = tdv::ui::named(new QLineEdit(this), "edArticle");
    edArticle->setMaxLength(25);
    edPiece = tdv::ui::named(new QLineEdit(this), "edPiece");
    edPiece->setMaxLength(15);
    edDatePiece = tdv::ui::named(new QLineEdit(this), "edDatePiece");
    edDatePiece->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
    chkEnStock = tdv::ui::named(new QCheckBox(QStringLiteral("En stock"), this), "chkEnStock");
    form->addRow(QStringLiteral("N° de série :"), edNumSerie);
    form->addRow(QStringLiteral("Fabriqué le :"), edFabLe);
    form->addRow(QStringLiteral("Fabricant :"), cbFabricant);
    form->addRow(QStringLiteral("Emplacement :"), cbEmplacement);
    form->addRow(QStringLiteral("Article :"), edArticle);
    form->addRow(QStringLiteral("N° pièce :"), edPiece);
    form->addRow(QStringLiteral("Date pièce :"), edDatePiece);
    form->addRow(QString(), chkEnStock);
    fillManufacturers(cbFabricant, dm_.program().mydb);
    fillPlaces(cbEmplacement, dm_.program());

    auto *navigator = new QHBoxLayout;
    layout->addLayout(navigator);
    cmdPrior = addButton(QStringLiteral("cmdPrior"), QStringLiteral("<"), tdv::ui::mrNone, navigator);
    cmdNext = addButton(QStringLiteral("cmdNext"), QStringLiteral(">"), tdv::ui::mrNone, navigator);
    navigator->addStretch();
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
        edArticle->setEnabled(true);
    }
}

void TfmNumSerie::clearBoxes()
{
    for (QLineEdit *e : {edNumSerie, edFabLe, edArticle, edPiece, edDatePiece})
        e->clear();
    cbFabricant->setCurrentIndex(0);
    cbEmplacement->setCurrentIndex(0);
}

void TfmNumSerie::setArticle(const QString &article)
{
    edArticle->setText(article);
    edArticle->setEnabled(article.isEmpty());
}

void TfmNumSerie::load(int id)
{
    const std::optional<tdv::data::SerialEntry> e = serials_.entry(id);
    if (!e)
        return;
    loaded_ = *e;
    edNumSerie->setText(e->number);
    edArticle->setText(e->article);
    edArticle->setEnabled(e->article.isEmpty());
    selectData(cbFabricant, e->manufacturer);
    selectData(cbEmplacement, e->placeId);
    edFabLe->setText(e->made ? dateText(*e->made) : QString());
    edPiece->setText(e->piece);
    edDatePiece->setText(e->pieceDate ? dateText(*e->pieceDate) : QString());
    chkEnStock->setChecked(e->inStock);
}

tdv::data::SerialEntry TfmNumSerie::entry() const
{
    tdv::data::SerialEntry e = loaded_;
    e.number = edNumSerie->text();
    e.article = edArticle->text();
    e.manufacturer = cbFabricant->currentData().toString();
    e.placeId = cbEmplacement->currentData().toInt();
    e.made = dateOf(edFabLe);
    e.pieceDate = dateOf(edDatePiece);
    e.piece = edPiece->text();
    e.inStock = chkEnStock->isChecked();
    return e;
}

bool TfmNumSerie::valider()
{
    const tdv::data::SerialEntry e = entry();
    if (const tdv::data::Refusal r = serials_.checkEntry(e, mode_); !r.ok()) {
        const bool missing = r.is("strmsgEnterNumber") || r.is("strmsgArticleRequired") ||
                             r.is("strmsgManufacturerRequired") || r.is("strmsgPlaceRequired");
        warnBox(missing ? text("strstrImpossible", QStringLiteral("Impossible"))
                        : text("strstrError", QStringLiteral("Erreur")),
                r.text());
        if (r.is("strmsgEnterNumber"))
            edNumSerie->setFocus();
        else if (r.is("strmsgManufacturerRequired"))
            cbFabricant->setFocus();
        else if (r.is("strmsgPlaceRequired"))
            cbEmplacement->setFocus();
        return false;
    }
    if (serials_.asksConfirmation(e, mode_) &&
        !askYesNo(text("strstrConfirm", QStringLiteral("Confirmation")),
                  text("strmsgConfirm", QStringLiteral("Confirmez le traitement ?"))))
        return false;
    int id = e.id;
    const tdv::data::Refusal out = mode_ == SerialMode::Insert ? serials_.add(e, &id) : serials_.change(e);
    if (!out.ok())
        return warnBox(text("strstrError", QStringLiteral("Erreur")), out.text(), tdv::ui::Icon::Error);
    if (mode_ == SerialMode::Insert) {
        const bool articleFixed = !edArticle->isEnabled();
        const QString article = edArticle->text();
        clearBoxes();
        if (articleFixed)
            edArticle->setText(article);
        chkEnStock->setChecked(false);
        edNumSerie->setFocus();
    } else {
        loaded_ = serials_.entry(id).value_or(e);
    }
    list_.reload(id);
    return true;
}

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
