#include "catalogue/ArticleBomPanel.h"

#include "catalogue/TfmCalculPrix.h"
#include "catalogue/TfrmAddElement.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/Uroutine.h"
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
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace tdv::ui;
using tdv::data::BomChange;

namespace tdv::catalogue {

namespace {

constexpr const char *kModule = "ArticleBomPanel";

QString pattern(const QString &format, const char *fallback)
{
    return format.isEmpty() ? QString::fromLatin1(fallback) : format;
}

} // namespace

ArticleBomPanel::ArticleBomPanel(QWidget *parent) : ArticlePanel(parent)
{
    setObjectName(QString::fromLatin1(kModule));
    auto *layout = new QVBoxLayout(this);
    dbgCompose = named(new QTableWidget(this), QStringLiteral("dbgCompose"));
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
    dbgCompose->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgCompose->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgCompose->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgCompose->setAlternatingRowColors(true);
    QPalette colours = dbgCompose->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::AlternateBase, QColor(174, 255, 255));
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    dbgCompose->setPalette(colours);
    dbgCompose->verticalHeader()->hide();
    dbgCompose->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbgCompose->verticalHeader()->setDefaultSectionSize(23);
    dbgCompose->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    dbgCompose->installEventFilter(this);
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
    tdv::i18n::attachTranslation(this, objectName(), columns);
}

QString ArticleBomPanel::text(const char *key, const char *french) const
{
    return tdv::i18n::message(objectName(), QString::fromLatin1(key), QString::fromUtf8(french));
}

QString ArticleBomPanel::articleCode() const
{
    if (!DataModule1 || !DataModule1->Article.isActive() || DataModule1->Article.isEmpty())
        return {};
    return DataModule1->Article.fieldByName(QStringLiteral("Code_article"))->asString();
}

void ArticleBomPanel::refreshArticle()
{
    reload();
}

void ArticleBomPanel::setMode(ArticleMode mode)
{
    mode_ = mode;
    const bool consultation = mode == ArticleMode::Consultation;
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
    const int keep = selectRow >= 0 ? selectRow : std::max(dbgCompose->currentRow(), 0);
    const QString code = articleCode();
    rows = code.isEmpty() || mode_ == ArticleMode::Creation ? QList<tdv::data::BomElement>{}
                                                            : tdv::data::bomElements(DataModule1->mydb, code);
    const QString money = pattern(MoneyFormat, "# ### ##0.00");
    const QString quantity = pattern(QuantityFormat, "# ##0.00");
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
            if (c == 2 || c >= 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            dbgCompose->setItem(r, c, item);
        }
    }
    if (!rows.isEmpty())
        dbgCompose->selectRow(std::min(keep, int(rows.size()) - 1));
}

const tdv::data::BomElement *ArticleBomPanel::currentRow() const
{
    const int r = dbgCompose->currentRow();
    return r >= 0 && r < rows.size() ? &rows.at(r) : nullptr;
}

void ArticleBomPanel::requireConsultation() const
{
    if (mode_ != ArticleMode::Consultation || (DataModule1 && DataModule1->Article.isEditing()))
        kit::refuse(text("strstrInformation", "Information"),
                    text("strmsgMustExecuteOnBrowseMode",
                         "Vous devez effectuer cette opération en mode consultation."));
}

void ArticleBomPanel::report(BomChange change)
{
    switch (change) {
    case BomChange::Done:
        return;
    case BomChange::SelfElement:
        kit::refuse(text("strstrError", "Erreur"), text("strmsgComposedMustNotBeElement",
                                                        "Un article composé ne peut pas être son élément."));
    case BomChange::AlreadyElement:
        kit::refuse(text("strstrError", "Erreur"),
                    text("strmsgElementAlreadyExists", "Elément figure déjà dans la nomenclature."));
    case BomChange::BadQuantity:
        kit::refuse(
            DataModule1->strstrQuantite.isEmpty() ? QStringLiteral("Quantité") : DataModule1->strstrQuantite,
            text("strmsgIncorrectQuantity", "Valeur incorrecte !\r\r<ECHAPE> pour sortir de la zone."));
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
    requireConsultation();
    CheckAccessLevel(3);
    const QString code = articleCode();
    if (code.isEmpty())
        return;
    reload();
    // An element typed with no quantity before this one: go on only when asked to.
    if (const tdv::data::BomElement *previous = currentRow(); previous && previous->quantite == 0) {
        warningBeep();
        if (messageBox(
                text("strstrWarning", "Attention"),
                text("strmsgWouldYouInsertAnotherElement",
                     "Vous n'avez pas indiqué la quantité pour l'article précédent.\rVoulez-vous insérer un "
                     "autre élément ?"),
                Icon::Warning, Buttons::YesNo) != mrYes)
            return;
    }
    TfrmAddElement dialog(window());
    dialog.Tag = 1;
    if ((runElementDialog ? runElementDialog(dialog) : dialog.Execute()) != mrOk)
        return;
    const BomChange change =
        tdv::data::addBomElement(*DataModule1, code, dialog.CodeElement, dialog.edQte->value());
    report(change);
    reload(int(tdv::data::bomElements(DataModule1->mydb, code).size()) - 1);
    if (articleChanged)
        articleChanged();
}

void ArticleBomPanel::modifyElement()
{
    if (rows.isEmpty())
        return;
    requireConsultation();
    CheckAccessLevel(3);
    const tdv::data::BomElement *row = currentRow();
    if (!row)
        return;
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
    requireConsultation();
    CheckAccessLevel(3);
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
    requireConsultation();
    CheckAccessLevel(3);
    if (articleCode().isEmpty())
        return;
    {
        TfmCalculPrix dialog(window());
        runPriceDialog ? runPriceDialog(dialog) : dialog.Execute();
    }
    reload();
    if (articleChanged)
        articleChanged();
}

bool ArticleBomPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Rows come and go only through the commands.
    if (watched == dbgCompose && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier))
            return true;
    }
    return ArticlePanel::eventFilter(watched, event);
}

} // namespace tdv::catalogue
