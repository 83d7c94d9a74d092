/*
 * Shows the articles whose real stock is below their minimum (shortage) or above their maximum
 * (surplus). Two radio buttons switch between the modes, and a blinking, coloured label gives the
 * count. The constructor builds the controls and connects them after the initial radio choice, so
 * that choice fires no extra fill; it then fills the grid once. A radio toggle calls SetMode,
 * which re-reads the list through fill(). On close, done() stores the "do not show again" choice
 * in AlerteStockDialogBox and saves it for the user.
 */
#include "shell/TfmAlerteArticle.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const tdv::ui::Texts text(QStringLiteral("TfmAlerteArticle"));
} // namespace

TfmAlerteArticle::TfmAlerteArticle(QWidget *owner, tdv::db::Database &company)
    : ListWindow(owner, QStringLiteral("TfmAlerteArticle")), company_(company)
{
    setWindowTitle(text("Caption", "Contrôle des stocks"));
    auto *modes = new QHBoxLayout;
    rbRupture = tdv::ui::named(new QRadioButton(text("rbRupture.Caption", "&Rupture (réel < Min)"), this),
                               QStringLiteral("rbRupture"));
    rbSurplus = tdv::ui::named(new QRadioButton(text("rbSurplus.Caption", "&Surplus (réel > Max)"), this),
                               QStringLiteral("rbSurplus"));
    // Checked before the toggled signals are connected below, so this first choice triggers no
    // SetMode and the grid is filled only by the fill() at the end of the constructor.
    rbRupture->setChecked(true);
    modes->addWidget(rbRupture);
    modes->addWidget(rbSurplus);
    modes->addStretch();
    topArea()->addLayout(modes);
    // The count above the list, blinking while the window is open.
    lblMessage = tdv::ui::named(new QLabel(this), QStringLiteral("lblMessage"));
    QFont bold = lblMessage->font();
    bold.setBold(true);
    lblMessage->setFont(bold);
    lblMessage->setMargin(4);
    lblMessage->setAutoFillBackground(true);
    topArea()->addWidget(lblMessage);
    auto *blink = new QTimer(this);
    blink->setInterval(600);
    // Every 600 ms the text colour swaps: any colour other than black becomes black, and black
    // becomes dark red. The first tick therefore gives dark red.
    connect(blink, &QTimer::timeout, this, [this] {
        QPalette p = lblMessage->palette();
        const bool dim = p.color(QPalette::WindowText) != Qt::black;
        p.setColor(QPalette::WindowText, dim ? QColor(Qt::black) : QColor(Qt::darkRed));
        lblMessage->setPalette(p);
    });
    blink->start();

    // The grid takes the place the frame keeps for its grids.
    grdArticles = tdv::ui::named(new QTableWidget(gridPages()), QStringLiteral("grdArticles"));
    tdv::ui::kit::setColumns(grdArticles, objectName(),
                             {{"Code_article", "Article", 90},
                              {"VnomArticleReferencer", "Désignation", 200},
                              {"Stock_actuel", "Réel", 80},
                              {"Stock_Min", "Mini.", 80},
                              {"Stock_Max", "Maxi.", 80}});
    grdArticles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdArticles->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdArticles->setSelectionMode(QAbstractItemView::SingleSelection);
    grdArticles->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grdArticles->verticalHeader()->hide();
    grdArticles->verticalHeader()->setDefaultSectionSize(25);
    grdArticles->horizontalHeader()->setSectionsClickable(false);
    // Every other row light blue.
    grdArticles->setAlternatingRowColors(true);
    QPalette rows = grdArticles->palette();
    rows.setColor(QPalette::Base, Qt::white);
    // Both colours are set explicitly because alternating rows alone would follow the style's
    // palette.
    rows.setColor(QPalette::AlternateBase, QColor(0xd0, 0xeb, 0xfb));
    grdArticles->setPalette(rows);
    gridPages()->addWidget(grdArticles);
    gridPages()->show();

    chkNePlusAfficher =
        tdv::ui::named(new QCheckBox(text("chkNePlusAfficher.Caption", "Ne plus afficher cette boite"), this),
                       QStringLiteral("chkNePlusAfficher"));
    bottomArea()->addWidget(chkNePlusAfficher);
    addStandardButton(tdv::ui::kit::StandardButton::Close, QStringLiteral("cmdFermer"),
                      text("cmdFermer.Caption", "&Fermer"), tdv::ui::mrOk);

    connect(rbRupture, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SetMode(QStringLiteral("rupture"));
    });
    connect(rbSurplus, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SetMode(QStringLiteral("surplus"));
    });
    // Not showing the box again also stops the check: said once, when ticked.
    connect(chkNePlusAfficher, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            return;
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(text("strstrWarning", "Attention"),
                            text("strmsgDeactivateAlert",
                                 "Désactiver l'affichage de cette boite désactive aussi l'alerte de stock. "
                                 "Vous pouvez la réactiver (menu Utilitaires -> Préférences)."),
                            tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, this);
    });
    translate();
    resize(640, 420);
    fill();
}

void TfmAlerteArticle::done(int result)
{
    // The flag is the opposite of the box: ticked means the box is not shown again. The global is
    // set before saving, so it holds even if the save fails.
    AlerteStockDialogBox = !chkNePlusAfficher->isChecked();
    try {
        SaveStockAlertDialogBox(company_, UserId, AlerteStockDialogBox);
    } catch (const tdv::db::EngineError &e) {
        // The window closes all the same; the choice holds for this session.
        WriteErrorLog(e.message(), QStringLiteral("TfmAlerteArticle.FormClose"));
    }
    // Reached on success and after a logged engine error alike. Exceptions other than EngineError
    // are not caught here and escape before the window closes.
    ListWindow::done(result);
}

void TfmAlerteArticle::SetMode(const QString &mode)
{
    // The comparison ignores case, and any text other than "surplus" selects shortage.
    const StockAlertMode wanted = mode.compare(QLatin1String("surplus"), Qt::CaseInsensitive) == 0
                                      ? StockAlertMode::Surplus
                                      : StockAlertMode::Shortage;
    // Asking again for the mode already shown skips the reload, unless the grid is empty; in that
    // case the list is read again.
    if (wanted == mode_ && grdArticles->rowCount() > 0)
        return;
    mode_ = wanted;
    (mode_ == StockAlertMode::Surplus ? rbSurplus : rbRupture)->setChecked(true);
    fill();
}

void TfmAlerteArticle::fill()
{
    // The list is re-read from the company database on each call; the grid keeps no cache.
    const std::vector<AlertArticle> list = ArticlesInAlert(company_, mode_);
    lblMessage->setText(StockAlertMessage(mode_, int(list.size())));
    QPalette p = lblMessage->palette();
    // The background colour tells the mode: yellow for shortage, cyan for surplus. The blink timer
    // changes only the text colour, so this background stays.
    p.setColor(QPalette::Window, mode_ == StockAlertMode::Shortage ? QColor(Qt::yellow) : QColor(Qt::cyan));
    lblMessage->setPalette(p);
    // Setting the row count to the list size drops any rows left over from the previous mode
    // before the cells are rewritten.
    grdArticles->setRowCount(int(list.size()));
    const QLocale locale;
    for (int r = 0; r < int(list.size()); ++r) {
        const AlertArticle &a = list[size_t(r)];
        // Quantities use the current locale's separators and DecimalQuantity decimals, so the grid
        // matches the program's other quantity displays.
        const QStringList cells{a.code, a.name, locale.toString(a.stock, 'f', DecimalQuantity),
                                locale.toString(a.minimum, 'f', DecimalQuantity),
                                locale.toString(a.maximum, 'f', DecimalQuantity)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Only the three quantity columns, from index 2 on, are right-aligned; code and name
            // stay left-aligned.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdArticles->setItem(r, c, item);
        }
    }
}
