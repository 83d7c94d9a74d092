/*
 * Turns the article list window's choices into a predicate on the Article table, maps a clicked
 * column to a sort index, and says why criteria cannot run. articleListFilter takes one of two
 * paths: the Designation and Reference modes give a single prefix condition, while All and
 * Criteria join optional parts with allOf. articleListRefusal looks families and suppliers up
 * through the data module, so it is asked before a Criteria filter is applied.
 */
#include "datalayer/articles/ArticleList.h"

#include "datalayer/TDataModule1.h"

namespace tdv::data {

using P = db::Predicate;

namespace {

// Both gives the default predicate, which is the always-true one, so the caller can leave it out
// of the conjunction.
P managedPart(StockManagement managed)
{
    switch (managed) {
    case StockManagement::Managed:
        return P::eq(QStringLiteral("STOCK_GERE"), true);
    case StockManagement::NotManaged:
        // An article never saved with the flag counts as not managed.
        return P::ne(QStringLiteral("STOCK_GERE"), true) || P::isNull(QStringLiteral("STOCK_GERE"));
    case StockManagement::Both:
        break;
    }
    return P();
}

P nonZero()
{
    return P::ne(QStringLiteral("Stock_actuel"), 0.0);
}

} // namespace

P articleListFilter(const ArticleListCriteria &c)
{
    switch (c.mode) {
    case ArticleListCriteria::Designation:
        // Only the text counts in these two modes: nonZeroStock and managed are ignored, and an
        // empty text keeps every article.
        return c.text.isEmpty() ? P() : P::startsWith(QStringLiteral("Nom_Article"), c.text, true);
    case ArticleListCriteria::Reference:
        return c.text.isEmpty() ? P() : P::startsWith(QStringLiteral("Reference"), c.text, true);
    case ArticleListCriteria::All:
    case ArticleListCriteria::Criteria:
        break;
    }
    QList<P> parts;
    if (c.mode == ArticleListCriteria::Criteria) {
        if (!c.family.isEmpty())
            parts << P::eq(QStringLiteral("Code_famille"), c.family, true);
        if (c.brand > 0)
            parts << P::eq(QStringLiteral("Code_Marque"), c.brand);
        if (!c.supplier.isEmpty())
            parts << P::eq(QStringLiteral("Code_Four"), c.supplier, true);
    }
    if (c.nonZeroStock)
        parts << nonZero();
    const P managed = managedPart(c.managed);
    // Skipping an always-true part keeps a filter with nothing else set always-true.
    if (!managed.isAlways())
        parts << managed;
    if (parts.isEmpty())
        return P();
    // Example: family FA0001 with Managed gives allOf(family equal, STOCK_GERE true); one part
    // alone is returned unwrapped.
    return parts.size() == 1 ? parts.first() : P::allOf(parts);
}

QString articleListIndex(const QString &columnField)
{
    // Compared letter case aside: "VnomFamille" and "code_famille" both give CodeFamille.
    const QString f = columnField.toLower();
    if (f == QLatin1String("code_article"))
        return QStringLiteral("CodeArticle");
    if (f == QLatin1String("vnomarticlereferencer") || f == QLatin1String("nom_article"))
        return QStringLiteral("NomArticle");
    if (f == QLatin1String("vnomfamille") || f == QLatin1String("code_famille"))
        return QStringLiteral("CodeFamille");
    return {};
}

QString articleListRefusal(TDataModule1 &dm, const ArticleListCriteria &c, QString *text)
{
    const auto refusal = [text](const char *key, const char *french) {
        if (text)
            *text = QString::fromUtf8(french);
        return QString::fromLatin1(key);
    };
    if (c.mode != ArticleListCriteria::Criteria)
        return {};
    // The first failure wins: nothing chosen, then an unknown family, then an unknown supplier.
    if (c.family.isEmpty() && c.brand <= 0 && c.supplier.isEmpty())
        return refusal("strmsgNoCriteria", "Veuillez cocher au moins un critère.");
    if (!c.family.isEmpty() && !dm.FamilleExists(c.family))
        return refusal("strmsgFamilleNotFound", "Cette famille n'existe pas.");
    if (!c.supplier.isEmpty() && !dm.FournisseurExists(c.supplier))
        return refusal("strmsgFournisseurNotFound", "Ce fournisseur n'existe pas.");
    return {};
}

} // namespace tdv::data
