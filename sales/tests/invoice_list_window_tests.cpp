// The client invoice list window: rows coloured by state, the filter panel,
// sorting by a title, the footers, and its commands on the current invoice.

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/ui/Guard.h"
#include "reference_fixture.h"
#include "sales/TfmListeFacture.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

class InvoiceListWindow : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        // Keeps the three globals before overwriting them so TearDown can put them back; without
        // this the stamp, decimal and stock-stage values set here would carry over into later
        // tests of the same run.
        saved_ = {StampDutyOn, DecimalCurrency, ValidationStockVente};
        StampDutyOn = true;
        // Two decimals is why the footers read 1499.40 and 11.90 rather than bare sums.
        DecimalCurrency = 2;
        ValidationStockVente = QStringLiteral("COMMANDE");
        // The schema loop below adds each appended field missing from a table already in the
        // folder, because the inserts that follow name such fields; a table absent from the folder
        // is skipped, not created.
        tdv::db::Database &db = company();
        // A folder in use has been brought to the current layout when it was
        // opened: the fields the upgrade appends are there.
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables())
            if (db.tableExists(t.name))
                for (const tdv::db::FieldDef &f : t.added)
                    if (!db.fieldExists(t.name, f.name))
                        tdv::db::TableAdmin::addField(db, t.name, f);
        // Codification is emptied first so the single row inserted next is the only source of the
        // FC, RC, AV and BL prefixes the window builds numbers from.
        db.exec("DELETE FROM Codification");
        db.exec("INSERT INTO Codification (Code_facture_client, Code_reg_client, Code_avoir_client, Code_bl) "
                "VALUES ('FC', 'RC', 'AV', 'BL')");
        // Counter rows are deleted before being reset: the invoice counter at 4 matches FC0001 to
        // FC0004, so the duplicate later becomes FC0005, and the credit-note and delivery counters
        // at 0 give AV0001 and BL0001.
        db.exec("DELETE FROM compteur WHERE code_table IN ('FC', 'AV', 'BL')");
        db.exec("INSERT INTO compteur (table_name, code_table, valeur) VALUES ('facture_client', 'FC', 4), "
                "('avoir_client', 'AV', 0), ('livraison_client', 'BL', 0)");
        db.exec("INSERT INTO Client (Code_client, nom) VALUES ('CL01', 'Dupont'), ('CL02', 'Alami')");
        db.exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_article) VALUES (1, 'A1', 'Ciment')");
        // Two clients over March and April: validated, plain, transferred
        // into a credit note not validated yet, blocked.
        db.exec("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client, Total_ht, Total_tva, "
                "Montant_Remise, Montant_timbre, Montant_acompte, frais_port, tva_frais_port, "
                "montant_autre_taxe, ecotaxe_ttc, Valider, Transf_avoir, Bloque) VALUES "
                "(1, 'FC0001', '2026-03-02', 'CL01', 1000, 190, 0, 0, 0, 0, 0, 0, 0, ?, ?, ?), "
                "(2, 'FC0002', '2026-03-20', 'CL02', 200, 38, 0, 0, 0, 0, 0, 0, 0, ?, ?, ?), "
                "(3, 'FC0003', '2026-04-05', 'CL01', 50, 9.5, 0, 0, 0, 0, 0, 0, 0, ?, ?, ?), "
                "(4, 'FC0004', '2026-04-28', 'CL02', 10, 1.9, 0, 0, 0, 0, 0, 0, 0, ?, ?, ?)",
                {true, false, false, false, false, false, true, true, false, false, false, true});
        // The flags bound to the invoices above come three per row as Valider, Transf_avoir,
        // Bloque: invoice 1 validated, 2 none, 3 validated and transferred, 4 blocked; their TTC
        // amounts are 1190, 238, 59.50 and 11.90. This credit note AV0001, not validated, points
        // at invoice 3.
        db.exec("INSERT INTO Avoir (Num_Ligne, Num_Avoir, id_fact, Valider) VALUES (1, 'AV0001', 3, ?)",
                {false});
        // Only invoices 1 and 2 get article lines: 10 and 2 units of A1 at 100 with 19 % tax.
        db.exec(
            "INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande, Qte_livre, Pu, "
            "taux_tva, Taux_remise) VALUES (1, 1, 'A1', 10, 0, 100, 19, 0), (2, 2, 'A1', 2, 0, 100, 19, 0)");
        // Both payments are pending (code ATT, Regler false), so no invoice starts with a settled
        // payment; a test that needs one inserts it itself.
        db.exec(
            "INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, id_fact, Code_client, Montant_Reg, Timbre, "
            "Regler, Acompte, Valider, Code_Reg) VALUES (1, '000000', 1, 'CL01', 1190, 0, ?, ?, ?, 'ATT'), "
            "(2, '000000', 2, 'CL02', 238, 0, ?, ?, ?, 'ATT')",
            {false, false, false, false, false, false});
    }
    void TearDown() override
    {
        // The hooks are static, so a lambda a test installed, capturing that test's locals by
        // reference, would otherwise stay in place and dangle during the next test.
        TfmListeFacture::invoiceCardHook() = {};
        TfmListeFacture::passwordHook() = {};
        StampDutyOn = saved_.stampOn;
        DecimalCurrency = saved_.decimals;
        ValidationStockVente = saved_.stage;
        ReferenceWindowTest::TearDown();
    }
    // Reads one column's texts top to bottom in the order the grid shows, so after a sort it
    // returns the new order; every cell of that column must hold an item, since item() is
    // dereferenced unchecked.
    static QStringList column(const TfmListeFacture &list, tdv::data::InvoiceColumn c)
    {
        QStringList out;
        for (int r = 0; r < list.grid->rowCount(); ++r)
            out << list.grid->item(r, int(c))->text();
        return out;
    }

private:
    // Holds the global values SetUp overwrites; value-initialised here and filled at the very
    // start of SetUp.
    struct Saved {
        bool stampOn;
        quint16 decimals;
        QString stage;
    } saved_{};
};

using tdv::data::InvoiceColumn;

} // namespace

TEST_F(InvoiceListWindow, RowsColouredByStateFilteredSortedWithFooters)
{
    TfmListeFacture list;
    // At first the rows follow invoice order, and the client names are looked up from the Client
    // table by code.
    EXPECT_EQ(column(list, InvoiceColumn::Number), (QStringList{"FC0001", "FC0002", "FC0003", "FC0004"}));
    EXPECT_EQ(column(list, InvoiceColumn::ClientName), (QStringList{"Dupont", "Alami", "Dupont", "Alami"}));
    EXPECT_EQ(column(list, InvoiceColumn::Validated), (QStringList{"Oui", "Non", "Oui", "Non"}));
    // The validated invoice 1 is cyan, the plain invoice 2 has no background brush, and invoice 3,
    // validated and transferred, is yellow with red text.
    EXPECT_EQ(list.grid->item(0, 0)->background().color(), QColor(0, 255, 255));
    EXPECT_EQ(list.grid->item(1, 0)->background().style(), Qt::NoBrush);
    EXPECT_EQ(list.grid->item(2, 0)->background().color(), QColor(255, 255, 0));
    EXPECT_EQ(list.grid->item(2, 0)->foreground().color(), QColor(Qt::red));
    // The footer sums TTC over the listed rows: 1190 + 238 + 59.50 + 11.90 = 1499.40, printed with
    // the two decimals set in SetUp.
    EXPECT_EQ(list.footerText(int(InvoiceColumn::TotalTtc)), QStringLiteral("Total TTC : 1499.40"));
    // The title shows the current row over the row count, here the first of four.
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Factures clients - (1/4)"));

    // A title click sorts by that column's own value; a second click turns
    // it. Ticks follow their invoices.
    list.tick(2, true);
    // Ticks are kept by invoice id, not by grid row, which is why they survive the sort below.
    list.tick(4, true);
    // Emitting sectionClicked runs the same slot a click on the column title would.
    Q_EMIT list.grid->horizontalHeader()->sectionClicked(int(InvoiceColumn::TotalTtc));
    // Ascending TTC gives 11.90, 59.50, 238, 1190, so FC0004 leads; the ticked ids then come in
    // display order, 4 before 2.
    EXPECT_EQ(column(list, InvoiceColumn::Number), (QStringList{"FC0004", "FC0003", "FC0002", "FC0001"}));
    EXPECT_EQ(list.tickedIds(), (QList<int>{4, 2}));
    // A second click on the same title turns the order to descending, which here gives back the
    // starting order.
    Q_EMIT list.grid->horizontalHeader()->sectionClicked(int(InvoiceColumn::TotalTtc));
    EXPECT_EQ(column(list, InvoiceColumn::Number), (QStringList{"FC0001", "FC0002", "FC0003", "FC0004"}));

    // One client over April.
    list.rbClient->setChecked(true);
    // Client CL02 over 1 to 30 April leaves only FC0004, dated 28 April; FC0002 also belongs to
    // CL02 but falls in March. Its footer is 10 + 1.90 = 11.90.
    list.edClient->setText(QStringLiteral("CL02"));
    list.rbPeriod->setChecked(true);
    list.edFrom->setDate(QDate(2026, 4, 1));
    list.edTo->setDate(QDate(2026, 4, 30));
    // applyFilter returns true only when it accepted the panel and reloaded the rows.
    ASSERT_TRUE(list.applyFilter());
    EXPECT_EQ(column(list, InvoiceColumn::Number), QStringList{"FC0004"});
    EXPECT_EQ(list.footerText(int(InvoiceColumn::TotalTtc)), QStringLiteral("Total TTC : 11.90"));

    // A wrong filter is refused and the list keeps the previous one.
    list.edClient->setText(QStringLiteral("CL09"));
    // CL09 is not among the clients, so applyFilter returns false after an error box.
    EXPECT_FALSE(list.applyFilter());
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Erreur"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("Le client sélectionné n'existe pas !"));
    list.edClient->setText(QStringLiteral("CL02"));
    // From 1 May to 30 April is a reversed period and gets its own message; after both refusals
    // the grid still shows FC0004 alone.
    list.edFrom->setDate(QDate(2026, 5, 1));
    EXPECT_FALSE(list.applyFilter());
    EXPECT_EQ(boxes.last().text, QStringLiteral("Période incorrecte !"));
    EXPECT_EQ(column(list, InvoiceColumn::Number), QStringList{"FC0004"});

    // Searching a number lifts the filter and moves to it, letter case aside.
    inputs = QStringList{QStringLiteral("fc0003")};
    // inputs queues the text the search prompt returns; the lower-case fc0003 still finds FC0003,
    // and the search drops the client and period filter, bringing all four rows back.
    list.mnRechercheClick();
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.currentId(), 3);
    inputs = QStringList{QStringLiteral("FC0099")};
    // An unknown number only shows a box; the current invoice stays 3.
    list.mnRechercheClick();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Désolé, facture inexistante FC0099"));
    EXPECT_EQ(list.currentId(), 3);
}

TEST_F(InvoiceListWindow, FilterPanelByStateAndSearchByNumber)
{
    TfmListeFacture list;
    // Opens the filter panel whose option buttons the test then drives.
    list.tlbShowFilter->click();
    EXPECT_EQ(list.rbAllClients->text(), QStringLiteral("toutes les factures"));
    // "du client" needs a client.
    list.rbClient->setChecked(true);
    // With the client option on and the client code still empty, the filter is refused.
    EXPECT_FALSE(list.applyFilter());
    EXPECT_EQ(boxes.last().text, QStringLiteral("Le client sélectionné n'existe pas !"));
    list.rbAllClients->setChecked(true);
    // All clients and only non-validated invoices leave FC0002 and FC0004: TTC 238 + 11.90 =
    // 249.90, title 1/2.
    list.rbNonValider->setChecked(true);
    ASSERT_TRUE(list.applyFilter());
    EXPECT_EQ(column(list, InvoiceColumn::Number), (QStringList{"FC0002", "FC0004"}));
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Factures clients - (1/2)"));
    EXPECT_EQ(list.footerText(int(InvoiceColumn::TotalTtc)), QStringLiteral("Total TTC : 249.90"));

    // "de la facture" finds an invoice the filter hides: the filter goes.
    inputs = QStringList{QStringLiteral("FC0003")};
    // Clicking the number option searches at once with the queued FC0003; since the filter hides
    // it, the filter is lifted, the all-clients option is checked again and FC0003 becomes row 3
    // of 4.
    list.rbNumber->click();
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.currentId(), 3);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Factures clients - (3/4)"));
    EXPECT_TRUE(list.rbAllClients->isChecked());
}

TEST_F(InvoiceListWindow, PostingMarksTheCurrentInvoiceOrEveryInvoiceOfAPeriod)
{
    TfmListeFacture list;
    int asked = 0;
    // An empty optional means the user cancelled; askPosting is only reached once the current
    // invoice passes the validation check.
    std::optional<TfmListeFacture::PostingChoice> answer;
    list.askPosting = [&] {
        ++asked;
        return answer;
    };
    // Lists the ids whose Comptabilisee flag is set, in id order.
    const auto posted = [this] {
        QList<int> out;
        for (const QVariantList &r :
             company().rows("SELECT Num_Ligne, Comptabilisee FROM Facture ORDER BY 1"))
            if (r.value(1).toBool())
                out << r.value(0).toInt();
        return out;
    };
    // Refused before the question for an invoice not validated.
    list.setCurrentId(2);
    // Invoice 2 is not validated: a box refuses it before askPosting, so asked stays 0.
    list.mnComptabiliserClick();
    EXPECT_EQ(boxes.last().text, QStringLiteral("La pièce doit être validée.  FC0002"));
    EXPECT_EQ(asked, 0);
    // Cancelled: nothing marked; then the current invoice alone.
    list.setCurrentId(1);
    // answer is still empty, so this run counts as cancelled and marks nothing.
    list.mnComptabiliserClick();
    EXPECT_EQ(posted(), QList<int>{});
    // A default PostingChoice marks only the current invoice, and the first grid row shows Oui
    // straight away.
    answer = TfmListeFacture::PostingChoice{};
    list.mnComptabiliserClick();
    EXPECT_EQ(posted(), QList<int>{1});
    EXPECT_EQ(list.grid->item(0, int(InvoiceColumn::Posted))->text(), QStringLiteral("Oui"));
    // A period marks every invoice of its days, validated or not.
    answer = TfmListeFacture::PostingChoice{true, QDate(2026, 4, 1), QDate(2026, 4, 28)};
    list.mnComptabiliserClick();
    EXPECT_EQ(posted(), (QList<int>{1, 3, 4}));
    // The period 1 to 28 April marked FC0003 (5 April) and FC0004 (28 April, end day included)
    // though FC0004 is not validated, and invoice 1 stayed marked; asked is 3, every run except
    // the refused one.
    EXPECT_EQ(asked, 3);
}

TEST_F(InvoiceListWindow, CreditNoteRefusalsComeBeforeTheConfirmation)
{
    // Settled payments on the validated invoice 1 and on invoice 2, which is
    // not validated.
    company().exec("INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, id_fact, Code_client, Montant_Reg, "
                   "Timbre, Regler, "
                   "Acompte, Valider, Code_Reg) VALUES (3, 'RC000001', 1, 'CL01', 500, 0, ?, ?, ?, 'ESP'), "
                   "(4, 'RC000002', 2, 'CL02', 100, 0, ?, ?, ?, 'ESP')",
                   {true, false, false, true, false, false});
    // The triplets bound above are Regler, Acompte, Valider, so both new payments are settled; the
    // pending 1190 and 238 rows from SetUp stay unsettled.
    TfmListeFacture list;
    QStringList confirmations;
    bool answer = false;
    // Records caption and body joined by a bar and returns answer, false at first, which plays the
    // "Non" reply.
    list.confirmTransfer = [&](const QString &caption, const QString &body) {
        confirmations << caption + QLatin1Char('|') + body;
        return answer;
    };
    list.setCurrentId(2);
    // Invoice 2 now has a settled payment but is not validated, so it is refused on validation.
    list.mnTransfertAvoirClick();
    EXPECT_EQ(boxes.last().text, QStringLiteral("La pièce doit être validée."));
    list.setCurrentId(3);
    // Invoice 3 has no payment at all and is refused on that; neither refusal reached the
    // confirmation.
    list.mnTransfertAvoirClick();
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("La pièce ne comporte aucun règlement.")));
    EXPECT_TRUE(confirmations.isEmpty());

    // The settled amount is confirmed first; "Non" writes nothing.
    list.setCurrentId(1);
    // For invoice 1 the credit note amount is the 500 settled, not the 1190 TTC nor the pending
    // 1190 row; answered "Non", the Avoir table keeps only the row from SetUp.
    list.mnTransfertAvoirClick();
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_TRUE(
        confirmations[0].startsWith(QStringLiteral("Transfert de facture en avoir - Facture  FC0001|")));
    EXPECT_TRUE(confirmations[0].contains(QStringLiteral("Le total de l'avoir est de  : 500.00\r")));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Avoir").toInt(), 1);
    answer = true;
    // Answered yes, the credit note is numbered from the avoir counter at 0, hence AV0001, for
    // 500.
    list.mnTransfertAvoirClick();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Traitement bien effectué !  AV0001"));
    EXPECT_DOUBLE_EQ(company().scalar("SELECT Montant_avoir FROM Avoir WHERE id_fact = 1").toDouble(), 500);
    // A third run is refused as already transferred without asking again, so confirmations stay at
    // two.
    list.mnTransfertAvoirClick();
    EXPECT_EQ(boxes.last().text, QStringLiteral("La pièce a déjà été transférée en avoir.  AV0001"));
    EXPECT_EQ(confirmations.size(), 2);
}

TEST_F(InvoiceListWindow, DesigningTheTemplateAsksThePasswordBeforeTheLevel)
{
    TfmListeFacture list;
    QStringList asked;
    bool confirmed = false;
    // The hook receives the prompt caption and returns whether the password was confirmed.
    TfmListeFacture::passwordHook() = [&](const QString &caption) {
        asked << caption;
        return confirmed;
    };
    // Level 4 is below the 5 this command requires.
    UserLevel = 4;
    const qsizetype before = boxes.size();
    // Not confirmed: the command stops without any box.
    list.mnEditDocClick();
    EXPECT_EQ(asked, QStringList{"Modifier document"});
    EXPECT_EQ(boxes.size(), before);
    // Confirmed, a level below 5 is refused.
    confirmed = true;
    // Once confirmed, the level check refuses; run inside tdv::ui::guarded, the refusal ends as
    // exactly one more box with the access-control caption.
    tdv::ui::guarded([&] { list.mnEditDocClick(); });
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Contrôle d'accès"));
}

TEST_F(InvoiceListWindow, CommandsWorkOnTheCurrentInvoice)
{
    TfmListeFacture list;
    QList<int> opened;
    // The hook receives the id of the card opened: the current id when consulting, 0 for a new
    // invoice.
    TfmListeFacture::invoiceCardHook() = [&](QWidget *, int id) { opened << id; };
    list.setCurrentId(2);
    list.mnConsulterClick();
    list.mnNewClick();
    EXPECT_EQ(opened, (QList<int>{2, 0}));
    // Without an article there is nothing to invoice.
    company().exec("DELETE FROM Article");
    // With no article left the new command refuses and opens no card.
    list.mnNewClick();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(
        boxes.last().text.startsWith(QStringLiteral("Il faut avoir au moins un client et un article")));

    // Validating a blocked invoice asks to unblock it first.
    list.setCurrentId(4);
    // Invoice 4 is blocked: a box captioned Bloqué comes before the success box, and afterwards
    // the invoice is validated, unblocked and its row turns cyan.
    list.mnValiderClick();
    EXPECT_EQ(boxes.at(boxes.size() - 2).caption, QStringLiteral("Bloqué"));
    EXPECT_TRUE(company().scalar("SELECT Valider FROM Facture WHERE Num_Ligne = 4").toBool());
    EXPECT_FALSE(company().scalar("SELECT Bloque FROM Facture WHERE Num_Ligne = 4").toBool());
    EXPECT_EQ(list.grid->item(3, 0)->background().color(), QColor(0, 255, 255));
    EXPECT_EQ(boxes.last().text, QStringLiteral("Traitement bien effectué !  FC0004"));
    list.setCurrentId(3);
    // Invoice 3 is already validated, so it only gets an information box.
    list.mnValiderClick();
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Information"));

    // The duplicate becomes the current invoice.
    list.setCurrentId(2);
    // The invoice counter stood at 4, so the copy of invoice 2 is FC0005; it joins the list as a
    // fifth row and becomes current.
    list.mnDupliquerClick();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Traitement bien effectué !  FC0005"));
    EXPECT_EQ(list.rowCount(), 5);
    EXPECT_EQ(list.grid->item(list.grid->currentRow(), int(InvoiceColumn::Number))->text(),
              QStringLiteral("FC0005"));

    // A transferred invoice cannot be cancelled; one without settled
    // payment can, its delivery note kept on request.
    list.setCurrentId(3);
    // Invoice 3 is transferred into a credit note, so its cancellation is refused.
    list.mnSupprimerClick();
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("La pièce est déjà transférée en avoir")));
    list.setCurrentId(2);
    // The delivery note from invoice 2 takes BL0001 from the counter at 0.
    list.mnTransfertLivraisonClick();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Traitement bien effectué !  BL n°  BL0001"));
    // Records every box, answers Ok to those without a question, No to the delivery-note deletion
    // question and Yes to any other, so the cancellation goes ahead while the delivery note is
    // kept.
    tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        if (m.buttons != tdv::ui::Buttons::YesNo)
            return int(tdv::ui::mrOk);
        return m.caption == QStringLiteral("Suppression livraisons") ? int(tdv::ui::mrNo)
                                                                     : int(tdv::ui::mrYes);
    });
    list.setCurrentId(2);
    // Invoice 2 is deleted; its delivery note stays with Id_Facture set to 0, and the list is back
    // to four rows including FC0005.
    list.mnSupprimerClick();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture WHERE Num_Ligne = 2").toInt(), 0);
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Livraison WHERE Id_Facture = 0").toInt(), 1);
    EXPECT_EQ(list.rowCount(), 4);

    // A settled payment refuses the cancellation before any question.
    company().exec("INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, id_fact, Code_client, Montant_Reg, "
                   "Timbre, Regler, "
                   "Acompte, Valider, Code_Reg) VALUES (9, 'RC000009', 1, 'CL01', 100, 0, ?, ?, ?, 'ESP')",
                   {true, false, false});
    // Counting boxes first shows the settled payment refuses with exactly one box and no question
    // before it.
    const qsizetype asked = boxes.size();
    list.setCurrentId(1);
    list.mnSupprimerClick();
    ASSERT_EQ(boxes.size(), asked + 1);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("La facture porte des règlements effectués")));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture WHERE Num_Ligne = 1").toInt(), 1);
    // The payment is removed so the last check sees invoice 1 without a settled payment.
    company().exec("DELETE FROM Reglement_Client WHERE Num_Ligne = 9");

    // A credit note needs a settled payment.
    list.setCurrentId(1);
    // Invoice 1 keeps only the pending payment from SetUp, so no credit note is made and the Avoir
    // count stays 1.
    list.mnTransfertAvoirClick();
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("La pièce ne comporte aucun règlement.")));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Avoir").toInt(), 1);
}

// The picture of the invoice list, written into the folder
// TRADIVO_SCREENS_DIR names.
TEST_F(InvoiceListWindow, DISABLED_RendersThePicture)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    // The picture is only written where the variable names a folder; otherwise the test is
    // skipped.
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write";
    // The data is widened for the picture only: longer client names, a stamp and a posted flag on
    // invoice 1, an order number and discount on invoice 2, and three more invoices.
    tdv::db::Database &db = company();
    db.exec("INSERT INTO Client (Code_client, nom) VALUES ('CL03', 'Boulangerie Amrani'), "
            "('CL04', 'Quincaillerie Mansouri')");
    db.exec("UPDATE Client SET nom = 'Dupont Matériaux SARL' WHERE Code_client = 'CL01'");
    db.exec("UPDATE Client SET nom = 'Pharmacie Centrale Kaci' WHERE Code_client = 'CL02'");
    db.exec("UPDATE Facture SET Montant_timbre = 11.9, Comptabilisee = ? WHERE Num_Ligne = 1", {true});
    db.exec("UPDATE Facture SET Num_commande = 'CC0012', Montant_Remise = 20, Total_tva = 34.2 WHERE "
            "Num_Ligne = 2");
    db.exec("UPDATE Avoir SET Valider = ?", {true});
    // Flags come three per row as in SetUp: invoice 5 validated and transferred, 6 and 7 plain.
    db.exec("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client, Total_ht, Total_tva, "
            "Montant_Remise, "
            "Montant_timbre, Montant_acompte, frais_port, tva_frais_port, montant_autre_taxe, ecotaxe_ttc, "
            "Valider, "
            "Transf_avoir, Bloque) VALUES "
            "(5, 'FC0005', '2026-04-30', 'CL03', 4350, 826.5, 150, 0, 1000, 100, 19, 42, 0, ?, ?, ?), "
            "(6, 'FC0006', '2026-05-04', 'CL04', 780, 148.2, 0, 9.28, 0, 0, 0, 0, 0, ?, ?, ?), "
            "(7, 'FC0007', '2026-05-06', 'CL01', 12500, 2375, 500, 0, 0, 0, 0, 0, 0, ?, ?, ?)",
            {true, true, false, false, false, false, false, false, false});
    // A credit note, not validated, for the transferred invoice 5.
    db.exec("INSERT INTO Avoir (Num_Ligne, Num_Avoir, id_fact, Valider) VALUES (2, 'AV0002', 5, ?)", {false});
    db.exec("INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, id_fact, Code_client, Montant_Reg, Timbre, "
            "Regler, "
            "Acompte, Valider, Code_Reg) VALUES (3, 'RC000001', 1, 'CL01', 1201.9, 11.9, ?, ?, ?, 'ESP')",
            {true, false, false});
    TfmListeFacture list;
    list.resize(1280, 600);
    list.tlbShowFilter->click();
    list.show();
    // Invoice 2 is made current and invoice 6 ticked so both states show in the picture.
    list.setCurrentId(2);
    list.tick(6, true);
    // Lets layout and painting finish before the window is grabbed.
    QCoreApplication::processEvents();
    // save returns false when the file cannot be written, which fails the test.
    ASSERT_TRUE(list.grab().save(target + QStringLiteral("/invoice-list-fr.png")));
}
