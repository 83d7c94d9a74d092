/*
 * Edits one manual stock movement in a modal dialog and hands it to the caller as a
 * tdv::data::ManualMovement. The label defaults to the caption, and choosing an article or a
 * warehouse refreshes a line showing that article's real stock in that warehouse. movement()
 * builds the result from the fields and the kind given at construction. confirm checks it with
 * StockJournal::checkManual, then, for an exit, against the warehouse stock before closing with
 * mrOk.
 */
#include "libs/stocks/ui/TfrmAddMouvement.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "libs/stocks/ui/StocksModule.h"
#include "platform/ui/Guard.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/kit/Pickers.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace stocks {

TfrmAddMouvement::TfrmAddMouvement(QWidget *owner, StocksModule &dm, const QString &kind,
                                   const QString &caption)
    : Form(owner, QStringLiteral("TfrmAddMouvement")), dm_(dm), kind_(kind)
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    edLibelle = new QLineEdit(this);
    edLibelle->setObjectName(QStringLiteral("edLibelle"));
    edLibelle->setMaxLength(50);
    edLibelle->setText(caption);
    edArticle = new tdv::ui::kit::LookupField(this, QStringLiteral("edArticle"));
    bindLookup(edArticle, QStringLiteral("article"));
    // Both numeric fields keep two decimals and range from 0 to 1e12, so a negative price or
    // quantity cannot be typed.
    const auto number = [this](const char *name) {
        auto *e = new QDoubleSpinBox(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDecimals(2);
        e->setRange(0, 1e12);
        e->setGroupSeparatorShown(true);
        return e;
    };
    edPuRevient = number("edPuRevient");
    edDepot = new tdv::ui::kit::LookupField(this, QStringLiteral("edDepot"));
    bindLookup(edDepot, QStringLiteral("depot"));
    edQuantite = number("edQuantite");
    lblInfoStock = new QLabel(this);
    lblInfoStock->setObjectName(QStringLiteral("lblInfoStock"));
    form->addRow(text("strstrLibelle", QStringLiteral("Libellé")), edLibelle);
    form->addRow(text("strstrArticle", QStringLiteral("Article")), edArticle);
    form->addRow(text("strstrPu", QStringLiteral("Prix Unitaire")), edPuRevient);
    // The warehouse row takes EntityWord as its label, or the translated "Entité" when EntityWord
    // is empty.
    form->addRow(EntityWord.isEmpty() ? text("strstrEntite", QStringLiteral("Entité")) : EntityWord, edDepot);
    form->addRow(text("strstrQte", QStringLiteral("Quantité")), edQuantite);
    layout->addWidget(lblInfoStock);
    // Both lookups call showDepotStock, so the stock line follows a change of either code.
    connect(edDepot, &tdv::ui::kit::LookupField::codeChanged, this, [this] { showDepotStock(); });
    connect(edArticle, &tdv::ui::kit::LookupField::codeChanged, this, [this] { showDepotStock(); });
    auto *ok = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    addButton(QStringLiteral("cmdCancel"), text("strstrAnnuler", QStringLiteral("&Annuler")),
              tdv::ui::mrCancel);
    // OK goes through confirm, which closes the dialog only when every check passes; Annuler
    // closes with mrCancel directly.
    tdv::ui::connectAction(ok, &QPushButton::clicked, this, [this] { confirm(); });
    translate();
}

void TfrmAddMouvement::setMovement(const tdv::data::ManualMovement &m)
{
    edLibelle->setText(m.libelle);
    edArticle->setCode(m.codeArticle);
    edPuRevient->setValue(m.pu);
    edDepot->setCode(m.codeDepot);
    edQuantite->setValue(m.quantite);
}

tdv::data::ManualMovement TfrmAddMouvement::movement() const
{
    // The codes and the label are trimmed; the kind is the one given to the constructor, empty
    // when a row is edited.
    return {edArticle->code().trimmed(), edDepot->code().trimmed(), kind_,
            edQuantite->value(),         edPuRevient->value(),      edLibelle->text().trimmed()};
}

void TfrmAddMouvement::showDepotStock()
{
    // With either code missing the stock line is cleared rather than looked up with half a key.
    if (edDepot->code().isEmpty() || edArticle->code().isEmpty()) {
        lblInfoStock->clear();
        return;
    }
    tdv::ui::guarded([&] {
        lblInfoStock->setText(
            text("strstrStockReelDepot", QStringLiteral("Stock réel au dépot")) + QStringLiteral("  ") +
            edDepot->code() + QStringLiteral(" = ") +
            QString::number(dm_.program().GetStockArticleDepot(edDepot->code(), edArticle->code())));
    });
}

bool TfrmAddMouvement::confirm()
{
    const tdv::data::ManualMovement m = movement();
    // checkManual runs first, so a movement it refuses never reaches the stock test.
    if (const tdv::data::Refusal r = tdv::data::StockJournal::checkManual(m); !r.ok())
        return warnBox(text("strstrError", QStringLiteral("Erreur")), r.text());
    // Only an exit ("S") is tested against the stock; an entry or an edited row (empty kind) goes
    // straight to mrOk.
    if (kind_ == QLatin1String("S")) {
        const double stock = dm_.program().GetStockArticleDepot(m.codeDepot, m.codeArticle);
        // Example: a stock of 3 and a quantity of 5 is refused while StockNegatif is off; with it
        // on, the question below is asked and a No leaves the dialog open. A quantity of 3 passes
        // both tests.
        if (m.quantite > stock && !StockNegatif)
            return warnBox(
                text("strstrError", QStringLiteral("Erreur")),
                text("strmsgAcceptNegatifStock",
                     QStringLiteral("Le paramètre <<Accepter les stocks négatifs>> n'est pas activer.\r"
                                    "Si vous autorisez les stocks négatifs, vous devez activer ce "
                                    "paramètre dans\rUtilitaires-->>Préférence-->>Onglet Stocks")));
        if (m.quantite > stock &&
            !askYesNo(text("strstrConfirm", QStringLiteral("Confirmation")),
                      text("strmsgQtyHigher",
                           QStringLiteral(
                               "La quantité excède la quantité stockée\rau dépôt principal, continuez ?")),
                      true))
            return false;
    }
    done(tdv::ui::mrOk);
    return true;
}

} // namespace stocks
