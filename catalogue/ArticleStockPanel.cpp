/*
 * Builds the article card's stock box: a stock-managed tick box and initial, minimum and maximum
 * fields bound to the data module's article data source, next to read-only boxes for figures the
 * data layer computes. The card's mode decides which bound controls can be edited, and
 * enableLimits runs again after each mode change, refresh and tick change so the limits follow the
 * tick box. refreshArticle reads the figures only in consultation; creation clears them and
 * modification keeps what was shown. The PAMP correction goes to the card's Traitement menu
 * through commands() and reloads the article row and figures once it succeeds.
 */
#include "catalogue/ArticleStockPanel.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/ListWindow.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace tdv::catalogue {

namespace {

const QString kModule = QStringLiteral("ArticleStockPanel");

// Figure boxes are display-only and take no focus, so tabbing moves only between the bound fields.
QLineEdit *figureBox(QWidget *parent, const QString &name)
{
    auto *box = tdv::ui::named(new QLineEdit(parent), name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text, QWidget *buddy)
{
    auto *l = tdv::ui::named(new QLabel(text, parent), name);
    l->setBuddy(buddy);
    return l;
}

} // namespace

ArticleStockPanel::ArticleStockPanel(QWidget *parent) : ArticlePanel(parent)
{
    setObjectName(kModule);
    // The data module must exist when the panel is built: every bound control uses its article
    // data source.
    auto *ds = &DataModule1->dsArticle;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *box = tdv::ui::named(new QGroupBox(QStringLiteral("Stock"), this), QStringLiteral("gbStock"));
    root->addWidget(box);
    auto *grid = new QGridLayout(box);

    chkGestionStock =
        new tdv::ui::DBCheckBox(ds, QStringLiteral("STOCK_GERE"), QStringLiteral("Gestion Stock"), box,
                                QStringLiteral("chkGestionStock"));
    chkCompose = new tdv::ui::DBCheckBox(ds, QStringLiteral("Compose"), QStringLiteral("Nomenclature :"), box,
                                         QStringLiteral("chkCompose"));
    chkCompose->setLayoutDirection(Qt::RightToLeft); // the box after its caption
    chkCompose->setReadOnly(true);
    chkCompose->setFocusPolicy(Qt::NoFocus);
    chkCompose->setToolTip(QStringLiteral("article ayant des éléments qui le composent"));
    edStockInitial = new tdv::ui::DBNumericEdit(ds, QStringLiteral("Stock_Initial"), box,
                                                QStringLiteral("edStockInitial"));
    edStockInitial->setToolTip(QStringLiteral("stock de départ à la création de l'article"));
    edStockMin =
        new tdv::ui::DBNumericEdit(ds, QStringLiteral("Stock_Min"), box, QStringLiteral("edStockMin"));
    edStockMin->setToolTip(
        QStringLiteral("stock minimum de l'article en dessous duquel l'alerte sera effective"));
    edStockMax =
        new tdv::ui::DBNumericEdit(ds, QStringLiteral("Stock_Max"), box, QStringLiteral("edStockMax"));
    edStockMax->setToolTip(
        QStringLiteral("stock maximal de l'article au-dessus duquel l'alerte sera effective"));
    edStockReel = figureBox(box, QStringLiteral("edStockReel"));
    edStockReel->setToolTip(QStringLiteral("stock disponible"));
    edReserveClient = figureBox(box, QStringLiteral("edReserveClient"));
    edReserveFour = figureBox(box, QStringLiteral("edReserveFour"));
    edReserveFour->setToolTip(
        QStringLiteral("le stock en commandes fournisseurs\nnon validées (à mouvementer)"));
    edTheorique = figureBox(box, QStringLiteral("edTheorique"));
    // Compared case-insensitively, so "Stock" or "STOCK" also select the stock edition, whose
    // theoretical stock leaves out client orders.
    const bool stockEdition = Edition.compare(QLatin1String("stock"), Qt::CaseInsensitive) == 0;
    edTheorique->setToolTip(
        stockEdition
            ? QStringLiteral(
                  "Le stock qui sera théoriquement disponible - Théorique = (réel + stock cdes four.)")
            : QStringLiteral("Le stock qui sera théoriquement disponible - Théorique = (réel + stock cdes "
                             "four.) - stock cdes clients"));

    // Kept as a member because the stock edition hides it with its box.
    lblReserveClient = label(box, QStringLiteral("lblReserveClient"), QStringLiteral("Stock réservé client"),
                             edReserveClient);
    // Limits at the left, figures at the right, a free column between them.
    const auto place = [grid](int row, int column, QWidget *caption, QWidget *edit) {
        if (caption)
            grid->addWidget(caption, row, column);
        edit->setFixedWidth(110);
        grid->addWidget(edit, row, column + 1);
    };
    grid->addWidget(chkGestionStock, 0, 0, 1, 2);
    grid->addWidget(chkCompose, 0, 3, 1, 2, Qt::AlignLeft);
    place(1, 0, label(box, QStringLiteral("lblStockInitial"), QStringLiteral("Initial"), edStockInitial),
          edStockInitial);
    place(2, 0, label(box, QStringLiteral("lblStockMin"), QStringLiteral("Mini."), edStockMin), edStockMin);
    place(3, 0, label(box, QStringLiteral("lblStockMax"), QStringLiteral("Maxi."), edStockMax), edStockMax);
    place(1, 3, label(box, QStringLiteral("lblStockReel"), QStringLiteral("Stock réel"), edStockReel),
          edStockReel);
    place(2, 3, lblReserveClient, edReserveClient);
    place(3, 3,
          label(box, QStringLiteral("lblReserveFour"), QStringLiteral("Stock réservé four."), edReserveFour),
          edReserveFour);
    place(4, 3, label(box, QStringLiteral("lblTheorique"), QStringLiteral("Stock théorique"), edTheorique),
          edTheorique);
    // The spacer column takes all extra width, so both groups keep their fixed size.
    grid->setColumnMinimumWidth(2, 24);
    grid->setColumnStretch(2, 1);
    // The "stock" edition has no client documents.
    lblReserveClient->setVisible(!stockEdition);
    edReserveClient->setVisible(!stockEdition);

    mnCorrigerPamp = tdv::ui::named(new QAction(QStringLiteral("Corriger le PAMP"), this),
                                    QStringLiteral("mnCorrigerPamp"));
    tdv::ui::connectAction(mnCorrigerPamp, &QAction::triggered, this, [this] { CorrectPamp(); });
    // toggled also fires when the check state is set by code, keeping the limits in step; clicked
    // fires only on the user's click, so the designation check runs only then.
    connect(chkGestionStock, &QCheckBox::toggled, this, [this] { enableLimits(); });
    tdv::ui::connectAction(chkGestionStock, &QCheckBox::clicked, this, [this] { StockManagementClicked(); });

    tdv::i18n::attachTranslation(this, kModule, [this] {
        mnCorrigerPamp->setText(text("mnCorrigerPamp.Caption", "Corriger le PAMP"));
    });
    // Starts read-only, as in the card's consultation mode.
    setMode(ArticleMode::Consultation);
}

QList<PanelCommand> ArticleStockPanel::commands()
{
    return {{QStringLiteral("mnTraitement"), mnCorrigerPamp}};
}

void ArticleStockPanel::setMode(ArticleMode mode)
{
    mode_ = mode;
    // The previous article's figures are cleared as soon as creation starts.
    if (mode == ArticleMode::Creation)
        show({});
    const bool editing = mode != ArticleMode::Consultation;
    for (tdv::ui::DBNumericEdit *e : {edStockInitial, edStockMin, edStockMax})
        e->setReadOnly(!editing);
    chkGestionStock->setReadOnly(!editing);
    enableLimits();
}

void ArticleStockPanel::enableLimits()
{
    const bool managed = chkGestionStock->isChecked();
    edStockMin->setEnabled(managed);
    edStockMax->setEnabled(managed);
    // Once managed, the initial stock has been posted: it is no longer typed.
    edStockInitial->setEnabled(managed && !(mode_ == ArticleMode::Modification && chkGestionStock->field() &&
                                            chkGestionStock->field()->oldValue().toBool()));
}

void ArticleStockPanel::StockManagementClicked()
{
    // Only a tick while editing is checked; unticking, consultation or a box with no bound field
    // changes nothing.
    if (mode_ == ArticleMode::Consultation || !chkGestionStock->isChecked() || !chkGestionStock->field())
        return;
    // A stock is kept for a named article only.
    if (DataModule1->Article.fieldByName(QStringLiteral("Nom_Article"))->asString().trimmed().isEmpty()) {
        // The field and the box are both reset, so the tick leaves the record and the screen
        // before the refusal.
        chkGestionStock->field()->setAsBoolean(false);
        chkGestionStock->setChecked(false);
        tdv::ui::kit::refuse(text("strstrError", "Erreur"),
                             text("strmsgDesignationObligatoire", "La désignation est obligatoire !"));
    }
    edTheorique->clear();
}

void ArticleStockPanel::refreshArticle()
{
    tdv::db::Table &article = DataModule1->Article;
    // Creation shows nothing yet; modification keeps what consultation showed.
    if (mode_ == ArticleMode::Creation || !article.isActive() || article.isEmpty()) {
        show({});
    } else if (mode_ == ArticleMode::Consultation) {
        tdv::ui::WaitCursor wait;
        // The figures are read from the database by the article's Num_Ligne, under a wait cursor.
        show(tdv::data::articleStockFigures(DataModule1->mydb,
                                            article.fieldByName(QStringLiteral("Num_Ligne"))->asInteger()));
    }
    // Runs in every branch so the limits match the reloaded tick box.
    enableLimits();
}

void ArticleStockPanel::show(const tdv::data::StockFigures &f)
{
    // Kept so figures() returns the numbers as displayed.
    figures_ = f;
    const QLocale locale;
    const auto put = [&](QLineEdit *box, double v) {
        // Formatted in the current locale with DecimalQuantity decimals: with 2 decimals, 12.5
        // shows as 12.50, or 12,50 in a French locale.
        box->setText(locale.toString(v, 'f', DecimalQuantity));
    };
    put(edStockReel, f.real);
    put(edReserveClient, f.pendingClient);
    put(edReserveFour, f.pendingSupplier);
    put(edTheorique, f.theoretical);
    QPalette palette = edTheorique->palette();
    // Only a negative theoretical stock turns red; zero or more takes the panel's text colour
    // back, undoing an earlier red.
    palette.setColor(QPalette::Text,
                     f.theoretical < 0 ? QColor(Qt::red) : this->palette().color(QPalette::Text));
    edTheorique->setPalette(palette);
}

void ArticleStockPanel::CorrectPamp()
{
    if (mode_ != ArticleMode::Consultation)
        tdv::ui::kit::refuse(text("strstrInformation", "Information"),
                             text("strmsgMustExecuteOnBrowseMode",
                                  "Vous devez effectuer cette opération en mode consultation."));
    tdv::db::Table &article = DataModule1->Article;
    if (!article.isActive() || article.isEmpty())
        return;
    const QString code = article.fieldByName(QStringLiteral("Code_article"))->asString();
    tdv::ui::warningBeep();
    // Any answer but Yes leaves the article untouched.
    if (tdv::ui::messageBox(
            text("strstrConfirm", "Confirmation"),
            text("strmsgCorrectPamp",
                 "Cette commande vous permet de corriger le PAMP sur la fiche\r"
                 "de l'article ainsi que dans les mouvements de stocks.\r"
                 "Le PAMP aura pour valeur le PU achat HT actuel figurant sur la fiche\r"
                 "de cet article. Vous ne devez exécuter cette commande que si les PU achat\r"
                 "n'ont pas varié depuis la création de l'article.\r"
                 "Cette commande ne recalcule pas tous les mouvements de stocks d'un article.\r"
                 "Veuillez faire au préalable une sauvegarde de vos données.\r"
                 "              Voulez-vous continuer ?"),
            tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this) != tdv::ui::mrYes)
        return;
    tdv::data::ArticleStock stock(*DataModule1);
    // NotAlone means other users are connected; every other refusal is reported as an unknown
    // article.
    switch (stock.correctPamp(code)) {
    case tdv::data::StockRefusal::None:
        break;
    case tdv::data::StockRefusal::NotAlone:
        tdv::ui::kit::refuse(
            text("strstrError", "Erreur"),
            text("strmsgMustDisconnectUsers",
                 "Pour pouvoir effectuer cette opération, tous les utilisateurs doivent être "
                 "déconnectés de la base de données."));
    default:
        tdv::ui::kit::refuse(text("strstrError", "Erreur"),
                             text("strmsgArticleNotFound", "Article inexistant..."));
    }
    // After the correction the article table is re-read before the panel recomputes its figures
    // from it.
    article.refresh();
    refreshArticle();
}

} // namespace tdv::catalogue
