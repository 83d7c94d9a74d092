/*
 * Serial numbers of articles: reading, checking, storing, deleting and exporting rows of
 * num_serie. Every read goes through query, which joins the manufacturer name and place label and
 * always ends the order on the row number. checkEntry and asksConfirmation only read; add and
 * change do not repeat them, so callers must check before writing. Writes run in a unit of work
 * over num_serie, and only a successful one is journalled. remove reads the row first so the
 * journal can name it, and exportText writes rows already read to a text file.
 */
#include "datalayer/stock/SerialList.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockLibraryWork_p.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"

#include <QFile>
#include <QTextStream>

namespace tdv::data {

namespace {

using db::Database;
using dm::sameCode;

constexpr const char *kModule = "TfmNumSerie";
// Numbered texts of the string library: the company journal's lines.
constexpr int kTextSaved = 1896;
constexpr int kTextDeleted = 1837;
constexpr int kTextArticle = 1058;

// Keys of this module with their French wording.
const RefusalTexts
    kTexts(kModule, {{"strmsgEnterNumber", "Vous devez saisir le n° de série"},
                     {"strmsgArticleRequired", "Code article obligatoire !"},
                     {"strmsgManufacturerRequired", "Fabricant obligatoire !"},
                     {"strmsgPlaceRequired", "Dépôt obligatoire"},
                     {"strmsgNoArticle", "Article inexistant !"},
                     {"strmsgNotInDepot", "L'article sélectionné n'existe pas à l'emplacement spécifié !"},
                     {"strmsgBadDate", "Date incorrecte"},
                     {"strmsgNoManufacturer", "Le fabricant sélectionné n'existe pas !"},
                     {"strmsgNumberGone", "Ce n° de série n'existe plus."},
                     {"strmsgTableBusy", "La table des n° de série est en cours d'utilisation."},
                     {"strmsgFileCreation", "Erreur pendant la création du fichier ["}});

// Every refusal here carries the module name TfmNumSerie, the key and an optional detail.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// Left joins keep a serial row whose manufacturer or place is missing, with an empty name or
// label. Positions 0 to 12 are what query reads back by index.
const QString kColumns = QStringLiteral(
    "SELECT S.NUM_LIGNE, S.NUM_SERIE, S.CODE_ARTICLE, S.DATE_FAB, S.DATE_EXP, S.CODE_FAB, F.NOM_FAB, "
    "S.LIVRER, S.REPARATION, S.NUM_COMMANDE, S.DATE_PIECE, S.EMPL_ID, E.EMPL_LIBELLE FROM num_serie S "
    "LEFT JOIN Fab F ON F.CODE_FAB = S.CODE_FAB LEFT JOIN emplacement E ON E.EMPL_ID = S.EMPL_ID");

// The orders of the column titles (the tie on the identifier keeps the list
// steady between two loads).
QString orderOf(SerialSort by)
{
    // Each %1 becomes ASC or DESC in every term, so the secondary keys follow the same direction.
    switch (by) {
    case SerialSort::Number:
        return QStringLiteral("S.NUM_SERIE %1, S.LIVRER %1");
    case SerialSort::Article:
        return QStringLiteral("S.CODE_ARTICLE %1, F.NOM_FAB %1, S.LIVRER %1");
    case SerialSort::Manufacturer:
        return QStringLiteral("F.NOM_FAB %1, S.LIVRER %1");
    case SerialSort::InStock:
        return QStringLiteral("S.LIVRER %1, F.NOM_FAB %1");
    case SerialSort::Repair:
        return QStringLiteral("S.REPARATION %1, F.NOM_FAB %1");
    case SerialSort::Place:
        return QStringLiteral("E.EMPL_ID %1");
    case SerialSort::Made:
        return QStringLiteral("S.DATE_FAB %1");
    case SerialSort::Piece:
        return QStringLiteral("S.NUM_COMMANDE %1");
    case SerialSort::PieceDate:
        return QStringLiteral("S.DATE_PIECE %1");
    }
    // Reached only for a value outside the listed cases.
    return QStringLiteral("S.NUM_LIGNE %1");
}

QString yesNo(bool v)
{
    return v ? QStringLiteral("Oui") : QStringLiteral("Non");
}

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QVariant dateValue(const std::optional<QDate> &d)
{
    // An absent or invalid date is stored as a null date value.
    return d && d->isValid() ? QVariant(*d) : QVariant(QMetaType(QMetaType::QDate));
}

bool existsForArticle(Database &db, const QString &number, const QString &article)
{
    // Case-insensitive, with both given values trimmed: "ab12 " matches a stored "AB12".
    return dm::anyRow(db,
                      QStringLiteral("SELECT num_ligne FROM num_serie WHERE UPPER(Num_Serie) = UPPER(?) AND "
                                     "UPPER(Code_article) = UPPER(?)"),
                      {number.trimmed(), article.trimmed()});
}

QVariantList values(const SerialEntry &e)
{
    // Order matches both the INSERT columns after num_ligne and the UPDATE's SET list. Texts are
    // trimmed and cut to 30, 25, 8 and 15 characters.
    return {e.number.trimmed().left(30),
            e.article.trimmed().left(25),
            e.manufacturer.trimmed().left(8),
            e.placeId,
            dateValue(e.made),
            e.inStock,
            e.piece.trimmed().left(15),
            dateValue(e.pieceDate),
            e.underRepair};
}

} // namespace

SerialList::SerialList(TDataModule1 &module) : module_(module) {}

std::vector<SerialRow> SerialList::query(const QString &where, const QVariantList &params,
                                         const QString &order) const
{
    std::vector<SerialRow> out;
    QString sql = kColumns;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // NUM_LIGNE is appended after any requested order as the final tie-break.
    sql += QStringLiteral(" ORDER BY ") + order + QStringLiteral(", S.NUM_LIGNE");
    for (const QVariantList &r : dm::companyDb(module_.Session1).rows(sql, params)) {
        SerialRow s;
        s.id = r.at(0).toInt();
        s.number = r.at(1).toString();
        s.article = r.at(2).toString();
        s.made = db::dateFromStorage(r.at(3));
        s.expires = db::dateFromStorage(r.at(4));
        s.manufacturer = r.at(5).toString();
        s.manufacturerName = r.at(6).toString();
        s.inStock = r.at(7).toBool();
        s.underRepair = r.at(8).toBool();
        s.piece = r.at(9).toString();
        s.pieceDate = db::dateFromStorage(r.at(10));
        s.placeId = r.at(11).toInt();
        s.placeLabel = r.at(12).toString();
        out.push_back(s);
    }
    return out;
}

std::vector<SerialRow> SerialList::rows(const QString &article) const
{
    // Without an article, every serial row is returned, sorted by manufacturer code then article.
    if (article.isEmpty())
        return query({}, {}, QStringLiteral("S.CODE_FAB, S.CODE_ARTICLE"));
    return query(QStringLiteral("S.CODE_ARTICLE = ?"), {article}, QStringLiteral("S.CODE_FAB"));
}

Refusal SerialList::checkFilter(const SerialFilter &filter) const
{
    // The manufacturer is looked up only when both the manufacturer and place filters are on;
    // sameCode's condition takes the code twice.
    if (filter.byManufacturer && filter.byPlace &&
        !dm::anyRow(dm::companyDb(module_.Session1),
                    QStringLiteral("SELECT Code_Fab FROM Fab WHERE ") + sameCode("Code_Fab"),
                    {filter.manufacturer, filter.manufacturer}))
        return refused("strmsgNoManufacturer");
    return {};
}

std::vector<SerialRow> SerialList::filtered(const SerialFilter &f) const
{
    QStringList where;
    QVariantList params;
    if (!f.article.isEmpty()) {
        where << QStringLiteral("S.CODE_ARTICLE = ?");
        params << f.article;
    }
    if (f.byManufacturer) {
        where << QStringLiteral("S.CODE_FAB = ?");
        params << f.manufacturer;
    }
    if (f.byPlace) {
        where << QStringLiteral("S.EMPL_ID = ?");
        params << f.placeId;
    }
    if (f.stock != StockChoice::Both) {
        where << QStringLiteral("S.LIVRER = ?");
        params << (f.stock == StockChoice::InStock);
    }
    // With manufacturer and place both on, any stock state and no article, the order is
    // manufacturer code, place label, then number; one article uses place id instead of the label.
    // Place alone: manufacturer code. Neither, any stock: number for one article, else article,
    // manufacturer, number. Otherwise: number.
    const bool one = !f.article.isEmpty();
    QString order;
    if (f.byManufacturer && f.byPlace && f.stock == StockChoice::Both)
        order = one ? QStringLiteral("S.CODE_FAB, S.EMPL_ID, S.NUM_SERIE")
                    : QStringLiteral("S.CODE_FAB, E.EMPL_LIBELLE, S.NUM_SERIE");
    else if (f.byPlace && !f.byManufacturer)
        order = QStringLiteral("S.CODE_FAB");
    else if (!f.byManufacturer && !f.byPlace && f.stock == StockChoice::Both)
        order =
            one ? QStringLiteral("S.NUM_SERIE") : QStringLiteral("S.CODE_ARTICLE, S.CODE_FAB, S.NUM_SERIE");
    else
        order = QStringLiteral("S.NUM_SERIE");
    return query(where.join(QStringLiteral(" AND ")), params, order);
}

std::vector<SerialRow> SerialList::sorted(const QString &article, SerialSort by, bool descending) const
{
    const QString order = orderOf(by).arg(descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    if (article.isEmpty())
        return query({}, {}, order);
    return query(QStringLiteral("S.CODE_ARTICLE = ?"), {article}, order);
}

int SerialList::find(const std::vector<SerialRow> &rows, const QString &number)
{
    // Linear search, case-insensitive against the trimmed number; stored numbers are compared
    // untrimmed. Returns -1 when none matches.
    const QString wanted = number.trimmed();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].number.compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

std::optional<SerialEntry> SerialList::entry(int id) const
{
    const std::vector<SerialRow> found =
        query(QStringLiteral("S.NUM_LIGNE = ?"), {id}, QStringLiteral("S.NUM_LIGNE"));
    if (found.empty())
        return std::nullopt;
    const SerialRow &r = found.front();
    SerialEntry e;
    e.id = r.id;
    e.number = r.number;
    // storedNumber keeps the number as read so asksConfirmation can tell whether an edit changed
    // it.
    e.storedNumber = r.number;
    e.article = r.article;
    e.manufacturer = r.manufacturer;
    e.placeId = r.placeId;
    // An invalid stored date leaves the optional empty.
    if (r.made.isValid())
        e.made = r.made;
    if (r.pieceDate.isValid())
        e.pieceDate = r.pieceDate;
    e.piece = r.piece;
    e.inStock = r.inStock;
    e.underRepair = r.underRepair;
    return e;
}

Refusal SerialList::checkEntry(const SerialEntry &e, SerialMode mode) const
{
    // Checks run in order and return the first failure; the database is read only once the four
    // required fields are filled.
    if (e.number.trimmed().isEmpty())
        return refused("strmsgEnterNumber");
    if (e.article.trimmed().isEmpty())
        return refused("strmsgArticleRequired");
    if (e.manufacturer.trimmed().isEmpty())
        return refused("strmsgManufacturerRequired");
    if (e.placeId <= 0)
        return refused("strmsgPlaceRequired");
    Database &db = dm::companyDb(module_.Session1);
    const QString article = e.article.trimmed();
    if (!dm::anyRow(db, QStringLiteral("SELECT Num_Ligne FROM Article WHERE ") + sameCode("Code_article"),
                    {article, article}))
        return refused("strmsgNoArticle");
    // Only a new entry needs a det_dep row for its article; an edit skips this check.
    if (mode == SerialMode::Insert &&
        !dm::anyRow(db, QStringLiteral("SELECT num_ligne FROM det_dep WHERE UPPER(Code_article) = UPPER(?)"),
                    {article}))
        return refused("strmsgNotInDepot");
    // A date given but invalid is refused; an absent date is allowed.
    if ((e.made && !e.made->isValid()) || (e.pieceDate && !e.pieceDate->isValid()))
        return refused("strmsgBadDate");
    return {};
}

bool SerialList::asksConfirmation(const SerialEntry &e, SerialMode mode) const
{
    // An edit whose trimmed number equals the stored one asks nothing. Otherwise the result is
    // true when that article already has the number.
    if (mode == SerialMode::Edit && e.number.trimmed() == e.storedNumber)
        return false;
    return existsForArticle(dm::companyDb(module_.Session1), e.number, e.article);
}

Refusal SerialList::add(const SerialEntry &e, int *id)
{
    // The level is checked before the unit of work starts.
    CheckAccessLevel(3);
    int next = 0;
    const Refusal out = stocklib::refusingUnitOfWork(
        module_, kModule, "TfmNumSerie.Valider", {QStringLiteral("num_serie")}, [&](Database &db) {
            // The next row number is taken inside the unit of work, over num_serie, from the
            // max(num_ligne) query given.
            next = module_.GetNextId(QStringLiteral("database"),
                                     QStringLiteral("select max(num_ligne) as numero from num_serie"));
            db.exec(QStringLiteral(
                        "INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, code_fab, empl_id, "
                        "Date_Fab, livrer, Num_Commande, Date_Piece, Reparation) VALUES (?, ?, ?, ?, "
                        "?, ?, ?, ?, ?, ?)"),
                    QVariantList{next} + values(e));
            return Refusal{};
        });
    // On a refusal nothing is journalled and *id is left untouched.
    if (!out.ok())
        return out;
    // id may be null when the caller does not need the new number.
    if (id)
        *id = next;
    module_.LogTransaction(LoadLangString(kTextSaved) + e.number.trimmed() + QStringLiteral(" - ") +
                           LoadLangString(kTextSaved).toLower() + QStringLiteral(" ") + e.article.trimmed());
    return {};
}

Refusal SerialList::change(const SerialEntry &e)
{
    CheckAccessLevel(3);
    const Refusal out = stocklib::refusingUnitOfWork(
        module_, kModule, "TfmNumSerie.Valider", {QStringLiteral("num_serie")}, [&](Database &db) {
            // No row with that id updated is refused as gone.
            if (db.exec(
                    QStringLiteral("UPDATE num_serie SET Num_Serie = ?, Code_article = ?, code_fab = ?, "
                                   "empl_id = ?, Date_Fab = ?, livrer = ?, Num_Commande = ?, Date_Piece = ?, "
                                   "Reparation = ? WHERE num_ligne = ?"),
                    values(e) + QVariantList{e.id}) == 0)
                return refused("strmsgNumberGone");
            return Refusal{};
        });
    if (out.ok())
        module_.LogTransaction(LoadLangString(kTextSaved) + e.number.trimmed() + QStringLiteral(" - ") +
                               LoadLangString(kTextSaved).toLower() + QStringLiteral(" ") +
                               e.article.trimmed());
    return out;
}

Refusal SerialList::remove(int id)
{
    CheckAccessLevel(4);
    // Read before the delete so the journal line can still name the number and article. A missing
    // row is refused before any unit of work.
    const std::optional<SerialEntry> gone = entry(id);
    if (!gone)
        return refused("strmsgNumberGone");
    const Refusal out = stocklib::refusingUnitOfWork(
        module_, kModule, "TfmListeNumSerie.Supprimer", {QStringLiteral("num_serie")}, [&](Database &db) {
            // Counted again inside the unit of work, since the row may have been deleted after the
            // read.
            if (db.exec(QStringLiteral("DELETE FROM num_serie WHERE num_ligne = ?"), {id}) == 0)
                return refused("strmsgNumberGone");
            return Refusal{};
        });
    if (out.ok())
        module_.LogTransaction(LoadLangString(kTextDeleted) + gone->number + QStringLiteral(" - ") +
                               LoadLangString(kTextArticle) + QStringLiteral(" - ") + gone->article);
    return out;
}

Refusal SerialList::exportText(const QString &path, const QString &title, const std::vector<SerialRow> &rows,
                               const QDate &today)
{
    QFile file(path);
    // Truncates an existing file. The detail closes the bracket opened by the strmsgFileCreation
    // text and adds the system error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return refused("strmsgFileCreation", path + QStringLiteral("] : \r") + file.errorString());
    QTextStream out(&file);
    // UTF-8, so the accented heading and data are written as they are.
    out.setEncoding(QStringConverter::Utf8);
    out << "Liste des numéros de série d'articles\n"
        << title << "\n\n"
        << "Traitement en cours ...." << dateText(today) << "\n\n";
    // Each field is preceded by a tab and followed by eleven spaces. A row starts like "\tAB12"
    // plus 11 spaces, "\tK1" plus 11 spaces, and so on.
    const QString pad(11, QLatin1Char(' '));
    for (const SerialRow &r : rows) {
        const QStringList fields{r.number,
                                 r.article,
                                 yesNo(r.inStock),
                                 dateText(r.made),
                                 r.manufacturer,
                                 dateText(r.expires),
                                 r.piece,
                                 dateText(r.pieceDate),
                                 yesNo(r.underRepair),
                                 r.placeLabel,
                                 r.manufacturerName};
        for (const QString &f : fields)
            out << '\t' << f << pad;
        out << '\n';
    }
    out.flush();
    // Checked after the flush, so a write failure during the export is reported too, not only a
    // failure to open.
    if (file.error() != QFileDevice::NoError)
        return refused("strmsgFileCreation", path + QStringLiteral("] : \r") + file.errorString());
    return {};
}

} // namespace tdv::data
