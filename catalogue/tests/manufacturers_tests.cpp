// Manufacturers: numbering, the serial-number refusal, code changes carried
// into brands and serial numbers, and the web button.

#include "catalogue/Manufacturers.h"
#include "reference_fixture.h"

#include "platform/db/dataset/DataSet.h"
#include "platform/os/DesktopOpen.h"
#include "platform/os/SilentAbort.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

// Callback for the manufacturer card. An empty code leaves whatever code the card proposes, which
// is how creation gets its number. A given code replaces it, as in the code-change test.
class Manufacturers : public ReferenceWindowTest {
protected:
    static std::function<int(TfmLabo &)> fill(const QString &name, const QString &code = {})
    {
        return [=](TfmLabo &card) {
            card.edNom->setText(name);
            if (!code.isEmpty())
                card.edCodeLabo->setText(code);
            card.show();
            card.ok();
            return card.result();
        };
    }
};

TEST_F(Manufacturers, FirstGetsTheFirstCodeAndOneWithASerialNumberIsKept)
{
    TfmListeLabo list;
    module->Fabricant.open();
    list.onCard = fill(QStringLiteral("Acme"));
    press(list, "cmdCreate");
    // The first manufacturer created in an empty table gets "0001". The second is assumed below to
    // be "0002", since the brand row is attached to that code.
    EXPECT_EQ(company().scalar("SELECT Code_Fab FROM Fab").toString(), QStringLiteral("0001"));
    list.onCard = fill(QStringLiteral("Globex"));
    press(list, "cmdCreate");
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Fab"), 2);

    // Manufacturer 0001 gets a serial number, while 0002 is used only by a brand.
    company().exec("INSERT INTO num_serie (Num_Serie, Code_article, code_fab) VALUES ('S1', 'A1', '0001')");
    company().exec("INSERT INTO Marque (Code_Marque, NOM_MARQUE, Code_Fab) VALUES (1, 'Marque', '0002')");
    ASSERT_TRUE(module->Fabricant.locate("Code_Fab", "0001"));
    press(list, "cmdDelete");
    // A serial number blocks deletion. The refusal is recognised by its caption, and both
    // manufacturers remain.
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Suppression interdite"));
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Fab"), 2);
    // Used only by a brand: deleted, the brand keeps the code.
    ASSERT_TRUE(module->Fabricant.locate("Code_Fab", "0002"));
    // The brand does not block deletion. The brand row itself is neither removed nor cleared: it
    // still holds "0002".
    press(list, "cmdDelete");
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Fab"), 1);
    EXPECT_EQ(company().scalar("SELECT Code_Fab FROM Marque").toString(), QStringLiteral("0002"));
}

TEST_F(Manufacturers, ChangedCodeFollowsIntoSerialNumbersAndATakenCodeIsRefused)
{
    company().exec("INSERT INTO Fab (Code_Fab, Nom_fab) VALUES ('0001', 'Acme'), ('0002', 'Globex')");
    company().exec("INSERT INTO num_serie (Num_Serie, Code_article, code_fab) VALUES ('S1', 'A1', '0001')");
    TfmListeLabo list;
    module->Fabricant.open();
    ASSERT_TRUE(module->Fabricant.locate("Code_Fab", "0001"));
    // Recoding Acme to 0002 collides with Globex's existing code and is refused with a message.
    list.onCard = fill(QStringLiteral("Acme"), QStringLiteral("0002"));
    press(list, "cmdView");
    EXPECT_EQ(boxes.last().text, QStringLiteral("Code fabricant déjà utilisé"));
    ASSERT_TRUE(module->Fabricant.locate("Code_Fab", "0001"));
    list.onCard = fill(QStringLiteral("Acme"), QStringLiteral("ACM"));
    press(list, "cmdView");
    // An accepted recode to ACM is carried into the serial number that held 0001, and exactly one
    // manufacturer then has that code.
    EXPECT_EQ(company().scalar("SELECT code_fab FROM num_serie").toString(), QStringLiteral("ACM"));
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Fab WHERE Code_Fab = 'ACM'"), 1);
}

TEST_F(Manufacturers, CardListsItsOwnSerialNumbersAndStoresThePickedCountry)
{
    // Countries ZQ1 and ZQ2 exist in the common table. Globex points at ZQ9, which no country row
    // has.
    common().exec("INSERT INTO pays (CODE, NOM_PAYS) VALUES ('ZQ1', 'Arnor'), ('ZQ2', 'Bréhon')");
    company().exec("INSERT INTO Fab (Code_Fab, Nom_fab, code_pays) VALUES ('0001', 'Acme', 'ZQ2'),"
                   " ('0002', 'Globex', 'ZQ9')");
    company().exec("INSERT INTO Article (Code_article, Nom_Article) VALUES ('A1', 'Visseuse'),"
                   " ('A2', 'Perceuse')");
    company().exec("INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, code_fab) VALUES"
                   " (1, 'S1', 'A1', '0001'), (2, 'S2', 'A2', '0001'), (3, 'S3', 'A1', '0002')");
    module->Fabricant.open();

    struct Case {
        const char *code;
        QString country;     // the name shown: none for a code the countries do not know
        QStringList serials; // by article name
    };
    // For 0001, the country shown is Bréhon, and its serials come ordered by article name:
    // Perceuse (S2) before Visseuse (S1). For 0002, the unknown ZQ9 shows as empty, and only its
    // own S3 is listed, not the serials of 0001.
    for (const Case &c : {Case{"0001", "Bréhon", {"S2", "S1"}}, Case{"0002", "", {"S3"}}}) {
        ASSERT_TRUE(module->Fabricant.locate("Code_Fab", c.code));
        TfmLabo card;
        // load(false) opens the card on the stored current record; load(true) in the mail test
        // opens it as a new one.
        card.load(false);
        EXPECT_EQ(card.edCboPays->text(), c.country) << c.code;
        QStringList serials;
        for (card.QryNumSerie.first(); !card.QryNumSerie.eof(); card.QryNumSerie.next())
            serials << card.QryNumSerie.fieldByName("num_serie")->asString();
        EXPECT_EQ(serials, c.serials) << c.code;
    }

    // A picked country is stored by its code, and the list shows its name.
    ASSERT_TRUE(module->Fabricant.locate("Code_Fab", "0002"));
    // pickCountry returns the picked code and name. std::nullopt stands for a cancelled pick,
    // which must leave the previous pick in place.
    TfmLabo card;
    card.load(false);
    card.pickCountry = [] { return std::make_pair(QStringLiteral("ZQ1"), QStringLiteral("Arnor")); };
    card.cmdPays->click();
    card.pickCountry = [] { return std::nullopt; }; // cancelled: the pick stays
    card.cmdPays->click();
    EXPECT_EQ(card.edCboPays->text(), QStringLiteral("Arnor"));
    card.show();
    // Saving stores both the picked code in code_pays and its name in Pays.
    card.ok();
    EXPECT_EQ(company().scalar("SELECT code_pays FROM Fab WHERE Code_Fab = '0002'").toString(),
              QStringLiteral("ZQ1"));
    EXPECT_EQ(company().scalar("SELECT Pays FROM Fab WHERE Code_Fab = '0002'").toString(),
              QStringLiteral("Arnor"));
}

// A card opened for creation refuses to mail even with an address typed, aborting silently with
// the consultation-mode message. A stored card with no address aborts with the request for the
// email.
TEST_F(Manufacturers, MailNeedsAStoredManufacturerAndAnAddress)
{
    company().exec("INSERT INTO Fab (Code_Fab, Nom_fab) VALUES ('0001', 'Acme')");
    module->Fabricant.open();
    TfmLabo created;
    created.load(true);
    created.edMail->setText(QStringLiteral("contact@acme.example"));
    EXPECT_THROW(created.SendMail(), tdv::SilentAbort);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Veuillez effectuer cette opération en mode consultation."));
    TfmLabo stored;
    stored.load(false);
    EXPECT_THROW(stored.SendMail(), tdv::SilentAbort);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Veuillez saisir l'email du fabricant"));
}

TEST_F(Manufacturers, WebButtonOpensOnlyWebAddresses)
{
    QStringList opened;
    // The desktop opener is replaced by a recorder, so no URL is really opened. The previous
    // opener is kept and restored at the end.
    const tdv::os::DesktopOpener previous = tdv::os::setDesktopOpener([&](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    TfmLabo card;
    struct Case {
        QString typed;
        bool opens;
    };
    // In these cases, only the https address and the www-prefixed address open anything. A file
    // URL, a javascript URL, a bare filesystem path and an empty field open nothing.
    for (const Case &c : {Case{"https://acme.example", true}, Case{"www.acme.example", true},
                          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                          Case{"/usr/bin/xterm", false}, Case{"", false}}) {
        const qsizetype before = opened.size();
        card.edSiteWeb->setText(c.typed);
        card.cmdWeb->click();
        // Opening is detected by the recorder's list growing during this click.
        EXPECT_EQ(opened.size() > before, c.opens) << c.typed.toStdString();
    }
    tdv::os::setDesktopOpener(previous);
}

} // namespace

namespace {

// At level 2 the list still loads the one manufacturer. Create, view and delete are each refused
// with a message, no card is opened, and the table keeps its row.
TEST_F(Manufacturers, LevelTwoReadsAndIsRefusedEveryWrite)
{
    company().exec("INSERT INTO Fab (Code_Fab, Nom_fab) VALUES ('0001', 'Acme')");
    UserLevel = 2;
    TfmListeLabo list;
    module->Fabricant.open();
    EXPECT_EQ(module->Fabricant.recordCount(), 1);
    int cards = 0;
    list.onCard = [&](TfmLabo &) { return ++cards, int(tdv::ui::mrOk); };
    for (const char *command : {"cmdCreate", "cmdView", "cmdDelete"})
        press(list, command);
    EXPECT_EQ(cards, 0);
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Fab"), 1);
}

} // namespace
