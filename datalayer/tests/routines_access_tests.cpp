// The access check and the fiscal year, connected users, the message helpers
// around dataset states, periods, the sequential-number check, and the
// open/post helpers.
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFile>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

// Each test gets a program folder and records message boxes instead of showing them. Language,
// level, folder state, fiscal year and manual-number flag are set both before and after each test,
// so none inherits another's values.
class RoutinesAccess : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        Language = 1;
        UserLevel = 0;
        DossierOpen = false;
        DebutExercice = FinExercice = QDate();
        AllowInputCode = false;
        // Every box is appended to boxes, and the current answer is returned as the user's choice.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return answer;
        });
    }
    void TearDown() override
    {
        tdv::ui::setMessageInterceptor({});
        Language = 1;
        UserLevel = 0;
        DossierOpen = false;
        DebutExercice = FinExercice = QDate();
        AllowInputCode = false;
        ProgramFolderTest::TearDown();
    }
    QString errorLog() const
    {
        // Empty when the log file does not exist yet.
        QFile f(AppDir + QStringLiteral("ErrorLog.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QList<tdv::ui::MessageRecord> boxes;
    int answer = tdv::ui::mrOk;
};

TEST_F(RoutinesAccess, LevelIsComparedAndTheRefusalNamesTheLevelRequired)
{
    UserLevel = 3;
    EXPECT_NO_THROW(CheckAccessLevel(3));
    EXPECT_NO_THROW(CheckAccessLevel(1));
    EXPECT_TRUE(boxes.isEmpty());

    UserLevel = 2;
    // Level 2 is below the required 3, so the command is refused with a box that names the
    // required level.
    EXPECT_THROW(CheckAccessLevel(3), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Contrôle d'accès"));
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("            Accès refusé !\n\nCette commande exige un utilisateur de "
                             "niveau  3  ou plus.\n      Veuillez contacter votre administrateur."));

    // Language 2 switches to the English caption and text.
    Language = 2;
    EXPECT_THROW(CheckAccessLevel(5), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].caption, QStringLiteral("Access control"));
    EXPECT_EQ(boxes[1].text,
              QStringLiteral("            Access not allowed !!\n\nThis process must be executed by a "
                             "user who has level access 5  or more.\n"));
}

TEST_F(RoutinesAccess, WithAFolderOpenTheSystemDateMustLieInTheFiscalYear)
{
    const QDate today = QDate::currentDate();
    UserLevel = 5;
    DebutExercice = today.addDays(-30);
    // The fiscal year ended yesterday, so today lies outside it.
    FinExercice = today.addDays(-1);

    // No folder open: only the level counts.
    EXPECT_NO_THROW(CheckAccessLevel(1));
    EXPECT_TRUE(boxes.isEmpty());

    // Only with a folder open is the system date checked against the fiscal year. The level alone
    // passes here.
    DossierOpen = true;
    EXPECT_THROW(CheckAccessLevel(1), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    // Both dates appear in the system locale's short format.
    const QLocale loc = QLocale::system();
    EXPECT_EQ(
        boxes[0].text,
        QStringLiteral("La date système de votre ordinateur n'est plus adaptée\naux dates de l'exercice "
                       "paramétrer dans le dossier courant  - (%1)  -  (%2)\nVeuillez mettre à jour la date "
                       "système, les paramètres de l'exercice sinon.")
            .arg(loc.toString(DebutExercice, QLocale::ShortFormat),
                 loc.toString(FinExercice, QLocale::ShortFormat)));

    // The end day itself is inside the year, so the check passes and no second box appears.
    FinExercice = today;
    EXPECT_NO_THROW(CheckAccessLevel(1));
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(RoutinesAccess, TheFiscalYearCheckComparesWholeDates)
{
    struct Case {
        QDate start, end, date;
        bool passes;
    };
    // A missing start, or the day-0 date on both ends, means no fiscal year, and any date passes.
    // A start with no end lets nothing pass.
    const Case cases[] = {
        {QDate(2024, 1, 1), QDate(2024, 6, 30), QDate(2024, 9, 1), false},   // right year, after the end
        {QDate(2024, 3, 1), QDate(2024, 12, 31), QDate(2024, 2, 28), false}, // right year, before the start
        {QDate(2024, 1, 1), QDate(2024, 12, 31), QDate(2025, 3, 15), false},
        {QDate(2024, 1, 1), QDate(2024, 6, 30), QDate(2024, 6, 30), true},
        {QDate(2024, 1, 1), QDate(2024, 6, 30), QDate(2024, 1, 1), true},
        {QDate(2024, 7, 1), QDate(2025, 6, 30), QDate(2025, 2, 1), true}, // over two calendar years
        {QDate(), QDate(2024, 6, 30), QDate(2030, 1, 1), true},           // no fiscal year set
        {zeroDate(), zeroDate(), QDate(2030, 1, 1), true},                // day 0: none either
        {QDate(2024, 1, 1), QDate(), QDate(2024, 2, 1), false},           // no end: nothing passes
    };
    for (const Case &c : cases) {
        DebutExercice = c.start;
        FinExercice = c.end;
        boxes.clear();
        // passed stays true unless the check aborts, which lets each case report its outcome
        // without stopping the loop.
        bool passed = true;
        try {
            CheckFiscalYearDate(c.date);
        } catch (const tdv::SilentAbort &) {
            passed = false;
        }
        EXPECT_EQ(passed, c.passes) << c.date.toString(Qt::ISODate).toStdString() << " in "
                                    << c.start.toString(Qt::ISODate).toStdString() << ".."
                                    << c.end.toString(Qt::ISODate).toStdString();
        // Each refused date gives exactly one box, and each accepted one gives none.
        EXPECT_EQ(boxes.size(), c.passes ? 0 : 1);
    }
}

TEST_F(RoutinesAccess, ConnectedUsersAreCountedOnTheCommonDatabase)
{
    // A session is opened before counting.
    folder->session(QStringLiteral("MaSession"));
    Database &common = folder->common();
    // Every existing user is marked disconnected so the count starts from 0.
    common.exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
    EXPECT_EQ(HowManyUsersConnected(), 0);
    for (int i = 0; i < 3; ++i)
        common.exec(QStringLiteral("INSERT INTO users (Number, UserName, Connected) VALUES (?, ?, ?)"),
                    {100 + i, QStringLiteral("u%1").arg(i), true});
    common.exec(QStringLiteral("INSERT INTO users (Number, UserName, Connected) VALUES (200, 'off', ?)"),
                {false});
    // Three connected rows are counted. User 200 is disconnected and is left out.
    EXPECT_EQ(HowManyUsersConnected(), 3);
    EXPECT_TRUE(boxes.isEmpty());

    // Without the users table the query fails. The count falls back to 0, an "Erreur" box is
    // shown, and the log names the routine and its SQL.
    common.exec(QStringLiteral("DROP TABLE users"));
    EXPECT_EQ(HowManyUsersConnected(), 0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Erreur"));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Module : uRoutine.HowManyUsersConnected : SELECT "
                                                   "COUNT(CONNECTED) FROM USERS WHERE CONNECTED= :param1")));
}

// Adds a company-database table Essai with the single row A1 and an open Table on it.
class RoutinesEditing : public RoutinesAccess {
protected:
    void SetUp() override
    {
        RoutinesAccess::SetUp();
        Database &db = folder->company();
        db.exec(QStringLiteral("CREATE TABLE Essai (Code VARCHAR(10) PRIMARY KEY, Nom VARCHAR(30))"));
        db.exec(QStringLiteral("INSERT INTO Essai VALUES ('A1', 'un')"));
        table = std::make_unique<Table>(&db, QStringLiteral("Essai"));
        table->open();
    }
    void TearDown() override
    {
        // The table is released before the base teardown.
        table.reset();
        RoutinesAccess::TearDown();
    }
    std::unique_ptr<Table> table;
};

TEST_F(RoutinesEditing, StateMessagesRefuseOnlyWhileEditing)
{
    // Browse: nothing at all.
    EXPECT_NO_THROW(ShowAlreadyEditing(*table));
    // False in browse mode means there is nothing to confirm and the form may close.
    EXPECT_FALSE(ConfirmLeaveEditMode(*table));
    EXPECT_NO_THROW(ShowManualNumberRefused(*table));
    EXPECT_TRUE(boxes.isEmpty());

    table->insert();
    EXPECT_THROW(ShowAlreadyEditing(*table), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Information"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("La table est déjà en mode insertion.\nVous devez sauvegarder."));
    table->cancel();

    table->edit();
    // Language 2 still gives the French text for this message.
    Language = 2; // French texts only
    EXPECT_THROW(ShowAlreadyEditing(*table), tdv::SilentAbort);
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("La table est déjà en mode modification.'Vous devez sauvegarder."));

    answer = tdv::ui::mrNo;
    // Answering No returns true, which keeps the form in edit mode.
    EXPECT_TRUE(ConfirmLeaveEditMode(*table)) << "No keeps the form open";
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Warning"));
    EXPECT_EQ(boxes.last().buttons, tdv::ui::Buttons::YesNo);
    answer = tdv::ui::mrYes;
    EXPECT_FALSE(ConfirmLeaveEditMode(*table));

    const qsizetype before = boxes.size();
    // With manual numbers allowed, the refusal is skipped entirely.
    AllowInputCode = true;
    EXPECT_NO_THROW(ShowManualNumberRefused(*table));
    EXPECT_EQ(boxes.size(), before);
    AllowInputCode = false;
    Language = 1;
    EXPECT_THROW(ShowManualNumberRefused(*table), tdv::SilentAbort);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Impossible"));
    EXPECT_TRUE(
        boxes.last().text.startsWith(QStringLiteral("La saisie manuelle du numéro n'est pas autorisée.")));
}

TEST_F(RoutinesAccess, PeriodsAndPositiveValues)
{
    struct Case {
        QDate start, end;
        bool ok;
        const char *text;
    };
    const QDate d(2024, 5, 10);
    // Equal start and end dates form a valid period. A missing or day-0 start, a missing end, or
    // an end before the start each fail with their own message.
    const Case cases[] = {
        {d, d, true, ""},
        {d, d.addDays(1), true, ""},
        {QDate(), d, false, "Veuillez renseigner la date début de l'interval."},
        {zeroDate(), d, false, "Veuillez renseigner la date début de l'interval."},
        {d, QDate(), false, "Veuillez renseigner la date fin de l'interval."},
        {d, d.addDays(-1), false, "La période est incorrecte, veuillez corriger."},
    };
    for (const Case &c : cases) {
        boxes.clear();
        EXPECT_EQ(CheckPeriod(c.start, c.end), c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].caption, QStringLiteral("Erreur"));
            EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.text));
        }
    }

    boxes.clear();
    // 0.001 is above zero and passes. Zero and negatives abort with the second argument as caption
    // and the first as text.
    EXPECT_NO_THROW(RequirePositive(QStringLiteral("Quantité ?"), QStringLiteral("Erreur"), 0.001));
    EXPECT_THROW(RequirePositive(QStringLiteral("Quantité ?"), QStringLiteral("Saisie"), 0),
                 tdv::SilentAbort);
    EXPECT_THROW(RequirePositive(QStringLiteral("Quantité ?"), QStringLiteral("Saisie"), -3),
                 tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Saisie"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Quantité ?"));
}

TEST_F(RoutinesAccess, TypedNumbersMustComeAfterTheLastOfTheFiscalYear)
{
    folder->session(QStringLiteral("MaSession"));
    Database &db = folder->company();
    DebutExercice = QDate(2024, 1, 1);
    FinExercice = QDate(2024, 12, 31);
    const QString table = QStringLiteral("facture.db");
    const QString num = QStringLiteral("NUM_FACT");
    const QString date = QStringLiteral("Date_Fact");

    // No invoice in the fiscal year: "XX0000", so any positive number passes.
    EXPECT_TRUE(IsAfterLastNumPiece(table, num, date, QStringLiteral("FC0001")));

    // Row 3 falls in 2023, outside the year, so FC0099 is ignored. The reference is FC0012, the
    // greatest number, even though FC0009 has the later date.
    const std::tuple<int, const char *, QDate> rows[] = {{1, "FC0012", QDate(2024, 2, 1)},
                                                         {2, "FC0009", QDate(2024, 3, 1)},
                                                         {3, "FC0099", QDate(2023, 12, 31)}};
    for (const auto &[id, number, day] : rows)
        db.exec(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact) VALUES (?, ?, ?)"),
                {id, QString::fromLatin1(number), day});
    struct Case {
        const char *typed;
        bool after;
    };
    // Only the digits are compared. "13" is 13 and "FC-0050/24" is 5024, both above 12, while
    // FC0012 and FC0010 are not.
    for (const Case &c : {Case{"FC0013", true}, Case{"FC0012", false}, Case{"FC0010", false},
                          Case{"13", true}, Case{"FC-0050/24", true}}) // digits 005024
        EXPECT_EQ(IsAfterLastNumPiece(table, num, date, QString::fromLatin1(c.typed)), c.after) << c.typed;
    EXPECT_TRUE(boxes.isEmpty());

    // "FC" has no digits, so a box is shown and the call aborts.
    EXPECT_THROW(IsAfterLastNumPiece(table, num, date, QStringLiteral("FC")), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("N° pièce"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Le numéro de la pièce n'est pas une valeur correcte"));

    // Names the schema does not know are refused before any SQL is built.
    for (const auto &[t, n, d] : {std::tuple{"Facture; DROP TABLE Facture", "Num_Fact", "Date_fact"},
                                  std::tuple{"Nowhere", "Num_Fact", "Date_fact"},
                                  std::tuple{"Facture", "Num_Fact) FROM Facture --", "Date_fact"},
                                  std::tuple{"Facture", "Num_Fact", "1=1 OR Date_fact"}}) {
        // Each combination must throw NotFound. If the call returns normally, the test fails and
        // names the names used.
        try {
            IsAfterLastNumPiece(QString::fromLatin1(t), QString::fromLatin1(n), QString::fromLatin1(d),
                                QStringLiteral("FC0100"));
            ADD_FAILURE() << t << " / " << n << " / " << d;
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::NotFound);
        }
    }
    // The Facture table still has its three rows, so no statement ran.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Facture")).toInt(), 3);
}

TEST_F(RoutinesEditing, OpenExecAndPostReportEngineErrors)
{
    Database &db = folder->company();
    Table missing(&db, QStringLiteral("Nowhere"));
    Query insert(&db, QStringLiteral("INSERT INTO Essai VALUES ('B2', 'deux')"));
    // The open fails, the statement still runs.
    EXPECT_FALSE(TryOpenOrExec(&missing, &insert, QStringLiteral("TfmTest.Ouvrir")));
    // The failed open gives one box and a log entry, yet the insert into Essai still ran.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Nom FROM Essai WHERE Code = 'B2'")).toString(),
              QStringLiteral("deux"));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Module : TfmTest.Ouvrir")));

    Table other(&db, QStringLiteral("Essai"));
    Query bad(&db, QStringLiteral("UPDATE Nowhere SET x = 1"));
    // The table opens and the statement fails. The result is false, but the opened table stays
    // active.
    EXPECT_FALSE(TryOpenOrExec(&other, &bad, QStringLiteral("TfmTest.Maj")));
    EXPECT_TRUE(other.isActive());
    // With nothing to open or run, it succeeds and shows no box.
    EXPECT_TRUE(TryOpenOrExec(nullptr, nullptr, QStringLiteral("rien")));
    EXPECT_EQ(boxes.size(), 2);

    // The refresh picks up the B2 row inserted above before editing.
    table->refresh();
    table->edit();
    table->fieldByName(QStringLiteral("Nom"))->setAsString(QStringLiteral("modifié"));
    EXPECT_TRUE(PostAndFlush(*table, QStringLiteral("TfmTest.Post")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Nom FROM Essai WHERE Code = 'A1'")).toString(),
              QStringLiteral("modifié"));

    table->append();
    // A1 is already the key, so posting fails. The call aborts after one more box and a log entry
    // naming the module.
    table->fieldByName(QStringLiteral("Code"))->setAsString(QStringLiteral("A1")); // key already used
    EXPECT_THROW(PostAndFlush(*table, QStringLiteral("TfmTest.Post")), tdv::SilentAbort);
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Module : TfmTest.Post")));
    // The failed append is cancelled so the table returns to browse mode before teardown.
    table->cancel();
}

} // namespace
