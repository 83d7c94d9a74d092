// The delivery-note card and list driven as a user would: a note made from
// an order line by line, the quantity typed beyond what is left refused,
// the list's validation and cancellation, two notes grouped into one
// invoice, and the card's serial-number command waiting for its window.

#include "reference_fixture.h"
#include "sales/TfmBonLivraison.h"
#include "sales/TfmListeBonLivraison.h"

#include "datalayer/documents/DeliveryNotePrint.h"
#include "datalayer/documents/Orders.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/PasswordHash.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/kit/LookupField.h"
#include "sales/TfrmDepotRetrait.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class DeliveryWindows : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        saved_ = {TauxArrondi, ValidationStockVente, AllowInputCode, StampDutyOn, CheckSequentialCode};
        TauxArrondi = 100;
        ValidationStockVente = QStringLiteral("FACTURE");
        AllowInputCode = false;
        StampDutyOn = false;
        CheckSequentialCode = false;
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return m.buttons == tdv::ui::Buttons::YesNo ? answer : int(tdv::ui::mrOk);
        });
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
            if (!company().tableExists(t.name))
                continue;
            for (const tdv::db::FieldDef &f : t.added)
                if (!company().fieldExists(t.name, f.name))
                    tdv::db::TableAdmin::addField(company(), t.name, f);
        }
        exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central'), ('D2', 'Annexe')");
        exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
             "STOCK_GERE, BLOQUE, Stock_actuel, PAMP, PU_REVIENT) VALUES "
             "(1, 'A1', 'Vis', 10, 19, 'D1', ?, ?, 50, 4, 4), (2, 'A2', 'Ecrou', 4, 7, 'D2', ?, ?, 50, 2, 2)",
             {true, false, true, false});
        exec("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL01', 'Dupont', ?), ('CL02', "
             "'Martin', ?)",
             {false, false});
        exec("DELETE FROM Codification");
        exec("INSERT INTO Codification (Code_facture_client, Code_reg_client, Code_commande, Code_bl) VALUES "
             "('FC', 'RC', 'CC', 'BL')");
        exec("DELETE FROM compteur WHERE code_table IN ('FC', 'CC', 'BL')");
        exec("INSERT INTO compteur (table_name, code_table, valeur) VALUES ('facture_client', 'FC', 6), "
             "('commande_client', 'CC', 0), ('livraison_client', 'BL', 0)");
    }
    void TearDown() override
    {
        TfmBonLivraison::serialNumbers = {};
        TauxArrondi = saved_.step;
        ValidationStockVente = saved_.stage;
        AllowInputCode = saved_.inputCode;
        StampDutyOn = saved_.stamp;
        CheckSequentialCode = saved_.sequential;
        ReferenceWindowTest::TearDown();
    }
    void exec(const char *sql, const QVariantList &params = {})
    {
        company().rows(QString::fromUtf8(sql), params);
    }
    QVariant value(const char *sql, const QVariantList &params = {})
    {
        return company().scalar(QString::fromUtf8(sql), params);
    }
    // An order of CL01: 10 A1 at 10, 4 A2 at 4.
    QString order()
    {
        tdv::data::OrderEdit o(*module);
        EXPECT_TRUE(o.openNew().ok());
        EXPECT_TRUE(o.chooseClient(QStringLiteral("CL01")).ok());
        for (const auto &[code, qty] : {std::pair{"A1", 10.0}, std::pair{"A2", 4.0}}) {
            EXPECT_TRUE(o.addArticle(QString::fromLatin1(code)).ok());
            o.lines().edit();
            o.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(qty);
            o.lines().post();
        }
        const tdv::data::OrderSave s = o.save();
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.number;
    }
    std::unique_ptr<TfmBonLivraison> card()
    {
        auto c = std::make_unique<TfmBonLivraison>(nullptr, *module);
        c->orderPicker = [this] { return std::optional<QString>(chosenOrder); };
        c->clientPicker = [this] { return std::optional<QString>(chosenClient); };
        c->linePicker = [this](const QList<tdv::data::DeliverableLine> &offered) -> std::optional<int> {
            offeredLines = offered;
            if (pickLine < 0 || pickLine >= offered.size())
                return std::nullopt;
            return offered[pickLine].lineId;
        };
        c->catalogueArticle = [this] { return std::optional<QString>(chosenArticle); };
        return c;
    }
    static QString box(QWidget &w, const char *name)
    {
        if (auto *label = w.findChild<QLabel *>(QString::fromLatin1(name)))
            return label->text();
        return w.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    }

    int answer = int(tdv::ui::mrYes);
    QString chosenOrder, chosenClient = QStringLiteral("CL01"), chosenArticle = QStringLiteral("A1");
    int pickLine = 0;
    QList<tdv::data::DeliverableLine> offeredLines;

private:
    struct Saved {
        int step;
        QString stage;
        bool inputCode, stamp, sequential;
    } saved_{};
};

TEST_F(DeliveryWindows, ANoteFromAnOrderDeliversTheChosenLineAndRefusesMoreThanIsLeft)
{
    chosenOrder = order();
    auto c = card();
    ASSERT_TRUE(c->createNote());
    EXPECT_TRUE(c->findChild<QToolButton *>(QStringLiteral("btnNumCde"))->isEnabled() == false);
    // Switching the note to the order kind enables btnNumCde. Pressing it takes chosenOrder
    // through the card's orderPicker and fills in both the order number and the order's client
    // name, so no client has to be picked separately.
    press(*c, "rbCommande");
    press(*c, "btnNumCde");
    EXPECT_EQ(box(*c, "cboEdNumCde"), chosenOrder);
    EXPECT_EQ(box(*c, "lblNomClient"), QStringLiteral("Dupont"));
    pickLine = 0;
    // With pickLine 0 the picker returns the first of the two offered order lines, A1. Its whole
    // remainder, 10 of the 10 ordered, is proposed as the delivered quantity. Later the stored
    // Qte_livre of the A1 order line is 3, which confirms the first offered line is A1.
    ASSERT_TRUE(c->addLine());
    ASSERT_EQ(offeredLines.size(), 2);
    tdv::db::Table &lines = c->edit().lines();
    EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("Qte_livree"))->asFloat(), 10);
    // Typed beyond what is left: refused with its message, the
    // quantity as it was.
    lines.edit();
    // 11 is one more than the 10 still to deliver. The setter throws, and by then the interceptor
    // has recorded the refusal. The record stays in edit, so the next setAsFloat and post work
    // without calling edit() again.
    EXPECT_ANY_THROW(lines.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(11));
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, QStringLiteral("La quantité saisie excède le reste à livrer"));
    lines.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(3);
    lines.post();
    // The shipping mode, from its pick-list while the note is edited.
    common().exec("DELETE FROM mode_expedition");
    // The shipping modes live in the common database, not the company one. They are replaced so
    // that code 2 names a known label.
    common().exec("INSERT INTO mode_expedition (EXP_ID, LIBELLE, DELAI) VALUES (1, 'Par route', 2), "
                  "(2, 'Camion de la société', 1)");
    // The card's generic code picker answers 2 only for the ModeExpedition list and cancels every
    // other list. The note then shows mode 2's label and stores expedition_id 2.
    c->codePicker = [](const QString &entry) {
        return entry == QLatin1String("ModeExpedition") ? std::optional<QString>(QStringLiteral("2"))
                                                        : std::nullopt;
    };
    press(*c, "btnExpedition");
    EXPECT_EQ(box(*c, "edExpedition"), QStringLiteral("Camion de la société"));
    press(*c, "btnSave");
    // A refused save leaves the card out of consultation. The streamed text is the last recorded
    // message, so a failure shows why the save was refused.
    ASSERT_EQ(c->mode(), TfmBonLivraison::Mode::Consultation)
        << (boxes.isEmpty() ? "" : boxes.last().text.toStdString());
    EXPECT_EQ(box(*c, "edCodeBase"), QStringLiteral("BL"));
    // The BL counter starts at 0, so the first saved note is number 0001 under the prefix BL. The
    // card shows the prefix and the digits in separate boxes.
    EXPECT_EQ(box(*c, "edNumLiv"), QStringLiteral("0001"));
    EXPECT_DOUBLE_EQ(value("SELECT Qte_livre FROM Detail_Commande WHERE Code_article = 'A1'").toDouble(), 3);
    EXPECT_DOUBLE_EQ(value("SELECT Qte_livre FROM Detail_Commande WHERE Code_article = 'A2'").toDouble(), 0);
    EXPECT_EQ(value("SELECT expedition_id FROM Livraison").toInt(), 2);

    // The serial-number command waits for the stock side's window and says why.
    auto *serials = c->findChild<QToolButton *>(QStringLiteral("cmdNumSerie"));
    // No test in this fixture installs TfmBonLivraison::serialNumbers, and TearDown empties it. So
    // the command is expected to be disabled and to give its reason in the tooltip.
    ASSERT_NE(serials, nullptr);
    EXPECT_FALSE(serials->isEnabled());
    EXPECT_FALSE(serials->toolTip().isEmpty());
}

TEST_F(DeliveryWindows, TheListValidatesCancelsAndGroupsNotesIntoOneInvoice)
{
    // Two direct notes of CL01: 3 and 2 of A1.
    QStringList ids;
    // Each pass opens its own card, takes chosenClient CL01 through btnClient, adds chosenArticle
    // A1 through the card's article picker, types the quantity and saves. shownNote then gives the
    // id of the note just stored.
    for (const double qty : {3.0, 2.0}) {
        auto c = card();
        ASSERT_TRUE(c->createNote());
        press(*c, "btnClient");
        ASSERT_TRUE(c->addLine());
        c->edit().lines().edit();
        c->edit().lines().fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(qty);
        c->edit().lines().post();
        press(*c, "btnSave");
        ASSERT_EQ(c->mode(), TfmBonLivraison::Mode::Consultation)
            << (boxes.isEmpty() ? "" : boxes.last().text.toStdString());
        ids << c->shownNote();
    }
    TfmListeBonLivraison list;
    // The list's two confirmations are answered in code. Validation is always confirmed. Grouping
    // is confirmed while recording how many notes the list offered to group.
    list.confirmValidation = [](const QString &, const QString &) { return true; };
    std::optional<int> offeredCount;
    list.confirmGrouping = [&](int count) -> std::optional<bool> {
        offeredCount = count;
        return true;
    };
    ASSERT_EQ(list.rowCount(), 2);
    // A direct note is not validated.
    list.setCurrentId(ids[0].toInt());
    // Both notes are direct, with no order behind them. Validation is refused with a message, and
    // Valider stays false on the stored note.
    press(list, "cmdValider");
    EXPECT_FALSE(value("SELECT Valider FROM Livraison WHERE Id_Livraison = ?", {ids[0]}).toBool());
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Vous devez d'abord facturée")));
    EXPECT_TRUE(boxes.last().text.endsWith(QStringLiteral("la commande correspondante puis la validée")));
    // Both ticked: one invoice line of 5, the notes lime.
    list.tick(ids[0].toInt(), true);
    list.tick(ids[1].toInt(), true);
    // Both ticked notes are grouped into one invoice. They carry the same article A1, so their 3
    // and 2 merge into one invoice line of 5. The invoice counter stood at 6, so the final message
    // names FC0007.
    press(list, "cmdFacture");
    EXPECT_EQ(offeredCount, 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM facture_ligne").toInt(), 1);
    EXPECT_DOUBLE_EQ(value("SELECT Qte_commande FROM facture_ligne").toDouble(), 5);
    EXPECT_DOUBLE_EQ(value("SELECT Qte_livre FROM facture_ligne").toDouble(), 5);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("FC0007")));
    // Every listed row is painted pure green (0, 255, 0) once invoiced. Both rows here are grouped
    // notes, so the loop checks each one.
    for (const DocumentListRow &r : list.rows())
        EXPECT_EQ(r.background, QColor(0, 255, 0));

    // A third note cancelled from the list.
    auto c = card();
    // The third note is saved with whatever quantity addLine proposed. Only its existence matters
    // for the cancellation below.
    ASSERT_TRUE(c->createNote());
    press(*c, "btnClient");
    ASSERT_TRUE(c->addLine());
    press(*c, "btnSave");
    const QString third = c->shownNote();
    // The card is released before the list refreshes. The refresh brings the third note into the
    // list's rows, which setCurrentId needs to find it.
    c.reset();
    list.refresh();
    list.setCurrentId(third.toInt());
    press(list, "cmdAnnuler");
    // Cancelling deletes the note's row. Livraison goes back to the two grouped notes, and the
    // list back to two rows.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Livraison").toInt(), 2);
    EXPECT_EQ(list.rowCount(), 2);
}

// A saved note of `order` delivering 1 of its first line, or, without
// order, a direct note of `client` delivering 1 of A2; its id.
QString savedNote(TDataModule1 &dm, const QString &order, const QString &client = {})
{
    // Works on the data layer alone, without a window. A direct note chooses the client and adds
    // A2. An order note switches its kind, chooses the order and takes its first deliverable line.
    // Either way the quantity becomes 1 before the save. EXPECT is used because ASSERT cannot
    // return a value from a non-void function.
    tdv::data::DeliveryNoteEdit note(dm);
    EXPECT_TRUE(note.openNew().ok());
    if (order.isEmpty()) {
        EXPECT_TRUE(note.chooseClient(client).ok());
        EXPECT_TRUE(note.addArticle(QStringLiteral("A2"), true).ok());
    } else {
        EXPECT_TRUE(note.setKind(tdv::data::DeliveryOrigin::Order).ok());
        EXPECT_TRUE(note.chooseOrder(order).ok());
        // The order's lines that are still deliverable are read the same way the card's line
        // picker is fed. The first offered line is the one added.
        const auto lines = tdv::data::deliverableLines(dm.mydb, tdv::data::DeliveryOrigin::Order, order, 0);
        EXPECT_FALSE(lines.isEmpty());
        EXPECT_TRUE(note.addOriginLine(lines.value(0).lineId).ok());
    }
    EXPECT_TRUE(note.setQuantity(1).ok());
    const tdv::data::DeliveryNoteSave saved = note.save();
    EXPECT_TRUE(saved.ok()) << saved.text().toStdString();
    return saved.id;
}

QStringList listedNotes(const TfmListeBonLivraison &list)
{
    // Each row id is padded with zeros to eight digits, so 42 becomes 00000042. The tests compare
    // these strings with the ids savedNote returns.
    QStringList out;
    for (const DocumentListRow &r : list.rows())
        out << QStringLiteral("%1").arg(r.id, 8, 10, QLatin1Char('0'));
    return out;
}

TEST_F(DeliveryWindows, TheListShowsTheNotesOfTheOrderSearchedWithTheStateChosen)
{
    // Each order of CL01 gets one note of 1 from its first line. A third note goes to CL02 with no
    // order, so three notes are listed before any filter.
    const QString first = order(), second = order();
    const QString ofFirst = savedNote(*module, first), ofSecond = savedNote(*module, second);
    const QString direct = savedNote(*module, {}, QStringLiteral("CL02"));
    TfmListeBonLivraison list;
    ASSERT_EQ(list.rowCount(), 3);
    QString picked = first;
    // The picker reads picked by reference, so the later changes to picked reach every following
    // order search.
    list.pickOrder = [&picked] { return std::optional<QString>(picked); };

    // Clicking the order-number radio asks for an order and narrows the list to that order's
    // notes: only the note of the first order.
    list.rbNumber->click();
    EXPECT_EQ(listedNotes(list), QStringList{ofFirst});
    EXPECT_TRUE(list.rbNumber->isChecked());
    // With the state: none of its notes is validated, then one is.
    list.rbValider->click();
    // Adding the validated state to the search first gives no rows, because none of the first
    // order's notes is validated. Once both order notes are marked validated, the search still
    // narrows to the first order's note alone.
    press(list, "cmdFiltre");
    EXPECT_TRUE(listedNotes(list).isEmpty());
    exec("UPDATE Livraison SET Valider = ? WHERE Id_Livraison IN (?, ?)", {true, ofFirst, ofSecond});
    press(list, "cmdFiltre");
    EXPECT_EQ(listedNotes(list), QStringList{ofFirst});

    // A typed value is a value: an order that does not exist is refused and
    // the list shows every note the panel asks for again.
    boxes.clear();
    // The value carries quotes and an always-true condition. The list must treat the whole text as
    // one order number, which does not exist, so it refuses it instead of widening the filter.
    picked = first + QStringLiteral("' OR '1'='1");
    list.rbNumber->click();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, QStringLiteral("La commande séléctionnée inexistante !"));
    EXPECT_TRUE(list.searchedOrder().isEmpty());
    // With the order search dropped, the remaining panel choice still applies. The validated state
    // keeps both validated order notes and leaves out the direct note, which was never validated.
    EXPECT_EQ(listedNotes(list), (QStringList{ofFirst, ofSecond}));

    // Another selection executed ends the search.
    picked = second;
    list.rbNumber->click();
    EXPECT_EQ(listedNotes(list), QStringList{ofSecond});
    // Choosing any state and all clients and then filtering lists all three notes. That filter
    // also clears the order search.
    list.rbAny->click();
    list.rbAllClients->click();
    press(list, "cmdFiltre");
    EXPECT_EQ(listedNotes(list), (QStringList{ofFirst, ofSecond, direct}));
    EXPECT_TRUE(list.searchedOrder().isEmpty());
}

TEST_F(DeliveryWindows, ValidationIsRefusedDuringMultiSelectionWhichChoosesTheNotesToGroup)
{
    // Two direct notes of CL02, one of A2 each, so grouping them later gives a total of 2.
    const QString a = savedNote(*module, {}, QStringLiteral("CL02"));
    const QString b = savedNote(*module, {}, QStringLiteral("CL02"));
    TfmListeBonLivraison list;
    list.confirmValidation = [](const QString &, const QString &) { return true; };
    std::optional<int> offered;
    list.confirmGrouping = [&offered](int count) -> std::optional<bool> {
        offered = count;
        return true;
    };
    const QString refusal = QStringLiteral("Veuillez désactiver la multi-sélection.");

    // Pressing mnMultiSelect turns multi-selection on and announces it. While it is on, cmdValider
    // is refused with exactly one message, shown before any confirmation would be asked.
    press(list, "mnMultiSelect");
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("La multi-sélection est activée.")));
    list.setCurrentId(a.toInt());
    boxes.clear();
    press(list, "cmdValider");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, refusal);
    // Off again: the command runs (and gives its own refusal for a direct note).
    press(list, "mnMultiSelect");
    // The second press turned multi-selection off. Validation now runs and gives the refusal meant
    // for a direct note instead.
    boxes.clear();
    press(list, "cmdValider");
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_NE(boxes.last().text, refusal);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Vous devez d'abord facturée")));
    // Two ticked notes are a multi-selection too.
    list.tick(a.toInt(), true);
    // Ticks count as a multi-selection even with the menu off, so validation is refused again.
    // Both ticks are removed afterwards, and no note has been validated.
    list.tick(b.toInt(), true);
    boxes.clear();
    press(list, "cmdValider");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, refusal);
    list.tick(a.toInt(), false);
    list.tick(b.toInt(), false);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Livraison WHERE Valider = ?", {true}).toInt(), 0);

    // The rows selected with multi-selection on are the notes grouped.
    press(list, "mnMultiSelect");
    // With multi-selection back on, the grid's rows are selected by index, with whole rows. The
    // grouping takes the selected rows rather than ticks: 2 notes offered, 1 + 1 = 2 invoiced, and
    // both notes are marked as transferred.
    list.grid->clearSelection();
    for (int r = 0; r < list.rowCount(); ++r)
        list.grid->selectionModel()->select(list.grid->model()->index(r, 1),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    press(list, "cmdFacture");
    EXPECT_EQ(offered, 2);
    EXPECT_DOUBLE_EQ(value("SELECT SUM(Qte_commande) FROM facture_ligne").toDouble(), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Livraison WHERE transf_fact = ?", {true}).toInt(), 2);
}

TEST_F(DeliveryWindows, TheListOpensTheDesignerAfterThePasswordAndChoosesTheTemplate)
{
    struct UserBack {
        // UserBack puts the global UserId back when the test leaves its scope, including the early
        // return of a failed ASSERT.
        int saved = UserId;
        ~UserBack() { UserId = saved; }
    } userBack;
    UserId = common().scalar("SELECT Number FROM users WHERE UserName = 'admin'").toInt();
    // The admin's password becomes the hash of s3cret. Each case then changes only the user's
    // level and the typed answer.
    common().exec("UPDATE users SET Pwd = ?, Level = 5 WHERE Number = ?",
                  {tdv::os::hashPassword(QStringLiteral("s3cret")), UserId});
    QStringList designed, models;
    // The hooks record the module name instead of opening the designer or the model window. They
    // are emptied at the end, so later tests never call into these local lists.
    TDataModule1::reportHooks().design = [&](TDataModule1::ReportComponent &, const QString &module) {
        designed << module;
    };
    TDataModule1::reportHooks().modeleDocument = [&](const QString &module) { models << module; };
    TfmListeBonLivraison list;
    // The cases are: abandoned, wrong password, right password at level 4, right password at level
    // 5. Only the last opens the designer, so level 4 is refused where level 5 passes.
    const struct {
        std::optional<QString> typed;
        int level, designs;
    } cases[] = {{std::nullopt, 5, 0},
                 {QStringLiteral("wrong"), 5, 0},
                 {QStringLiteral("s3cret"), 4, 0},
                 {QStringLiteral("s3cret"), 5, 1}};
    for (const auto &c : cases) {
        common().exec("UPDATE users SET Level = ? WHERE Number = ?", {c.level, UserId});
        // The lambda captures the case by reference. This holds because the press that uses it
        // happens within the same iteration.
        list.askPassword = [&c](const QString &) { return c.typed; };
        designed.clear();
        press(list, "cmdEditDoc");
        EXPECT_EQ(designed.size(), c.designs)
            << c.typed.value_or(QStringLiteral("(abandoned)")).toStdString();
    }
    // designed is cleared on each pass, so after the loop it holds only the call made by the last,
    // successful case.
    EXPECT_EQ(designed, QStringList{QStringLiteral("livraison")});
    press(list, "cmdModele");
    EXPECT_EQ(models, QStringList{QStringLiteral("livraison")});
    TDataModule1::reportHooks().design = {};
    TDataModule1::reportHooks().modeleDocument = {};
}

TEST_F(DeliveryWindows, TheCardMovesALineToAnotherWarehouseWhereNotesFeedThePendingStock)
{
    // With LIVRAISON, notes feed the pending stock: saving a note writes an encours_stock row of
    // type BL, which depots() reads.
    ValidationStockVente = QStringLiteral("LIVRAISON");
    // A1 is stocked in both warehouses, 40 in D1 and 30 in D2, so the move to D2 has stock to draw
    // on.
    exec(
        "INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES (1, 'D1', 'A1', 40), "
        "(2, 'D2', 'A1', 30)");
    const QString id = savedNote(*module, order());
    // Returns the line's warehouse and the warehouse of its pending-stock row, joined as
    // line/pending. Both are trimmed because the stored codes may carry padding. Right after the
    // save this reads D1/D1, A1's own warehouse.
    const auto depots = [&] {
        return value("SELECT CODE_DEPOT FROM Detail_Livraison WHERE Id_Livraison = ?", {id})
                   .toString()
                   .trimmed() +
               QLatin1Char('/') +
               value("SELECT code_depot FROM encours_stock WHERE type_piece = 'BL' AND num_piece = (SELECT "
                     "Num_Livraison FROM Livraison WHERE Id_Livraison = ?)",
                     {id})
                   .toString()
                   .trimmed();
    };
    ASSERT_EQ(depots(), QStringLiteral("D1/D1"));
    auto c = card();
    ASSERT_TRUE(c->showNote(id));
    auto *move = c->findChild<QToolButton *>(QStringLiteral("cmdMoveArticle"));
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(move->isEnabled());
    int shown = 0;
    // The dialog is driven in code: shown, given D2, then accepted. shown counts how many times it
    // opened, so the refusal below can prove the dialog stayed shut.
    c->onWarehouse = [&shown](TfrmDepotRetrait &dialog) {
        dialog.show();
        ++shown;
        dialog.cboDepot->codeEdit()->setText(QStringLiteral("D2"));
        dialog.ok();
        return dialog.result();
    };
    move->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(depots(), QStringLiteral("D2/D2"));

    // A line whose stock moved is refused before the dialog opens.
    exec("UPDATE Detail_Livraison SET num_mvt = 'MV000001' WHERE Id_Livraison = ?", {id});
    // A movement number on the line marks its stock as moved. The command then refuses before the
    // dialog: shown stays 1 and both warehouses stay D2.
    boxes.clear();
    move->click();
    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(
        boxes.last().text.startsWith(QStringLiteral("La mise à jour sur cette ligne n'est pas autorisée.")));
    EXPECT_EQ(depots(), QStringLiteral("D2/D2"));

    // Where the notes do not feed the pending stock the command is off.
    ValidationStockVente = QStringLiteral("FACTURE");
    // The setting is read when a card shows the note. A new card opened under FACTURE disables the
    // command, while the card opened earlier is not checked again.
    auto other = card();
    ASSERT_TRUE(other->showNote(id));
    EXPECT_FALSE(other->findChild<QToolButton *>(QStringLiteral("cmdMoveArticle"))->isEnabled());
}

// The card, the list and the printed note as pictures, written into the
// folder TRADIVO_SCREENS_DIR names.
TEST_F(DeliveryWindows, DISABLED_RendersTheCardTheListAndThePrintedNote)
{
    // Runs only on request. It needs a folder named in TRADIVO_SCREENS_DIR and pdftoppm on the
    // path, and otherwise skips.
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write; pdftoppm needed";
    // The company's identity is replaced so the printed header has content. Doubled quotes keep
    // the apostrophe inside the SQL string.
    exec("DELETE FROM Parametre");
    exec(
        "INSERT INTO Parametre (Denomination, Adresse_champ_1, Ville, Tel, Email, Reg_Com, code_fis, "
        "art_imp) VALUES ('Sarl Bati-Matériaux du Centre', '12 boulevard de l''Indépendance', '16000 Alger', "
        "'021 45 67 89', 'contact@batimat.dz', '16/00-0123456 B 12', '000216012345678', '16012345678')");
    exec("UPDATE Client SET nom = 'Quincaillerie Mansouri' WHERE Code_client = 'CL01'");
    exec("UPDATE Article SET Nom_Article = 'Vis inox 6x40 (boîte de 100)' WHERE Code_article = 'A1'");
    exec("UPDATE Article SET Nom_Article = 'Écrou hexagonal M6 (boîte de 100)' WHERE Code_article = 'A2'");
    exec("INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_line2, adr_type, ville, code_post) "
         "VALUES "
         "(1, 'CL01', 'Zone industrielle Ben Boulaïd', 'Lot 12, hangar 3', 'L', 'Blida', '09000')");
    common().exec("DELETE FROM mode_expedition");
    common().exec(
        "INSERT INTO mode_expedition (EXP_ID, LIBELLE, DELAI) VALUES (1, 'Camion de la société', 2)");
    chosenOrder = order();
    auto c = card();
    ASSERT_TRUE(c->createNote());
    press(*c, "rbCommande");
    press(*c, "btnNumCde");
    // Both order lines are taken, A1 first. The first line is then set to 6 of its 10, and the
    // second keeps its proposed quantity.
    for (int line : {0, 1}) {
        pickLine = line;
        ASSERT_TRUE(c->addLine());
    }
    c->edit().lines().first();
    c->edit().lines().edit();
    c->edit().lines().fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(6);
    c->edit().lines().post();
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmBonLivraison::Mode::Consultation);
    c->show();
    QApplication::processEvents();
    EXPECT_TRUE(c->grab().save(target + QStringLiteral("/delivery-note-card-fr.png")));
    const QString id = c->shownNote();
    c.reset();
    // The shipping mode is written straight into the stored note after the card is released. The
    // list and the print then show it.
    exec("UPDATE Livraison SET expedition_id = 1 WHERE Id_Livraison = ?", {id});
    TfmListeBonLivraison list;
    list.show();
    QApplication::processEvents();
    EXPECT_TRUE(list.grab().save(target + QStringLiteral("/delivery-note-list-fr.png")));
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/bl.pdf");
    // The export is expected to produce a single page.
    ASSERT_EQ(tdv::data::exportDeliveryNotePdf(*module, id, pdf), 1);
    // pdftoppm renders at 60 dpi. -singlefile writes only the first page, named
    // delivery-note-print.png, with no page-number suffix.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"),
                                                       QStringLiteral("60"), QStringLiteral("-singlefile"),
                                                       pdf, target + QStringLiteral("/delivery-note-print")}),
        0);
}

} // namespace
