/*
 * Runs the "Sorties de stocks" card on the shared stock-document frame: exitSpec describes its
 * header fields, grid columns and captions, and the constructor adds the destination lookup, the
 * information panel, the production-order tab and the serial-number command. Edits are read back
 * from the frame by typedExit, which startNew, addArticle and commit all go through, so the data
 * layer always sees what is currently typed. Loading, saving and deleting are data-layer calls
 * whose refusals go through check or the frame's refusal path. rebound refreshes the shown number,
 * destination name, order rows and serial-number command after each change of record or mode.
 */
#include "stock/TfmSortieStock.h"

#include "catalogue/ArticlePicker.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/Production.h"
#include "datalayer/stock/StockDocumentLines.h"
#include "datalayer/stock/StockVoucherPrint.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/LookupField.h"
#include "platform/ui/kit/RowTable.h"
#include "shell/kit/Pickers.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>

using tdv::data::Refusal;
using tdv::data::StockExit;
using tdv::data::StockExitLine;

namespace {

// Each header entry gives the label's object name, its caption, the header field it edits and, for
// the destination only, the picker kind ("depot") used to look up and name the code.
DocumentWindowSpec exitSpec()
{
    DocumentWindowSpec spec;
    spec.kind = tdv::data::documentKind(u"BS");
    spec.systemName = QStringLiteral("TfmSortieStock");
    spec.caption = QStringLiteral("Sorties de stocks");
    spec.header = {{QStringLiteral("lblDateBS"), QStringLiteral("Date BS :"), QStringLiteral("Date_BS"), {}},
                   {QStringLiteral("lblDestination"), QStringLiteral("Structure destination :"),
                    QStringLiteral("Code_depot"), QStringLiteral("depot")},
                   {QStringLiteral("lblNote"), QStringLiteral("Observations :"), QStringLiteral("note"), {}}};
    spec.lineColumns = {
        {QStringLiteral("Code_article"), QStringLiteral("Article"), 100},
        {QStringLiteral("Designation"), QStringLiteral("Désignation"), 240},
        {QStringLiteral("Qte_Sortie"), QStringLiteral("Qté sortie"), 75, QStringLiteral("0.00")},
        {QStringLiteral("Pu"), QStringLiteral("PU revient"), 85, QStringLiteral("0.00")},
        {QStringLiteral("Montant"), QStringLiteral("Montant"), 95, QStringLiteral("0.00")}};
    spec.quantityField = QStringLiteral("Qte_Sortie");
    spec.browseCaption = {QStringLiteral("strstrBrowseMode"),
                          QStringLiteral("Sorties de stocks (consultation)")};
    spec.createCaption = {QStringLiteral("strstrCreation"), QStringLiteral("Création sortie de stocks")};
    spec.modifyCaption = {QStringLiteral("strstrModification"),
                          QStringLiteral("Modification sortie de stocks")};
    // The question keeps a bare "\r" as its line break.
    spec.leaveQuestion = {
        QStringLiteral("strmsgLeaveEditMode"),
        QStringLiteral("La sortie en cours n'est pas enregistrée : les modifications seront "
                       "perdues.\rVoulez-vous quand même fermer ?")};
    spec.printTitle = QStringLiteral("Bon de sortie");
    return spec;
}

// Every refusal of this card lives under the "StockExits" key group, so a key such as
// "strmsgExitGone" is looked up there.
Refusal exitRefusal(const char *key, const QString &detail = {})
{
    return Refusal::refused("StockExits", key, detail);
}

} // namespace

TfmSortieStock::TfmSortieStock(QWidget *owner, TDataModule1 &dm)
    : StockDocumentCard(owner, dm, exitSpec(), "Qte_Sortie", QStringLiteral("lblNumBS"),
                        QStringLiteral("Bon de sortie n° :"))
{
    // Only stock-managed articles are offered; an empty code from the picker becomes "nothing
    // chosen" rather than a line with no article.
    articlePicker = [this]() -> std::optional<QString> {
        const QString code = tdv::catalogue::pickArticle(this, {.stockManagedOnly = true});
        return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    };
    // A refused article aborts the pick silently, because addArticle's refusal has already been
    // reported.
    hooks.articleChosen = [this](const QString &code) {
        if (!addArticle(code))
            tdv::abortSilently();
    };
    // The destination code cannot be typed. Its picker runs chooseDestination, which stores the
    // chosen warehouse itself, and returns no value so that the lookup field writes nothing of its
    // own.
    if (auto *destination = findChild<tdv::ui::kit::LookupField *>(QStringLiteral("edCode_depot"))) {
        destination->codeEdit()->setReadOnly(true);
        destination->setPicker([this](const QString &) -> std::optional<QString> {
            chooseDestination();
            return std::nullopt;
        });
    }
    auto *f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(f12, &QShortcut::activated, this, [this] { tdv::ui::guarded([this] { chooseDestination(); }); });
    // The name label starts hidden; rebound fills it from the destination code.
    destinationName_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("lblNomDepot"));
    destinationName_->hide();
    addModeLabel();

    nextHeaderColumn();
    information_ = tdv::ui::named(new QLabel(headerPanel()), QStringLiteral("lblInformation"));
    information_->setFrameShape(QFrame::StyledPanel);
    information_->setWordWrap(true);
    // The stored caption carries a "\r\n" break; it is turned into a space because the label wraps
    // words itself.
    information_->setText(
        text("lblInformation.Caption",
             "Les sorties de stocks des articles sont effectuées depuis\r\nle dépôt principal "
             "paramétré à l'onglet Stocks de la fiche article")
            .replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    headerRows().addWide(information_);

    QTabWidget *tabs = tabLines(QStringLiteral("pgcSortie"), QStringLiteral("tsLignes"),
                                QStringLiteral("Lignes de la sortie"));
    // The production orders attached to the exit (read here; they are
    // attached from the production order card).
    orders_ = new tdv::ui::kit::RowTable(this, QStringLiteral("grdOrdres"), QStringLiteral("TfmSortieStock"),
                                         {{"No_Ordre", "Ordre", 80},
                                          {"Date_Ordre", "Date", 85},
                                          {"Type_Ordre", "Type", 100},
                                          {"Libelle", "Libellé de l'ordre", 200},
                                          {"Code_article", "Code", 100},
                                          {"Quantite", "Qté", 70, "0.00"},
                                          {"pu_revient", "Pu revient", 85, "0.00"},
                                          {"Valider", "Valider", 60}});
    tabs->addTab(orders_, text("tsOrdre.Caption", "&Ordre de fabrication"));

    serialButton_ =
        addLineCommand(QStringLiteral("cmdNumSerie"), text("cmdNumSerie.Caption", "&N° de séries"));
    tdv::ui::connectAction(serialButton_, &QToolButton::clicked, this, [this] { enterSerialNumbers(); });
    auto *f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(f9, &QShortcut::activated, this, [this] { tdv::ui::guarded([this] { enterSerialNumbers(); }); });
    addCommands();

    // Deleting is the data layer's unit of work; check handles the result it returns.
    hooks.remove = [this](const QVariant &key) {
        check(tdv::data::deleteStockExit(dataModule(), key.toString()));
    };
    // The returned pointer keeps the report sources alive while the list taken from them is in
    // use. When no sources come back, the list is left as the caller passed it and the null
    // pointer is returned.
    hooks.reportSources = [this](const QVariant &key, auto &list) -> std::shared_ptr<void> {
        std::shared_ptr<tdv::data::StockVoucherSources> sources =
            tdv::data::stockExitReportSources(dataModule(), key.toString());
        if (sources)
            list = sources->list();
        return sources;
    };
    // rebound runs last, once every widget it updates exists.
    resize(1000, 620);
    translate();
    rebound();
}

void TfmSortieStock::startNew()
{
    // The frame prepares the blank document first; only then are the proposed number and date
    // written over its header fields.
    StockDocumentCard::startNew();
    const StockExit proposed = tdv::data::newStockExit(dataModule());
    tdv::db::Table &h = edit().header();
    h.fieldByName(QStringLiteral("Num_BS"))->setAsString(proposed.numBs());
    h.fieldByName(QStringLiteral("Date_BS"))->setValue(proposed.dateBs);
}

void TfmSortieStock::startEdit(const QVariant &key)
{
    // The exit is loaded by id; the frame is handed the refusals for an exit that no longer exists
    // and for one already validated.
    openStoredDocument(key, tdv::data::stockExit(dataModule(), key.toString()), exitRefusal("strmsgExitGone"),
                       exitRefusal("strmsgAlreadyValidated"));
}

StockExit TfmSortieStock::typedExit()
{
    StockExit x;
    // With no document open, a default exit is returned and nothing is read.
    if (!edit().isOpen())
        return x;
    // Values still in the header widgets are pushed into the record and posted before the fields
    // are read, so a date or note being edited is not lost.
    headerSource()->updateRecord();
    tdv::db::Table &h = edit().header();
    if (h.isEditing())
        h.post();
    // A new exit has no id yet; the data layer takes the empty id to mean a new document.
    x.id = edit().isNew() ? QString() : edit().key().toString();
    x.prefix = typedPrefix();
    x.number = typedDigits();
    x.dateBs = h.fieldByName(QStringLiteral("Date_BS"))->asDate();
    x.codeDepot = h.fieldByName(QStringLiteral("Code_depot"))->asString().trimmed();
    x.note = h.fieldByName(QStringLiteral("note"))->asString();
    // Each grid line keeps its saved line key, so the data layer can tell updated lines from added
    // ones.
    eachLine([&](tdv::db::DataSet &line) {
        StockExitLine l;
        l.numLigne = savedLineKey(line);
        l.codeArticle = line.fieldByName(QStringLiteral("Code_article"))->asString().trimmed();
        l.quantite = line.fieldByName(QStringLiteral("Qte_Sortie"))->asFloat();
        l.pu = line.fieldByName(QStringLiteral("Pu"))->asCurrency();
        x.lines << l;
    });
    return x;
}

QString TfmSortieStock::commit()
{
    StockExit x = typedExit();
    check(tdv::data::saveStockExit(dataModule(), x));
    // Stored by the data layer: the frame's copy goes with its locks.
    edit().close();
    setShownKey(x.id);
    return x.numBs();
}

void TfmSortieStock::rebound()
{
    showNumber(headerText("Num_BS"));
    const QString depot = headerText("Code_depot").trimmed();
    destinationName_->setText(depot.isEmpty() ? QString() : pickerName(QStringLiteral("depot"), depot));
    showOrders();
    showMode();
    // Without the serial-number window the command says why it is unavailable.
    const QString noSerials =
        serialNumbers
            ? QString()
            : text("strmsgNoSerialNumbers", "Les numéros de série ne sont pas disponibles : le suivi des "
                                            "numéros de série n'est pas installé.");
    // The command needs consultation, a shown exit and an installed window: an exit still being
    // typed has no saved lines to number.
    serialButton_->setEnabled(mode() == Mode::Consultation && view() && serialNumbers);
    serialButton_->setToolTip(noSerials);
    serialButton_->setStatusTip(noSerials);
}

void TfmSortieStock::showOrders()
{
    QList<tdv::ui::kit::RowTable::Row> rows;
    // In consultation the shown record's id is used; while editing it comes from the header, so a
    // new exit with no id shows no orders.
    const QString id = mode() == Mode::Consultation ? shownId() : headerText("Id_SortieStock");
    if (!id.isEmpty())
        tdv::ui::guarded([&] {
            // Ids are compared after trimming the order's copy. Type "A" reads Assemblage and any
            // other type Désassemblage.
            for (const tdv::data::ProductionOrder &o : tdv::data::productionOrders(dataModule()))
                if (o.idSortieStock.trimmed() == id)
                    rows.append(
                        {o.numLigne,
                         {o.noOrdre, o.dateOrdre,
                          o.typeOrdre == QLatin1String("A") ? text("strstrAssemblage", "Assemblage")
                                                            : text("strstrDésassemblage", "Désassemblage"),
                          o.libelle, o.codeArticle, o.quantite, o.puRevient.toDouble(), yesNo(o.valider)},
                         {}});
        });
    orders_->setRows(rows);
}

bool TfmSortieStock::chooseDestination()
{
    if (!inEdition())
        return false;
    // With no number digits typed, focus moves to the number box before the refusal is raised, so
    // the user lands on the missing value.
    if (typedDigits().isEmpty()) {
        numberBox()->setFocus();
        refuse(exitRefusal("strmsgEnterNumBs").text());
    }
    return chooseParty("Code_depot", QStringLiteral("depot"));
}

bool TfmSortieStock::addArticle(const QString &code)
{
    // The lambda fills the new line's values from the data layer's proposed line (for a new line,
    // quantity 1 at the cost price). The values are filled even when a refusal comes back; the
    // refusal is returned so that addArticleLine decides whether the line is kept.
    return addArticleLine("Code_depot", [&](QVariantMap &values) {
        StockExitLine line;
        const Refusal out = tdv::data::exitArticleLine(dataModule(), typedExit(), code, &line);
        values = {{QStringLiteral("Code_article"), line.codeArticle},
                  {QStringLiteral("Qte_Sortie"), line.quantite},
                  {QStringLiteral("Pu"), QVariant::fromValue(line.pu)},
                  {QStringLiteral("Num_BS"), typedDigits()}};
        return out;
    });
}

void TfmSortieStock::enterSerialNumbers()
{
    // Outside consultation, or with no exit shown, the command does nothing and shows no message.
    if (!inConsultation() || !view())
        return;
    if (!serialNumbers) {
        // The message reuses the tooltip that rebound set, so both give the same reason.
        tdv::ui::messageBox(text("strstrInformation", "Information"), serialButton_->toolTip());
        return;
    }
    const QString id = shownId();
    tdv::ui::guarded([&] { serialNumbers(this, id); });
}
