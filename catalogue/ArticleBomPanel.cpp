/*
 * Lists the elements of the current article's bill of materials in a grid and lets them be added,
 * modified, deleted or re-priced while the card is in consultation. rows mirrors the grid line for
 * line. Each change goes through a tdv::data call that returns a BomChange, which report turns
 * into a refusal. reload re-reads the stored elements after every step, so the grid never shows an
 * unsaved value. articleChanged, when set, tells the card that the composed article's data may
 * have changed.
 */
#include "catalogue/ArticleBomPanel.h"

#include "catalogue/ArticleTabSupport.h"
#include "catalogue/TfmCalculPrix.h"
#include "catalogue/TfrmAddElement.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/Columns.h"
#include "platform/ui/kit/ListWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace tdv::ui;
using tdv::data::BomChange;

namespace tdv::catalogue {

namespace {

constexpr const char *kModule = "ArticleBomPanel";
// Position of "Quantite" in the column list below, the only column that can be edited.
constexpr int kQuantityColumn = 2;

// A text of the data module; its French default before the texts are loaded.
QString moduleText(const QString &text, const char *french)
{
    // An empty text means the data module's texts are not loaded yet.
    return text.isEmpty() ? QString::fromUtf8(french) : text;
}

QString pattern(const QString &format, const char *fallback)
{
    // An empty format falls back to the given pattern.
    return format.isEmpty() ? QString::fromLatin1(fallback) : format;
}

} // namespace

ArticleBomPanel::ArticleBomPanel(QWidget *parent) : ArticlePanel(parent)
{
    setObjectName(QString::fromLatin1(kModule));
    auto *layout = new QVBoxLayout(this);
    dbgCompose = named(new QTableWidget(this), QStringLiteral("dbgCompose"));
    // Kept as a lambda so the same column set-up can be passed to attachTranslation.
    const auto columns = [this] {
        kit::setColumns(dbgCompose, objectName(),
                        {{"Code_Article", "Composé", 90},
                         {"Code_Element", "Elément", 90},
                         {"Quantite", "Qté", 60},
                         {"VnomArticle", "Libellé", 200},
                         {"VprixHt", "PU Achat HT", 90},
                         {"VprixVenteHt", "PU Vente HT", 90},
                         {"VStockReel", "Stock réel", 80}});
    };
    columns();
    // Only the quantity is typed in the grid; a double-click opens the element.
    dbgCompose->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setUpArticleGrid(dbgCompose, QColor(174, 255, 255));
    // Column 3 is "Libellé", which takes the spare width.
    dbgCompose->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    layout->addWidget(dbgCompose);

    auto *buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char *name, const char *caption) {
        auto *b = named(new QPushButton(QString::fromUtf8(caption), this), QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    cmdAdd = button("cmdAdd", "&Ajouter");
    cmdModify = button("cmdModify", "&Modifier");
    cmdDelete = button("cmdDelete", "&Supprimer");
    buttons->addStretch();
    cmdCalcul = button("cmdCalcul", "Calcul prix  ...");
    layout->addLayout(buttons);

    connectAction(cmdAdd, &QPushButton::clicked, this, [this] { addElement(); });
    connectAction(cmdModify, &QPushButton::clicked, this, [this] { modifyElement(); });
    connectAction(cmdDelete, &QPushButton::clicked, this, [this] { deleteElement(); });
    connectAction(cmdCalcul, &QPushButton::clicked, this, [this] { computePrices(); });
    connectAction(dbgCompose, &QTableWidget::cellDoubleClicked, this, [this] { modifyElement(); });
    connectAction(dbgCompose, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // filling_ filters out the itemChanged signals raised by reload's own setItem calls.
        if (!filling_ && item->column() == kQuantityColumn)
            typeQuantity(item->row(), item->text());
    });
    tdv::i18n::attachTranslation(this, objectName(), columns);
}

QString ArticleBomPanel::articleCode() const
{
    return currentArticleText("Code_article");
}

void ArticleBomPanel::refreshArticle()
{
    reload();
}

void ArticleBomPanel::setMode(ArticleMode mode)
{
    mode_ = mode;
    const bool consultation = mode == ArticleMode::Consultation;
    // The buttons work only in consultation, where requireConsultation lets the commands through.
    for (QPushButton *b : {cmdAdd, cmdModify, cmdDelete, cmdCalcul})
        b->setEnabled(consultation);
    // A new article has no elements yet.
    if (mode == ArticleMode::Creation) {
        rows.clear();
        dbgCompose->setRowCount(0);
    } else {
        reload();
    }
}

void ArticleBomPanel::reload(int selectRow)
{
    // Row to select after filling: the given row, or else the current one, with -1 raised to 0.
    const int keep = selectRow >= 0 ? selectRow : std::max(dbgCompose->currentRow(), 0);
    const QString code = articleCode();
    // A new article, or an empty article code, shows an empty list without querying the database.
    rows = code.isEmpty() || mode_ == ArticleMode::Creation ? QList<tdv::data::BomElement>{}
                                                            : tdv::data::bomElements(DataModule1->mydb, code);
    const QString money = pattern(MoneyFormat, "# ### ##0.00");
    const QString quantity = pattern(QuantityFormat, "# ##0.00");
    filling_ = true;
    dbgCompose->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const tdv::data::BomElement &e = rows.at(r);
        const QStringList cells{e.codeArticle,
                                e.codeElement,
                                tdv::db::formatNumber(e.quantite, quantity),
                                e.nomArticle,
                                tdv::db::formatNumber(e.puAchatHt, money),
                                tdv::db::formatNumber(e.puVenteHt, money),
                                tdv::db::formatNumber(e.stockActuel, quantity)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Numbers are right-aligned: the quantity column and columns 4 to 6.
            if (c == kQuantityColumn || c >= 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c != kQuantityColumn)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            dbgCompose->setItem(r, c, item);
        }
    }
    filling_ = false;
    if (!rows.isEmpty())
        dbgCompose->selectRow(std::min(keep, int(rows.size()) - 1));
}

const tdv::data::BomElement *ArticleBomPanel::currentRow() const
{
    const int r = dbgCompose->currentRow();
    // Null when nothing is selected or the grid and rows disagree.
    return r >= 0 && r < rows.size() ? &rows.at(r) : nullptr;
}

void ArticleBomPanel::report(BomChange change)
{
    switch (change) {
    case BomChange::Done:
        // Every case but Done and RowGone ends in a refusal.
        return;
    case BomChange::SelfElement:
        kit::refuse(text("strstrError", "Erreur"), text("strmsgComposedMustNotBeElement",
                                                        "Un article composé ne peut pas être son élément."));
    case BomChange::AlreadyElement:
        kit::refuse(text("strstrError", "Erreur"),
                    text("strmsgElementAlreadyExists", "Elément figure déjà dans la nomenclature."));
    case BomChange::BadQuantity:
        // The data module's own refusal of a quantity.
        kit::refuse(moduleText(DataModule1->strstrQuantite, "Quantité"),
                    moduleText(DataModule1->strmsgIncorrectValue, "Valeur incorrecte !") +
                        QStringLiteral("\r\r") +
                        moduleText(DataModule1->strmsgEscape, "<ECHAPE> pour sortir de la zone."));
    case BomChange::UnknownElement:
    case BomChange::UnknownArticle:
        kit::refuse(text("strstrCodeArticle", "Code article"),
                    text("strmsgArticleNotFound", "Article inexistant..."));
    case BomChange::RowGone:
        // Another workstation removed it: the grid shows what is left.
        reload();
        tdv::abortSilently();
    }
}

void ArticleBomPanel::addElement()
{
    requireConsultation(mode_, objectName());
    CheckAccessLevel(3);
    const QString code = articleCode();
    if (code.isEmpty())
        return;
    // Re-read first, so the check on the previous element uses stored quantities.
    reload();
    // An element typed with no quantity before this one: go on only when asked to.
    if (const tdv::data::BomElement *previous = currentRow(); previous && previous->quantite == 0) {
        warningBeep();
        if (messageBox(
                moduleText(DataModule1->strstrWarning, "Attention"),
                moduleText(DataModule1->strmsgQtyPreviousItem,
                           "Vous n'avez pas indiqué la quantité pour l'article précédent.\rVoulez-vous "
                           "insérer un autre élément ?"),
                Icon::Warning, Buttons::YesNo) != mrYes)
            return;
    }
    TfrmAddElement dialog(window());
    // Tag 1 here and 2 in modifyElement tell the dialog which command opened it.
    dialog.Tag = 1;
    // runElementDialog, when set, runs the dialog in place of Execute.
    if ((runElementDialog ? runElementDialog(dialog) : dialog.Execute()) != mrOk)
        return;
    const BomChange change =
        tdv::data::addBomElement(*DataModule1, code, dialog.CodeElement, dialog.edQte->value());
    report(change);
    // Selects the last row of a fresh query after the addition.
    reload(int(tdv::data::bomElements(DataModule1->mydb, code).size()) - 1);
    if (articleChanged)
        articleChanged();
}

void ArticleBomPanel::modifyElement()
{
    if (rows.isEmpty())
        return;
    requireConsultation(mode_, objectName());
    CheckAccessLevel(3);
    const tdv::data::BomElement *row = currentRow();
    if (!row)
        return;
    // Copied, because rows is replaced by the next reload, which would leave the pointer dangling.
    const tdv::data::BomElement chosen = *row;
    TfrmAddElement dialog(window());
    dialog.Tag = 2;
    dialog.setCurrentRow(chosen);
    if ((runElementDialog ? runElementDialog(dialog) : dialog.Execute()) != mrOk)
        return;
    report(tdv::data::modifyBomElement(*DataModule1, chosen.numLigne, dialog.CodeElement,
                                       dialog.edQte->value()));
    reload();
}

void ArticleBomPanel::deleteElement()
{
    requireConsultation(mode_, objectName());
    CheckAccessLevel(3);
    // Re-read so the row removed is taken from stored data, not from a stale grid.
    reload();
    const tdv::data::BomElement *row = currentRow();
    if (!row)
        return;
    report(tdv::data::removeBomElement(*DataModule1, row->numLigne));
    reload();
    if (articleChanged)
        articleChanged();
}

void ArticleBomPanel::computePrices()
{
    requireConsultation(mode_, objectName());
    CheckAccessLevel(3);
    if (articleCode().isEmpty())
        return;
    {
        // Scoped so the dialog is destroyed before the grid is reloaded.
        TfmCalculPrix dialog(window());
        runPriceDialog ? runPriceDialog(dialog) : dialog.Execute();
    }
    reload();
    if (articleChanged)
        articleChanged();
}

void ArticleBomPanel::typeQuantity(int row, const QString &typed)
{
    if (row < 0 || row >= rows.size())
        return;
    // Copied before reload replaces rows.
    const tdv::data::BomElement chosen = rows.at(row);
    // Whatever happens, the grid shows what is stored.
    reload(row);
    requireConsultation(mode_, objectName());
    const std::optional<double> quantity = tdv::ui::parseNumber(typed);
    // Text that parses as no number is refused with the data module's message about incorrect
    // values.
    if (!quantity)
        report(BomChange::BadQuantity);
    report(tdv::data::modifyBomElement(*DataModule1, chosen.numLigne, chosen.codeElement, *quantity));
    reload(row);
}

} // namespace tdv::catalogue
