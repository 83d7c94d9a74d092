// Master-data rules of the data module: calculated article fields, codes of
// new records, refused stock limits, bills of materials, the family chain,
// record copy, get-text handlers and list captions.
#include "datamodule_fixture.h"

#include "platform/os/SilentAbort.h"

#include <QWidget>

using namespace tdv::db;

namespace {

// Every test here starts from a created module; sql runs against the company database.
class DataModuleRules : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
    }
    void sql(const QString &text, const QVariantList &params = {}) { company().exec(text, params); }
    TDataModule1 &m() { return *module; }
};

TEST_F(DataModuleRules, ArticleCalculatedFieldsByCalculationType)
{
    struct Case {
        const char *code;
        QVariant type;
        double ht, achat, ttc, marge, rate;
        QVariant tax, margin, priceWithTax; // invalid: the field stays empty
    };
    // Type 1 (100, bought at 60, 19 %): tax 19, margin 100 − 60 = 40, price with tax 119. Type 2
    // buys at 80, so its margin is 20, and its Marge of 25 plays no part. Type 3 starts from 119
    // with tax and gets the same tax and margin. In T3-half, 2.5001 / 2 rounds to the even 1.2500,
    // leaving a tax of 2.5001 − 1.2500 = 1.2501 and a margin of 1 − 1 = 0. Types 4 and none leave
    // all three empty.
    const Case cases[] = {
        {"T1", 1, 100, 60, 0, 0, 19, 19.0, 40.0, 119.0},
        {"T2", 2, 100, 80, 0, 25, 19, 19.0, 20.0, 119.0},
        {"T3", 3, 100, 60, 119, 0, 19, 19.0, 40.0, 119.0},
        // 2.5001 / 2 = 1.25005: four decimals, halves to the even neighbour.
        {"T3-half", 3, 1, 1, 2.5001, 0, 100, 1.2501, 0.0, 2.5001},
        {"T4", 4, 100, 60, 119, 25, 19, {}, {}, {}},
        {"none", {}, 100, 60, 119, 25, 19, {}, {}, {}},
    };
    // Num_Ligne runs 1, 2 and so on in case order; an invalid type inserts NULL.
    int id = 0;
    for (const Case &c : cases)
        sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Type_Calcul, Pu_Vente_HT, "
                           "Pu_achat_HT, PU_VENTE_TTC, Marge, Taux_Taxe) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {++id, QString::fromLatin1(c.code), c.type, c.ht, c.achat, c.ttc, c.marge, c.rate});
    m().Article.open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Each case is found by its code, so the order of the rows does not matter.
        ASSERT_TRUE(m().Article.locate(QStringLiteral("Code_article"), QString::fromLatin1(c.code)));
        const std::pair<const char *, QVariant> expected[] = {
            {"VmontantTaxe", c.tax}, {"VmargeBeneficiaire", c.margin}, {"VpuVenteTtc", c.priceWithTax}};
        for (const auto &[field, value] : expected) {
            SCOPED_TRACE(field);
            const Field *f = m().Article.fieldByName(QString::fromLatin1(field));
            // An invalid expectation means the calculated field must be NULL, not 0.
            if (!value.isValid()) {
                EXPECT_TRUE(f->isNull());
            } else {
                ASSERT_FALSE(f->isNull());
                EXPECT_DOUBLE_EQ(f->asFloat(), value.toDouble());
            }
        }
    }
}

TEST_F(DataModuleRules, ArticleNameWithReferenceAndStockGap)
{
    // Row A: a stock of 12.5 against 10 gives a gap of 2.5. Row B has no stock and no reference,
    // and its gap is 0 − 3 = −3.
    sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Reference, Stock_actuel, "
                       "Raz_stock) VALUES (1, 'A', 'Vis', 'M6', 12.5, 10), (2, 'B', 'Vis', NULL, NULL, 3)"));
    // The separator between name and reference, read when the field is calculated.
    ConcatArticle = QStringLiteral(" - ");
    m().Article.open();
    const Field *name = m().Article.fieldByName(QStringLiteral("VnomArticleReferencer"));
    const Field *gap = m().Article.fieldByName(QStringLiteral("Vecart"));
    EXPECT_EQ(name->asString(), QStringLiteral("Vis - M6"));
    EXPECT_DOUBLE_EQ(gap->asFloat(), 2.5);
    m().Article.next();
    EXPECT_EQ(name->asString(), QStringLiteral("Vis"));
    EXPECT_DOUBLE_EQ(gap->asFloat(), -3);
    // With no stock, VstockReel stays NULL rather than 0.
    EXPECT_TRUE(m().Article.fieldByName(QStringLiteral("VstockReel"))->isNull());

    ConcatArticle.clear();
    m().Article.first();
    // Refreshing recalculates, and with an empty separator the reference is left out although A
    // has one.
    m().Article.refresh();
    EXPECT_EQ(name->asString(), QStringLiteral("Vis"));
}

TEST_F(DataModuleRules, NewRecordsTakeTheirCodes)
{
    // Prefixes for new codes: AR for articles, FM for families, OP for production orders.
    sql(QStringLiteral("INSERT INTO Codification (Code_article, Code_famille, Code_Depot, Code_production) "
                       "VALUES ('AR', 'FM', 'DP', 'OP')"));
    sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article) VALUES (7, 'AR0001')"));
    m().Article.open();
    m().Article.append();
    // Num_Ligne is the highest, 7, plus one, and the code takes the number after AR0001, four
    // digits after the prefix.
    EXPECT_EQ(m().Article.fieldByName(QStringLiteral("Num_Ligne"))->asInteger(), 8);
    EXPECT_EQ(m().Article.fieldByName(QStringLiteral("Code_article"))->asString(), QStringLiteral("AR0002"));
    m().Article.cancel();

    m().famille.open();
    m().famille.append();
    // There is no family yet, so numbering starts at FM0001.
    EXPECT_EQ(m().famille.fieldByName(QStringLiteral("Code_famille"))->asString(), QStringLiteral("FM0001"));
    m().famille.cancel();

    m().production.open();
    m().production.append();
    EXPECT_EQ(m().production.fieldByName(QStringLiteral("No_Ordre"))->asString(), QStringLiteral("OP0001"));
    // A new production order is dated today.
    EXPECT_EQ(m().production.fieldByName(QStringLiteral("Date_Ordre"))->asDate(), QDate::currentDate());
    m().production.cancel();

    // Banks are numbered in the common database, from 1 when it has none.
    common().exec(QStringLiteral("DELETE FROM banque"));
    m().banque.open();
    m().banque.append();
    EXPECT_EQ(m().banque.fieldByName(QStringLiteral("Code_banque"))->asInteger(), 1);
    m().banque.fieldByName(QStringLiteral("Nom_banque"))->setValue(QStringLiteral("Banque du Port"));
    m().banque.post();
    // After bank 1 is posted, the next new bank gets 2.
    m().banque.append();
    EXPECT_EQ(m().banque.fieldByName(QStringLiteral("Code_banque"))->asInteger(), 2);
    m().banque.cancel();
}

TEST_F(DataModuleRules, StockLimitsPerWarehouse)
{
    struct Case {
        double min, max;
        const char *field;
        double value;
        bool refused;
    };
    // A Stock_Max below a nonzero Stock_Min is refused, and 0 counts as below it, while an equal
    // value is allowed. A Stock_Min above a nonzero Stock_Max is refused. A limit of 0 on the
    // other side checks nothing.
    const Case cases[] = {
        {10, 0, "Stock_Max", 10, false}, {10, 0, "Stock_Max", 9, true},   {10, 20, "Stock_Max", 0, true},
        {0, 0, "Stock_Max", 1, false},   {0, 20, "Stock_Min", 20, false}, {0, 20, "Stock_Min", 21, true},
        {0, 0, "Stock_Min", 50, false},
    };
    // Both messages are read once, in the fixture's French, to compare with the box text.
    const QString maxHigher = m().strmsgStockMaxMustBeHigher, minLower = m().strmsgStockMinMustBeLower;
    sql(QStringLiteral(
        "INSERT INTO det_dep (num_ligne, Code_article, Code_depot) VALUES (1, 'A', 'DP0001')"));
    m().Detail_Depot.open();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("min %1 max %2: %3 = %4")
                         .arg(c.min)
                         .arg(c.max)
                         .arg(c.field)
                         .arg(c.value)
                         .toStdString());
        // Cleared for each case, so each refusal must show exactly one box.
        boxes.clear();
        m().Detail_Depot.edit();
        // Min goes to 0 first so that setting Max cannot clash with a Min left from before; then
        // Min is set within the new Max. For example, min 10 and max 20 pass as Min 0, then Max
        // 20, then Min 10.
        m().Detail_Depot.fieldByName(QStringLiteral("Stock_Min"))->setValue(0);
        m().Detail_Depot.fieldByName(QStringLiteral("Stock_Max"))->setValue(c.max);
        m().Detail_Depot.fieldByName(QStringLiteral("Stock_Min"))->setValue(c.min);
        Field *f = m().Detail_Depot.fieldByName(QString::fromLatin1(c.field));
        const double before = f->asFloat();
        if (c.refused) {
            // A refusal throws SilentAbort and leaves the value as it was.
            EXPECT_THROW(f->setValue(c.value), tdv::SilentAbort);
            EXPECT_DOUBLE_EQ(f->asFloat(), before);
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].caption, QStringLiteral("Erreur"));
            EXPECT_EQ(boxes[0].text, qstrcmp(c.field, "Stock_Max") == 0 ? maxHigher : minLower);
        } else {
            EXPECT_NO_THROW(f->setValue(c.value));
            EXPECT_DOUBLE_EQ(f->asFloat(), c.value);
            EXPECT_TRUE(boxes.isEmpty());
        }
        // Cancel drops this case's edits before the next one.
        m().Detail_Depot.cancel();
    }
}

TEST_F(DataModuleRules, BillOfMaterialsQuantities)
{
    // KIT has one element line, VIS, whose quantity is 0.
    sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article) VALUES (1, 'KIT')"));
    sql(QStringLiteral("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) "
                       "VALUES (1, 'KIT', 'VIS', 0)"));
    m().Article.open();
    m().Compose.open();
    ASSERT_EQ(m().Compose.recordCount(), 1);

    // The line in place has no quantity: "No" keeps the next line out.
    answer = tdv::ui::mrNo;
    // Appending after a line without a quantity asks first; with No, append throws SilentAbort and
    // the table stays in Browse.
    EXPECT_THROW(m().Compose.append(), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Attention"));
    // The stored message uses carriage returns where the box shows line feeds.
    EXPECT_EQ(boxes[0].text,
              QString(m().strmsgQtyPreviousItem).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    EXPECT_EQ(m().Compose.state(), DataSetState::Browse);

    answer = tdv::ui::mrYes;
    // With Yes, the append goes ahead.
    m().Compose.append();
    Field *quantity = m().Compose.fieldByName(QStringLiteral("Quantite"));
    boxes.clear();
    // A negative quantity is refused with a box titled Quantité; 0 and 2 pass.
    EXPECT_THROW(quantity->setValue(-1), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Quantité"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Valeur incorrecte !\n\n<ECHAPE>")));
    EXPECT_NO_THROW(quantity->setValue(0));
    EXPECT_NO_THROW(quantity->setValue(2));
    m().Compose.fieldByName(QStringLiteral("Code_Element"))->setValue(QStringLiteral("ECROU"));
    // num_ligne is set by hand here, as 2 after the existing 1.
    m().Compose.fieldByName(QStringLiteral("num_ligne"))->setValue(2);
    m().Compose.post();

    // A line with its quantity: no question.
    boxes.clear();
    m().Compose.append();
    EXPECT_TRUE(boxes.isEmpty());
    m().Compose.cancel();
}

TEST_F(DataModuleRules, FamilyChainEndsEvenWhenItLoops)
{
    // TOP has parent 0, which ends the chain; MID and LOW hang below it through subqueries on ids
    // already inserted.
    sql(QStringLiteral("INSERT INTO Famille (Code_famille, parent) VALUES ('TOP', 0)"));
    sql(QStringLiteral("INSERT INTO Famille (Code_famille, parent) VALUES ('MID', (SELECT id FROM Famille "
                       "WHERE Code_famille = 'TOP'))"));
    sql(QStringLiteral("INSERT INTO Famille (Code_famille, parent) VALUES ('LOW', (SELECT id FROM Famille "
                       "WHERE Code_famille = 'MID'))"));
    // The loop members are inserted with parent 0 first, since each UPDATE below looks up an id
    // that must already exist.
    sql(QStringLiteral("INSERT INTO Famille (Code_famille, parent) VALUES ('A', 0), ('B', 0), ('C', 0)"));
    // A -> B -> C -> A
    for (const auto &[child, parent] : {std::pair{"A", "B"}, std::pair{"B", "C"}, std::pair{"C", "A"}})
        sql(QStringLiteral("UPDATE Famille SET parent = (SELECT id FROM Famille WHERE Code_famille = ?) "
                           "WHERE Code_famille = ?"),
            {QString::fromLatin1(parent), QString::fromLatin1(child)});
    auto idOf = [&](const char *code) {
        return company()
            .scalar(QStringLiteral("SELECT id FROM Famille WHERE Code_famille = ?"),
                    {QString::fromLatin1(code)})
            .toInt();
    };
    // From LOW the chain climbs through MID to TOP and stops at parent 0; a root gives itself.
    EXPECT_EQ(m().RootFamilleId(idOf("LOW")), idOf("TOP"));
    EXPECT_EQ(m().RootFamilleId(idOf("TOP")), idOf("TOP"));
    // Inside the loop the walk still ends, returning 0 instead of a root.
    EXPECT_EQ(m().RootFamilleId(idOf("A")), 0);
    // GetIdFamille with true also gives 0 for a code on the loop.
    EXPECT_EQ(m().GetIdFamille(QStringLiteral("B"), true), 0);
    // A parent that does not exist breaks the chain too.
    sql(QStringLiteral("UPDATE Famille SET parent = 9999 WHERE Code_famille = 'TOP'"));
    EXPECT_EQ(m().RootFamilleId(idOf("LOW")), 0);
}

TEST_F(DataModuleRules, DuplicateRecordCopiesAllButTheAutoIncrementKey)
{
    sql(QStringLiteral(
        "INSERT INTO Reglement_Client (Num_Reg, Date_Reg, Montant_Reg, Code_client, Valider, "
        "Num_Code_Reg, Reference_Paiement) VALUES ('RG0001', '2024-05-02', 150.25, 'CL0001', 1, "
        "3, 'Chèque 42')"));
    m().Reglement_client.open();
    const QVariantList source = m().Reglement_client.fieldValues(QStringLiteral("Num_Ligne")).toList();
    // DuplicateRecord fills a new record from the current row.
    m().DuplicateRecord(m().Reglement_client);
    EXPECT_EQ(m().Reglement_client.state(), DataSetState::Insert); // the caller posts
    m().Reglement_client.post();

    const auto fields = company().fieldDefs(QStringLiteral("Reglement_Client"));
    QStringList columns; // the fields only (the server's tables carry a record address too)
    for (const auto &f : fields)
        columns << f.name;
    const auto rows = company().rows(QStringLiteral("SELECT %1 FROM Reglement_Client ORDER BY Num_Ligne")
                                         .arg(columns.join(QStringLiteral(", "))));
    ASSERT_EQ(rows.size(), 2u);
    // Fields line up with columns by index; the AutoInc key must differ and every other value must
    // match.
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name.toStdString());
        if (fields[i].type == FieldType::AutoInc)
            EXPECT_NE(rows[0].value(i), rows[1].value(i));
        else
            EXPECT_EQ(rows[0].value(i), rows[1].value(i));
    }
}

TEST_F(DataModuleRules, GetTextHandlers)
{
    // Invoice 1 has no delivery date, and invoice 2 has 1899-12-30.
    sql(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, DATE_LIVRAISON) VALUES "
                       "(1, 'FC0001', '2024-03-01', NULL), (2, 'FC0002', '2024-03-02', '1899-12-30')"));
    m().Facture.open();
    const Field *delivered = m().Facture.fieldByName(QStringLiteral("DATE_LIVRAISON"));
    const Field *dated = m().Facture.fieldByName(QStringLiteral("Date_fact"));
    EXPECT_EQ(delivered->displayText(), QString());
    // A set date shows in the system's short format.
    EXPECT_EQ(dated->displayText(), QLocale::system().toString(QDate(2024, 3, 1), QLocale::ShortFormat));
    m().Facture.next();
    EXPECT_EQ(delivered->displayText(), QString()); // day 0

    common().exec(QStringLiteral("DELETE FROM banque"));
    common().exec(QStringLiteral("INSERT INTO banque (Code_banque, Nom_banque) VALUES (7, 'Banque')"));
    m().banque.open();
    Field *code = m().banque.fieldByName(QStringLiteral("Code_banque"));
    // Bank code 7 shows as 07 while browsing and as nothing while the record is edited.
    EXPECT_EQ(code->displayText(), QStringLiteral("07"));
    m().banque.edit();
    EXPECT_EQ(code->displayText(), QString());
    m().banque.cancel();

    m().taxe.open();
    Field *byRate = m().taxe.fieldByName(QStringLiteral("IsTaxByRate"));
    // The text depends on the current row's value; IsTva on the current taxe row reads Oui.
    EXPECT_EQ(byRate->displayText(),
              byRate->asBoolean() ? QStringLiteral("Fixer par taux") : QStringLiteral("Fixer par montant"));
    EXPECT_EQ(m().taxe.fieldByName(QStringLiteral("IsTva"))->displayText(), QStringLiteral("Oui"));
}

TEST_F(DataModuleRules, PriceGridWithoutValueHasNoCalculatedPrices)
{
    TauxArrondi = 100;
    sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Pu_achat_HT, Taux_Taxe) VALUES "
                       "(1, 'A', 60, 19)"));
    sql(QStringLiteral(
        "INSERT INTO Tarif (Num_Ligne, Code_article, Valeur) VALUES (1, 'A', 0), (2, 'A', 100)"));
    m().Article.open();
    m().Tarif.open();
    EXPECT_TRUE(m().Tarif.fieldByName(QStringLiteral("VpuTtc"))->isNull());
    EXPECT_TRUE(m().Tarif.fieldByName(QStringLiteral("Vmarge"))->isNull());
    m().Tarif.next();
    EXPECT_DOUBLE_EQ(m().Tarif.fieldByName(QStringLiteral("VpuTtc"))->asFloat(), 119);
    EXPECT_DOUBLE_EQ(m().Tarif.fieldByName(QStringLiteral("Vmarge"))->asFloat(), 40);
}

TEST_F(DataModuleRules, OpenListWindowCaptionFollowsTheCursor)
{
    // Three articles, so the caption counts out of 3.
    sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article) VALUES (1, 'A'), (2, 'B'), (3, 'C')"));
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Liste des articles"));
    {
        // The registration lasts for this block, and leaving the block unregisters the window.
        ListWindowRegistration registration(QStringLiteral("TfmListeArticle"), window.get());
        EXPECT_EQ(currentListWindow(QStringLiteral("TfmListeArticle")), window.get());
        m().Article.open();
        m().Article.next();
        // After next, the cursor is on record 2 of 3.
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Articles - (2/3)"));

        // A filtered list keeps its caption.
        m().Article.setFilter(Predicate::ne(QStringLiteral("Code_article"), QStringLiteral("B")));
        m().Article.setFiltered(true);
        m().Article.last();
        // While the table is filtered the caption keeps (2/3), though the cursor moved to the last
        // record.
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Articles - (2/3)"));
    }
    EXPECT_EQ(currentListWindow(QStringLiteral("TfmListeArticle")), nullptr);

    // A window destroyed while registered drops out by itself.
    registerListWindow(QStringLiteral("TfmListeClient"), window.get());
    window.reset();
    EXPECT_EQ(currentListWindow(QStringLiteral("TfmListeClient")), nullptr);
    // Moving client afterwards must not reach the destroyed window.
    m().client.open();
    m().client.next();
}

} // namespace

namespace {

TEST_F(DataModuleRules, DeletedFamilyIsStoredAtOnce)
{
    sql(QStringLiteral("INSERT INTO Famille (Code_famille, Libelle) VALUES ('FM0001', 'Visserie'), "
                       "('FM0002', 'Outillage')"));
    m().famille.open();
    // Family edits are cached, yet the delete below is applied at once.
    ASSERT_TRUE(m().famille.cachedUpdates());
    m().famille.deleteRecord();
    // Nothing is left pending, and one of the two rows is gone from the file.
    EXPECT_FALSE(m().famille.updatesPending());
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT COUNT(*) FROM Famille")).toInt(), 1);
}

TEST_F(DataModuleRules, ElementsFollowTheCurrentInvoiceLine)
{
    sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article) VALUES (1, 'KIT', 'Kit'), "
                       "(2, 'VIS', 'Vis'), (3, 'ECROU', 'Écrou'), (4, 'LOT', 'Lot')"));
    sql(QStringLiteral("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES "
                       "(1, 'KIT', 'VIS', 4), (2, 'KIT', 'ECROU', 4), (3, 'LOT', 'VIS', 10)"));
    sql(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact) VALUES (1, 'FC0001')"));
    sql(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article) VALUES (1, 1, 'KIT'), "
                       "(2, 1, 'LOT')"));
    // Before the invoice lines are open, QryCompose holds all three element rows.
    m().QryCompose.open();
    ASSERT_EQ(m().QryCompose.recordCount(), 3);
    m().Facture.open();
    m().LigneFacture.open();
    // It now follows the current line: KIT has two elements, and LOT has one, VIS.
    EXPECT_EQ(m().QryCompose.recordCount(), 2);
    m().LigneFacture.next();
    EXPECT_EQ(m().QryCompose.recordCount(), 1);
    EXPECT_EQ(m().QryCompose.fieldByName(QStringLiteral("Nom_Article"))->asString(), QStringLiteral("Vis"));

    // A bulk copy moves through the lines without touching the elements.
    BulkLineCopy = true;
    m().LigneFacture.first();
    // Back on the KIT line, the elements still show LOT's single row.
    EXPECT_EQ(m().QryCompose.recordCount(), 1);
}

} // namespace

// A window's own dataset on a master table has the same rules as the
// module's: codes of new records, calculated fields, refused values.
TEST_F(DataModuleRules, RulesAttachToADataSetOfAnotherOwner)
{
    // Only the article prefix is set.
    sql(QStringLiteral("INSERT INTO Codification (Code_article) VALUES ('AR')"));
    sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Type_Calcul, Pu_Vente_HT, Pu_achat_HT, "
                       "Taux_Taxe) VALUES (7, 'AR0001', 1, 100, 60, 19)"));
    // Stock_Min is 10, so a Stock_Max of 5, below it, is refused.
    sql(QStringLiteral("INSERT INTO det_dep (num_ligne, Code_article, Code_depot, Stock_Min) "
                       "VALUES (1, 'AR0001', 'DP0001', 10)"));

    // A table owned by the test rather than by the module.
    Table articles(&company(), QStringLiteral("Article"));
    // True for Article and det_dep; Client gets false below.
    ASSERT_TRUE(m().AttachMasterRules(articles, articles.tableName()));
    articles.open();
    EXPECT_DOUBLE_EQ(articles.fieldByName(QStringLiteral("VpuVenteTtc"))->asFloat(), 119.0);
    articles.append();
    // The same numbering as the module's Article: the highest Num_Ligne, 7, plus one, and the next
    // code, AR0002.
    EXPECT_EQ(articles.fieldByName(QStringLiteral("Num_Ligne"))->asInteger(), 8);
    EXPECT_EQ(articles.fieldByName(QStringLiteral("Code_article"))->asString(), QStringLiteral("AR0002"));
    articles.cancel();

    Table stock(&company(), QStringLiteral("det_dep"));
    ASSERT_TRUE(m().AttachMasterRules(stock, stock.tableName()));
    stock.open();
    stock.edit();
    EXPECT_THROW(stock.fieldByName(QStringLiteral("Stock_Max"))->setValue(5), tdv::SilentAbort);
    stock.cancel();

    Table clients(&company(), QStringLiteral("Client"));
    EXPECT_FALSE(m().AttachMasterRules(clients, clients.tableName()));

    // Nobody attaches them by hand: the first open does, once.
    Table plain(&company(), QStringLiteral("article.db"));
    plain.open();
    EXPECT_DOUBLE_EQ(plain.fieldByName(QStringLiteral("VpuVenteTtc"))->asFloat(), 119.0);
    plain.close();
    // After reopening, the code rule is still in force.
    plain.open();
    plain.append();
    EXPECT_EQ(plain.fieldByName(QStringLiteral("Code_article"))->asString(), QStringLiteral("AR0002"));
    plain.cancel();
}
