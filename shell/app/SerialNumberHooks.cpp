#include "shell/app/SerialNumberHooks.h"

#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/ui/DataSource.h"
#include "purchasing/TfmFactureFour.h"
#include "sales/TfmBonLivraison.h"
#include "sales/TfmCommande.h"
#include "sales/TfmFacture.h"
#include "stock/TfmNumeroSerie.h"
#include "stock/TfmSortieStock.h"

namespace {

// The key (num_ligne) of the current line of the card's shown document; 0
// when it shows none.
int currentLine(QWidget *owner)
{
    auto *card = dynamic_cast<DocumentWindow *>(owner);
    tdv::db::DataSet *lines = card ? card->linesSource()->dataSet() : nullptr;
    if (!lines || !lines->isActive() || lines->isEmpty())
        return 0;
    const tdv::db::Field *key = lines->findField(QStringLiteral("num_ligne"));
    return key ? key->asInteger() : 0;
}

template <class Key> auto opener(const char *mode)
{
    return [mode](QWidget *owner, const Key &) {
        ShowSerialNumbers(owner, QString::fromLatin1(mode), currentLine(owner));
    };
}

} // namespace

void InstallSerialNumberHooks()
{
    TfmCommande::serialNumbers = opener<QString>("commande");
    TfmFacture::serialNumbers = opener<int>("FactureClient");
    TfmFactureFour::serialNumbers = opener<QString>("factureAchat");
    TfmSortieStock::serialNumbers = opener<QString>("SortieStock");
    // A delivery note's line records against the order (or invoice) line it
    // delivers; a direct note's against the note itself.
    TfmBonLivraison::serialNumbers = opener<QString>("BonLivraison");
}
