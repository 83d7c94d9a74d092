// The document rules bound to the data module's sales and purchase datasets:
// numbers of new headers, line numbers, quantity and price checks on the
// lines and the calculated amounts the windows show. The work itself is in
// the routines of TDataModule1_salesrules.cpp and _purchaserules.cpp.

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"

#include "datalayer/documents/DocumentService.h"
#include "datalayer/documents/OrderWork_p.h"
#include "datalayer/purchasing/PurchaseLines.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

#include <QLocale>

using namespace tdv::db;
using namespace tdv::data::dm;

namespace {

// The helpers below dereference the returned pointer directly, so each field they name must exist
// on the dataset; setMoney and onValidate use findField instead, where a field may be absent.
Field *field(const DataSet &ds, const char *name)
{
    return ds.fieldByName(QString::fromLatin1(name));
}

// Reads the field through its floating-point value and converts that to Currency, so the field's
// stored value passes through a double first.
Currency money(const DataSet &ds, const char *name)
{
    return Currency::fromDouble(field(ds, name)->asFloat());
}

double number(const DataSet &ds, const char *name)
{
    return field(ds, name)->asFloat();
}

QString text(const DataSet &ds, const char *name)
{
    return field(ds, name)->asString();
}

// Alpha fields get a size of 40 and every other type gets 0. For example, {"vNumeroPiece", Alpha}
// becomes a 40-character calculated field, while {"VtotalTtc", Currency} is added with size 0.
void calc(DataSet &ds, std::initializer_list<std::pair<const char *, FieldType>> fields)
{
    for (const auto &[name, type] : fields)
        ds.addCalculatedField(QString::fromLatin1(name), type, type == FieldType::Alpha ? 40 : 0);
}

// Does nothing when the dataset has no field of that name, so a calculation handler can name a
// calculated field that was never added without failing.
void setMoney(DataSet &ds, const char *name, Currency value)
{
    if (Field *f = ds.findField(QString::fromLatin1(name)))
        f->setAsCurrency(value);
}

// Binding waits until whenFieldsExist reports that the dataset's fields are there. The name is
// kept as a pointer, which is sound for the string literals every caller passes. The assignment
// replaces any handler the field already had; it does not chain onto it.
void onValidate(TDataModule1 &dm, DataSet &ds, const char *name, std::function<void(Field &)> handler)
{
    dm.whenFieldsExist(ds, [&ds, name, handler = std::move(handler)] {
        if (Field *f = ds.findField(QString::fromLatin1(name)))
            f->onValidate = handler;
    });
}

// The number and date of the document a line belongs to, as the stock
// movements of its lines carry them.
struct Piece {
    // Empty when the header has no current record.
    QString number;
    // A null QDate when the header has no current record.
    QDate date;
};

// A closed or empty header yields an empty number and a null date rather than reading fields that
// have no record behind them.
Piece piece(const DataSet &header, const char *numberField, const char *dateField)
{
    if (!header.isActive() || header.isEmpty())
        return {};
    return {text(header, numberField), field(header, dateField)->asDate()};
}

// Left-pads the decimal value with zeros to the width. For example, 42 at width 8 gives
// "00000042". A value with more digits than the width is kept whole, not cut.
QString zeroFilled(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// The invoice number followed by the system's date separator and the
// year of its date (FC0012/2024).
QString numeroPiece(const DataSet &ds)
{
    // The separator is the first non-letter character of the system's short date format, or '/' if
    // that format has none. For example, the format "dd.MM.yyyy" gives '.', so Num_Fact "FA7"
    // dated in 2023 becomes "FA7.2023".
    QChar separator = QLatin1Char('/');
    for (const QChar c : QLocale::system().dateFormat(QLocale::ShortFormat))
        if (!c.isLetter()) {
            separator = c;
            break;
        }
    return text(ds, "Num_Fact") + separator + QString::number(field(ds, "Date_fact")->asDate().year());
}

// The amounts of an order, pro-forma, invoice or supplier-invoice line from
// its quantity, price, discount and tax rate.
TDataModule1::LineAmounts lineAmounts(const DataSet &ds, bool exempt,
                                      std::optional<Currency> fixedVatPerUnit = std::nullopt)
{
    // Reads the line's quantity, unit price, discount rate and tax rate and hands them, with the
    // exemption flag and the optional fixed VAT per unit, to SalesLineAmounts. Callers that pass
    // no fixed VAT leave the tax to the rate alone.
    return TDataModule1::SalesLineAmounts(number(ds, "Qte_commande"), money(ds, "Pu"),
                                          number(ds, "Taux_remise"), number(ds, "taux_tva"), exempt,
                                          fixedVatPerUnit);
}

// The article designation a line shows, from its article code.
void designation(TDataModule1 &dm, DataSet &ds, const char *name, bool simple = false)
{
    // The designation is looked up from the line's Code_article on every call and written into the
    // named calculated field. The simple flag is passed through to ArticleDesignation unchanged.
    ds.fieldByName(QString::fromLatin1(name))
        ->setAsString(dm.ArticleDesignation(text(ds, "Code_article"), simple));
}

void addDesignation(DataSet &ds, const char *name = "VnomArticleReferencer")
{
    // Designations get a wider Alpha field (160) than the 40 that calc gives.
    ds.addCalculatedField(QString::fromLatin1(name), FieldType::Alpha, 160);
}

// Cancelling a header drops what its window left pending in the header and
// its lines.
void dropPending(std::initializer_list<DataSet *> dataSets)
{
    // Only datasets that are open and hold cached updates are touched. Any other dataset in the
    // list is skipped, so listing one that is closed or posts directly is harmless.
    for (DataSet *d : dataSets)
        if (d->isActive() && d->cachedUpdates())
            d->cancelUpdates();
}

// The kind's line rules on the data module's own datasets, once their
// fields exist: the same rules every edit of the kind runs.
void bindLineRules(TDataModule1 &dm, QStringView code, DataSet &header, DataSet &lines)
{
    // The result of documentKind is dereferenced, so the code must name a known kind. A kind whose
    // rules have neither bind nor newLine registers nothing.
    const tdv::data::LineRules rules = tdv::data::lineRules(dm, *tdv::data::documentKind(code));
    // bind needs the lines' fields, so it runs once they exist. It captures both datasets by
    // reference, and those are members of the data module.
    if (rules.bind)
        dm.whenFieldsExist(lines, [&header, &lines, bind = rules.bind] { bind(header, lines); });
    // The newLine rule is chained to afterInsert, after whatever handlers are already on that
    // event.
    if (rules.newLine)
        TDataModule1::chainEvent(lines.afterInsert, rules.newLine);
}

// Each kind's lines on the module's datasets: when a header is inserted or
// edited, the next line number is the greatest of the kind's lines table plus
// one; every new line takes it, and names its header by the kind's key. The
// lines of a bulk copy of invoice lines carry their own.
void numberKindLines(TDataModule1 &dm)
{
    // Each kind is wired independently; the loop stops at no kind.
    for (const tdv::data::DocumentKind &kind : tdv::data::documentKinds()) {
        DataSet *header = moduleTable(dm, kind.moduleTable);
        DataSet *lines = moduleTable(dm, kind.moduleLines);
        // A kind whose header or lines table is not one of the module's own tables gets no
        // numbering here.
        if (!header || !lines)
            continue;
        // The query is built from the kind's linesTable, so each kind counts only its own lines.
        const QString greatest =
            QStringLiteral("SELECT MAX(num_ligne) FROM ") + QLatin1String(kind.linesTable);
        // NextNumLigne is a single member shared by every kind, and the payment insert further
        // down writes it too. A new line therefore takes whatever the latest header insert or
        // edit, or payment insert, left there.
        const auto next = [&dm, greatest](DataSet &) { dm.NextNumLigne = dm.GetNextNumber(greatest); };
        TDataModule1::chainEvent(header->afterInsert, next);
        TDataModule1::chainEvent(header->afterEdit, next);
        // The header pointer and the kind reference are captured, not copied, so both must outlive
        // the module's event handlers.
        TDataModule1::chainEvent(lines->afterInsert, [&dm, &kind, header](DataSet &ds) {
            // Only the invoice lines skip during a bulk copy. The other kinds' lines are numbered
            // even then.
            if (BulkLineCopy && &ds == &dm.LigneFacture)
                return;
            // The post-increment hands out consecutive numbers within one header edit. For
            // example, with NextNumLigne at 7, the first new line takes 7, the next takes 8, and
            // the counter is left at 9.
            field(ds, "num_ligne")->setAsInteger(dm.NextNumLigne++);
            // Without a current header record the line keeps an empty key; no error is raised.
            if (header->isActive() && !header->isEmpty())
                field(ds, kind.linesKey)->setValue(field(*header, kind.headerKey)->value());
        });
    }
}

// abortSilently never returns, so whatever follows a refuse call in a handler runs only when the
// check passed. The edit or post that fired the handler is abandoned after the message.
[[noreturn]] void refuse(const QString &caption, const QString &message)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(caption, message, tdv::ui::Icon::Error);
    tdv::abortSilently();
}

} // namespace

// ============================================================================
// Sales
// ============================================================================

void TDataModule1::setUpDocumentRules()
{
    using E = DataSet &;

    // Before any other rule of the kinds' datasets: a delivery note's header
    // starts its first line as it is inserted.
    numberKindLines(*this);

    // ---- client orders ----------------------------------------------------------------
    calc(Commande, {{"VtotalHtApresRemise", FieldType::Currency},
                    {"VtotalTtc", FieldType::Currency},
                    {"VSoldeDu", FieldType::Currency}});
    // The order number is taken before the record is shown, so the window opens with its number
    // and today's date already filled in.
    chainEvent(Commande.onNewRecord, [this](E ds) {
        // One numbering source for orders: the "CC" counter under its lock,
        // as the order's own save and the duplicate take it.
        const QDate today = QDate::currentDate();
        QString code;
        // The counter is read inside a short unit of work named "compteur". The lambda returns an
        // empty Refusal, which counts as success unless nextOrderNumber itself fails.
        const tdv::data::Refusal out = tdv::data::shortUnitOfWork(
            *this, QStringLiteral("compteur"), "Commande.onNewRecord", [&](Database &) {
                code = tdv::data::order::nextOrderNumber(*this, today);
                return tdv::data::Refusal{};
            });
        // A refused unit of work raises an error tied to Num_Commande. The new record then gets
        // neither a number nor a date from this handler.
        if (!out.ok())
            throw EngineError(ErrorCode::InvalidValue, out.text(), QStringLiteral("Num_Commande"));
        field(ds, "Num_Commande")->setAsString(code);
        field(ds, "Date_Commande")->setValue(today);
    });
    // The order's lines lose their pending changes before the header itself is cancelled.
    // Afterwards both header and lines are cleared again, which also catches line changes made
    // between the two events.
    chainEvent(Commande.beforeCancel, [this](E) { dropPending({&detail_commande}); });
    chainEvent(Commande.afterCancel, [this](E) { dropPending({&Commande, &detail_commande}); });
    chainEvent(detail_commande.afterCancel, [this](E) { dropPending({&detail_commande}); });
    chainEvent(Proforma_client.afterCancel, [this](E) { dropPending({&Proforma_client, &detail_proforma}); });
    chainEvent(Facture.afterCancel, [this](E) { dropPending({&Facture, &LigneFacture}); });
    chainEvent(LigneFacture.afterCancel, [this](E) { dropPending({&LigneFacture}); });
    chainEvent(avoir.beforeCancel, [this](E) { dropPending({&detail_avoir}); });
    chainEvent(avoir.afterCancel, [this](E) { dropPending({&avoir, &detail_avoir}); });
    chainEvent(detail_avoir.afterCancel, [this](E) { dropPending({&detail_avoir}); });
    // For example, total_ht 1000, Montant_Remise 100, total_tva 171, montant_autre_taxe 10 and
    // montant_acompte 200 give 900 after discount, 1081 all taxes included, and 881 still due.
    chainEvent(Commande.onCalcFields, [](E ds) {
        const Currency after = money(ds, "total_ht") - money(ds, "Montant_Remise");
        const Currency ttc = after + money(ds, "total_tva") + money(ds, "montant_autre_taxe");
        setMoney(ds, "VtotalHtApresRemise", after);
        setMoney(ds, "VtotalTtc", ttc);
        setMoney(ds, "VSoldeDu", ttc - money(ds, "montant_acompte"));
    });

    // VresteAlivre is a Number, not a Currency, because it holds a quantity.
    calc(detail_commande, {{"VmontantRemise", FieldType::Currency},
                           {"vMontantHTapreRemise", FieldType::Currency},
                           {"VmontantHt", FieldType::Currency},
                           {"VmontantTva", FieldType::Currency},
                           {"VmontantTtc", FieldType::Currency},
                           {"VresteAlivre", FieldType::Number}});
    addDesignation(detail_commande);
    chainEvent(detail_commande.onCalcFields, [this](E ds) {
        // The exemption comes from the order's client, and only when the order has a current
        // record. Otherwise the line is taxed normally.
        const bool exempt =
            Commande.isActive() && !Commande.isEmpty() && IsClientExonere(text(Commande, "Code_client"));
        // Order lines pass the article's fixed VAT per unit; the invoice and pro-forma lines below
        // do not.
        const LineAmounts a = lineAmounts(ds, exempt, FixedVatPerUnit(text(ds, "Code_article")));
        designation(*this, ds, "VnomArticleReferencer");
        setMoney(ds, "VmontantRemise", a.discount);
        setMoney(ds, "vMontantHTapreRemise", a.net);
        // Both fields get the same net amount, so windows bound to either name show the same
        // figure.
        setMoney(ds, "VmontantHt", a.net);
        setMoney(ds, "VmontantTva", a.tax);
        setMoney(ds, "VmontantTtc", a.total);
        // Ordered minus delivered, not rounded. For example, 10 ordered and 4 delivered leaves 6;
        // a line delivered beyond its order shows a negative value.
        field(ds, "VresteAlivre")->setAsFloat(number(ds, "Qte_commande") - number(ds, "Qte_livre"));
    });
    // The order kind's quantity check and price lookup are bound to these lines here.
    bindLineRules(*this, u"CC", Commande, detail_commande);
    // A zero or negative price is refused outright. A price below the article's purchase price
    // only warns, and the entered price is kept.
    onValidate(*this, detail_commande, "Pu", [this](Field &f) {
        if (f.asFloat() <= 0)
            refuse(textOr(strstrPrixUnitaiare, "Prix unitaire"), textOr(strstrIncorrect, "incorrect."));
        const double purchase = GetArticlePuAchat(text(*f.dataSet(), "Code_article"));
        // An article with no purchase price (0 or less) skips the comparison entirely.
        if (purchase > 0 && f.asFloat() < purchase) {
            tdv::ui::warningBeep();
            tdv::ui::messageBox(textOr(strstrWarning, "Attention"),
                                textOr(strmsgPriceLower, "le PU vente est inferieur au PU achat ") +
                                    QStringLiteral("  (") + QLocale::system().toString(purchase, 'f', 2) +
                                    QStringLiteral(")"),
                                tdv::ui::Icon::Warning);
        }
    });

    // ---- client invoices ----------------------------------------------------------------
    calc(Facture, {{"VTotalHtApresRemise", FieldType::Currency},
                   {"vMontantFraisPort", FieldType::Currency},
                   {"MontantTvaFraisPort", FieldType::Currency},
                   {"VtotalTtc", FieldType::Currency},
                   {"VnetApayer", FieldType::Currency},
                   {"vNumeroPiece", FieldType::Alpha},
                   {"vStatusReglement", FieldType::Alpha}});
    // Each new invoice gets its internal Num_Ligne, today's date, and an unblocked state before
    // the window shows it.
    chainEvent(Facture.onNewRecord, [this](E ds) {
        field(ds, "Num_Ligne")
            ->setAsInteger(GetNextNumber(QStringLiteral("SELECT MAX(Num_Ligne) FROM Facture")));
        field(ds, "Date_fact")->setValue(QDate::currentDate());
        field(ds, "Bloque")->setValue(false);
    });
    // The stored totals are gathered into an InvoiceFigures, and ComputeInvoiceFigures fills in
    // the derived amounts that are then copied back to the calculated fields.
    chainEvent(Facture.onCalcFields, [this](E ds) {
        InvoiceFigures f;
        f.totalHt = money(ds, "Total_ht");
        f.remise = money(ds, "Montant_Remise");
        f.totalTva = money(ds, "Total_tva");
        f.fraisPort = money(ds, "frais_port");
        f.tvaFraisPort = number(ds, "tva_frais_port");
        // ecotaxe_ttc is read only when the dataset has that column; otherwise it is left at
        // whatever InvoiceFigures starts with.
        if (ds.findField(QStringLiteral("ecotaxe_ttc")))
            f.ecotaxeTtc = money(ds, "ecotaxe_ttc");
        f.autreTaxe = money(ds, "montant_autre_taxe");
        f.timbre = money(ds, "Montant_timbre");
        f.acompte = money(ds, "Montant_acompte");
        ComputeInvoiceFigures(f);
        setMoney(ds, "VTotalHtApresRemise", f.totalHtApresRemise);
        setMoney(ds, "vMontantFraisPort", f.fraisPortTtc);
        setMoney(ds, "MontantTvaFraisPort", f.fraisPortTva);
        setMoney(ds, "VtotalTtc", f.totalTtc);
        setMoney(ds, "VnetApayer", f.netAPayer);
        const QDate date = field(ds, "Date_fact")->asDate();
        // The displayed piece number combines Num_Fact with the year of Date_fact, as numeroPiece
        // builds it.
        field(ds, "vNumeroPiece")->setAsString(numeroPiece(ds));
        // Payment status needs the invoice's Num_Ligne. It compares the client payments recorded
        // against that number (queried with an empty client code) with the net amount to pay.
        if (!field(ds, "Num_Ligne")->isNull())
            field(ds, "vStatusReglement")
                ->setAsString(StatusReglement(
                    GetTotalReglementClient(QString(), field(ds, "Num_Ligne")->asInteger()), f.netAPayer));
    });

    calc(LigneFacture, {{"VmontantRemise", FieldType::Currency},
                        {"VTotalHTnet", FieldType::Currency},
                        {"VmontantHt", FieldType::Currency},
                        {"VmontantTva", FieldType::Currency},
                        {"VmontantTtc", FieldType::Currency}});
    addDesignation(LigneFacture);
    // Bound before the calculation handler is chained, but it acts on the quantity field's
    // validation rather than on onCalcFields.
    bindLineRules(*this, u"FC", Facture, LigneFacture);
    chainEvent(LigneFacture.onCalcFields, [this](E ds) {
        // During a bulk copy the calculated amounts and designation are not refreshed for these
        // lines.
        if (BulkLineCopy)
            return;
        const bool exempt =
            Facture.isActive() && !Facture.isEmpty() && IsClientExonere(text(Facture, "Code_client"));
        // The invoice's VAT is on each line's net amount, whatever the
        // article's price mode.
        const LineAmounts a = lineAmounts(ds, exempt);
        // The designation is refreshed on each calculation, so a changed article code shows its
        // new name at once.
        designation(*this, ds, "VnomArticleReferencer");
        setMoney(ds, "VmontantRemise", a.discount);
        setMoney(ds, "VTotalHTnet", a.net);
        setMoney(ds, "VmontantHt", a.net);
        setMoney(ds, "VmontantTva", a.tax);
        setMoney(ds, "VmontantTtc", a.total);
    });

    // ---- delivery notes ------------------------------------------------------------------
    chainEvent(livraison.afterInsert, [this](E ds) {
        // NewPieceId is shared with the other headers that set it, so it holds the id of whichever
        // header was inserted last.
        NewPieceId = zeroFilled(GetNextIdPiece(QStringLiteral("SELECT MAX(Id_Livraison) FROM Livraison")), 8);
        field(ds, "Id_Livraison")->setAsString(NewPieceId);
        // A delivery note starts on its first line, ready for the article.
        if (detail_livraison.isActive()) {
            // append puts the lines into insert mode and fires their own afterInsert handlers. The
            // delivery id is written only after those handlers have run.
            detail_livraison.append();
            field(detail_livraison, "Id_Livraison")->setAsString(NewPieceId);
        }
    });
    calc(detail_livraison, {{"VmontantHt", FieldType::Currency}, {"VresteAlivree", FieldType::Number}});
    addDesignation(detail_livraison);
    chainEvent(detail_livraison.onCalcFields, [this](E ds) {
        designation(*this, ds, "VnomArticleReferencer");
        // The amount is unit price times delivered quantity, rounded to the step RoundToStep
        // applies. No discount or tax is taken on delivery lines.
        setMoney(ds, "VmontantHt", RoundToStep(money(ds, "Pu") * number(ds, "Qte_livree")));
        // What remains to deliver of the delivery's own order line with the
        // same article (0 for a direct delivery).
        double remains = 0;
        if (livraison.isActive() && !livraison.isEmpty()) {
            const QString order = text(livraison, "Num_commande");
            const QString article = text(ds, "Code_article");
            if (!order.isEmpty() && !article.isEmpty()) {
                // Looks in the order named on the delivery header for lines with this article. The
                // values bound are the order number and then the article twice, for the condition
                // sameCode builds.
                const auto rows = companyDb(Session1).rows(
                    QStringLiteral(
                        "SELECT Qte_commande, Qte_livre FROM Detail_Commande WHERE Num_commande = ? "
                        "AND ") +
                        sameCode("Code_article") + QStringLiteral(" ORDER BY num_ligne"),
                    {order, article, article});
                // When the order has several lines with the article, only the first by line number
                // counts.
                if (!rows.empty())
                    remains = asDouble(rows.front().value(0)) - asDouble(rows.front().value(1));
            }
        }
        field(ds, "VresteAlivree")->setAsFloat(remains);
    });
    // Kept before editing starts, so the quantity validation can tell the check how much this line
    // already held.
    chainEvent(detail_livraison.beforeEdit, [this](E ds) { QteAvantEdit = number(ds, "Qte_livree"); });
    onValidate(*this, detail_livraison, "Qte_livree", [this](Field &f) {
        DataSet &ds = *f.dataSet();
        // Gathers the line's identity, its delivery note and the old and new quantities for
        // CheckDeliveredQuantity.
        DeliveredQuantity line;
        line.NumLigne = field(ds, "num_ligne")->asInteger();
        const Piece p = piece(livraison, "Num_Livraison", "Date_Livraison");
        line.NumPiece = p.number;
        line.DatePiece = p.date;
        line.CodeArticle = text(ds, "Code_article");
        line.Quantite = f.asFloat();
        // An inserted line has no earlier quantity. For example, editing a line from 5 to 8 passes
        // 8 with 5 before, while a new line of 8 passes 8 with 0 before.
        line.QuantiteAvant = ds.state() == DataSetState::Edit ? QteAvantEdit : 0;
        if (livraison.isActive() && !livraison.isEmpty()) {
            // The delivery source decides which links the check gets. A delivery from the header
            // carries both the order number and the invoice id; a delivery from an order carries
            // only the order; a delivery from an invoice carries only the invoice.
            if (LivraisonSource == DeliverySource::FromHeader || LivraisonSource == DeliverySource::FromOrder)
                line.NumCommande = text(livraison, "Num_commande");
            if (LivraisonSource == DeliverySource::FromHeader ||
                LivraisonSource == DeliverySource::FromInvoice)
                line.IdFacture = field(livraison, "Id_Facture")->asInteger();
        }
        // When the check returns a price, it replaces the line's unit price. When it returns none,
        // the price is left as typed.
        if (const auto price = CheckDeliveredQuantity(line))
            field(ds, "Pu")->setAsCurrency(*price);
    });

    // ---- a new line while the current one lacks its article or quantity ------------------
    auto refuseIncompleteLine = [this](DataSet &lines, const char *qtyField, const QString &caption,
                                       const QString &message) {
        // A closed or empty lines dataset never blocks the insert.
        if (!lines.isActive() || lines.isEmpty())
            return;
        // Starting a new line is refused while the current line has a zero quantity. For example,
        // a line with an article but quantity 0 blocks the insert with the given message.
        if (number(lines, qtyField) == 0 &&
            (lines.recordCount() > 0 || !text(lines, "Code_article").isEmpty()))
            refuse(caption, message);
    };
    // The message text is built at each use, so a text loaded after setup still applies.
    const auto missing = [this] {
        return textOr(strmsgMissingQtyOrId,
                      "Code article et/ou qté manquant.\rVerifiez les lignes de détails.");
    };
    // The helper lambdas are copied into each handler, so they remain valid after this setup
    // function returns.
    chainEvent(detail_commande.beforeInsert, [=, this](E ds) {
        refuseIncompleteLine(ds, "Qte_commande", textOr(strstrImpossible, "Impossible"), missing());
    });
    chainEvent(detail_proforma.beforeInsert, [=, this](E ds) {
        refuseIncompleteLine(ds, "Qte_commande", textOr(strstrImpossible, "Impossible"),
                             textOr(strstrQtyObligatoire, "Quantité obligatoire !"));
    });
    // During a bulk copy invoice lines are inserted without this completeness check.
    chainEvent(LigneFacture.beforeInsert, [=, this](E ds) {
        if (!BulkLineCopy)
            refuseIncompleteLine(ds, "Qte_commande", textOr(strstrError, "Erreur"), missing());
    });
    // Stricter than the check above: a zero quantity or a missing article code, either one,
    // refuses the new line.
    auto refuseEmptyDeliveryLine = [=, this](DataSet &lines, const char *qtyField) {
        if (!lines.isActive() || lines.isEmpty())
            return;
        if (number(lines, qtyField) == 0 || text(lines, "Code_article").isEmpty())
            refuse(textOr(strstrImpossible, "Impossible"), missing());
    };
    chainEvent(detail_livraison.beforeInsert, [=](E ds) { refuseEmptyDeliveryLine(ds, "Qte_livree"); });
    // The reception lines get the same check on their received quantity.
    chainEvent(detail_reception.beforeInsert, [=](E ds) { refuseEmptyDeliveryLine(ds, "Qte_recu"); });

    // ---- pro-formas -----------------------------------------------------------------------
    calc(Proforma_client, {{"MontantTvaFraisPort", FieldType::Currency},
                           {"vFraisPortTTC", FieldType::Currency},
                           {"VtotalHtApresRemise", FieldType::Currency},
                           {"VtotalTtc", FieldType::Currency},
                           {"VtotalNet", FieldType::Currency}});
    // Shipping VAT is its own calculation, unlike the invoice, which goes through
    // ComputeInvoiceFigures.
    chainEvent(Proforma_client.onCalcFields, [](E ds) {
        // Shipping amounts are computed only when the dataset has the frais_port column.
        if (ds.findField(QStringLiteral("frais_port"))) {
            const Currency port = money(ds, "frais_port");
            // For example, shipping 50 at a rate of 20 gives a rounded VAT of 10 and a rounded
            // total of 60. The total rounds the sum once rather than adding two rounded parts.
            const Currency tax = RoundToStep(port.percent(number(ds, "tva_frais_port")));
            setMoney(ds, "MontantTvaFraisPort", tax);
            setMoney(ds, "vFraisPortTTC", RoundToStep(port + port.percent(number(ds, "tva_frais_port"))));
        }
        // The pro-forma total includes the stamp duty, and VtotalNet equals that total because no
        // deposit is taken off.
        const Currency after = money(ds, "Total_ht") - money(ds, "Montant_remise");
        const Currency ttc =
            after + money(ds, "Total_tva") + money(ds, "montant_autre_taxe") + money(ds, "Montant_timbre");
        setMoney(ds, "VtotalHtApresRemise", after);
        setMoney(ds, "VtotalTtc", ttc);
        setMoney(ds, "VtotalNet", ttc);
    });
    calc(detail_proforma, {{"VmontantRemise", FieldType::Currency},
                           {"VmontantHt", FieldType::Currency},
                           {"VmontantTva", FieldType::Currency},
                           {"VmontantTtc", FieldType::Currency}});
    addDesignation(detail_proforma);
    chainEvent(detail_proforma.onCalcFields, [this](E ds) {
        designation(*this, ds, "VnomArticleReferencer");
        // The exemption comes from the pro-forma's client, and only when the pro-forma has a
        // current record.
        const bool exempt = Proforma_client.isActive() && !Proforma_client.isEmpty() &&
                            IsClientExonere(text(Proforma_client, "Code_client"));
        const LineAmounts a = lineAmounts(ds, exempt);
        setMoney(ds, "VmontantRemise", a.discount);
        setMoney(ds, "VmontantHt", a.net);
        setMoney(ds, "VmontantTva", a.tax);
        setMoney(ds, "VmontantTtc", a.total);
    });

    chainEvent(Proforma_client.afterInsert, [this](E ds) {
        NewPieceId =
            zeroFilled(GetNextIdPiece(QStringLiteral("SELECT MAX(Id_Proforma) FROM Proforma_Client")), 8);
        // NewProformaId keeps this id apart from NewPieceId, which later inserts of other headers
        // overwrite.
        NewProformaId = NewPieceId;
        field(ds, "DATE_PROFORMA")->setValue(QDate::currentDate());
        field(ds, "Id_Proforma")->setAsString(NewPieceId);
    });
    // Zero and negative quantities are refused on pro-forma lines.
    onValidate(*this, detail_proforma, "Qte_commande", [this](Field &f) {
        if (f.asFloat() <= 0)
            refuse(textOr(strstrQuantite, "Quantité"),
                   textOr(strmsgIncorrectValue, "Valeur incorrecte !") + QStringLiteral("\r") +
                       textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."));
    });
    // Zero and negative unit prices are refused on pro-forma lines.
    onValidate(*this, detail_proforma, "Pu", [this](Field &f) {
        if (f.asFloat() <= 0)
            refuse(textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."),
                   textOr(strmsgPrixIncorrect, "Prix unitaire incorrect."));
    });

    // ---- client credit notes --------------------------------------------------------------
    calc(avoir, {{"VtotalTtc", FieldType::Currency},
                 {"VmontantRemise", FieldType::Currency},
                 {"VtotalAvoir", FieldType::Currency}});
    chainEvent(avoir.onCalcFields, [](E ds) {
        // The discount is a rate taken on the full total, then rounded by RoundCurrency. For
        // example, stamp 0, HT 1000 and VAT 200 give 1200; a 5% rate gives 60 off and a credit of
        // 1140.
        const Currency ttc = money(ds, "timbre") + money(ds, "Total_HT") + money(ds, "Total_TVA");
        const Currency remise =
            Currency::fromDouble(RoundCurrency(ttc.percent(number(ds, "Taux_remise")).toDouble()));
        setMoney(ds, "VtotalTtc", ttc);
        setMoney(ds, "VmontantRemise", remise);
        setMoney(ds, "VtotalAvoir", ttc - remise);
    });
    // Each new credit note gets its internal Num_Ligne from that table's counter.
    chainEvent(avoir.onNewRecord, [this](E ds) {
        field(ds, "Num_Ligne")
            ->setAsInteger(GetNextNumber(QStringLiteral("SELECT MAX(Num_Ligne) FROM Avoir")));
    });
    // A new credit-note line takes the header's credit-note number, but only when the header has a
    // current record.
    chainEvent(detail_avoir.afterInsert, [this](E ds) {
        if (avoir.isActive() && !avoir.isEmpty())
            field(ds, "Num_Avoir")->setAsString(text(avoir, "Num_Avoir"));
    });

    // ---- client addresses, payment modes ----------------------------------------------------
    QryAdresse.addCalculatedField(QStringLiteral("vAdresseComplete"), FieldType::Alpha, 250);
    chainEvent(QryAdresse.onCalcFields, [](E ds) {
        // The three address lines, the city and the postcode are joined by FullAddress into one
        // display string.
        field(ds, "vAdresseComplete")
            ->setAsString(FullAddress(text(ds, "adr_line1"), text(ds, "adr_line2"), text(ds, "adr_line3"),
                                      text(ds, "ville"), text(ds, "code_post")));
    });
    // A proposal for the window; the save takes its own number under the
    // table's write lock.
    chainEvent(Reglement.afterInsert, [this](E ds) {
        // The number is also left in NextNumLigne, the same member the document line numbering
        // uses.
        NextNumLigne = GetNextId(QStringLiteral("quelsor"),
                                 QStringLiteral("SELECT MAX(Num_Code_Reg) AS numero FROM REGLEMENT"));
        field(ds, "Num_Code_Reg")->setAsInteger(NextNumLigne);
    });

    // ---- stock movement journal ----------------------------------------------------------------
    // Movements typed by hand; the credit-note lists and the order windows
    // write their own.
    onValidate(*this, mvt_stk, "Quantite", [this](Field &f) {
        // The stock check is skipped while a credit-note list window is current or an order header
        // is being edited.
        if (currentListWindow(QStringLiteral("TfmListeAvoir")) ||
            currentListWindow(QStringLiteral("TfmListeAvoirFour")) || Commande.isEditing() ||
            CommandeFour.isEditing())
            return;
        // An article code of blanks counts as empty.
        if (text(*f.dataSet(), "Code_article").trimmed().isEmpty())
            refuse(textOr(strstrImpossible, "Impossible"),
                   textOr(strmsgCodeArticleObligatoire, "Code article obligatoire"));
        // Anything below 1 is refused, so a fractional quantity such as 0.5 cannot be typed here.
        if (f.asFloat() < 1)
            refuse(textOr(strstrQuantite, "Quantité"),
                   textOr(strmsgIncorrectValue, "Valeur incorrecte !") + QStringLiteral("\r") +
                       textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."));
    });

    // ---- clients, serial numbers ------------------------------------------------------------
    chainEvent(client.onNewRecord, [this](E ds) {
        // The code is cut to its first 8 characters before it is stored.
        const QString code = GetNextCode({}, QStringLiteral("Client"), QStringLiteral("Code_client"),
                                         codificationPrefix("Code_client"));
        field(ds, "Code_client")->setAsString(code.left(8));
    });
    onValidate(*this, client, "nom", [this](Field &f) {
        // A name made only of spaces counts as empty and is refused.
        if (f.asString().trimmed().isEmpty())
            refuse(textOr(strstrError, "Erreur"),
                   textOr(strmsgNomClientObligatoire, "Nom du client obligatoire !"));
    });
    // The livrer flag follows the order number: it is set when a number is entered and cleared
    // when the number is erased.
    onValidate(*this, Num_serie, "Num_Commande",
               [](Field &f) { field(*f.dataSet(), "livrer")->setValue(!f.asString().isEmpty()); });

    // ---- delivery and credit-note line prices ----------------------------------------------
    onValidate(*this, detail_livraison, "Pu", [this](Field &f) {
        // Unlike the order lines, a delivery price below the purchase price asks for confirmation.
        // Answering anything but Yes abandons the change.
        const double purchase = GetArticlePuAchat(text(*f.dataSet(), "Code_article"));
        if (purchase > 0 && f.asFloat() < purchase) {
            tdv::ui::warningBeep();
            if (tdv::ui::messageBox(textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."),
                                    textOr(strmsgPriceLower, "le PU vente est inferieur au PU achat ") +
                                        QStringLiteral("  (") + QLocale::system().toString(purchase, 'f', 2) +
                                        QStringLiteral(")\r\r") +
                                        textOr(strmsgWouldLikeContinue, "Aimeriez-vous continuer ?"),
                                    tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
                tdv::abortSilently();
        }
    });
    calc(detail_avoir, {{"VmontantHt", FieldType::Currency},
                        {"VmontantTva", FieldType::Currency},
                        {"VmontantTtc", FieldType::Currency}});
    chainEvent(detail_avoir.onCalcFields, [](E ds) {
        // Credit-note lines take no discount and are never treated as exempt.
        const LineAmounts a =
            SalesLineAmounts(number(ds, "Qte_commande"), money(ds, "Pu"), 0, number(ds, "Taux_tva"), false);
        // Net and VAT are rounded separately and the total is the rounded sum. For example, 3 at
        // 10.005 with VAT 20 gives a rounded net and a rounded VAT, and those two make up the
        // total.
        const Currency ht = RoundToStep(a.net), tva = RoundToStep(a.tax);
        setMoney(ds, "VmontantHt", ht);
        setMoney(ds, "VmontantTva", tva);
        setMoney(ds, "VmontantTtc", RoundToStep(ht + tva));
    });

    // The purchase rules are registered after every sales rule, so on any shared dataset their
    // handlers are chained later.
    setUpPurchaseRules();
}

// ============================================================================
// Purchases
// ============================================================================

void TDataModule1::setUpPurchaseRules()
{
    using E = DataSet &;

    // A new supplier's code comes from the supplier codification prefix and is cut to 8
    // characters.
    chainEvent(Four.onNewRecord, [this](E ds) {
        const QString code = GetNextCode({}, QStringLiteral("Four"), QStringLiteral("Code_four"),
                                         codificationPrefix("Code_four"));
        field(ds, "Code_four")->setAsString(code.left(8));
    });

    calc(AvoirFour, {{"VtotalTtc", FieldType::Currency}, {"VtotalAvoir", FieldType::Currency}});
    // Each new supplier credit note gets its internal Num_Ligne from that table's counter.
    chainEvent(AvoirFour.onNewRecord, [this](E ds) {
        field(ds, "Num_Ligne")
            ->setAsInteger(GetNextNumber(QStringLiteral("SELECT MAX(Num_Ligne) FROM Avoir_Four")));
    });
    // Here the discount is an amount taken off the total, not a rate as on client credit notes.
    chainEvent(AvoirFour.onCalcFields, [](E ds) {
        const Currency ttc = money(ds, "timbre") + money(ds, "Total_HT") + money(ds, "Total_TVA");
        setMoney(ds, "VtotalTtc", ttc);
        setMoney(ds, "VtotalAvoir", ttc - money(ds, "Montant_Remise"));
    });

    calc(CommandeFour, {{"VtotalApresRemise", FieldType::Currency},
                        {"VtotalTtc", FieldType::Currency},
                        {"VsoldeDu", FieldType::Currency}});
    // The order's id is set in afterInsert, after the record exists, together with today's date.
    chainEvent(CommandeFour.afterInsert, [this](E ds) {
        NewPieceId =
            zeroFilled(GetNextIdPiece(QStringLiteral("SELECT MAX(Id_Commande) FROM Commande_Four")), 8);
        field(ds, "Date_Commande")->setValue(QDate::currentDate());
        field(ds, "Id_Commande")->setAsString(NewPieceId);
    });
    // Clearing NewPieceId once the order is posted means a later reader does not see this order's
    // id.
    chainEvent(CommandeFour.afterPost, [this](E) { NewPieceId.clear(); });
    // Supplier orders have no other tax and no stamp. The balance due is the total minus acompte.
    chainEvent(CommandeFour.onCalcFields, [](E ds) {
        const Currency after = money(ds, "total_ht") - money(ds, "Montant_Remise");
        const Currency ttc = after + money(ds, "total_tva");
        setMoney(ds, "VtotalApresRemise", after);
        setMoney(ds, "VtotalTtc", ttc);
        setMoney(ds, "VsoldeDu", ttc - money(ds, "acompte"));
    });

    calc(Detail_Cde_Four, {{"VmontantRemise", FieldType::Currency},
                           {"VmontantHt", FieldType::Currency},
                           {"VmontantTva", FieldType::Currency},
                           {"VmontantTtc", FieldType::Currency}});
    addDesignation(Detail_Cde_Four);
    chainEvent(CommandeFour.afterCancel, [this](E) { dropPending({&CommandeFour, &Detail_Cde_Four}); });
    // A new supplier-order line starts at price 0.
    chainEvent(Detail_Cde_Four.afterInsert, [](E ds) { field(ds, "Pu")->setAsFloat(0); });
    chainEvent(Detail_Cde_Four.onCalcFields, [this](E ds) {
        designation(*this, ds, "VnomArticleReferencer");
        // Supplier order lines use their own amount routine and have no exemption.
        const LineAmounts a = SupplierOrderLineAmounts(number(ds, "Qte_commande"), money(ds, "Pu"),
                                                       number(ds, "Taux_remise"), number(ds, "taux_tva"));
        setMoney(ds, "VmontantRemise", a.discount);
        setMoney(ds, "VmontantHt", a.net);
        setMoney(ds, "VmontantTva", a.tax);
        setMoney(ds, "VmontantTtc", a.total);
    });
    // The posted-stock check comes first. A line whose stock has moved is refused even when the
    // stock alert is off.
    onValidate(*this, Detail_Cde_Four, "Qte_commande", [this](Field &f) {
        DataSet &ds = *f.dataSet();
        const Piece p = piece(CommandeFour, "Num_Commande", "Date_Commande");
        const QString article = text(ds, "Code_article");
        // A line with no number yet (0 or less) or with no article cannot have moved stock, so it
        // skips the lookup.
        const int line = field(ds, "num_ligne")->asInteger();
        // A line whose stock has moved is frozen whatever the alert setting.
        if (line > 0 && !article.isEmpty() &&
            IsLinePostedToStock(nullptr, line, p.number, article, p.date, false))
            refuse(textOr(strstrImpossible, "Impossible"),
                   textOr(strmsgUpdateLineNotAllowed,
                          "La mise à jour sur cette ligne n'est pas autorisée. Motif "
                          ":\rLe stock est déjà mouvementer."));
        // With the stock alert off, any quantity is accepted once the posted-stock check passes.
        if (!AlerteStock)
            return;
        // Zero is accepted here; only negative quantities are refused.
        if (f.asFloat() < 0)
            refuse(textOr(strstrQuantite, "Quantité"),
                   textOr(strmsgIncorrectValue, "Valeur incorrecte !") + QStringLiteral("\r") +
                       textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."));
        const auto rows = companyDb(Session1).rows(
            QStringLiteral("SELECT STOCK_GERE, Stock_Max, Stock_actuel FROM Article WHERE ") +
                sameCode("Code_article"),
            {article, article});
        // An article that is not found, or whose stock is not managed, skips the maximum-stock
        // check.
        if (rows.empty() || !rows.front().value(0).toBool())
            return;
        const double stock = asDouble(rows.front().value(2));
        // For example, stock 40, maximum 50 and an ordered quantity of 15 make 55, above 50, so
        // the user is asked. The message shows the current stock, 40. Answering anything but Yes
        // abandons the change.
        if (f.asFloat() + stock > asDouble(rows.front().value(1))) {
            tdv::ui::warningBeep();
            if (tdv::ui::messageBox(textOr(strstrSurplusStock, "Surplus de stocks"),
                                    textOr(strmsgOrderMoreThan, "Vous ne pouvez commander plus de") +
                                        QStringLiteral("  :  ") + QString::number(stock) +
                                        QStringLiteral("\r  ...") +
                                        textOr(strmsgWouldLikeContinue, "Aimeriez-vous continuer ?"),
                                    tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
                tdv::abortSilently();
        }
    });
    // A zero price is allowed on supplier order lines; only a negative one is refused.
    onValidate(*this, Detail_Cde_Four, "Pu", [this](Field &f) {
        if (f.asFloat() < 0)
            refuse(textOr(strstrError, "Erreur"),
                   textOr(strmsgIncorrectPrice, "Impossible...! PU incorrect."));
    });

    // ---- receptions ------------------------------------------------------------------------
    chainEvent(reception.afterInsert, [this](E ds) {
        NewPieceId = zeroFilled(GetNextIdPiece(QStringLiteral("SELECT MAX(Id_Reception) FROM Reception")), 8);
        field(ds, "Id_Reception")->setAsString(NewPieceId);
    });
    addDesignation(detail_reception);
    // Reception lines only get their designation; they have no calculated amounts.
    chainEvent(detail_reception.onCalcFields,
               [this](E ds) { designation(*this, ds, "VnomArticleReferencer"); });
    // Cancelling a reception also drops pending changes to the supplier order lines.
    chainEvent(reception.afterCancel, [this](E) {
        dropPending({&reception, &detail_reception, &Detail_Cde_Four});
    });
    // Recorded in afterEdit, not in beforeEdit as on delivery lines.
    chainEvent(detail_reception.afterEdit, [this](E ds) { QteAvantEdit = number(ds, "Qte_recu"); });
    onValidate(*this, detail_reception, "Qte_recu", [this](Field &f) {
        DataSet &ds = *f.dataSet();
        DeliveredQuantity line;
        line.NumLigne = field(ds, "num_ligne")->asInteger();
        // The piece number comes from the line's own code_reception. The date comes from the
        // reception header, when the header has a current record.
        line.NumPiece = text(ds, "code_reception");
        if (reception.isActive() && !reception.isEmpty())
            line.DatePiece = field(reception, "Date_Reception")->asDate();
        line.CodeArticle = text(ds, "Code_article");
        line.Quantite = f.asFloat();
        line.QuantiteAvant = ds.state() == DataSetState::Edit ? QteAvantEdit : 0;
        // The line names its order by number: the latest order of that number.
        const QString numCommande = ReceptionDirecte ? QString() : text(ds, "Num_commande");
        // The order number is turned into the greatest Id_Commande carrying it, and that id, as a
        // string, is what the check receives.
        if (!numCommande.isEmpty())
            line.NumCommande =
                companyDb(Session1)
                    .scalar(
                        QStringLiteral("SELECT MAX(Id_Commande) FROM Commande_Four WHERE Num_Commande = ?"),
                        {numCommande})
                    .toString();
        // Unlike deliveries, no price is written back to the line from the check.
        CheckReceivedQuantity(line);
    });

    // ---- supplier invoices -----------------------------------------------------------------
    calc(facture_achat, {{"vMontantFraisPort", FieldType::Currency},
                         {"VtotalHtApresRemise", FieldType::Currency},
                         {"VtotalTtc", FieldType::Currency},
                         {"VnetApayer", FieldType::Currency},
                         {"vNumeroPiece", FieldType::Alpha}});
    // The supplier invoice's id is taken as soon as the new record is created.
    chainEvent(facture_achat.onNewRecord, [this](E ds) {
        NewPieceId =
            zeroFilled(GetNextIdPiece(QStringLiteral("SELECT MAX(Id_Facture) FROM Facture_Achat")), 8);
        field(ds, "Id_Facture")->setAsString(NewPieceId);
    });
    chainEvent(facture_achat.onCalcFields, [](E ds) {
        // Gathers the stored totals, and ComputeSupplierInvoiceFigures fills in the derived
        // amounts.
        SupplierInvoiceFigures f;
        f.totalHt = money(ds, "Total_ht");
        f.remise = money(ds, "Montant_remise");
        f.totalTva = money(ds, "Total_tva");
        f.autreFrais = money(ds, "autre_frais");
        // The VAT on other costs is read only when that column exists.
        if (ds.findField(QStringLiteral("tva_autre_frais")))
            f.tvaAutreFrais = money(ds, "tva_autre_frais");
        f.fraisPort = money(ds, "frais_port");
        f.tvaFraisPort = number(ds, "tva_frais_port");
        f.autreTaxe = money(ds, "montant_autre_taxe");
        f.timbre = money(ds, "Montant_timbre");
        f.acompte = money(ds, "Montant_acompte");
        ComputeSupplierInvoiceFigures(f);
        setMoney(ds, "vMontantFraisPort", f.fraisPortTtc);
        setMoney(ds, "VtotalHtApresRemise", f.totalHtApresRemise);
        setMoney(ds, "VtotalTtc", f.totalTtc);
        setMoney(ds, "VnetApayer", f.netAPayer);
        // Built from this invoice's own Num_Fact and Date_fact.
        field(ds, "vNumeroPiece")->setAsString(numeroPiece(ds));
    });
    chainEvent(facture_achat.afterCancel, [this](E) { dropPending({&facture_achat, &LigneFactureAchat}); });
    chainEvent(LigneFactureAchat.afterCancel, [this](E) { dropPending({&LigneFactureAchat}); });
    calc(LigneFactureAchat, {{"vMontantHT", FieldType::Currency},
                             {"vMontantRemise", FieldType::Currency},
                             {"vMontantHTNET", FieldType::Currency},
                             {"vMontantTVA", FieldType::Currency},
                             {"vMontantTTC", FieldType::Currency}});
    // These lines use a differently cased designation field name, and every reference below
    // matches it.
    addDesignation(LigneFactureAchat, "vNomArticleReferencer");
    chainEvent(LigneFactureAchat.onCalcFields, [this](E ds) {
        // During a bulk copy these lines keep their calculated amounts unrefreshed.
        if (BulkLineCopy)
            return;
        designation(*this, ds, "vNomArticleReferencer");
        // No step rounding on these lines; the discount at its exact rate.
        const LineAmounts a = lineAmounts(ds, false);
        setMoney(ds, "vMontantHT", a.gross);
        setMoney(ds, "vMontantRemise", a.discount);
        setMoney(ds, "vMontantHTNET", a.net);
        setMoney(ds, "vMontantTVA", a.tax);
        setMoney(ds, "vMontantTTC", a.total);
    });
    onValidate(*this, LigneFactureAchat, "Qte_commande", [this](Field &f) {
        DataSet &ds = *f.dataSet();
        // The supplier invoice header supplies the piece number and date for the posted-stock
        // lookup.
        const Piece p = piece(facture_achat, "Num_Fact", "Date_fact");
        const QString article = text(ds, "Code_article");
        const int line = field(ds, "num_ligne")->asInteger();
        // As on supplier orders, a line whose stock has moved cannot change quantity, whatever the
        // alert setting.
        if (line > 0 && !article.isEmpty() &&
            IsLinePostedToStock(nullptr, line, p.number, article, p.date, false))
            refuse(textOr(strstrImpossible, "Impossible"),
                   textOr(strmsgUpdateLineNotAllowed,
                          "La mise à jour sur cette ligne n'est pas autorisée. Motif "
                          ":\rLe stock est déjà mouvementer."));
        // With the alert on, zero is refused too, unlike supplier orders, where zero passes.
        if (AlerteStock && f.asFloat() <= 0)
            refuse(textOr(strstrQuantite, "Quantité"),
                   textOr(strmsgIncorrectValue, "Valeur incorrecte !") + QStringLiteral("\r") +
                       textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."));
    });
    // Only a change of the discount rate rewrites pu_revient; a later price change leaves it as it
    // was.
    onValidate(*this, LigneFactureAchat, "Taux_remise", [](Field &f) {
        // The cost after the discount, taken at its exact rate.
        DataSet &ds = *f.dataSet();
        const Currency pu = money(ds, "Pu");
        // For example, Pu 200 at a rate of 10 gives 180. A rate of 0 or less leaves the cost at
        // the price.
        field(ds, "pu_revient")->setAsCurrency(f.asFloat() > 0 ? pu - pu.percent(f.asFloat()) : pu);
    });

    // ---- stock entries and exits ----------------------------------------------------------
    calc(Detail_Entree_Stock, {{"Vmontant", FieldType::Currency}});
    calc(Detail_Sortie_Stock, {{"Vmontant", FieldType::Currency}});
    // The entry gets a coded number, cut to 8 characters, and a separate zero-padded id.
    chainEvent(EntreeStock.afterInsert, [this](E ds) {
        const QString code = GetNextCode({}, QStringLiteral("Entree_Stock"), QStringLiteral("Num_requete"),
                                         codificationPrefix("Code_bon_entree"));
        field(ds, "Num_requete")->setAsString(code.left(8));
        NewPieceId =
            zeroFilled(GetNextIdPiece(QStringLiteral("SELECT MAX(Id_EntreeStock) FROM Entree_Stock")), 8);
        field(ds, "Id_EntreeStock")->setAsString(NewPieceId);
    });
    addDesignation(Detail_Entree_Stock);
    addDesignation(Detail_Sortie_Stock);
    chainEvent(EntreeStock.afterCancel, [this](E) { dropPending({&EntreeStock, &Detail_Entree_Stock}); });
    chainEvent(SortieStock.afterCancel, [this](E) { dropPending({&SortieStock, &Detail_Sortie_Stock}); });
    chainEvent(Detail_Entree_Stock.onCalcFields, [this](E ds) {
        designation(*this, ds, "VnomArticleReferencer", true);
        // No step rounding is applied to the stock entry amount, unlike delivery lines.
        setMoney(ds, "Vmontant", money(ds, "Pu") * number(ds, "Qte_entree"));
    });
    onValidate(*this, Detail_Entree_Stock, "Qte_entree", [this](Field &f) {
        // A bulk copy skips every check below.
        if (BulkLineCopy)
            return;
        if (f.asFloat() <= 0)
            refuse(textOr(strstrQuantite, "Quantité"),
                   textOr(strmsgIncorrectValue, "Valeur incorrecte !") + QStringLiteral("\r") +
                       textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."));
        // The maximum stock of the line's own article.
        const QString article = text(*f.dataSet(), "Code_article");
        const auto rows = companyDb(Session1).rows(
            QStringLiteral("SELECT STOCK_GERE, Stock_Max, Stock_actuel FROM Article WHERE ") +
                sameCode("Code_article"),
            {article, article});
        // Same maximum-stock test as supplier orders, but here it runs without regard to the stock
        // alert setting.
        if (!rows.empty() && rows.front().value(0).toBool() &&
            f.asFloat() + asDouble(rows.front().value(2)) > asDouble(rows.front().value(1))) {
            tdv::ui::warningBeep();
            if (tdv::ui::messageBox(
                    textOr(strstrQuantite, "Quantité"),
                    textOr(strmsgExcedeStockMax, "Quantité saisie excède le stock Max... Continuez ?"),
                    tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
                tdv::abortSilently();
        }
    });
    onValidate(*this, Detail_Entree_Stock, "Pu", [this](Field &f) {
        // Zero and negative purchase prices are refused on stock entries.
        if (f.asFloat() <= 0)
            refuse(textOr(strstrIncorrectValue, "Valeur incorrecte"),
                   textOr(strmsgPuAchatNotZero, "Le PU d'Achat doit-être supérieur à zéro!!") +
                       QStringLiteral("\r") + textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."));
    });

    chainEvent(SortieStock.afterInsert, [this](E ds) {
        // The exit number is drawn from the exits dated within the current year's bounds and cut
        // to 8 characters.
        const QString numero = GetNextYearNumber(
            {},
            QStringLiteral("SELECT Date_BS, Num_BS FROM Sortie_Stock WHERE Date_BS >= :YearStart AND "
                           "Date_BS < :NextYearStart"),
            QStringLiteral("Num_BS"), codificationPrefix("Code_Bon_Sortie"));
        field(ds, "Num_BS")->setAsString(numero.left(8));
        NewPieceId =
            zeroFilled(GetNextIdPiece(QStringLiteral("SELECT MAX(Id_SortieStock) FROM Sortie_Stock")), 8);
        field(ds, "Id_SortieStock")->setAsString(NewPieceId);
    });
    chainEvent(Detail_Sortie_Stock.onCalcFields, [this](E ds) {
        designation(*this, ds, "VnomArticleReferencer", true);
        // The exit amount is price times quantity, unrounded.
        setMoney(ds, "Vmontant", money(ds, "Pu") * number(ds, "Qte_Sortie"));
    });
    onValidate(*this, Detail_Sortie_Stock, "Qte_Sortie", [this](Field &f) {
        // Zero and negative exit quantities are refused.
        if (f.asFloat() <= 0)
            refuse(textOr(strstrQuantite, "Quantité"),
                   textOr(strmsgIncorrectValue, "Valeur incorrecte !") + QStringLiteral("\r") +
                       textOr(strmsgEscape, "<ECHAPE> pour sortir de la zone."));
    });
}

tdv::db::Table *tdv::data::dm::moduleTable(const TDataModule1 &dm, const char *name)
{
    // A linear search by object name. A null or empty name never matches, so it returns null.
    for (Table *t : dm.tables())
        if (name && *name && t->objectName() == QLatin1String(name))
            return t;
    return nullptr;
}

// ============================================================================
// Line rules of each kind, whoever edits its lines
// ============================================================================

namespace tdv::data {

LineRules lineRules(TDataModule1 &dm, const DocumentKind &kind)
{
    // Supplier orders and receptions take their rules from purchaseLineRules.
    const QLatin1String code(kind.code);
    if (code == QLatin1String("CF") || code == QLatin1String("BR"))
        return purchaseLineRules(dm, kind);
    // Any code other than FC or CC gets an empty LineRules, so bindLineRules registers nothing for
    // it.
    LineRules rules;
    const bool invoice = code == QLatin1String("FC");
    if (!invoice && code != QLatin1String("CC"))
        return rules;
    // A quantity runs the stock check and takes its price from the
    // article's price grid (or its sale price).
    rules.bind = [&dm, &kind, invoice](DataSet &header, DataSet &lines) {
        // Lines without a Qte_commande field get no quantity rule.
        Field *quantity = lines.findField(QStringLiteral("Qte_commande"));
        if (!quantity)
            return;
        // The header dataset is captured by reference, so the rule reads whichever record is
        // current on it at validation time.
        quantity->onValidate = [&dm, &kind, &header, invoice](Field &f) {
            // A conversion copies lines as they stand (prices included).
            if (BulkLineCopy)
                return;
            DataSet &ds = *f.dataSet();
            // The kind's own field names locate the header's number and date.
            const Piece p = piece(header, kind.numberField, kind.dateField);
            // The check gets the kind code, line number, piece, article and new quantity, and may
            // return a price from the article's price grid.
            const auto price = dm.CheckSalesLineQuantity({QString::fromLatin1(kind.code),
                                                          field(ds, "num_ligne")->asInteger(), p.number,
                                                          p.date, text(ds, "Code_article"), f.asFloat()});
            // Without a returned price the unit price stays as it was.
            if (price)
                field(ds, "Pu")->setAsCurrency(*price);
        };
    };
    // Only invoices get a new-line rule.
    if (invoice)
        rules.newLine = [](DataSet &ds) {
            // Copied lines keep their delivered quantity, discount and validation state.
            if (BulkLineCopy)
                return;
            field(ds, "Qte_livre")->setAsFloat(0);
            field(ds, "Taux_remise")->setAsFloat(0);
            field(ds, "valider")->setAsBoolean(false);
        };
    return rules;
}

} // namespace tdv::data
