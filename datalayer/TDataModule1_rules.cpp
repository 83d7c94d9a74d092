// Master-data rules of the central data module: codes of new records,
// calculated fields, refused values, get-text handlers, the elements of the
// current line's composed article, and list captions kept in step with the
// current record.

#include "datalayer/TDataModule1.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

#include <QHash>
#include <QLocale>
#include <QWidget>

using namespace tdv::db;

namespace {

double number(const DataSet &ds, const char *field)
{
    return ds.fieldByName(QString::fromLatin1(field))->asFloat();
}

Currency money(const DataSet &ds, const char *field)
{
    return Currency::fromDouble(number(ds, field));
}

void setMoney(DataSet &ds, const char *field, Currency value)
{
    ds.fieldByName(QString::fromLatin1(field))->setAsCurrency(value);
}

// amount / (1 + rate / 100) on four decimals, halves to the even neighbour.
Currency withoutTax(Currency amount, double rate)
{
    // Currency raw values carry four decimals, so 100 % reads as 1000000 and the divisor is (100 +
    // rate) x 10^4. The numerator is amount.raw x 100 x 10^4, so the quotient comes out as a raw
    // amount again. For 119.0000 at 19 %, 1190000000000 / 1190000 gives 1000000, which is
    // 100.0000.
    const __int128 divisor = __int128(1000000) + Currency::fromDouble(rate).raw(); // (100 + rate) x 10^4
    // A rate of exactly -100 makes the divisor 0, so it is refused before any division.
    if (divisor == 0)
        throw std::domain_error("tax rate of -100 %");
    const __int128 numerator = __int128(amount.raw()) * 1000000;
    // Integer division truncates toward zero, and the remainder takes the numerator's sign. The
    // rounding below therefore compares magnitudes and steps q away from zero when it rounds up.
    __int128 q = numerator / divisor;
    __int128 r = numerator % divisor;
    if (r != 0) {
        const bool negative = (numerator < 0) != (divisor < 0);
        const __int128 twice = 2 * (r < 0 ? -r : r);
        const __int128 d = divisor < 0 ? -divisor : divisor;
        // More than half rounds up, and an exact half goes to the even neighbour. For 1.0000 at 3
        // %, q is 9708 with remainder 760000; twice that (1520000) exceeds 1030000, so q becomes
        // 9709, which is 0.9709.
        if (twice > d || (twice == d && (q % 2 != 0)))
            q += negative ? -1 : 1;
    }
    return Currency::fromRaw(int64_t(q));
}

// Texts of dates in grids and edits: the short date from day 1 on, nothing
// for an empty date or day 0.
void dateText(Field &field, QString &text, bool)
{
    // 1899-12-30 is day 0 of the date serial, and this comparison excludes it. For an invalid date
    // or day 0, text is left as the caller passed it.
    const QDate d = field.asDate();
    if (d.isValid() && d > QDate(1899, 12, 30))
        text = QLocale::system().toString(d, QLocale::ShortFormat);
}

// An absent field is skipped without error, so a misspelt name installs nothing.
void setGetText(DataSet &ds, const char *field, std::function<void(Field &, QString &, bool)> handler)
{
    if (Field *f = ds.findField(QString::fromLatin1(field)))
        f->onGetText = std::move(handler);
}

// As with setGetText, a field the dataset lacks gets no validator and raises nothing.
void setValidate(DataSet &ds, const char *field, std::function<void(Field &)> handler)
{
    if (Field *f = ds.findField(QString::fromLatin1(field)))
        f->onValidate = std::move(handler);
}

// Beeps, shows the error box, then calls tdv::abortSilently last. The message therefore appears
// before the action is cut short.
void refuse(const QString &caption, const QString &text)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(caption, text, tdv::ui::Icon::Error);
    tdv::abortSilently();
}

} // namespace

// ============================================================================
// Binding
// ============================================================================

bool TDataModule1::AttachMasterRules(DataSet &ds, const QString &table)
{
    using E = DataSet &;
    // Names are matched case-insensitively and without a ".db" suffix, so "Famille.DB" and
    // "famille" pick the same branch.
    QString t = table.toLower();
    if (t.endsWith(QLatin1String(".db")))
        t.chop(3);
    // Without this mark, a second call would chain every handler and add every calculated field
    // again on the same dataset.
    if (ds.hasMark("masterRules"))
        return true; // attached already, by a caller or at its first open
    // Validators need the fields, which exist once the dataset is open: the
    // module's own tables run them after their first open, another dataset
    // after each of its opens.
    const bool own = tables_.contains(dynamic_cast<Table *>(&ds));
    // Installs field-level handlers at the point where fields exist. A module table gets them
    // once, through whenFieldsExist. Any other dataset gets them through afterOpen on every open,
    // because its fields may be rebuilt.
    const auto onFields = [this, own, &ds](std::function<void(DataSet &)> setUp) {
        if (own)
            whenFieldsExist(ds, [setUp, target = &ds] { setUp(*target); });
        else
            chainEvent(ds.afterOpen, [setUp](DataSet &d) { setUp(d); });
    };
    // Calculated fields are declared here, and ArticleCalcFields fills them on each calculation.
    if (t == QLatin1String("article")) {
        ds.addCalculatedField(QStringLiteral("VmontantTaxe"), FieldType::Currency);
        ds.addCalculatedField(QStringLiteral("VmargeBeneficiaire"), FieldType::Currency);
        ds.addCalculatedField(QStringLiteral("VpuVenteTtc"), FieldType::Currency);
        ds.addCalculatedField(QStringLiteral("VnomArticleReferencer"), FieldType::Alpha, 160);
        ds.addCalculatedField(QStringLiteral("Vecart"), FieldType::Number);
        // Declared for the windows that show it; nothing computes it.
        ds.addCalculatedField(QStringLiteral("VstockReel"), FieldType::Number);
        chainEvent(ds.onNewRecord, [this](E d) { ArticleNewRecord(d); });
        chainEvent(ds.onCalcFields, [this](E d) { ArticleCalcFields(d); });
    } else if (t == QLatin1String("famille")) {
        chainEvent(ds.onNewRecord, [this](E d) { familleNewRecord(d); });
        chainEvent(ds.afterDelete, [this](E d) { familleAfterDelete(d); });
    } else if (t == QLatin1String("depot")) {
        chainEvent(ds.onNewRecord, [this](E d) { depotNewRecord(d); });
    } else if (t == QLatin1String("production")) {
        ds.addCalculatedField(QStringLiteral("vMontant"), FieldType::Currency);
        chainEvent(ds.onNewRecord, [this](E d) { productionNewRecord(d); });
        chainEvent(ds.onCalcFields, [this](E d) { productionCalcFields(d); });
    } else if (t == QLatin1String("trans")) {
        chainEvent(ds.onNewRecord, [this](E d) { transNewRecord(d); });
    } else if (t == QLatin1String("tarif")) {
        ds.addCalculatedField(QStringLiteral("VpuTtc"), FieldType::Currency);
        ds.addCalculatedField(QStringLiteral("Vmarge"), FieldType::Currency);
        chainEvent(ds.onNewRecord, [this](E d) { TarifNewRecord(d); });
        chainEvent(ds.onCalcFields, [this](E d) { TarifCalcFields(d); });
    } else if (t == QLatin1String("num_serie")) {
        chainEvent(ds.onNewRecord, [this](E d) { Num_serieNewRecord(d); });
    } else if (t == QLatin1String("banque")) {
        chainEvent(ds.onNewRecord, [this](E d) { banqueNewRecord(d); });
    } else if (t == QLatin1String("compose")) {
        chainEvent(ds.beforeInsert, [this](E d) { ComposeBeforeInsert(d); });
        // Compose and det_dep are the only tables whose rules sit on fields, so they are the only
        // ones that go through onFields.
        onFields(
            [this](E d) { setValidate(d, "Quantite", [this](Field &f) { ComposeQuantiteValidate(f); }); });
    } else if (t == QLatin1String("det_dep")) {
        onFields([this](E d) {
            setValidate(d, "Stock_Min", [this](Field &f) { Detail_DepotStock_MinValidate(f); });
            setValidate(d, "Stock_Max", [this](Field &f) { Detail_DepotStock_MaxValidate(f); });
        });
    } else {
        // An unknown table is not marked, so a later call with a known name can still attach rules
        // to the same dataset.
        return false;
    }
    // The mark is set only after a branch succeeded, matching the check at the top.
    ds.setMark("masterRules");
    return true;
}

void TDataModule1::setUpRules()
{
    // ---- master data: the module's own tables ---------------------------------------------
    const std::pair<DataSet *, const char *> masters[] = {
        {&Article, "Article"},       {&famille, "famille"}, {&depot, "Depot"},
        {&production, "production"}, {&trans, "Trans"},     {&Tarif, "Tarif"},
        {&Num_serie, "num_serie"},   {&banque, "banque"},   {&Compose, "Compose"},
        {&Detail_Depot, "det_dep"},
    };
    // Names are given in mixed case here. AttachMasterRules lowercases them and strips ".db"
    // before matching.
    for (const auto &[ds, table] : masters)
        AttachMasterRules(*ds, QString::fromLatin1(table));

    using E = DataSet &;

    // ---- elements of the current line's composed article -------------------------------
    chainEvent(LigneFacture.afterScroll, [this](E ds) {
        // While BulkLineCopy is set, scrolling invoice lines leaves QryCompose's filter unchanged.
        // The proforma lines below have no such condition.
        if (!BulkLineCopy)
            FilterComposeOnLine(ds);
    });
    chainEvent(detail_proforma.afterScroll, [this](E ds) { FilterComposeOnLine(ds); });

    // ---- get-text handlers ----------------------------------------------------------------
    const std::pair<DataSet *, const char *> dates[] = {
        {&facture_achat, "DATE_ECHEANCE"},
        {&facture_achat, "DATE_FACT"},
        {&Facture, "DATE_FACT"},
        {&Facture, "DATE_ECHEANCE"},
        {&Facture, "DATE_LIVRAISON"},
        {&Reglement_client, "DATE_REG"},
        {&Reglement_client, "DATE_CHEQUE"},
        {&Reglement_Four, "DATE_REG"},
        {&Reglement_Four, "DATE_CHEQUE"},
        {&Num_serie, "Date_Fab"},
        {&Inventaire, "Date_Inv"},
        {&Inventaire, "Date_Fact"},
        // A supplier order's reception date shows like the other dates
        // rather than as nothing at all.
        {&CommandeFour, "Date_Reception"},
    };
    // Each handler captures its dataset pointer and field name by value, and is installed once
    // that dataset's fields exist.
    for (const auto &[ds, field] : dates)
        whenFieldsExist(*ds, [ds, field] { setGetText(*ds, field, dateText); });

    whenFieldsExist(banque, [this] {
        setGetText(banque, "Code_banque", [this](Field &f, QString &text, bool) {
            // Only in Browse state is the code padded to two digits (7 shows as "07", 123 stays
            // "123"). While editing, the text is left untouched.
            if (banque.state() == DataSetState::Browse && !f.isNull())
                text = QStringLiteral("%1").arg(f.asInteger(), 2, 10, QLatin1Char('0'));
        });
    });
    whenFieldsExist(Tarif, [this] {
        setGetText(Tarif, "Num_Ligne", [this](Field &f, QString &text, bool) {
            if (Tarif.state() == DataSetState::Browse && !f.isNull())
                text = QStringLiteral("%1").arg(f.asInteger(), 2, 10, QLatin1Char('0'));
        });
    });
    whenFieldsExist(Users, [this] {
        // This flag uses fixed texts rather than the module's translated strstrYes and strstrNo.
        setGetText(Users, "Connected", [](Field &f, QString &text, bool) {
            text = f.asBoolean() ? QStringLiteral("Oui") : QStringLiteral("Non");
        });
    });
    whenFieldsExist(Commande, [this] {
        setGetText(Commande, "Livrer",
                   [this](Field &f, QString &text, bool) { text = f.asBoolean() ? strstrYes : strstrNo; });
    });
    whenFieldsExist(taxe, [this] {
        setGetText(taxe, "IsTva",
                   [this](Field &f, QString &text, bool) { text = f.asBoolean() ? strstrYes : strstrNo; });
        // The text is read from the members at display time, so it follows whichever texts the
        // module currently holds.
        setGetText(taxe, "IsTaxByRate", [this](Field &f, QString &text, bool) {
            text = f.asBoolean() ? strstrFixerByTaux : strstrFixerByMontant;
        });
    });
}

void TDataModule1::setUpCaptions()
{
    // title is a pointer to a string member. It is dereferenced inside the handler at each scroll,
    // so the caption uses the text current at that moment.
    struct Caption {
        DataSet *table;
        const char *kind;
        QString TDataModule1::*title;
    };
    const Caption captions[] = {
        {&Article, "TfmListeArticle", &TDataModule1::strstrArticle},
        {&Commande, "TfmListeCommande", &TDataModule1::strstrCommandeClient},
        {&livraison, "TfmListeLivraison", &TDataModule1::strstrLivraisonClient},
        {&famille, "TfmListeFamille", &TDataModule1::strstrFamille},
        {&CommandeFour, "TfmListeCommandeFour", &TDataModule1::strstrCommandeFournisseurs},
        {&Proforma_client, "TfmListeProforma", &TDataModule1::strstrProformaClient},
        {&client, "TfmListeClient", &TDataModule1::strstrClient},
        {&Four, "TfmListeFour", &TDataModule1::strstrFournisseurs},
        {&Facture, "TfmListeFacture", &TDataModule1::strstrFactureClient},
        {&facture_achat, "TfmListeFactureAchat", &TDataModule1::strstrFactureFour},
        {&depot, "TfmListeDepot", &TDataModule1::strstrEntity},
        {&Fabricant, "TfmListeLabo", &TDataModule1::strstrFabricant},
    };
    for (const Caption &c : captions) {
        const QString kind = QString::fromLatin1(c.kind);
        const auto title = c.title;
        // Only the warehouse list capitalizes the words of its title.
        const bool capitalize = c.table == &depot;
        chainEvent(c.table->afterScroll, [this, kind, title, capitalize](DataSet &ds) {
            // The caption is rebuilt on every scroll of the table. UpdateListCaption returns early
            // when no window of that kind is registered.
            UpdateListCaption(ds, kind, capitalize ? CapitalizeWords(this->*title) : this->*title);
        });
    }
}

// ============================================================================
// Articles
// ============================================================================

QString TDataModule1::codificationPrefix(const char *field)
{
    // mydb is opened on first use, so this can run before anything else has opened it.
    if (!mydb.isOpen())
        mydb.open();
    const QVariant v = mydb.scalar(
        QStringLiteral("SELECT %1 FROM Codification").arg(Database::quote(QString::fromLatin1(field))));
    // At most 8 characters of the prefix are kept. A missing or null value gives an empty prefix.
    return v.toString().left(8);
}

void TDataModule1::ArticleNewRecord(DataSet &ds)
{
    const QString prefix = codificationPrefix("Code_article");
    ds.fieldByName(QStringLiteral("Num_Ligne"))
        ->setValue(GetNextNumber(QStringLiteral("select max(num_ligne) as numero from article")));
    // The prefix from Codification is handed to GetNextCode, and the result is cut to the column's
    // 25 characters.
    const QString code = GetNextCode(QStringLiteral("database"), QStringLiteral("ARTICLE"),
                                     QStringLiteral("CODE_ARTICLE"), prefix);
    ds.fieldByName(QStringLiteral("Code_article"))->setValue(code.left(25));
}

void TDataModule1::ArticleCalcFields(DataSet &ds)
{
    const Field *type = ds.fieldByName(QStringLiteral("Type_Calcul"));
    const Currency ht = money(ds, "Pu_Vente_HT");
    const Currency achat = money(ds, "Pu_achat_HT");
    const double rate = number(ds, "Taux_Taxe");
    // A null Type_Calcul reads as 0 and takes the default branch. That branch writes none of the
    // three price fields.
    const int mode = type->isNull() ? 0 : type->asInteger();
    switch (mode) {
    case 1: { // sale price before tax given
        // Tax on the price before tax: 100 at 19 % gives 19, so the price with tax is 119 and the
        // margin is 100 minus the purchase price.
        const Currency tax = ht * (rate / 100);
        setMoney(ds, "VmontantTaxe", tax);
        setMoney(ds, "VmargeBeneficiaire", ht - achat);
        setMoney(ds, "VpuVenteTtc", tax + ht);
        break;
    }
    case 2: { // margin percentage given
        const Currency tax = ht * (rate / 100);
        setMoney(ds, "VmontantTaxe", tax);
        // In mode 2 the margin is a percentage of the purchase price: 80 with Marge 25 gives 20.
        setMoney(ds, "VmargeBeneficiaire", achat * (number(ds, "Marge") / 100));
        setMoney(ds, "VpuVenteTtc", tax + ht);
        break;
    }
    case 3: { // sale price including tax given
        const Currency ttc = money(ds, "PU_VENTE_TTC");
        // The tax is taken out of the price with tax: 119 at 19 % gives 119 - 100 = 19. The margin
        // still uses the stored Pu_Vente_HT rather than a figure recomputed from the price with
        // tax.
        setMoney(ds, "VmontantTaxe", ttc - withoutTax(ttc, rate));
        setMoney(ds, "VmargeBeneficiaire", ht - achat);
        setMoney(ds, "VpuVenteTtc", ttc);
        break;
    }
    default:
        break;
    }

    const QString name = ds.fieldByName(QStringLiteral("Nom_Article"))->asString();
    const QString reference = ds.fieldByName(QStringLiteral("Reference"))->asString();
    ds.fieldByName(QStringLiteral("VnomArticleReferencer"))->setValue(Designation(name, reference, false));
    // The gap is current stock minus Raz_stock: 50 and 20 give 30.
    ds.fieldByName(QStringLiteral("Vecart"))->setValue(number(ds, "Stock_actuel") - number(ds, "Raz_stock"));
}

// ============================================================================
// Families, warehouses, production orders, journal, price grid, serials, banks
// ============================================================================

void TDataModule1::familleNewRecord(DataSet &ds)
{
    const QString code = GetNextCode(QStringLiteral("database"), QStringLiteral("FAMILLE"),
                                     QStringLiteral("CODE_FAMILLE"), codificationPrefix("Code_famille"));
    // The family code is cut to 8 characters.
    ds.fieldByName(QStringLiteral("Code_Famille"))->setValue(code.left(8));
}

// applyUpdates runs right after each deletion, so a delete of a family reaches the database
// without the window's save.
void TDataModule1::familleAfterDelete(DataSet &ds)
{
    // A deletion is stored at once, without waiting for the window's save.
    ds.applyUpdates();
}

void TDataModule1::depotNewRecord(DataSet &ds)
{
    const QString code = GetNextCode(QStringLiteral("database"), QStringLiteral("DEPOT"),
                                     QStringLiteral("CODE_DEPOT"), codificationPrefix("Code_Depot"));
    // The warehouse code is cut to 8 characters, like the family code.
    ds.fieldByName(QStringLiteral("Code_Depot"))->setValue(code.left(8));
}

void TDataModule1::productionNewRecord(DataSet &ds)
{
    const QString code = GetNextCode(QStringLiteral("database"), QStringLiteral("PRODUCTION"),
                                     QStringLiteral("No_Ordre"), codificationPrefix("Code_production"));
    ds.fieldByName(QStringLiteral("No_ordre"))->setValue(code.left(8));
    // A new production order is dated today by the system clock.
    ds.fieldByName(QStringLiteral("Date_Ordre"))->setAsDate(QDate::currentDate());
}

void TDataModule1::productionCalcFields(DataSet &ds)
{
    // The amount is the cost price times the quantity: 2.5 times 4 gives 10.
    setMoney(ds, "vMontant", money(ds, "pu_revient") * number(ds, "Quantite"));
}

void TDataModule1::transNewRecord(DataSet &ds)
{
    ds.fieldByName(QStringLiteral("Numero"))
        ->setValue(GetNextNumber(QStringLiteral("select max(numero) as numero from trans")));
}

void TDataModule1::TarifNewRecord(DataSet &ds)
{
    ds.fieldByName(QStringLiteral("num_ligne"))
        ->setValue(GetNextNumber(QStringLiteral("select max(num_ligne) as numero from Tarif")));
}

void TDataModule1::TarifCalcFields(DataSet &ds)
{
    const Currency valeur = money(ds, "Valeur");
    // A zero or negative price leaves VpuTtc and Vmarge unset for that row.
    if (valeur <= Currency())
        return;
    // Rate and purchase price of the article the price grid belongs to: the
    // module's current article.
    double rate = 0;
    Currency achat;
    // Rate and purchase price come from whatever record Article currently shows. When Article is
    // closed or empty they stay 0, so VpuTtc is the rounded price and Vmarge the rounded price
    // itself.
    if (Article.isActive() && !Article.isEmpty()) {
        rate = number(Article, "Taux_Taxe");
        achat = money(Article, "Pu_achat_HT");
    }
    // The tax is rounded to the step on its own, then the sum is rounded again. For 100 at 19 %,
    // RoundToStep(19) is added to 100 before the second rounding.
    setMoney(ds, "VpuTtc", RoundToStep(valeur + RoundToStep(valeur * (rate / 100))));
    setMoney(ds, "Vmarge", RoundToStep(valeur - achat));
}

void TDataModule1::Num_serieNewRecord(DataSet &ds)
{
    ds.fieldByName(QStringLiteral("num_ligne"))
        ->setValue(GetNextNumber(QStringLiteral("select max(num_ligne) as numero from Num_Serie")));
}

void TDataModule1::banqueNewRecord(DataSet &ds)
{
    // Bank codes are numbered in the common database quelsor, not the company database.
    Database *common = Session1.openDatabase(QStringLiteral("quelsor"));
    const QVariant last = common->scalar(QStringLiteral("select max(Code_Banque) as numero from BANQUE"));
    // An empty BANQUE table gives a null maximum and the first code 1; otherwise the code is max +
    // 1.
    ds.fieldByName(QStringLiteral("Code_banque"))->setValue(last.isNull() ? 1 : last.toInt() + 1);
}

// ============================================================================
// Bills of materials and stock per warehouse
// ============================================================================

void TDataModule1::ComposeBeforeInsert(DataSet &ds)
{
    const double quantity = number(ds, "Quantite");
    // The quantity is read from the record current before the insert. On a non-empty set a 0
    // quantity asks. On an empty set it asks only when an article code is filled and the quantity
    // is 0.
    const bool ask = !ds.isEmpty() ? quantity == 0
                                   : !ds.fieldByName(QStringLiteral("Code_Article"))->asString().isEmpty() &&
                                         quantity == 0;
    // Any answer other than Yes cancels the insert through abortSilently.
    if (ask && tdv::ui::messageBox(strstrWarning, strmsgQtyPreviousItem, tdv::ui::Icon::Warning,
                                   tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
        tdv::abortSilently();
}

void TDataModule1::ComposeQuantiteValidate(Field &field)
{
    // Only negative quantities are refused; 0 passes this check.
    if (field.asFloat() < 0)
        refuse(strstrQuantite, strmsgIncorrectValue + QStringLiteral("\r\r") + strmsgEscape);
}

void TDataModule1::Detail_DepotStock_MinValidate(Field &field)
{
    const double maximum = number(*field.dataSet(), "Stock_Max");
    // A Stock_Max of 0 means no maximum. With Stock_Max 10, a minimum of 12 is refused, while 10
    // passes.
    if (maximum != 0 && field.asFloat() > maximum)
        refuse(strstrError, strmsgStockMinMustBeLower);
}

void TDataModule1::Detail_DepotStock_MaxValidate(Field &field)
{
    const double minimum = number(*field.dataSet(), "Stock_Min");
    // A Stock_Min of 0 means no minimum. With Stock_Min 5, a maximum of 3 is refused.
    if (minimum != 0 && field.asFloat() < minimum)
        refuse(strstrError, strmsgStockMaxMustBeHigher);
}

// ============================================================================
// Elements of the current line and list captions
// ============================================================================

void TDataModule1::FilterComposeOnLine(DataSet &lines)
{
    // When QryCompose is not open, the lines' scroll leaves it alone.
    if (!QryCompose.isActive())
        return;
    const Field *code = lines.findField(QStringLiteral("Code_article"));
    // A line dataset without Code_article filters on an empty code.
    const QString article = code ? code->asString() : QString();
    // The filter is switched off, replaced with the current line's article code and switched back
    // on, so QryCompose keeps only that article's elements.
    QryCompose.setFiltered(false);
    QryCompose.setFilter(Predicate::eq(QStringLiteral("CODE_ARTICLE"), article));
    QryCompose.setFiltered(true);
}

void TDataModule1::UpdateListCaption(DataSet &ds, const QString &kind, const QString &title)
{
    QWidget *window = currentListWindow(kind);
    if (!window)
        return;
    // A filtered article list keeps its caption.
    if (&ds == &Article && Article.filtered())
        return;
    try {
        // Builds a caption such as "Articles - (3/120)" from the record number and count. Any
        // exception while building or setting it is swallowed, leaving the old caption.
        window->setWindowTitle(title + QStringLiteral(" - (") + QString::number(ds.recNo()) +
                               QLatin1Char('/') + QString::number(ds.recordCount()) + QLatin1Char(')'));
    } catch (...) {
    }
}

// ============================================================================
// Open list windows
// ============================================================================

namespace {
QHash<QString, QPointer<QWidget>> &listWindows()
{
    // A function-local static, created on first use and shared by all callers, holding one window
    // per kind.
    static QHash<QString, QPointer<QWidget>> windows;
    return windows;
}
} // namespace

void registerListWindow(const QString &kind, QWidget *window)
{
    // A second window of the same kind replaces the first in the table. QPointer makes an entry
    // read as null once its window is destroyed.
    listWindows().insert(kind, window);
}

void unregisterListWindow(const QString &kind, QWidget *window)
{
    auto it = listWindows().find(kind);
    // A null window removes the entry for the kind whatever it holds. Otherwise only the matching
    // window is removed.
    if (it != listWindows().end() && (!window || it.value() == window))
        listWindows().erase(it);
}

QWidget *currentListWindow(const QString &kind)
{
    // An unknown kind or a destroyed window both give null here.
    return listWindows().value(kind).data();
}

// Registers for the object's lifetime; the destructor undoes it.
ListWindowRegistration::ListWindowRegistration(const QString &kind, QWidget *window)
    : kind_(kind), window_(window)
{
    registerListWindow(kind, window);
}

ListWindowRegistration::~ListWindowRegistration()
{
    // The window may already be gone (QPointer cleared): drop the entry only
    // when it is still ours, never a newer window's of the same kind.
    auto it = listWindows().find(kind_);
    if (it != listWindows().end() && (it.value() == window_ || it.value().isNull()))
        listWindows().erase(it);
}
