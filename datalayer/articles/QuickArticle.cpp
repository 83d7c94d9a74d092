/*
 * Creates an article from the few values of the quick-creation dialog. proposeArticleCode and
 * familyTax feed the dialog, and quickArticleRefusal checks the typed values in a fixed order.
 * quickArticlePrices derives the HT, TTC, tax and margin from the one price typed and the family's
 * tax rate. createQuickArticle cuts the texts to their column sizes and checks the access level.
 * Then, under write locks on Article, Art_anx and Stocks and in one transaction, it repeats the
 * checks and inserts one row into each of the three tables with a shared Num_Ligne.
 */
#include "datalayer/articles/QuickArticle.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/LockGuard.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/db/dataset/Table.h"

#include <algorithm>

namespace tdv::data {

// Gives the Type_Calcul value stored for each price mode; 0 is returned only for a value outside
// the enum.
int priceModeCode(SalePriceMode mode)
{
    switch (mode) {
    case SalePriceMode::Ttc:
        return 3;
    case SalePriceMode::Ht:
        return 1;
    case SalePriceMode::Margin:
        return 2;
    }
    return 0;
}

QuickPrices quickArticlePrices(const QuickArticle &article, double ratePercent)
{
    QuickPrices p;
    const double purchase = article.purchasePrice;
    switch (article.mode) {
    // The TTC price is kept as typed, and the tax is taken from the unrounded HT: 12 at 20 % gives
    // an HT of 10 and a tax of 2.
    case SalePriceMode::Ttc: {
        const double ht = article.typedPrice / (1 + ratePercent / 100);
        p.priceTtc = article.typedPrice;
        p.taxAmount = RoundCurrency(article.typedPrice - ht);
        p.priceHt = RoundCurrency(ht);
        break;
    }
    case SalePriceMode::Ht:
        p.priceHt = RoundCurrency(article.typedPrice);
        break;
    // Here the typed value is the margin in percent on the purchase price: a purchase price of 10
    // with 25 gives an HT of 12.5.
    case SalePriceMode::Margin:
        p.priceHt = RoundCurrency(purchase * (1 + article.typedPrice / 100));
        break;
    }
    if (article.mode != SalePriceMode::Ttc) {
        // The amount of tax on the price, rounded once: a rate rounded to the
        // money decimals (5.5 % as 6 %) would give a wrong tax.
        p.taxAmount = RoundCurrency(p.priceHt * ratePercent / 100);
        // With an HT of 10 at 20 %, the tax is 2 and the TTC 12.
        p.priceTtc = RoundCurrency(p.priceHt + p.taxAmount);
    }
    p.marginAmount = RoundCurrency(p.priceHt - purchase);
    // In Margin mode the typed percent is kept as it is. Otherwise the percent is worked out only
    // for a positive purchase price, so a zero purchase price leaves the QuickPrices default.
    if (article.mode == SalePriceMode::Margin)
        p.marginPercent = article.typedPrice;
    else if (purchase > 0)
        p.marginPercent = RoundCurrency((p.priceHt - purchase) / purchase * 100);
    return p;
}

ArticleCodeProposal proposeArticleCode(TDataModule1 &dm)
{
    const QString prefix = dm.codificationPrefix("Code_article");
    const QString next = dm.GetNextCode(QStringLiteral("database"), QStringLiteral("ARTICLE"),
                                        QStringLiteral("CODE_ARTICLE"), prefix);
    ArticleCodeProposal out;
    // A character counts as a capital only within A to Z, so digits, lowercase and accented
    // letters end the prefix.
    const auto capital = [&next](int i) { return i < next.size() && next[i] >= u'A' && next[i] <= u'Z'; };
    // The proposal's prefix is the next code's first one or two capitals: "AR0012" gives "AR",
    // "A10" gives "A", and a code starting with a digit gives none.
    if (capital(0)) {
        out.prefix = next.left(1);
        if (capital(1))
            out.prefix += next[1];
    }
    out.number = GetSubString(next, QStringLiteral("N"));
    return out;
}

FamilyTax familyTax(TDataModule1 &dm, const QString &family)
{
    FamilyTax out;
    // An empty family answers not found without any query; quickArticleRefusal tests found to
    // decide whether the family exists.
    if (family.isEmpty())
        return out;
    const auto rows = dm.mydb.rows(
        QStringLiteral("SELECT Libelle, Code_Taxe FROM Famille WHERE Code_famille = ?"), {family});
    if (rows.empty())
        return out;
    out.found = true;
    out.label = rows.front().value(0).toString();
    out.taxCode = rows.front().value(1).toInt();
    out.rate = dm.GetTauxTaxe(out.taxCode);
    return out;
}

namespace {

const RefusalTexts kTexts("TQuickCreation",
                          {{"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
                           {"strmsgCodeObligatoire", "Saisie du code article obligatoire.."},
                           {"strmsgDesObligatoire", "Saisie de la désignation obligatoire.."},
                           {"strmsgFamilleObligatoire", "Famille obligatoire."},
                           {"strmsgItemIdAlreadyUsed", "Code article déjà utilisé..."},
                           {"strmsgItemNameAlreadyUsed", "Désignation d'article déjà saisie."},
                           {"strmsgWithSameRef", "Désignation avec une même référence déjà saisie."},
                           {"strmsgCatItemNotExists", "Le code de la famille n'existe pas !"},
                           {"strmsgUndefinedPriceHt", "PU HT non défini..."},
                           {"strmsgUndefinedPriceTTC", "PU TTC non défini..."}});

// Every refusal here belongs to the section TQuickCreation, whose keys kTexts lists with their
// texts.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused("TQuickCreation", key, detail);
}

} // namespace

Refusal quickArticleRefusal(TDataModule1 &dm, const QuickArticle &a)
{
    // The checks run in this order and the first one that fails answers, so an empty code hides
    // every later problem.
    if (a.number.trimmed().isEmpty())
        return refused("strmsgCodeObligatoire");
    if (a.designation.trimmed().isEmpty())
        return refused("strmsgDesObligatoire");
    if (a.family.trimmed().isEmpty())
        return refused("strmsgFamilleObligatoire");
    // Codes are looked up letter case aside (the code index folds them).
    if (!dm.mydb
             .rows(QStringLiteral("SELECT Code_article FROM Article WHERE Code_article = ?") +
                       db::SqlDialect::foldCollate(),
                   {a.code()})
             .empty())
        return refused("strmsgItemIdAlreadyUsed");
    // Without a reference, the designation alone must be new; with one, only the pair of
    // designation and reference must be new.
    if (a.reference.isEmpty() && dm.ArticleNameExists(a.designation))
        return refused("strmsgItemNameAlreadyUsed");
    if (!a.reference.isEmpty() && dm.ArticleNameRefExists(a.designation, a.reference))
        return refused("strmsgWithSameRef");
    if (!familyTax(dm, a.family).found)
        return refused("strmsgCatItemNotExists");
    // The price is checked only in the HT and TTC modes; the test !(x > 0) also refuses a price
    // that is NaN.
    if (a.mode == SalePriceMode::Ht && !(a.typedPrice > 0))
        return refused("strmsgUndefinedPriceHt");
    if (a.mode == SalePriceMode::Ttc && !(a.typedPrice > 0))
        return refused("strmsgUndefinedPriceTTC");
    return {};
}

namespace {

// One number for the three rows: past the greatest of each table, so that a
// row left behind in the annex or the summary never blocks a creation.
int nextLineNumber(db::Database &db)
{
    // MAX on an empty table reads as 0, so the first article gets 1; with maxima of 40, 42 and 41
    // the next number is 43.
    int greatest = 0;
    for (const char *table : {"Article", "Art_anx", "Stocks"})
        greatest = std::max(
            greatest,
            db.scalar(QStringLiteral("SELECT MAX(Num_Ligne) FROM %1").arg(QLatin1String(table))).toInt());
    return greatest + 1;
}

} // namespace

QuickArticleCreated createQuickArticle(TDataModule1 &dm, const QuickArticle &typed)
{
    QuickArticleCreated out;
    // Texts at the sizes of their columns, checked as they will be stored.
    QuickArticle a = typed;
    // Cut before the checks so the uniqueness tests see the values as they will be stored; the
    // number keeps room for the prefix within 25 characters.
    a.designation = a.designation.left(80);
    a.reference = a.reference.left(30);
    a.family = a.family.left(8);
    a.number = a.number.left(std::max<qsizetype>(0, 25 - a.prefix.size()));
    // The level is checked before any lock is taken, so a refused user never holds the tables.
    if (UserLevel < 3) {
        out.refusal = refused("strmsgAccessLevel", QStringLiteral("3"));
        return out;
    }
    db::Database &db = dm.mydb;
    {
        db::TableLocks locks(
            db, {QStringLiteral("Article"), QStringLiteral("Art_anx"), QStringLiteral("Stocks")});
        db::Transaction tx(db);
        // Asked again under the locks: another workstation may have taken the
        // code or the designation since the dialog checked it.
        out.refusal = quickArticleRefusal(dm, a);
        // Returning here leaves the transaction uncommitted, and the locks are released as the
        // block ends.
        if (!out.refusal.ok())
            return out;
        const FamilyTax family = familyTax(dm, a.family);
        out.prices = quickArticlePrices(a, family.rate);
        out.code = a.code();
        out.numLigne = nextLineNumber(db);
        const QString depot =
            db.scalar(QStringLiteral("SELECT MIN(Code_depot) FROM Depot")).toString(); // the main warehouse
        const bool stockManaged = true;
        // The purchase price fills the purchase, cost and PAMP columns alike, and Marge stores the
        // margin percent.
        db.exec(QStringLiteral(
                    "INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Taux_Taxe, code_taxe, "
                    "Type_Calcul, Nom_Article, Reference, Pu_achat_HT, PU_REVIENT, PAMP, Pu_Vente_HT, "
                    "PU_VENTE_TTC, montant_tva, Marge, Code_depot, STOCK_GERE, Stock_Initial, BLOQUE, "
                    "Compose, Valider, Element, Code_Cond, Stock_actuel, QTE_COLIS, POID_BRUT, "
                    "POID_NET) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, "
                    "0, 0, 0, 0, 0, 0)"),
                {out.numLigne, out.code, a.family, family.rate, family.taxCode, priceModeCode(a.mode),
                 a.designation, a.reference, a.purchasePrice, a.purchasePrice, a.purchasePrice,
                 out.prices.priceHt, out.prices.priceTtc, out.prices.taxAmount, out.prices.marginPercent,
                 depot, stockManaged});
        db.exec(QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article, Publier_Web) VALUES (?, ?, ?)"),
                {out.numLigne, out.code, false});
        db.exec(QStringLiteral("INSERT INTO Stocks (Num_Ligne, Code_article, STOCK_GERE) VALUES (?, ?, ?)"),
                {out.numLigne, out.code, stockManaged});
        tx.commit();
    }
    // Logged only after the commit, once the block has released the locks.
    dm.LogTransaction(QStringLiteral("Création rapide article  : ") + out.code);
    return out;
}

void checkArticlesFreeForQuickCreation(tdv::db::Table &articles)
{
    // Once LockTableOrAbort returns, the guard adopts the lock and releases it on return, so the
    // table is held only long enough to show that it can be locked.
    LockTableOrAbort(articles, QStringLiteral(" Articles"));
    db::DataSetLockGuard unlock(articles, db::adoptLock);
}

} // namespace tdv::data
