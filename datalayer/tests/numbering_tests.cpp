// Document numbers, codes and identifiers: the numbering schemes on a fresh
// company folder each, and two processes numbering invoices at the same time.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFile>
#include <QProcess>
#include <QSet>

#include <functional>
#include <memory>

using namespace tdv::db;
using tdv::test::ProgramFolder;

namespace {

// A data module over a fresh company folder, with boxes recorded.
struct NumberingWorld {
    // Order matters: the application first, then a fresh company folder, then the module opened on
    // that company; finally every message box is recorded and answered with `answer`, so no box
    // ever waits on a user.
    NumberingWorld()
    {
        tdv::test::ensureApplication();
        folder = std::make_unique<ProgramFolder>();
        module = std::make_unique<TDataModule1>();
        module->mydb.setAliasName(QString::fromLatin1(ProgramFolder::CompanyAlias));
        module->mydb.open();
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return answer;
        });
    }
    ~NumberingWorld()
    {
        // The interceptor is cleared first, and the module is destroyed before the folder it
        // opened.
        tdv::ui::setMessageInterceptor({});
        module.reset();
        folder.reset();
    }
    Database &db() { return module->mydb; }
    int counter(const char *code)
    {
        // Reads the current value of one counter; with no row for that code, toInt gives 0.
        return db()
            .scalar(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = ?"),
                    {QString::fromLatin1(code)})
            .toInt();
    }
    void addCounter(const char *code, int value)
    {
        // Every counter added here is tied to the client invoice table.
        db().exec(QStringLiteral("INSERT INTO compteur (code_table, table_name, valeur) VALUES (?, ?, ?)"),
                  {QString::fromLatin1(code), QStringLiteral("facture_client"), value});
    }
    void addInvoice(int id, const char *number, QDate day, const char *table = "Facture")
    {
        // "Facture" rows take the line id; cancelled invoices go to Facture_annulee, and their id
        // argument is ignored.
        if (QLatin1String(table) == QLatin1String("Facture"))
            db().exec(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact) VALUES (?, ?, ?)"),
                      {id, QString::fromLatin1(number), day});
        else
            db().exec(QStringLiteral("INSERT INTO Facture_annulee (Num_Fact, Date_fact) VALUES (?, ?)"),
                      {QString::fromLatin1(number), day});
    }
    void addArticle(int id, const char *code)
    {
        db().exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article) VALUES (?, ?)"),
                  {id, QString::fromLatin1(code)});
    }

    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<TDataModule1> module;
    QList<tdv::ui::MessageRecord> boxes;
    // Every box is answered Yes unless a test changes this.
    int answer = tdv::ui::mrYes;
};

// Globals the numbering reads, put back after each case.
struct NumberingGlobals {
    // Resets in both the constructor and the destructor, so each case starts with the defaults and
    // leaves them behind.
    NumberingGlobals() { reset(); }
    ~NumberingGlobals() { reset(); }
    static void reset()
    {
        AllowInputCode = false;
        CheckSequentialCode = false;
        DebutExercice = FinExercice = QDate();
        Language = 1;
    }
};

const QDate kJune2024(2024, 6, 1);
const QString kRefused = QStringLiteral("<refused>");

// A counter number for a client invoice dated `day`, optionally typed.
QString invoiceNumber(TDataModule1 &m, const QString &typed = {}, QDate day = kJune2024)
{
    // The same prefix "FC" serves as both the counter code and the number prefix, with the counter
    // numbers checked against facture.num_fact within the year of date_fact.
    return m.GetNextNumPiece(QStringLiteral("facture"), QStringLiteral("num_fact"),
                             QStringLiteral("date_fact"), typed, QStringLiteral("FC"), QStringLiteral("FC"),
                             day);
}

struct Case {
    const char *name;
    std::function<void(NumberingWorld &)> setUp;
    std::function<QString(TDataModule1 &)> run;
    QString expected;      // kRefused: a box, then the silent abort
    int counterAfter = -1; // the "FC" counter afterwards; -1: not checked
};

} // namespace

TEST(Numbering, SchemesGiveTheNumbersOfTheirRules)
{
    const Case cases[] = {
        {"counter at 41 gives the next number with its prefix",
         [](NumberingWorld &w) { w.addCounter("FC", 41); }, [](TDataModule1 &m) { return invoiceNumber(m); },
         QStringLiteral("FC0042"), 42},
        {"counter at 9999 goes on with five digits", [](NumberingWorld &w) { w.addCounter("FC", 9999); },
         [](TDataModule1 &m) { return invoiceNumber(m); }, QStringLiteral("FC10000"), 10000},
        {"a counter without a row gives 1 and writes nothing", [](NumberingWorld &) {},
         [](TDataModule1 &m) {
             // With no counter row, two calls both give 1, which shows that nothing is written.
             const int first =
                 m.GetNextCompteur(QStringLiteral("FC"), QStringLiteral("FC"), {}, {}, {}, kJune2024);
             return QString::number(first) + QLatin1Char('/') +
                    QString::number(
                        m.GetNextCompteur(QStringLiteral("FC"), QStringLiteral("FC"), {}, {}, {}, kJune2024));
         },
         QStringLiteral("1/1")},
        {"the counter's number already used in the year is refused and the counter kept",
         [](NumberingWorld &w) {
             // The counter gives 42, which formats as FC0042; that number is already used in 2024,
             // so it is refused and the counter stays at 41.
             w.addCounter("FC", 41);
             w.addInvoice(1, "FC0042", QDate(2024, 1, 15));
         },
         [](TDataModule1 &m) { return invoiceNumber(m); }, kRefused, 41},
        {"GetNextCompteur refuses a value used in the year",
         [](NumberingWorld &w) {
             // The counter gives 7; FC0007 is dated 31 Dec 2024, in the same year as the June 2024
             // date asked for.
             w.addCounter("FC", 6);
             w.addInvoice(1, "FC0007", QDate(2024, 12, 31));
         },
         [](TDataModule1 &m) {
             return QString::number(m.GetNextCompteur(QStringLiteral("FC"), QStringLiteral("FC"),
                                                      QStringLiteral("Facture"), QStringLiteral("Num_Fact"),
                                                      QStringLiteral("Date_fact"), kJune2024));
         },
         kRefused, 6},
        {"a typed number used in the same fiscal year is refused",
         [](NumberingWorld &w) {
             // AllowInputCode lets the caller type the number instead of taking the counter's.
             AllowInputCode = true;
             w.addCounter("FC", 41);
             w.addInvoice(1, "FC0007", QDate(2024, 3, 1));
         },
         [](TDataModule1 &m) { return invoiceNumber(m, QStringLiteral("FC0007")); }, kRefused, 41},
        {"the same typed number in another year is accepted and the counter not moved",
         [](NumberingWorld &w) {
             AllowInputCode = true;
             w.addCounter("FC", 41);
             w.addInvoice(1, "FC0007", QDate(2024, 3, 1));
         },
         [](TDataModule1 &m) { return invoiceNumber(m, QStringLiteral("FC0007"), QDate(2025, 2, 1)); },
         QStringLiteral("FC0007"), 41},
        {"lowest free code fills the gap",
         [](NumberingWorld &w) {
             // AR0001, AR0002 and AR0004 are taken, so the first gap gives AR0003.
             w.addArticle(1, "AR0001");
             w.addArticle(2, "AR0002");
             w.addArticle(3, "AR0004");
         },
         [](TDataModule1 &m) {
             return m.GetNextCode(QStringLiteral("database"), QStringLiteral("ARTICLE"),
                                  QStringLiteral("CODE_ARTICLE"), QStringLiteral("AR"));
         },
         QStringLiteral("AR0003")},
        {"lowest free code below the smallest one in use; other prefixes do not count",
         [](NumberingWorld &w) {
             // The smallest AR code is AR0003, and the result is AR0002. XY0001 and "ARTICLE" are
             // ignored, and the table and field names are accepted in any letter case.
             w.addArticle(1, "AR0003");
             w.addArticle(2, "AR0004");
             w.addArticle(3, "XY0001");
             w.addArticle(4, "ARTICLE");
         },
         [](TDataModule1 &m) {
             return m.GetNextCode({}, QStringLiteral("Article"), QStringLiteral("Code_article"),
                                  QStringLiteral("AR"));
         },
         QStringLiteral("AR0002")},
        {"lowest free code of an empty table", [](NumberingWorld &) {},
         [](TDataModule1 &m) {
             // An empty table gives the first code with four digits.
             return m.GetNextCode({}, QStringLiteral("Depot"), QStringLiteral("Code_depot"),
                                  QStringLiteral("DP"));
         },
         QStringLiteral("DP0001")},
        {"movement key of an empty table", [](NumberingWorld &) {},
         [](TDataModule1 &m) {
             // An empty movement table gives 1, padded to six digits.
             return m.NextKeyNumber({}, QStringLiteral("MVT_STK"), QStringLiteral("NUM_MVT"), {});
         },
         QStringLiteral("000001")},
        {"movement keys compare as numbers past 999999",
         [](NumberingWorld &w) {
             // As text "999999" would sort above "1000000"; compared as numbers, the greatest is
             // 1000000, so the next key is 1000001 with no padding.
             for (const char *k : {"009999", "999999", "1000000", "000123"})
                 w.db().exec(QStringLiteral("INSERT INTO Mvt_Stk (Num_Mvt) VALUES (?)"),
                             {QString::fromLatin1(k)});
         },
         [](TDataModule1 &m) {
             return m.NextKeyNumber({}, QStringLiteral("MVT_STK"), QStringLiteral("NUM_MVT"), {});
         },
         QStringLiteral("1000001")},
        {"greatest plus one of an empty line table", [](NumberingWorld &) {},
         [](TDataModule1 &m) {
             // The max of an empty table gives 1.
             return QString::number(
                 m.GetNextNumber(QStringLiteral("select max(num_ligne) as numero from detail_commande")));
         },
         QStringLiteral("1")},
        {"invoice number of a conversion skips the cancelled numbers of the year",
         [](NumberingWorld &w) {
             // GetNextNumFacture takes no date, so the invoices use this year's date to count. The
             // Codification row supplies the prefix FC.
             const int year = QDate::currentDate().year();
             w.db().exec(QStringLiteral("INSERT INTO Codification (Code_facture_client) VALUES ('FC')"));
             w.addInvoice(1, "FC0012", QDate(year, 1, 10));
             w.addInvoice(2, "FC0090", QDate(year - 1, 5, 10)); // last year's numbers do not count
             // The highest number this year is 15 (cancelled) against 12 (issued); last year's 90
             // is left out, so the result is 16.
             w.addInvoice(0, "FC0015", QDate(year, 2, 1), "Facture_annulee");
         },
         [](TDataModule1 &m) { return m.GetNextNumFacture(); }, QStringLiteral("FC0016")},
    };

    // Each case gets fresh globals and a fresh folder; w is declared last, so it is destroyed
    // before the globals are reset.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NumberingGlobals globals;
        NumberingWorld w;
        c.setUp(w);
        QString got;
        // A SilentAbort out of the call is recorded as kRefused, so refusals compare like any
        // other result.
        try {
            got = c.run(*w.module);
        } catch (const tdv::SilentAbort &) {
            got = kRefused;
        }
        EXPECT_EQ(got, c.expected);
        // A refusal always says why; a number given shows nothing.
        EXPECT_EQ(w.boxes.size(), c.expected == kRefused ? 1 : 0);
        if (c.counterAfter >= 0)
            EXPECT_EQ(w.counter("FC"), c.counterAfter);
    }
}

TEST(Numbering, RefusalsNameTheNumberAndTheOrderCheckAsksOutsideTheLock)
{
    NumberingGlobals globals;
    NumberingWorld w;
    // The counter gives 5, and FC0005 is already used in 2024.
    w.addCounter("FC", 4);
    w.addInvoice(1, "FC0005", QDate(2024, 2, 1));
    EXPECT_THROW(invoiceNumber(*w.module), tdv::SilentAbort);
    ASSERT_EQ(w.boxes.size(), 1);
    EXPECT_EQ(w.boxes[0].caption, QStringLiteral("Impossible"));
    // The refusal text ends with the number it refused.
    EXPECT_TRUE(w.boxes[0].text.endsWith(QStringLiteral(" : FC0005"))) << w.boxes[0].text;
    // The refusal leaves no transaction open.
    EXPECT_FALSE(w.db().inTransaction());

    // The counter set below the last number of the fiscal year: the user is
    // asked, and no transaction is open while the question is up.
    CheckSequentialCode = true;
    DebutExercice = QDate(2024, 1, 1);
    FinExercice = QDate(2024, 12, 31);
    // Counter 1 is below FC0005, the last number of the fiscal year, which sets off the order
    // check.
    w.db().exec(QStringLiteral("UPDATE compteur SET valeur = 1 WHERE code_table = 'FC'"));
    bool lockedWhileAsking = true;
    // Replaces the interceptor so that it also records whether a transaction was open while the
    // question was shown.
    tdv::ui::setMessageInterceptor([&](const tdv::ui::MessageRecord &m) {
        w.boxes.append(m);
        lockedWhileAsking = w.db().inTransaction();
        return w.answer;
    });
    // Answering No aborts the call and leaves the counter at 1.
    w.answer = tdv::ui::mrNo;
    EXPECT_THROW(invoiceNumber(*w.module), tdv::SilentAbort);
    ASSERT_EQ(w.boxes.size(), 2);
    EXPECT_EQ(w.boxes[1].buttons, tdv::ui::Buttons::YesNo);
    EXPECT_FALSE(lockedWhileAsking);
    EXPECT_EQ(w.counter("FC"), 1);

    w.answer = tdv::ui::mrYes;
    // Answering Yes takes 2; FC0002 is free, so it is accepted and the counter moves to 2.
    EXPECT_EQ(invoiceNumber(*w.module), QStringLiteral("FC0002"));
    EXPECT_EQ(w.counter("FC"), 2);
}

TEST(Numbering, NamesOutsideTheSchemaAreRefusedBeforeAnySql)
{
    NumberingGlobals globals;
    NumberingWorld w;
    w.addArticle(1, "AR0001");
    QString out;
    // Returns true only for an EngineError with code NotFound; a call that does not throw gives
    // false, and other exceptions pass through.
    const auto refused = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const EngineError &e) {
            return e.code() == ErrorCode::NotFound;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] {
        out = w.module->GetNextCode({}, QStringLiteral("Article; DROP TABLE Article"),
                                    QStringLiteral("Code_article"), QStringLiteral("AR"));
    }));
    EXPECT_TRUE(refused([&] {
        out = w.module->NextKeyNumber({}, QStringLiteral("Mvt_Stk"),
                                      QStringLiteral("Num_Mvt) FROM Article --"), {});
    }));
    EXPECT_TRUE(refused([&] {
        w.module->NumPieceExistsInYear(QStringLiteral("Facture"), QStringLiteral("Num_Fact"),
                                       QStringLiteral("1=1 OR Date_fact"), QStringLiteral("FC0001"),
                                       kJune2024);
    }));
    // The one Article row is still there, so none of the rejected names reached the table.
    EXPECT_EQ(w.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Article")).toInt(), 1);
}

TEST(Numbering, TwoProcessesNeverTakeTheSameInvoiceNumber)
{
    NumberingGlobals globals;
    NumberingWorld w;
    w.addCounter("FC", 0);
    // Each worker takes 200 numbers, 400 in all, starting from counter 0.
    constexpr int kEach = 200;

    // Both workers open the folder, then start numbering at the same moment.
    const QString goFile = w.folder->root() + QStringLiteral("/go");
    // SAVE_WORKER_PATH names the worker program; its arguments are the mode, the program folder,
    // the company path, the count and the file that starts it.
    QProcess workers[2];
    for (QProcess &p : workers) {
        p.setProgram(QStringLiteral(SAVE_WORKER_PATH));
        p.setArguments({QStringLiteral("numbers"), w.folder->root(), w.folder->companyPath(),
                        QString::number(kEach), goFile});
        p.start();
    }
    for (QProcess &p : workers) {
        // Each worker must print "ready" before the go file is created, and each read waits up to
        // 60 s.
        while (!p.canReadLine())
            ASSERT_TRUE(p.waitForReadyRead(60000)) << QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.readLine().trimmed(), QByteArray("ready"));
    }
    // Creating the go file releases both workers at once.
    QFile go(goFile);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();

    QSet<QString> numbers;
    int total = 0;
    for (QProcess &p : workers) {
        ASSERT_TRUE(p.waitForFinished(180000));
        ASSERT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError());
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Each worker prints one number per line, one for each number it took.
        EXPECT_EQ(lines.size(), kEach);
        total += int(lines.size());
        for (const QString &n : lines)
            numbers.insert(n.trimmed());
    }
    EXPECT_EQ(total, 2 * kEach);
    // The set is as large as the total only if no number was given twice.
    EXPECT_EQ(numbers.size(), 2 * kEach);
    // Between them the workers took exactly FC0001 through FC0400, and the counter ends at 400.
    EXPECT_TRUE(numbers.contains(QStringLiteral("FC0001")));
    EXPECT_TRUE(numbers.contains(QStringLiteral("FC0400")));
    EXPECT_EQ(w.counter("FC"), 2 * kEach);
}
