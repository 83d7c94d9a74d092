// The windows of the extensions library on a small company: the dashboard
// (grid, payments, counts, lists, spreadsheet export), the mail composer
// sending to a TLS test server, the mail settings and the preferences.
// With TRADIVO_SCREENSHOT_DIR set, each window is saved there as shown.
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "libs/common/TDM1.h"
#include "libs/extensions/ui/TfmConfigMail.h"
#include "libs/extensions/ui/TfmListeElement.h"
#include "libs/extensions/ui/TfmMessagerie.h"
#include "libs/extensions/ui/TfmPreference.h"
#include "libs/extensions/ui/TfmTableauBord.h"
#include "platform/db/Database.h"
#include "platform/db/TableAdmin.h"
#include "platform/os/DesktopOpen.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"
#include "testsupport/SmtpTestServer.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using tdv::testsupport::SmtpTestServer;

namespace {

// Pictures are taken only when TRADIVO_SCREENSHOT_DIR is set; otherwise the helper returns at once
// and nothing is ever shown.
void saveScreen(QWidget &w, const char *name)
{
    const QString dir = qEnvironmentVariable("TRADIVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    w.show();
    // The window lays itself out and paints before grab() takes the picture. hide() then puts it
    // back to its unshown state, so later steps see the same window as without the variable.
    QCoreApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    w.hide();
}

// The company holds four articles, two clients, one supplier, one validated March 2026 invoice,
// one cheque payment and one 2025 credit note, opened through TDM1. Every message box is answered
// with `answer` and its text recorded in `boxes`.
class ExtensionWindows : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        tdv::db::Database &c = folder->company();
        // Each field the schema lists as added to Facture and the company database lacks is
        // created, so the invoice insert below finds its columns. A field already present is left
        // alone.
        for (const tdv::db::FieldDef &f : tdv::data::companySchema().table(QStringLiteral("Facture"))->added)
            if (!c.fieldExists(QStringLiteral("Facture"), f.name))
                tdv::db::TableAdmin::addField(c, QStringLiteral("Facture"), f);
        // The session values are set before TDM1 opens the company, as user 1. User 1's SysDb row
        // below carries " - " as the article separator and a row height of 20.
        UserId = 1;
        UserName = QStringLiteral("admin");
        Edition = QStringLiteral("expert");
        Language = 1;
        AliasName = tdv::test::ProgramFolder::CompanyAlias;
        c.exec("INSERT INTO SysDb (UserId, Concat_Article, Row_Height) VALUES (?, ?, ?)", {1, " - ", 20});
        // User 2's row differs (no separator, height 30), so the preferences test can tell the two
        // rows apart.
        c.exec("INSERT INTO SysDb (UserId, Concat_Article, Row_Height) VALUES (?, ?, ?)", {2, "", 30});
        int n = 0;
        // `n` numbers the article rows 1 to 4 in the order they are inserted.
        const auto article = [&](const char *code, const char *name, const char *ref, bool managed,
                                 double stock, double min, double max, bool composite) {
            c.exec("INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Nom_Article, Reference, "
                   "STOCK_GERE, "
                   "Stock_actuel, Stock_Min, Stock_Max, Compose, Pu_achat_HT) VALUES (?, ?, ?, ?, ?, ?, ?, "
                   "?, ?, ?, ?)",
                   {++n, code, "QUIN", name, ref, managed, stock, min, max, composite, 4.5});
        };
        article("VIS8", "Vis", "8 mm", true, 2, 10, 100, false);    // below its minimum
        article("ECROU", "Ecrou", "M8", true, 500, 10, 100, false); // above its maximum
        article("BOULON", "Boulon", "", true, 50, 10, 100, true);   // composite, within limits
        article("COLLE", "Colle", "", false, 0, 0, 0, false);       // not managed
        for (const auto &[code, name, mail] : {std::tuple{"CL1", "Dupont", "dupont@example.org"},
                                               std::tuple{"CL2", "Martin", "martin@example.org"}})
            c.exec("INSERT INTO Client (Code_client, nom, E_MAIL) VALUES (?, ?, ?)", {code, name, mail});
        c.exec("INSERT INTO Four (Code_four, nom, E_MAIL) VALUES (?, ?, ?)",
               {"F1", "Grossiste", "achats@gros.example"});
        c.exec("INSERT INTO Parametre (Denomination, Email) VALUES (?, ?)",
               {"Quincaillerie du Port", "contact@quincaillerie.example"});
        // Sales: March's line of 100 with 10 % discount and freight 10 at 20 %.
        c.exec("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Valider, frais_port, tva_frais_port) "
               "VALUES (1, "
               "'FC0001', ?, ?, 10, 20)",
               {QDate(2026, 3, 5), true});
        // Worked numbers: 1 × 100 = 100 before tax, less 10 % = 90, VAT at 20 % = 18. The freight
        // adds 10 plus 2 VAT, giving 90 + 18 + 12 = 120, the total the dashboard shows for March.
        c.exec("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande, Pu, Taux_remise, "
               "taux_tva, "
               "Pamp) VALUES (1, 1, 'VIS8', 1, 100, 10, 20, 60)");
        // A settled cheque payment (code "CHB") of 120 on 6 March, which the dashboard counts
        // among the client cheques.
        c.exec("INSERT INTO Reglement_Client (Num_Reg, Date_Reg, Code_Reg, Montant_Reg, Regler) VALUES (?, "
               "?, ?, ?, ?)",
               {"R1", QDate(2026, 3, 6), "CHB", 120, true});
        // A credit note of 15 dated 2025 and not refunded; the dashboard test still expects it in
        // the sales credit total shown for 2026.
        c.exec("INSERT INTO Avoir (Num_Ligne, Num_Avoir, Date_avoir, Montant_avoir, Rembourser) VALUES (1, "
               "'AV1', ?, "
               "15, ?)",
               {QDate(2025, 1, 1), false});
        // The interceptor is installed before TDM1 exists, so a box raised while the company opens
        // is caught too. Each text is kept and `answer` is returned as the user's reply.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes << m.text;
            return answer;
        });
        dm = std::make_unique<TDM1>();
        dm->OpenCompany(tdv::test::ProgramFolder::CompanyAlias);
    }
    void TearDown() override
    {
        // Undone in reverse of SetUp: the interceptor goes first, then the data module, then the
        // base fixture's own TearDown runs.
        tdv::ui::setMessageInterceptor({});
        dm.reset();
        ProgramFolderTest::TearDown();
    }
    // Reads one value from the company database, to check what a window wrote.
    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        return folder->company().scalar(sql, params);
    }

    std::unique_ptr<TDM1> dm;
    QStringList boxes;
    // The reply every intercepted box gets; a test sets it (e.g. mrYes) before the step that asks.
    int answer = tdv::ui::mrOk;
};

// ---- dashboard -----------------------------------------------------------------------------------

TEST_F(ExtensionWindows, DashboardOpensWithCountsAndGeneratesTheYear)
{
    // Expected counts: 2 clients and 1 invoice shown with two digits, 4 articles. Of these, 3 are
    // managed; VIS8 (2 below its minimum of 10) is out of stock, ECROU (500 above its maximum of
    // 100) is in surplus, and BOULON is composite.
    annexa::TfmTableauBord w(nullptr, *dm, 2026);
    EXPECT_EQ(w.lblNbClient->text(), QStringLiteral("02"));
    EXPECT_EQ(w.lblNbFactureClient->text(), QStringLiteral("01"));
    EXPECT_EQ(w.lblNbArticle->text(), QStringLiteral("04"));
    EXPECT_EQ(w.lblNbArticleGere->text(), QStringLiteral("3"));
    EXPECT_EQ(w.lblNbArticleRupture->text(), QStringLiteral("1"));
    EXPECT_EQ(w.lblNbArticleSurplus->text(), QStringLiteral("1"));
    EXPECT_EQ(w.lblNbArticleCompose->text(), QStringLiteral("1"));
    // The opening grid: headings and zeros.
    EXPECT_EQ(w.gridTexts().at(0).at(2), QStringLiteral("Factures clients (HT)"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();

    // A year of two digits is refused and the grid stays as it was.
    w.edAnne->setText(QStringLiteral("26"));
    // generate() answers false and raises exactly one box when the year is not four digits.
    EXPECT_FALSE(w.generate());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front(), QStringLiteral("Année incorrecte"));

    w.edAnne->setText(QStringLiteral("2026"));
    ASSERT_TRUE(w.generate());
    const QList<QStringList> grid = w.gridTexts();
    // 14 rows: the heading row, the twelve months from row 1 (so March is row 3), and the totals
    // in row 13.
    ASSERT_EQ(grid.size(), 14);
    EXPECT_EQ(grid.at(3).at(0), QStringLiteral("Mars"));
    // Columns 2 to 6 for March are 100 before tax, 10 discount, 90 net, 18 VAT and 120 with the
    // freight. The totals' column 4 repeats 90 because March holds the only invoice.
    EXPECT_EQ(grid.at(3).mid(2, 5), (QStringList{"100.00", "10.00", "90.00", "18.00", "120.00"}));
    EXPECT_EQ(grid.at(13).at(0), QStringLiteral("Totaux"));
    EXPECT_EQ(grid.at(13).at(4), QStringLiteral("90.00"));
    // The 120 cheque shows under cheques, while cash stays at zero.
    EXPECT_EQ(w.lblRegChequeClient->text(), QStringLiteral("120.00"));
    EXPECT_EQ(w.lblRegEspeceClient->text(), QStringLiteral("0.00"));
    EXPECT_EQ(w.lblTotalAvoirVente->text(), QStringLiteral("15.00"));
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" : 2026")));
    saveScreen(w, "dashboard");

    // Quarters: the first holds March.
    w.rbTrimestre->setChecked(true);
    // With quarters chosen, the same grid lists them from row 1, and the second cell of row 5 is
    // expected empty.
    ASSERT_TRUE(w.generate());
    EXPECT_EQ(w.gridTexts().at(1).at(0), QStringLiteral("1er trim."));
    EXPECT_EQ(w.gridTexts().at(1).at(4), QStringLiteral("90.00"));
    EXPECT_TRUE(w.gridTexts().at(5).at(1).isEmpty());
}

// chooseFile is replaced so no file dialog opens. It returns a name without an extension, and the
// export is expected at tableau.xlsx.
TEST_F(ExtensionWindows, DashboardSpreadsheetExportIsWrittenOrItsFailureReported)
{
    annexa::TfmTableauBord w(nullptr, *dm, 2026);
    w.edAnne->setText(QStringLiteral("2026"));
    ASSERT_TRUE(w.generate());
    QTemporaryDir dir;
    w.chooseFile = [&] { return dir.filePath(QStringLiteral("tableau")); };
    w.exportCommand();
    const QString file = dir.filePath(QStringLiteral("tableau.xlsx"));
    ASSERT_TRUE(QFile::exists(file));
    QProcess unzip;
    // An xlsx file is a zip archive; unzip -p writes its workbook part to standard output, where a
    // sheet named Statistiques must appear. This step needs the unzip program on the path.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/workbook.xml")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_TRUE(unzip.readAllStandardOutput().contains("name=\"Statistiques\""));
    EXPECT_TRUE(boxes.isEmpty());

    // For a path inside folders that do not exist, exportToSpreadsheet answers false and reports
    // the failure in one box.
    EXPECT_FALSE(w.exportToSpreadsheet(dir.filePath(QStringLiteral("no/such/folder/t.xlsx"))));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Le tableau de bord n'a pas pu être exporté")));
}

// The word-processor export: the caption, then one bordered table row per
// grid row with its cells in order; the document is handed to the desktop.
TEST_F(ExtensionWindows, DashboardDocumentExportHoldsTheCaptionAndTheGridThenOpensIt)
{
    annexa::TfmTableauBord w(nullptr, *dm, 2026);
    w.edAnne->setText(QStringLiteral("2026"));
    ASSERT_TRUE(w.generate());
    QList<QUrl> opened;
    // The desktop opener is swapped for one that records the URL and reports success, so no
    // application starts. The previous opener is restored right after the export.
    const tdv::os::DesktopOpener previous = tdv::os::setDesktopOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    QTemporaryDir dir;
    w.chooseFile = [&] { return dir.filePath(QStringLiteral("tableau")); };
    w.exportDocumentCommand();
    tdv::os::setDesktopOpener(previous);
    const QString file = dir.filePath(QStringLiteral("tableau.rtf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains(" : 2026"));
    const QList<QStringList> grid = w.gridTexts();
    // There is one \row per grid row, 14 for the months grid.
    EXPECT_EQ(rtf.count("\\row"), grid.size());
    // The totals row: its cells in the grid's order, within one table row.
    const qsizetype totals = rtf.indexOf("Totaux");
    ASSERT_GE(totals, 0);
    // The bytes from "Totaux" up to the next \row make up the totals table row, and its column 4
    // text (90.00) must be inside it.
    const QByteArray row = rtf.mid(totals, rtf.indexOf("\\row", totals) - totals);
    EXPECT_TRUE(row.contains(grid.at(13).at(4).toUtf8()));
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_EQ(opened.size(), 1);
    // The opener receives the written file once, as a local URL of its absolute path.
    EXPECT_EQ(opened.front().toLocalFile(), QFileInfo(file).absoluteFilePath());

    // A folder that does not exist: reported, nothing opened.
    EXPECT_FALSE(w.exportToDocument(dir.filePath(QStringLiteral("no/such/folder/t.rtf"))));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Le tableau de bord n'a pas pu être exporté")));
}

// elementList is the dashboard's own list window; here its mode and filter are set by hand.
TEST_F(ExtensionWindows, ElementListsColourTheirRowsAndTitleThemselves)
{
    annexa::TfmTableauBord w(nullptr, *dm, 2026);
    annexa::TfmListeElement &list = *w.elementList;
    list.SetMode(QStringLiteral("surplus"));
    list.setArticles(tdv::data::dashboard::ElementFilter::Surplus);
    ASSERT_EQ(list.rowCount(), 1);
    // The caption is the mode's title, then the current row over the row count.
    EXPECT_EQ(list.caption(), QStringLiteral("Surplus de stocks (Réel>Max) - (1/1)"));
    // rowState is 1 for ECROU above its maximum. Further down it is -1 for VIS8 under its minimum.
    EXPECT_EQ(list.rowState(0), 1);

    list.SetMode(QString());
    list.setArticles(tdv::data::dashboard::ElementFilter::All);
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.caption(), QStringLiteral("Liste des articles - (1/4)"));
    // The name cell joins the name, user 1's separator and the reference: "Vis" + " - " + "8 mm".
    EXPECT_EQ(list.ItemsGrid->item(0, 2)->text(), QStringLiteral("Vis - 8 mm"));
    EXPECT_EQ(list.rowState(0), -1);
    // Sorted by name the order is Boulon, Colle, Ecrou, Vis, so BOULON is current. Moving to row 3
    // then makes the caption read 4/4.
    list.sortByColumn(2); // by name
    EXPECT_EQ(list.currentCode(), QStringLiteral("BOULON"));
    saveScreen(list, "dashboard-element-list");
    list.ItemsGrid->setCurrentCell(3, 0);
    EXPECT_EQ(list.caption(), QStringLiteral("Liste des articles - (4/4)"));

    // The article button: picks the current article.
    w.rbArticle->setChecked(true);
    // Queued before pickArticle, so it runs inside the list's modal loop: it selects row 1 and
    // closes with OK. That row is expected to be ECROU, whose code and name land in the
    // dashboard's fields.
    QTimer::singleShot(0, &list, [&] {
        list.ItemsGrid->setCurrentCell(1, 0);
        list.setModalResult(tdv::ui::mrOk);
    });
    w.pickArticle();
    EXPECT_EQ(w.edCodeArticle->text(), QStringLiteral("ECROU"));
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Ecrou"));
}

// ---- mail ------------------------------------------------------------------------------------------

class ComposerWindow : public ExtensionWindows {
protected:
    // Mail passwords go to a secret store kept in a temporary folder. `keys` is declared before
    // `store`, so the folder outlives the store.
    void SetUp() override
    {
        ExtensionWindows::SetUp();
        store = std::make_unique<tdv::os::SecretStore>(keys.path());
    }
    QTemporaryDir keys;
    std::unique_ptr<tdv::os::SecretStore> store;
};

TEST_F(ComposerWindow, SendingToTheTlsServerDeliversEveryAddressAndShowsTheStatusTexts)
{
    // The server offers STARTTLS and accepts only the login ventes / pw-42.
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("ventes"), QStringLiteral("pw-42"));
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    QTemporaryDir files;
    // The attachment is 9 header bytes plus 5000 = 5009 bytes, which the composer shows as 5.01
    // (5009 / 1000, two decimals).
    const QString pdf = files.filePath(QStringLiteral("Facture FC0001.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("%PDF-1.4\n") + QByteArray(5000, 'z'));
    }
    annexa::TfmMessagerie w(nullptr, dm->Common(), dm->Database1, *store);
    w.setCaFile(SmtpTestServer::caFile());
    w.setCall(QStringLiteral("dupont@example.org"), QStringLiteral("report"), pdf);
    EXPECT_EQ(w.EdTo->text(), QStringLiteral("dupont@example.org"));
    EXPECT_TRUE(w.cmdClient->isEnabled());
    EXPECT_TRUE(w.Label7->text().startsWith(QStringLiteral("taille : 5.01")));

    // The checks come before any connection; the window stays open.
    w.EdFrom->setText(QStringLiteral("ventes@quincaillerie.example"));
    w.EdTo->setText(QStringLiteral("dupont@example.org; martin@example.org,achats@gros.example"));
    // A CR LF followed by a Bcc header inside the Cc field is refused before any connection: one
    // box, and no message reaches the server.
    w.edCc->setText(QStringLiteral("compta@quincaillerie.example\r\nBcc: spy@evil.example"));
    w.edSubject->setText(QStringLiteral("Votre facture"));
    EXPECT_FALSE(w.send());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front(), QStringLiteral("E-mail en copie non valide !"));
    EXPECT_EQ(server.messageCount(), 0);

    w.edCc->setText(QStringLiteral("compta@quincaillerie.example;direction@quincaillerie.example"));
    w.MemoTexte->setPlainText(QStringLiteral("Veuillez trouver votre facture."));
    w.edHostSmtp->setText(QStringLiteral("localhost"));
    w.EdPortSmtp->setValue(server.port());
    w.edUserName->setText(QStringLiteral("ventes"));
    w.EdTimeOut->setValue(10);
    // A refused login is shown and logged, never with the password.
    w.edPassword->setText(QStringLiteral("wrong-pw-77"));
    boxes.clear();
    EXPECT_FALSE(w.send());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(server.messageCount(), 0);
    // Neither the error log in the program folder nor the box may contain the wrong password.
    // Because the send failed, the host is not yet saved in config_db.
    QFile log(AppDir + QStringLiteral("ErrorLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("wrong-pw-77"));
    EXPECT_FALSE(boxes.front().contains(QStringLiteral("wrong-pw-77")));
    EXPECT_EQ(folder->common().scalar("SELECT Adress_hote_smtp FROM config_db").toString(), QString());
    w.edPassword->setText(QStringLiteral("pw-42"));
    saveScreen(w, "mail-composer");
    boxes.clear();
    // With the right password the send succeeds, and the only box is the success text.
    ASSERT_TRUE(w.send()) << boxes.join('|').toStdString();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Envoi du courrier réussi !")});
    // The stages in their order, the bytes leaving in between.
    QStringList stages = w.statusTexts();
    EXPECT_TRUE(stages.contains(QStringLiteral("Envoi du courrier.....")));
    // The sending stage may appear any number of times. It is removed so the remaining four stages
    // are compared in their exact order.
    stages.removeAll(QStringLiteral("Envoi du courrier....."));
    EXPECT_EQ(stages, (QStringList{"Recherche du serveur, patientez....", "Serveur trouvé ....",
                                   "Connexion avec le serveur établie.", "Déconnexion...."}));

    ASSERT_EQ(server.messageCount(), 1);
    const QJsonObject got = server.message(1);
    // Five envelope recipients: the three To addresses, split on ";" and ",", plus the two Cc
    // addresses. The headers list them joined by ", ".
    EXPECT_EQ(got.value(QStringLiteral("rcpt_tos")).toArray().size(), 5);
    EXPECT_EQ(got.value(QStringLiteral("to")).toString(),
              QStringLiteral("dupont@example.org, martin@example.org, achats@gros.example"));
    EXPECT_EQ(got.value(QStringLiteral("cc")).toString(),
              QStringLiteral("compta@quincaillerie.example, direction@quincaillerie.example"));
    EXPECT_EQ(got.value(QStringLiteral("subject")).toString(), QStringLiteral("Votre facture"));
    const QString body = got.value(QStringLiteral("body")).toString();
    EXPECT_TRUE(body.startsWith(QStringLiteral("Veuillez trouver votre facture.")));
    // After the text, the body holds a run of 41 '#' characters.
    EXPECT_TRUE(body.contains(QString(41, QLatin1Char('#'))));
    QFile original(pdf);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The attachment arrives byte for byte as it was written.
    EXPECT_EQ(server.attachment(1, 0), original.readAll());
    // The settings were saved, the password kept out of config_db.
    EXPECT_EQ(folder->common().scalar("SELECT Adress_hote_smtp FROM config_db").toString(),
              QStringLiteral("localhost"));
    EXPECT_EQ(folder->common().scalar("SELECT Password_mail FROM config_db").toString(), QString());
    // The password is read back from the temporary secret store.
    EXPECT_EQ(LoadMailAccount(folder->common(), *store).password, QStringLiteral("pw-42"));
}

// "mar" keeps Martin only, and "m%" matches no name, so % is taken as a plain character rather
// than a wildcard. The supplier list's current row is the single supplier.
TEST_F(ComposerWindow, AddressPickerFiltersByNameLiterally)
{
    annexa::TfmListeCliFour clients(nullptr, dm->Database1, false);
    EXPECT_EQ(clients.rowCount(), 2);
    clients.edSearch->setText(QStringLiteral("mar"));
    EXPECT_EQ(clients.rowCount(), 1);
    EXPECT_EQ(clients.currentEmail(), QStringLiteral("martin@example.org"));
    clients.edSearch->setText(QStringLiteral("m%"));
    EXPECT_EQ(clients.rowCount(), 0);
    annexa::TfmListeCliFour suppliers(nullptr, dm->Database1, true);
    EXPECT_EQ(suppliers.currentEmail(), QStringLiteral("achats@gros.example"));
}

TEST_F(ComposerWindow, MailSettingsRefuseNonNumbersAndSaveWithTheCompanyAddressOffered)
{
    annexa::TfmConfigMail w(nullptr, dm->Common(), dm->Database1, *store);
    // mrYes accepts the offer of the company address, which comes from Parametre.Email.
    answer = tdv::ui::mrYes;
    w.offerCompanyAddress();
    EXPECT_EQ(w.edMail->text(), QStringLiteral("contact@quincaillerie.example"));
    w.edHostSmtp->setText(QStringLiteral("smtp.quincaillerie.example"));
    // "5.87" is not a whole number and the POP port is empty. The save is refused with one box,
    // and config_db's host stays empty.
    w.edPortSmtp->setText(QStringLiteral("5.87"));
    w.edPortPop->clear();
    w.edPassword->setText(QStringLiteral("very-secret"));
    boxes.clear();
    EXPECT_FALSE(w.save());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Les n° de port")));
    EXPECT_EQ(folder->common().scalar("SELECT Adress_hote_smtp FROM config_db").toString(), QString());

    w.edPortSmtp->setText(QStringLiteral("587"));
    saveScreen(w, "mail-settings");
    // With 587 the save succeeds: the empty POP port is stored as 0, and the password goes to the
    // secret store rather than Password_mail.
    ASSERT_TRUE(w.save());
    EXPECT_EQ(folder->common().scalar("SELECT Port_Pop FROM config_db").toInt(), 0);
    EXPECT_EQ(folder->common().scalar("SELECT Port_Smtp FROM config_db").toInt(), 587);
    EXPECT_EQ(folder->common().scalar("SELECT Email_exp FROM config_db").toString(),
              QStringLiteral("contact@quincaillerie.example"));
    EXPECT_EQ(folder->common().scalar("SELECT Password_mail FROM config_db").toString(), QString());
    EXPECT_EQ(LoadMailAccount(folder->common(), *store).password, QStringLiteral("very-secret"));
}

// ---- preferences -----------------------------------------------------------------------------------

TEST_F(ExtensionWindows, PreferencesARefusedSaveKeepsTheWindowOpenAndSavesWriteTheUsersRow)
{
    // User 2 is the session user, so the window reads user 2's SysDb row (height 30).
    UserId = 2;
    UserName = QStringLiteral("marie");
    annexa::TfmPreference w(nullptr, dm->Database1, dm->Common());
    EXPECT_EQ(w.seRowHeight->value(), 30);

    // Days without a folder: refused, nothing written, the window stays.
    w.nbJour->setValue(7);
    // A day count with no folder: ok() answers false, saved() stays false and one box is shown.
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(w.saved());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Vous avez paramétré la sauvegarde automatique")));

    // A root or the program folder is refused by the picker.
    for (const QString &refused : {QStringLiteral("/"), AppDir}) {
        boxes.clear();
        // Each refused folder raises exactly one box.
        w.chooseFolder = [&] { return refused; };
        w.defineBackupFolder();
        EXPECT_EQ(boxes.size(), 1) << refused.toStdString();
    }
    QTemporaryDir backups;
    w.chooseFolder = [&] { return backups.path(); };
    boxes.clear();
    w.defineBackupFolder();
    EXPECT_TRUE(boxes.isEmpty());
    // The label shows the chosen folder with /Quelsor/Sauvegarde appended, while Backup_Path later
    // stores the chosen folder itself.
    EXPECT_EQ(w.lblBackupFolder->text(), backups.path() + QStringLiteral("/Quelsor/Sauvegarde"));
    w.PageControl1->setCurrentIndex(2);
    saveScreen(w, "preferences");

    w.seRowHeight->setValue(44);
    w.edConcat->setText(QStringLiteral(" / "));
    // apply() writes 44 and keeps the window open; ok() then writes 45 over it.
    ASSERT_TRUE(w.apply());
    w.seRowHeight->setValue(45);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(value("SELECT Row_Height FROM SysDb WHERE UserId = 2").toInt(), 45);
    EXPECT_EQ(value("SELECT Nb_Day_For_Backup FROM SysDb WHERE UserId = 2").toInt(), 7);
    EXPECT_EQ(value("SELECT Backup_Path FROM SysDb WHERE UserId = 2").toString(), backups.path());
    // User 1's row stays at 20. Trans is expected to hold exactly one row for marie after both
    // apply and ok.
    EXPECT_EQ(value("SELECT Row_Height FROM SysDb WHERE UserId = 1").toInt(), 20);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Trans WHERE Utilisateur = 'marie'").toInt(), 1);
    // The RowHeight and ConcatArticle globals follow the saved values.
    EXPECT_EQ(RowHeight, 45);
    EXPECT_EQ(ConcatArticle, QStringLiteral(" / "));
}

} // namespace
