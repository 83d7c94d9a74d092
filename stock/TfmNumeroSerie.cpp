/*
 * Shows the serial numbers of one article and lets the user add, delete, locate and toggle them in
 * or out of stock, all through tdv::data calls. SetMode and SetLine resolve a stored document line
 * into a SerialDocument, SetDocument stores it in doc_, and activate sets the title and reloads,
 * which fills numbers_ and mirrors it into the grid, rows matched by id. A new number is entered
 * in an extra last row: add opens entry mode, valider stores it, and supprimer, cancelDialog and
 * canClose drop it. updateButtons enables each command from entering_ and whether the list is
 * empty, and told shows any refusal a write returns.
 */
#include "stock/TfmNumeroSerie.h"

#include "datalayer/TDataModule1.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/RowTable.h"
#include "shell/HelpLinks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using tdv::data::SerialSource;

// These indexes follow the order of the grid's columns and are used to reach cells by position.
enum Col { ColNumber, ColInStock, ColDocument, ColDate, ColPlace, ColArticle, ColMaker };

QString dateText(const QDate &d)
{
    // An invalid date gives an empty text, so a number without a document date shows a blank cell.
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

} // namespace

TfmNumeroSerie::TfmNumeroSerie(QWidget *owner, TDataModule1 &dm)
    : Form(owner, QStringLiteral("TfmNumeroSerie")), dm_(dm)
{
    setWindowTitle(QStringLiteral("N° de séries d'articles"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    BlinkingArticle = tdv::ui::named(new QLabel(this), QStringLiteral("BlinkingArticle"));
    QFont bold = BlinkingArticle->font();
    bold.setBold(true);
    // The article name is drawn bold at 1.2 times the label's size.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    BlinkingArticle->setFont(bold);
    lblRecord = tdv::ui::named(new QLabel(this), QStringLiteral("lblRecord"));
    top->addWidget(BlinkingArticle, 1);
    top->addWidget(lblRecord);
    layout->addLayout(top);

    // Column keys and headings in the same order as Col; the third value is the width.
    dbgNumSerie = new tdv::ui::kit::RowTable(this, QStringLiteral("dbgNumSerie"), objectName(),
                                             {{"Num_Serie", "N° de série", 150},
                                              {"Livrer", "En stock", 60},
                                              {"Num_commande", "Pièce", 90},
                                              {"Date_piece", "Date pièce", 80},
                                              {"Emplacement", "Emplacement", 110},
                                              {"Code_article", "Article", 100},
                                              {"CODE_FAB", "Fabricant", 70}});
    // Every row is 23 pixels high.
    dbgNumSerie->verticalHeader()->setDefaultSectionSize(23);
    // Only the serial number cell is drawn bold, whatever the row.
    dbgNumSerie->decorate = [](QTableWidgetItem &cell, const tdv::ui::kit::RowTable::Row &, int column) {
        if (column == ColNumber) {
            QFont f = cell.font();
            f.setBold(true);
            cell.setFont(f);
        }
    };
    layout->addWidget(dbgNumSerie, 1);

    auto *commands = new QHBoxLayout;
    // Each button is made with mrNone, so clicking it runs its command without closing the dialog;
    // connectAction links the click to the lambda.
    const auto button = [&](const char *name, const char *caption, const char *hint, auto run) {
        QPushButton *b =
            addButton(QString::fromLatin1(name), QString::fromUtf8(caption), tdv::ui::mrNone, commands);
        if (hint)
            b->setToolTip(QString::fromUtf8(hint));
        tdv::ui::connectAction(b, &QPushButton::clicked, this, run);
        return b;
    };
    cmdAjouter = button("cmdAjouter", "A&jouter", "insère une ligne", [this] { add(); });
    cmdSupprimer = button("cmdSupprimer", "&Supprimer", "supprime une ligne", [this] { supprimer(); });
    cmdValider = button("cmdValider", "&Valider", "valide la saisie", [this] { valider(); });
    cmdEtat = button("cmdEtat", "&Etat du n°", "permet de libérer ou de réintégrer le n° du stock",
                     [this] { toggleState(); });
    cmdLocaliser =
        button("cmdLocaliser", "&Localiser", "recherche un n° de série dans la liste", [this] { locate(); });
    commands->addStretch(1);
    // OK first stores a row being entered and stays open if that fails.
    cmdOk = button("cmdOk", "&OK", nullptr, [this] { ok(); });
    cmdAnnuler = button("cmdAnnuler", "&Annuler", nullptr, [this] { cancelDialog(); });
    cmdAide = button("cmdAide", "A&ide", nullptr,
                     [] { OpenHelpUrl(WebSiteAddress() + QStringLiteral("/online-manual/numserie")); });
    layout->addLayout(commands);

    // The "(row/count)" counter follows every change of current cell.
    connect(dbgNumSerie, &QTableWidget::currentCellChanged, this, [this] { showCounter(); });
    // The article's name blinks while the dialog is open.
    blink_ = new QTimer(this);
    blink_->setInterval(600);
    // Each 600 ms tick switches the style between dark red and none, so the name blinks until
    // canClose stops the timer.
    connect(blink_, &QTimer::timeout, this, [this] {
        BlinkingArticle->setStyleSheet(
            BlinkingArticle->styleSheet().isEmpty() ? QStringLiteral("color: #b00000;") : QString());
    });
    resize(760, 420);
    translate();
    // At start the list is empty and nothing is being entered, so only "A&jouter" is enabled.
    updateButtons();
}

TfmNumeroSerie::~TfmNumeroSerie() = default;

bool TfmNumeroSerie::SetLine(int lineId)
{
    // A mode word with no known source leaves line empty, which gives the same warning as a line
    // that is not found.
    const auto source = tdv::data::serialSourceOf(mode_);
    std::optional<tdv::data::SerialLine> line;
    if (source)
        line = tdv::data::serialLine(dm_, *source, lineId);
    if (!line)
        return warnBox(text("strstrInformation", "Information"),
                       text("strmsgNoLine", "Aucune ligne de document n'est sélectionnée."));
    // mode_ is set again from the source the line was found under, which can differ from the one
    // asked, so caption follows the line.
    mode_ = tdv::data::serialModeWord(line->source);
    SetDocument(line->document);
    return true;
}

void TfmNumeroSerie::SetDocument(const tdv::data::SerialDocument &document)
{
    doc_ = document;
    activate();
}

QString TfmNumeroSerie::caption() const
{
    const QString title = text("Caption", QStringLiteral("N° de séries d'articles"));
    const auto source = tdv::data::serialSourceOf(mode_);
    if (!source)
        return title;
    // Both invoice cases use their own heading in place of the title; the others add the document
    // kind and number to it.
    switch (*source) {
    case SerialSource::ClientOrder:
        return title + QStringLiteral(" - ") + text("strstrOrderItems", QStringLiteral("Détail commande")) +
               QLatin1Char(' ') + doc_.number;
    case SerialSource::StockExit:
        return title + QStringLiteral(" - ") + text("strstrSortieStock", QStringLiteral("Sorties stocks")) +
               QLatin1Char(' ') + doc_.number;
    case SerialSource::ClientInvoice:
        return text("strstrProductSerialNo",
                    QStringLiteral("Numéros de série d'articles - Facture client :")) +
               QStringLiteral("  ") + doc_.number;
    case SerialSource::SupplierInvoice:
        return text("strstrSerialNoSupplier",
                    QStringLiteral("Numéros de série d'articles - Facture fournisseurs :")) +
               QStringLiteral("  ") + doc_.number;
    case SerialSource::DeliveryNote:
        return title + QStringLiteral(" - ") +
               text("strstrDeliveryNote", QStringLiteral("Bon de livraison")) + QLatin1Char(' ') +
               doc_.number;
    }
    return title;
}

void TfmNumeroSerie::activate()
{
    dbgNumSerie->setToolTip(text("strstrHint1", QStringLiteral("Numéros de série de l'article")) +
                            QStringLiteral(" : \n") + doc_.articleName);
    setWindowTitle(caption());
    BlinkingArticle->setText(doc_.articleName);
    // No reload while a row is being entered, since reload would rebuild the grid without the
    // typed row; otherwise the current number stays selected by its key.
    if (!entering_)
        reload(dbgNumSerie->currentKey().toInt());
}

void TfmNumeroSerie::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // activate runs again on show so that a document set before execute is shown, and the blinking
    // starts.
    activate();
    blink_->start();
}

void TfmNumeroSerie::reload(int selectId)
{
    // An empty article code gives an empty list without reading the database.
    numbers_ = doc_.codeArticle.isEmpty() ? QList<tdv::data::SerialNumber>{}
                                          : tdv::data::serialNumbers(dm_, doc_.codeArticle);
    const QString yes = text("strstrOui", QStringLiteral("Oui"));
    const QString no = text("strstrNon", QStringLiteral("Non"));
    QList<tdv::ui::kit::RowTable::Row> rows;
    // Each row carries the number's id as its key, its raw values, then the texts shown for the
    // in-stock and date cells.
    for (const tdv::data::SerialNumber &n : numbers_)
        rows.append(
            {n.id,
             {n.numSerie, n.livrer, n.numCommande, n.datePiece, n.placeName, n.codeArticle, n.codeFab},
             {QString(), n.livrer ? yes : no, QString(), dateText(n.datePiece), QString(), QString(),
              QString()}});
    dbgNumSerie->setRows(rows);
    // With selectId 0 no key is selected and the grid keeps the selection setRows gives it.
    if (selectId > 0)
        dbgNumSerie->selectKey(selectId);
    showCounter();
    updateButtons();
}

int TfmNumeroSerie::currentIndex() const
{
    const QVariant key = dbgNumSerie->currentKey();
    // Linear search by id; with no current key the result is -1.
    for (int i = 0; i < numbers_.size(); ++i)
        if (key.isValid() && numbers_[i].id == key.toInt())
            return i;
    return -1;
}

void TfmNumeroSerie::setCurrentIndex(int row)
{
    // An index outside numbers_ is ignored, so -1 from an empty list selects nothing.
    if (row >= 0 && row < numbers_.size())
        dbgNumSerie->selectKey(numbers_[row].id);
}

void TfmNumeroSerie::showCounter()
{
    const int count = dbgNumSerie->rowCount();
    const int row = dbgNumSerie->currentRow();
    // With 5 rows and the third current this shows "(3/5)"; an empty grid shows "(0/0)".
    lblRecord->setText(QStringLiteral("(%1/%2)").arg(count == 0 ? 0 : row + 1).arg(count));
}

void TfmNumeroSerie::updateButtons()
{
    // While entering, only Valider and Supprimer (which cancels the row) are useful; Etat and
    // Supprimer on stored numbers need a non-empty list.
    const bool any = !numbers_.isEmpty();
    cmdAjouter->setEnabled(!entering_);
    cmdValider->setEnabled(entering_);
    cmdSupprimer->setEnabled(entering_ || any);
    cmdEtat->setEnabled(!entering_ && any);
    cmdLocaliser->setEnabled(any);
}

bool TfmNumeroSerie::told(const tdv::data::Refusal &out)
{
    if (out.ok())
        return false;
    warnBox(text("strstrInformation", "Information"), out.text());
    return true;
}

void TfmNumeroSerie::add()
{
    if (entering_)
        return;
    // The list is read again first, so the new row is added after the current numbers, keeping the
    // current selection.
    reload(dbgNumSerie->currentKey().toInt());
    entering_ = true;
    const int row = dbgNumSerie->rowCount();
    // Header clicks are turned off while entering, so sorting cannot move the new row from the
    // last place that typeNumber, typeDate and valider read.
    dbgNumSerie->horizontalHeader()->setSectionsClickable(false);
    dbgNumSerie->insertRow(row);
    // The new row starts as in stock, with the line's document number, date and article; number
    // and location start empty.
    const QStringList cells{QString(),   text("strstrOui", QStringLiteral("Oui")),
                            doc_.number, dateText(doc_.date),
                            QString(),   doc_.codeArticle,
                            QString()};
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Only the number and date cells can be edited; the other cells of the row stay read-only.
        if (c == ColNumber || c == ColDate)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        dbgNumSerie->setItem(row, c, item);
    }
    dbgNumSerie->setEditTriggers(QAbstractItemView::AllEditTriggers);
    dbgNumSerie->setCurrentCell(row, ColNumber);
    updateButtons();
    showCounter();
    dbgNumSerie->setFocus();
    // The editor is opened only on a shown dialog; before execute the row is just prepared.
    if (isVisible())
        dbgNumSerie->editItem(dbgNumSerie->item(row, ColNumber));
}

void TfmNumeroSerie::typeNumber(const QString &number)
{
    // Outside entry mode this does nothing, since the last row is then a stored number.
    if (entering_)
        dbgNumSerie->item(dbgNumSerie->rowCount() - 1, ColNumber)->setText(number);
}

void TfmNumeroSerie::typeDate(const QDate &date)
{
    if (entering_)
        dbgNumSerie->item(dbgNumSerie->rowCount() - 1, ColDate)->setText(dateText(date));
}

// Leaves the row in the grid; each caller reloads afterwards to drop it.
void TfmNumeroSerie::endEntry()
{
    entering_ = false;
    dbgNumSerie->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgNumSerie->horizontalHeader()->setSectionsClickable(true);
}

bool TfmNumeroSerie::valider()
{
    if (!entering_)
        return false;
    // A cell still open gives its text first.
    if (QWidget *editor = dbgNumSerie->indexWidget(dbgNumSerie->currentIndex()))
        editor->clearFocus();
    // Moving to the read-only article cell also ends any editor still open on the number or date.
    dbgNumSerie->setCurrentCell(dbgNumSerie->rowCount() - 1, ColArticle);
    const int row = dbgNumSerie->rowCount() - 1;
    const QString number = dbgNumSerie->item(row, ColNumber)->text().trimmed();
    if (number.isEmpty())
        return warnBox(text("strstrInformation", "Information"),
                       text("strmsgEnterSerialNo",
                            QStringLiteral("Saisissez le n° de série, cliquez sur supprimer  sinon.")));
    tdv::data::SerialDocument doc = doc_;
    const QString typedDate = dbgNumSerie->item(row, ColDate)->text().trimmed();
    // The date is read as dd/MM/yyyy; an empty cell stores no date, while text in any other form
    // is refused below.
    doc.date = typedDate.isEmpty() ? QDate() : QDate::fromString(typedDate, QStringLiteral("dd/MM/yyyy"));
    if (!typedDate.isEmpty() && !doc.date.isValid())
        return warnBox(
            text("strstrInformation", "Information"),
            text("strmsgBadDate", QStringLiteral("La date de la pièce n'est pas une date valide.")));
    int id = 0;
    tdv::data::Refusal out;
    // On a failure or refusal the row stays in entry mode so the user can correct it.
    if (!tdv::ui::guarded([&] { out = tdv::data::addSerialNumber(dm_, doc, number, &id); }) || told(out))
        return false;
    endEntry();
    // The grid is rebuilt with the new number selected by the id addSerialNumber returned.
    reload(id);
    return true;
}

void TfmNumeroSerie::supprimer()
{
    // While entering, Supprimer drops the typed row without asking.
    if (entering_) {
        endEntry();
        reload(dbgNumSerie->currentKey().toInt());
        return;
    }
    const int index = currentIndex();
    if (index < 0)
        return;
    // A copy is kept since reload below replaces numbers_.
    const tdv::data::SerialNumber current = numbers_[index];
    if (!askYesNo(text("strstrConfirmation", QStringLiteral("Confirmation")),
                  text("strmsgConfirmDeleteSerialNo",
                       QStringLiteral("Confirmez-vous la suppression du numéro de série ?")) +
                      QLatin1Char(' ') + current.numSerie,
                  true))
        return;
    tdv::data::Refusal out;
    tdv::ui::guarded([&] { out = tdv::data::deleteSerialNumber(dm_, doc_, current.id); });
    told(out);
    // After deleting, the same position is selected, or the last one: deleting index 4 of 5 leaves
    // 4 numbers and selects index 3.
    reload();
    setCurrentIndex(qMin(index, int(numbers_.size()) - 1));
}

void TfmNumeroSerie::toggleState()
{
    if (entering_)
        return;
    const int index = currentIndex();
    if (index < 0)
        return;
    const int id = numbers_[index].id;
    tdv::data::Refusal out;
    // The refusal, if any, is told and the list is reloaded with the same number selected either
    // way.
    tdv::ui::guarded([&] { out = tdv::data::toggleSerialNumber(dm_, doc_, id); });
    told(out);
    reload(id);
}

bool TfmNumeroSerie::locate()
{
    // Searching is refused while a row is being entered, with an information icon.
    if (entering_)
        return warnBox(QStringLiteral("Information"),
                       text("strmsgAlreadyInserting",
                            QStringLiteral("La table est déjà en mode insertion.\rVous devez sauvegarder.")),
                       tdv::ui::Icon::Information);
    const QString wanted =
        tdv::ui::inputBox(text("strstrLocate", QStringLiteral("Localiser un numéro de série")),
                          text("strmsgTypeSerial", QStringLiteral("Tapez le n° à rechercher")), {}, this);
    // An empty or blank search text does nothing.
    if (wanted.trimmed().isEmpty())
        return false;
    const int row = tdv::data::locateSerialNumber(numbers_, wanted);
    if (row < 0) {
        const QString none =
            text("strmsgRecordNotFound", QStringLiteral("Aucun enregistrement ne répond à ce critère."));
        // The same text serves as title and message.
        return warnBox(none, none);
    }
    setCurrentIndex(row);
    return true;
}

void TfmNumeroSerie::ok()
{
    if (entering_ && !valider())
        return;
    setModalResult(tdv::ui::mrOk);
}

void TfmNumeroSerie::cancelDialog()
{
    // Cancel drops a row being entered and reloads before closing.
    if (entering_) {
        endEntry();
        reload();
    }
    setModalResult(tdv::ui::mrCancel);
}

bool TfmNumeroSerie::canClose()
{
    // Escape and the title bar drop a row being entered, as "&Annuler" does.
    if (entering_) {
        endEntry();
        reload();
    }
    // Closing stops the blinking in every case; closing is never refused.
    blink_->stop();
    return true;
}

void ShowSerialNumbers(QWidget *owner, const QString &mode, int lineId)
{
    // Without a data module the dialog is not opened.
    if (!DataModule1)
        return;
    TfmNumeroSerie dialog(owner, *DataModule1);
    dialog.SetMode(mode);
    // The dialog runs only when SetLine found the line; otherwise SetLine has already told the
    // user.
    if (dialog.SetLine(lineId))
        dialog.execute();
}
