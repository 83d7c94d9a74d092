#include "shell/TfmAlerteArticle.h"

#include "datalayer/Uroutine.h"
#include "platform/i18n/Translator.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QString text(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmAlerteArticle"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}
} // namespace

TfmAlerteArticle::TfmAlerteArticle(QWidget *owner, tdv::db::Database &company)
    : Form(owner, QStringLiteral("TfmAlerteArticle")), company_(company)
{
    setWindowTitle(text("Caption", "Alerte de stock"));
    auto *layout = new QVBoxLayout(this);
    auto *modes = new QHBoxLayout;
    rbRupture =
        new QRadioButton(text("rbRupture.Caption", "Articles en rupture (sous le stock minimum)"), this);
    rbRupture->setObjectName(QStringLiteral("rbRupture"));
    rbSurplus =
        new QRadioButton(text("rbSurplus.Caption", "Articles en surplus (au-dessus du stock maximum)"), this);
    rbSurplus->setObjectName(QStringLiteral("rbSurplus"));
    rbRupture->setChecked(true);
    modes->addWidget(rbRupture);
    modes->addWidget(rbSurplus);
    layout->addLayout(modes);

    grdArticles = new QTableWidget(0, 5, this);
    grdArticles->setObjectName(QStringLiteral("grdArticles"));
    grdArticles->setHorizontalHeaderLabels(
        {text("grdArticles.Column0", "Code"), text("grdArticles.Column1", "Désignation"),
         text("grdArticles.Column2", "Stock"), text("grdArticles.Column3", "Stock min"),
         text("grdArticles.Column4", "Stock max")});
    grdArticles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdArticles->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdArticles->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grdArticles->verticalHeader()->hide();
    layout->addWidget(grdArticles, 1);

    chkNePlusAfficher =
        new QCheckBox(text("chkNePlusAfficher.Caption", "Ne plus afficher cette boite"), this);
    chkNePlusAfficher->setObjectName(QStringLiteral("chkNePlusAfficher"));
    layout->addWidget(chkNePlusAfficher);
    buttonRow();
    addButton(QStringLiteral("cmdFermer"), text("cmdFermer.Caption", "&Fermer"), tdv::ui::mrOk);

    connect(rbRupture, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SetMode(QStringLiteral("rupture"));
    });
    connect(rbSurplus, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SetMode(QStringLiteral("surplus"));
    });
    connect(chkNePlusAfficher, &QCheckBox::toggled, this, [](bool on) { AlerteStockDialogBox = !on; });
    resize(640, 420);
    fill();
}

void TfmAlerteArticle::SetMode(const QString &mode)
{
    const StockAlertMode wanted = mode.compare(QLatin1String("surplus"), Qt::CaseInsensitive) == 0
                                      ? StockAlertMode::Surplus
                                      : StockAlertMode::Shortage;
    if (wanted == mode_ && grdArticles->rowCount() > 0)
        return;
    mode_ = wanted;
    (mode_ == StockAlertMode::Surplus ? rbSurplus : rbRupture)->setChecked(true);
    fill();
}

void TfmAlerteArticle::fill()
{
    const std::vector<AlertArticle> list = ArticlesInAlert(company_, mode_);
    grdArticles->setRowCount(int(list.size()));
    const QLocale locale;
    for (int r = 0; r < int(list.size()); ++r) {
        const AlertArticle &a = list[size_t(r)];
        const QStringList cells{a.code, a.name, locale.toString(a.stock, 'f', DecimalQuantity),
                                locale.toString(a.minimum, 'f', DecimalQuantity),
                                locale.toString(a.maximum, 'f', DecimalQuantity)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdArticles->setItem(r, c, item);
        }
    }
}
