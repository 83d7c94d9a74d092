/*
 * Implements the client pro-forma's data work: reading a stored header, computing the card's
 * figures from stored or edited lines, an edit session (open, choose client, add article, save)
 * and commands on a saved pro-forma. The edit works on the header and line tables held by
 * DocumentKindEdit. Save checks everything first, writes header and line fields, then calls
 * edit_->save with a beforeCommit hook, so the totals are stored inside the same transaction as
 * the rows. Each command runs through proformaUnitOfWork under the write locks of kProformaTables
 * and rereads the pro-forma there, since another workstation may have deleted it.
 */
#include "datalayer/documents/Proformas.h"
#include "datalayer/documents/ProformaWork_p.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::Table;

namespace {

// French texts of section "Proformas" (the store gives the other languages).
const RefusalTexts kTexts(
    "Proformas",
    {
        {"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
        {"strmsgProformaGone", "Cette pro-forma n'existe plus : elle a été supprimée sur un autre poste."},
        {"strmsgAlreadyTransfered",
         "Pré-commande déjà transférée\rVeuillez la modifier au niveau de la commande."},
        {"strmsgPieceAlreadyTransfered", "La pièce est déjà transférée : "},
        {"strmsgGroupAlreadyTransfered", "Déjà transférée, aucune pièce n'a été transférée : "},
        {"strmsgMissingIDorQty", "Code article et/ou qté manquant.\rVérifiez les lignes de détails."},
        {"strmsgEnterDate", "Date de la pièce obligatoire !"},
        {"strmsgEnterNumber", "Numéro de la pièce obligatoire !"},
        {"strmsgNumberUsed", "Le numéro de la pièce est déjà utilisé pour l'exercice courant : "},
        {"strmsgNumberTooLong", "Le numéro est trop long pour être enregistré : "},
        {"strmsgClientRequired", "Choisissez d'abord le client de la pièce."},
        {"strmsgClientUnknown", "Client inconnu : "},
        {"strmsgClientBloquer",
         "Ce client est bloqué.\rVous pouvez le débloquer en décochant la case bloqué dans la fiche client."},
        {"strmsgArticleUnknown", "Article inconnu : "},
        {"strmsgArticleBloquer", "Article bloqué"},
        {"strmsgPrixINdefini", "Le prix de l'article est indéfini sur sa fiche : "},
        {"strmsgArticleNotOnProforma", "Cet article n'est plus sur la pièce."},
        {"strmsgNothingSelected", "Aucune pièce sélectionnée."},
        {"strstrTransferFromProforma", "Transférée depuis facture proforma N°"},
        {"strstrInvoiceFromProforma", "Facture issue de proforma :"},
        {"strmsgEngineError", "L'opération a échoué, rien n'a été enregistré : "},
        {"strmsgOperationRefused", "L'opération a été refusée, rien n'a été enregistré."},
    });

QString fieldText(Table &t, const char *f)
{
    return t.fieldByName(QString::fromLatin1(f))->asString();
}

// The order in which shortUnitOfWork takes the write locks for every command: header first, then
// lines, then other-tax rows.
const QStringList kProformaTables{QStringLiteral("Proforma_Client"), QStringLiteral("Detail_Proforma"),
                                  QStringLiteral("proforma_taxe")};

} // namespace

// Every refusal here draws its text from section "Proformas"; the detail is extra context, such as
// the unknown client's code.
Refusal proformaRefusal(const char *key, const QString &detail)
{
    return Refusal::refused("Proformas", key, detail);
}

namespace proforma {

Currency money(const QVariant &v)
{
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

// With no hook installed this does nothing. Units of work call it between two writes so a test can
// throw there and check that the first write was rolled back.
void step(const char *routine)
{
    if (const auto &hook = TDataModule1::documentStepHook())
        hook(QString::fromLatin1(routine));
}

// The detail is the required level written as a number, for example "3" for level 3.
Refusal levelRefusal(int level)
{
    return proformaRefusal("strmsgAccessLevel", QString::number(level));
}

} // namespace proforma

using namespace proforma;

// Columns are read by their position in the SELECT. Texts are trimmed, except the id and the note.
// No row gives nullopt, which the commands answer with "strmsgProformaGone". It reads through the
// Database it is given, so inside a unit of work it sees the transaction's view.
std::optional<StoredProforma> readProforma(Database &db, const QString &id)
{
    const auto r =
        db.rows(QStringLiteral("SELECT Id_Proforma, NUM_PROFORMA, DATE_PROFORMA, Code_client, "
                               "Num_Commande, Code_Reg, Note, Transferee, frais_port, tva_frais_port "
                               "FROM Proforma_Client WHERE Id_Proforma = ?"),
                {id});
    if (r.empty())
        return std::nullopt;
    const QVariantList &v = r.front();
    StoredProforma p;
    p.id = v.value(0).toString();
    p.number = v.value(1).toString().trimmed();
    p.date = tdv::db::dateFromStorage(v.value(2));
    p.client = v.value(3).toString().trimmed();
    p.numCommande = v.value(4).toString().trimmed();
    p.codeReg = v.value(5).toString().trimmed();
    p.note = v.value(6).toString();
    p.transferred = v.value(7).toBool();
    p.freight = money(v.value(8));
    p.freightRate = v.value(9).toDouble();
    return p;
}

// Example: totalHt 1000 and remise 100 give netHt 900. With totalTva 171, autreTaxe 10 and freight
// 20 at 19%, freightVat is 3.8 rounded to the step and freightTtc is 23.8. totauxTaxes is
// 3.8+171+10 = 184.8 and totalTtc is 900+171+20+3.8+10 = 1104.8. The stamp is kept but never added
// in; soldeDu and totalAPayer both repeat totalTtc.
ProformaTotals proformaFigures(Currency totalHt, Currency remise, Currency totalTva, Currency autreTaxe,
                               Currency freight, double freightRate, Currency timbre, bool exempt)
{
    ProformaTotals t;
    t.totalHt = totalHt;
    t.remise = remise;
    t.netHt = totalHt - remise;
    t.totalTva = totalTva;
    t.autreTaxe = autreTaxe;
    t.freight = freight;
    t.freightRate = freightRate;
    // An exempt client gets a zero freight VAT whatever the rate; otherwise the rate is a percent,
    // so 19 means 0.19.
    t.freightVat = exempt ? Currency() : RoundToStep(freight * (freightRate / 100.0));
    t.freightTtc = freight + t.freightVat;
    t.totauxTaxes = t.freightVat + totalTva + autreTaxe;
    t.totalTtc = t.netHt + totalTva + freight + t.freightVat + autreTaxe;
    t.timbre = timbre;
    t.soldeDu = t.totalTtc;
    t.totalAPayer = t.soldeDu;
    return t;
}

ProformaTotals proformaTotals(TDataModule1 &dm, const QString &id)
{
    Database &db = dm.mydb;
    const auto rows =
        db.rows(QStringLiteral("SELECT Total_ht, Montant_remise, Total_tva, montant_autre_taxe, "
                               "frais_port, tva_frais_port, Montant_timbre, Code_client FROM Proforma_Client "
                               "WHERE Id_Proforma = ?"),
                {id});
    if (rows.empty())
        return {};
    const QVariantList &r = rows.front();
    ProformaTotals t = proformaFigures(money(r.value(0)), money(r.value(1)), money(r.value(2)),
                                       money(r.value(3)), money(r.value(4)), r.value(5).toDouble(),
                                       money(r.value(6)), dm.IsClientExonere(r.value(7).toString()));
    t.lines =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Proforma WHERE Id_Proforma = ?"), {id}).toInt();
    return t;
}

// Moves the dataset's cursor from its first record to its end. Lines with a blank article are
// skipped and not counted. Per-line amounts are summed unrounded, and each of the three sums is
// rounded once, as the stored totals are. The stamp stays zero.
ProformaTotals proformaDraftTotals(TDataModule1 &dm, tdv::db::DataSet &lines, const QString &client,
                                   Currency autreTaxe, Currency freight, double freightRate)
{
    const bool exempt = dm.IsClientExonere(client);
    Currency ht, remise, tva;
    int count = 0;
    for (lines.first(); !lines.eof(); lines.next()) {
        if (lines.fieldByName(QStringLiteral("Code_article"))->asString().trimmed().isEmpty())
            continue;
        const TDataModule1::LineAmounts a =
            TDataModule1::SalesLineAmounts(lines.fieldByName(QStringLiteral("Qte_commande"))->asFloat(),
                                           lines.fieldByName(QStringLiteral("Pu"))->asCurrency(),
                                           lines.fieldByName(QStringLiteral("Taux_remise"))->asFloat(),
                                           lines.fieldByName(QStringLiteral("taux_tva"))->asFloat(), exempt);
        ht += a.gross;
        remise += a.discount;
        tva += a.tax;
        ++count;
    }
    ProformaTotals t = proformaFigures(RoundToStep(ht), RoundToStep(remise), RoundToStep(tva), autreTaxe,
                                       freight, freightRate, Currency(), exempt);
    t.lines = count;
    return t;
}

// The first recalculation leaves the net and VAT that CalculTaxesPiece needs. The second one folds
// the tax rows just written into the stored totals.
void storeProformaTotals(TDataModule1 &dm, const QString &id)
{
    // The taxes by rate stand on the net before tax: their amounts first,
    // then the totals that count them.
    dm.RecalculerProforma(id);
    const ProformaTotals t = proformaTotals(dm, id);
    // "PC" is the pro-forma's document kind; the other taxes are computed on the net before tax
    // read back just above.
    dm.CalculTaxesPiece(QStringLiteral("PC"), id, t.netHt, t.totalTva);
    dm.RecalculerProforma(id);
}

// ---- the pro-forma's edit ---------------------------------------------------------------------

ProformaEdit::ProformaEdit(TDataModule1 &dm) : DocumentKindEdit(dm, *documentKind(u"PC")) {}

ProformaEdit::~ProformaEdit() = default;

QString ProformaEdit::id() const
{
    // Empty when no edit is open; otherwise the key held by the edit.
    return edit_->isOpen() ? edit_->key().toString() : QString();
}

Refusal ProformaEdit::openNew()
{
    // The level is checked before edit_->openNew takes any lock, so a refused user locks nothing.
    if (UserLevel < 3)
        return levelRefusal(3);
    edit_->openNew();
    Table &h = header();
    // The header may already be in edit mode after openNew; it is put into edit only when it is
    // not, then posted with its reset fields.
    if (!h.isEditing())
        h.edit();
    h.fieldByName(QStringLiteral("Transferee"))->setAsBoolean(false);
    // A new pro-forma starts without freight, whatever the card showed before.
    h.fieldByName(QStringLiteral("frais_port"))->setAsCurrency(Currency());
    h.fieldByName(QStringLiteral("tva_frais_port"))->setAsCurrency(Currency());
    h.fieldByName(QStringLiteral("expedition_id"))->setAsInteger(0);
    h.fieldByName(QStringLiteral("delai_livraison"))->setAsInteger(0);
    h.post();
    // A new pro-forma has no number to keep; save skips the number checks while creating.
    keptNumber_.clear();
    return {};
}

Refusal ProformaEdit::open(const QString &id)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    // Any edit in progress is closed first, releasing its locks, before the stored row is read.
    cancel();
    const auto p = readProforma(dm_.mydb, id);
    if (!p)
        return proformaRefusal("strmsgProformaGone");
    // Gone and transferred pro-formas are refused before edit_->open takes the locks.
    if (p->transferred)
        return proformaRefusal("strmsgAlreadyTransfered");
    edit_->open(p->id);
    // The trimmed stored number; save compares the typed number with it to skip the uniqueness
    // check when the number is unchanged.
    keptNumber_ = p->number;
    return {};
}

void ProformaEdit::cancel()
{
    edit_->close();
}

Refusal ProformaEdit::chooseClient(const QString &code)
{
    const auto rows =
        dm_.mydb.rows(QStringLiteral("SELECT Code_client, Bloque FROM Client WHERE Code_client = ?"), {code});
    if (rows.empty())
        return proformaRefusal("strmsgClientUnknown", code);
    // A blocked client is refused only while the ClientBloque setting is on.
    if (ClientBloque && rows.front().value(1).toBool())
        return proformaRefusal("strmsgClientBloquer");
    Table &h = header();
    if (!h.isEditing())
        h.edit();
    // Stores the code as read from Client, not as typed.
    h.fieldByName(QStringLiteral("Code_client"))->setAsString(rows.front().value(0).toString());
    h.post();
    return {};
}

// Posts any pending line, then scans every line. The match ignores case but not surrounding
// blanks; when nothing matches, the cursor is left at the end.
bool ProformaEdit::hasArticle(const QString &article)
{
    Table &l = lines();
    if (l.isEditing())
        l.post();
    for (l.first(); !l.eof(); l.next())
        if (fieldText(l, "Code_article").compare(article, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Refusal ProformaEdit::addArticle(const QString &article)
{
    Table &h = header();
    // Posts the header so the client is read from the posted value.
    if (h.isEditing())
        h.post();
    const QString client = fieldText(h, "Code_client").trimmed();
    if (client.isEmpty())
        return proformaRefusal("strmsgClientRequired");
    const auto r =
        dm_.mydb.rows(QStringLiteral("SELECT Code_article, PU_VENTE_HT, BLOQUE, code_um FROM Article "
                                     "WHERE Code_article = ?"),
                      {article});
    if (r.empty())
        return proformaRefusal("strmsgArticleUnknown", article);
    const QVariantList &a = r.front();
    if (ArticleBloque && a.value(2).toBool())
        return proformaRefusal("strmsgArticleBloquer");
    // A price must be strictly above 0; a null price reads as 0 and is refused with the article's
    // code.
    if (!(a.value(1).toDouble() > 0))
        return proformaRefusal("strmsgPrixINdefini", a.value(0).toString());
    const QString code = a.value(0).toString();
    Table &l = lines();
    if (l.isEditing())
        l.post();
    l.append();
    l.fieldByName(QStringLiteral("Code_article"))->setAsString(code);
    l.fieldByName(QStringLiteral("Code_UM"))->setAsInteger(a.value(3).toInt());
    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(1);
    l.fieldByName(QStringLiteral("Pu"))->setValue(a.value(1));
    // An exempt client gets rate 0; otherwise the article's own rate is used.
    l.fieldByName(QStringLiteral("taux_tva"))
        ->setAsFloat(dm_.IsClientExonere(client) ? 0 : dm_.GetArticleTaxRate(code));
    l.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(0);
    l.post();
    return {};
}

ProformaSave ProformaEdit::save(const SaveInput &in)
{
    // Builds a ProformaSave with only its Refusal part set, so number and id stay empty.
    const auto refuse = [](const char *key, const QString &detail = {}) {
        ProformaSave s;
        static_cast<Refusal &>(s) = proformaRefusal(key, detail);
        return s;
    };
    if (!edit_->isOpen())
        return refuse("strmsgProformaGone");
    Table &h = header();
    Table &l = lines();
    if (h.isEditing())
        h.post();
    if (l.isEditing())
        l.post();
    const bool creating = edit_->isNew();
    // Each part is trimmed, then the result is cut to 8 characters; for example "PC" and
    // "000123456" give "PC000123".
    const QString typed = (in.prefix.trimmed() + in.number.trimmed()).left(8);
    // A new pro-forma may leave the number empty; the counter supplies it at save.
    if (!creating && in.number.trimmed().isEmpty())
        return refuse("strmsgEnterNumber");
    const QDate date = h.fieldByName(QStringLiteral("DATE_PROFORMA"))->asDate();
    if (!date.isValid())
        return refuse("strmsgEnterDate");
    // No lines at all is refused without detail. The loop below names the article of the first
    // line with a blank article or a quantity not above 0.
    if (l.isEmpty())
        return refuse("strmsgMissingIDorQty");
    for (l.first(); !l.eof(); l.next())
        if (fieldText(l, "Code_article").trimmed().isEmpty() ||
            !(l.fieldByName(QStringLiteral("Qte_commande"))->asFloat() > 0))
            return refuse("strmsgMissingIDorQty", fieldText(l, "Code_article"));
    const QString client = fieldText(h, "Code_client").trimmed();
    if (client.isEmpty())
        return refuse("strmsgClientRequired");
    // Checks that the client still exists in Client at save time.
    if (dm_.mydb.scalar(QStringLiteral("SELECT COUNT(*) FROM Client WHERE Code_client = ?"), {client})
            .toInt() == 0)
        return refuse("strmsgClientUnknown", client);
    // Keeping one's own number needs no check; another one is refused when
    // a pro-forma of the same year bears it.
    if (!creating && typed != keptNumber_ &&
        dm_.NumPieceExistsInYear(QStringLiteral("proforma_client"), QStringLiteral("num_proforma"),
                                 QStringLiteral("date_proforma"), typed, date))
        return refuse("strmsgNumberUsed", typed);

    // Header fields are written only after every check has passed. A modified pro-forma takes the
    // typed number here; a new one gets its number from edit_->save.
    h.edit();
    if (!creating)
        h.fieldByName(QStringLiteral("NUM_PROFORMA"))->setAsString(typed);
    h.fieldByName(QStringLiteral("frais_port"))->setAsCurrency(in.freight);
    h.fieldByName(QStringLiteral("tva_frais_port"))->setAsCurrency(Currency::fromDouble(in.freightRate));
    // No shipping mode (expedition_id 0) stores no delivery delay.
    if (h.fieldByName(QStringLiteral("expedition_id"))->asInteger() == 0)
        h.fieldByName(QStringLiteral("delai_livraison"))->setAsInteger(0);
    h.post();
    const QString number = fieldText(h, "NUM_PROFORMA");
    // Each line is stamped with the header's client and date, and with the number when modifying.
    for (l.first(); !l.eof(); l.next()) {
        l.edit();
        l.fieldByName(QStringLiteral("Code_client"))->setAsString(client);
        l.fieldByName(QStringLiteral("Date_Proforma"))->setAsDate(date);
        if (!creating)
            l.fieldByName(QStringLiteral("Num_Proforma"))->setAsString(number);
        l.post();
    }

    const QString id = edit_->key().toString();
    ProformaSave out;
    try {
        // The hook stores the totals after header and lines are written, inside save's
        // transaction. It is cleared on every path, so a later save does not reuse a hook bound to
        // this id.
        edit_->beforeCommit = [this, id](DocumentEdit &) { storeProformaTotals(dm_, id); };
        out.number =
            edit_->save({dm_.codificationPrefix("Code_proforma").trimmed(),
                         creating && AllowInputCode && !in.number.trimmed().isEmpty() ? typed : QString()});
        edit_->beforeCommit = nullptr;
    } catch (const EngineError &e) {
        edit_->beforeCommit = nullptr;
        // A busy table is rethrown to the caller, as the header describes; the edit stays open.
        if (e.code() == ErrorCode::TableBusy)
            throw;
        // A key violation from the engine is answered as a number already in use.
        if (e.code() == ErrorCode::KeyViolation)
            return refuse("strmsgNumberUsed", e.message());
        // An invalid value on NUM_PROFORMA is answered as a number too long; other engine errors
        // are logged under "frmProforma".
        if (e.code() == ErrorCode::InvalidValue &&
            e.context().compare(QLatin1String("NUM_PROFORMA"), Qt::CaseInsensitive) == 0)
            return refuse("strmsgNumberTooLong", e.message());
        WriteErrorLog(e.message(), QStringLiteral("frmProforma"));
        return refuse("strmsgEngineError", e.message());
    } catch (const tdv::SilentAbort &) {
        edit_->beforeCommit = nullptr;
        return refuse("strmsgOperationRefused");
    } catch (const std::overflow_error &e) {
        edit_->beforeCommit = nullptr;
        static_cast<Refusal &>(out) = amountOutOfRange(e, QStringLiteral("frmProforma"));
        return out;
    }
    // Only on success: the id is set, the edit is closed (releasing its locks) and the transaction
    // is logged with the saved number.
    out.id = id;
    edit_->close();
    dm_.LogTransaction(QStringLiteral("Pro-forma client ") + out.number);
    return out;
}

// ---- commands on a saved pro-forma ------------------------------------------------------------

Refusal deleteProforma(TDataModule1 &dm, const QString &id)
{
    // The level is checked before the unit of work, so a refused user takes no lock.
    if (UserLevel < 3)
        return levelRefusal(3);
    QString number;
    const Refusal out = proformaUnitOfWork(dm, kProformaTables, "TfmListeProforma.SupprimerProforma",
                                           [&](Database &db) -> Refusal {
                                               // The row is reread under the locks; the number is
                                               // captured here for the log written after commit.
                                               const auto p = readProforma(db, id);
                                               if (!p)
                                                   return proformaRefusal("strmsgProformaGone");
                                               number = p->number;
                                               // Lines and tax rows are deleted before the header;
                                               // step between the writes lets a test stop after the
                                               // first or second delete.
                                               db.exec(QStringLiteral("DELETE FROM Detail_Proforma WHERE "
                                                                      "Id_Proforma = ?"),
                                                       {id});
                                               step("deleteProforma");
                                               db.exec(QStringLiteral("DELETE FROM proforma_taxe WHERE "
                                                                      "Id_Proforma = ?"),
                                                       {id});
                                               step("deleteProforma");
                                               db.exec(QStringLiteral("DELETE FROM Proforma_Client WHERE "
                                                                      "Id_Proforma = ?"),
                                                       {id});
                                               return {};
                                           });
    // The log entry is written only when the unit committed.
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Suppression pro-forma client ") + number);
    return out;
}

Refusal recalculateProforma(TDataModule1 &dm, const QString &id)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    return proformaUnitOfWork(dm, kProformaTables, "TfmProforma.RecalculerProforma",
                              [&](Database &db) -> Refusal {
                                  // A pro-forma deleted elsewhere is refused before anything is
                                  // written.
                                  if (!readProforma(db, id))
                                      return proformaRefusal("strmsgProformaGone");
                                  storeProformaTotals(dm, id);
                                  return {};
                              });
}

Refusal removeProformaArticle(TDataModule1 &dm, const QString &id, const QString &article, bool *deleted)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    bool whole = false;
    const Refusal out =
        proformaUnitOfWork(dm, kProformaTables, "TfmProforma.cmdDeleteClick", [&](Database &db) -> Refusal {
            const auto p = readProforma(db, id);
            if (!p)
                return proformaRefusal("strmsgProformaGone");
            if (p->transferred)
                return proformaRefusal("strmsgAlreadyTransfered");
            // Both counts are taken before the delete. When they are equal, the article was the
            // pro-forma's only content; for example, three lines all of A1 give mine 3 and all 3,
            // so the whole pro-forma goes.
            const int mine =
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Proforma WHERE Id_Proforma = "
                                         "? AND Code_article = ?"),
                          {id, article})
                    .toInt();
            if (mine == 0)
                return proformaRefusal("strmsgArticleNotOnProforma");
            const int all =
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Proforma WHERE Id_Proforma = ?"), {id})
                    .toInt();
            db.exec(QStringLiteral("DELETE FROM Detail_Proforma WHERE Id_Proforma = ? AND Code_article = ?"),
                    {id, article});
            step("removeProformaArticle");
            // Deleting the last lines also removes the tax rows and the header, so no empty
            // pro-forma is left.
            if (all == mine) {
                whole = true;
                db.exec(QStringLiteral("DELETE FROM proforma_taxe WHERE Id_Proforma = ?"), {id});
                db.exec(QStringLiteral("DELETE FROM Proforma_Client WHERE Id_Proforma = ?"), {id});
                return {};
            }
            // Otherwise the remaining lines' totals are stored again in the same transaction.
            storeProformaTotals(dm, id);
            return {};
        });
    // A refusal or a partial removal leaves *deleted false.
    if (deleted)
        *deleted = out.ok() && whole;
    return out;
}

Refusal clearProformaPaymentMode(TDataModule1 &dm, const QString &id)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    return proformaUnitOfWork(
        dm, kProformaTables, "TfmProforma.mnCancelModeClick", [&](Database &db) -> Refusal {
            if (!readProforma(db, id))
                return proformaRefusal("strmsgProformaGone");
            // An empty payment code and a zero stamp are written first, so the recalculation that
            // follows starts from the cleared values.
            db.exec(QStringLiteral(
                        "UPDATE Proforma_Client SET Code_Reg = ?, Montant_timbre = ? WHERE Id_Proforma = ?"),
                    {QString(), Currency().toVariant(), id});
            storeProformaTotals(dm, id);
            return {};
        });
}

} // namespace tdv::data
