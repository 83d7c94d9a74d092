#include "datalayer/stock/SerialNumbers.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/stock/StockWork_p.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"

namespace tdv::data {

namespace {

using db::Database;

constexpr const char *kModule = "SerialNumbers";

const RefusalTexts
    kTexts(kModule,
           {
               {"strmsgMustExecuteOnBrowseMode", "Veuillez effectuer cette opération en mode consultation."},
               {"strmsgEnterSerialNo", "Saisissez le n° de série, cliquez sur supprimer  sinon."},
               {"strmsgNoArticle", "Code article obligatoire"},
               {"strmsgSerialGone", "Ce numéro de série n'existe plus."},
           });

Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

const QString kLabel = QStringLiteral("TfmNumeroSerie");
const QStringList kTables{QStringLiteral("num_serie")};

template <class Work> Refusal serialUnit(TDataModule1 &module, Work &&work)
{
    return dm::lockedUnitOfWork(module, kLabel, kTables, std::forward<Work>(work),
                                [](const Refusal &r) { return r.ok(); });
}

} // namespace

QList<SerialNumber> serialNumbers(TDataModule1 &module, const QString &codeArticle)
{
    QList<SerialNumber> out;
    for (const QVariantList &r :
         dm::companyDb(module.Session1)
             .rows(QStringLiteral("SELECT num_ligne, Num_Serie, Code_article, livrer, "
                                  "Num_Commande, Date_Piece, code_fab, empl_id FROM num_serie "
                                  "WHERE ") +
                       dm::sameCode("Code_article") + QStringLiteral(" ORDER BY num_ligne"),
                   {codeArticle, codeArticle})) {
        SerialNumber s;
        s.id = r.value(0).toInt();
        s.numSerie = r.value(1).toString();
        s.codeArticle = r.value(2).toString();
        s.livrer = r.value(3).toBool();
        s.numCommande = r.value(4).toString();
        s.datePiece = db::dateFromStorage(r.value(5));
        s.codeFab = r.value(6).toString();
        s.emplId = r.value(7).toInt();
        out.append(s);
    }
    return out;
}

Refusal addSerialNumber(TDataModule1 &module, const SerialDocument &doc, const QString &numSerie, int *id)
{
    if (doc.editing)
        return refused("strmsgMustExecuteOnBrowseMode");
    if (numSerie.trimmed().isEmpty())
        return refused("strmsgEnterSerialNo");
    if (doc.codeArticle.isEmpty())
        return refused("strmsgNoArticle");
    int key = 0;
    const Refusal out = serialUnit(module, [&](Database &db) -> Refusal {
        key = db.scalar(QStringLiteral("SELECT MAX(num_ligne) FROM num_serie")).toInt() + 1;
        db.exec(
            QStringLiteral("INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, livrer, Num_Commande, "
                           "Date_Piece) VALUES (?, ?, ?, ?, ?, ?)"),
            {key, numSerie.trimmed().left(30), doc.codeArticle, true, doc.number.left(15),
             doc.date.isValid() ? QVariant(doc.date) : QVariant()});
        return {};
    });
    if (out.ok() && id)
        *id = key;
    return out;
}

Refusal toggleSerialNumber(TDataModule1 &module, const SerialDocument &doc, int id)
{
    if (doc.editing)
        return refused("strmsgMustExecuteOnBrowseMode");
    return serialUnit(module, [&](Database &db) -> Refusal {
        const auto rows = db.rows(QStringLiteral("SELECT livrer FROM num_serie WHERE num_ligne = ?"), {id});
        if (rows.empty())
            return refused("strmsgSerialGone");
        if (rows.front().value(0).toBool())
            db.exec(QStringLiteral("UPDATE num_serie SET Num_Commande = ?, Date_Piece = ?, livrer = ? WHERE "
                                   "num_ligne = ?"),
                    {doc.number.left(15), doc.date.isValid() ? QVariant(doc.date) : QVariant(), false, id});
        else
            db.exec(QStringLiteral("UPDATE num_serie SET Num_Commande = ?, Date_Piece = ?, livrer = ? WHERE "
                                   "num_ligne = ?"),
                    {QString(), QVariant(), true, id});
        return {};
    });
}

Refusal deleteSerialNumber(TDataModule1 &module, const SerialDocument &doc, int id)
{
    if (doc.editing)
        return refused("strmsgMustExecuteOnBrowseMode");
    return serialUnit(module, [&](Database &db) -> Refusal {
        db.exec(QStringLiteral("DELETE FROM num_serie WHERE num_ligne = ?"), {id});
        return {};
    });
}

int locateSerialNumber(const QList<SerialNumber> &numbers, const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < numbers.size(); ++i)
        if (numbers[i].numSerie.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace tdv::data
