/*
 * Gives each UI test a fresh database in its own temporary folder, seeded with three clients and
 * three countries, plus an open Client table and a data source over it. SetUp builds the session,
 * database, schema, rows and table in that order. TearDown destroys them in reverse, so widgets
 * and data sources go before the table and database they point at. BoxCapture is not part of the
 * fixture: a test declares one as a local, and it records the boxes shown while it lives.
 */
#pragma once
// A database on a temporary folder with a client table and a country table,
// open tables on them, and the message boxes captured instead of shown.

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tdv::ui::testing {

// Boxes shown during a test, answered with `answer`.
class BoxCapture {
public:
    // Installs an interceptor for the object's lifetime. Each box is appended to `boxes`, and the
    // current `answer` is returned in place of a user's choice, so a test may change `answer`
    // between boxes.
    BoxCapture()
    {
        setMessageInterceptor([this](const MessageRecord &m) {
            boxes.append(m);
            return answer;
        });
    }
    // The interceptor captures `this`, so it is cleared on destruction rather than left pointing
    // at a destroyed object.
    ~BoxCapture() { setMessageInterceptor({}); }
    QList<MessageRecord> boxes;
    int answer = mrOk;
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        i18n::setLanguage(1);
        ASSERT_TRUE(dir.isValid());
        // A counter kept across tests gives each session a distinct name (UiTest1, UiTest2 and so
        // on), so a test's session never takes the name of an earlier one.
        static int counter = 0;
        session = std::make_unique<db::Session>(QStringLiteral("UiTest%1").arg(++counter));
        db = std::make_unique<db::Database>(session.get(), QStringLiteral("Stock"));
        db->setDirectory(dir.path());
        db->open();
        exec("CREATE TABLE Client(Code VARCHAR(10), Nom VARCHAR(30), Solde MONEY, Actif BOOLEAN, "
             "Naissance DATE, Pays VARCHAR(5), Num INTEGER, Photo GRAPHIC(0), Note TEXT)");
        exec("CREATE UNIQUE INDEX \"Client#pk\" ON Client(Code)");
        exec("CREATE TABLE Pays(Code VARCHAR(5), Nom VARCHAR(30))");
        exec("CREATE UNIQUE INDEX \"Pays#pk\" ON Pays(Code)");
        addClient("C1", "Dupont", 1234.5, true, QDate(1980, 5, 17), "FR", 1);
        // Martin gets an invalid QVariant for the birth date, which addClient turns into a null
        // Naissance.
        addClient("C2", "Martin", -12.25, false, QVariant(), "DZ", 2);
        addClient("C3", "Zidane", 0, true, QDate(1899, 12, 30), "FR", 3);
        exec("INSERT INTO Pays(Code, Nom) VALUES ('DZ', 'Algérie'), ('FR', 'France'), ('TN', 'Tunisie')");

        clients = std::make_unique<db::Table>(db.get(), QStringLiteral("Client"));
        clients->open();
        dsClient = std::make_unique<DataSource>(clients.get());
    }

    void TearDown() override
    {
        // Reset in reverse of creation. The host window goes first, since controls in it may refer
        // to dsClient; then the data source goes before the table it wraps, and the database
        // before its session.
        host.reset();
        dsClient.reset();
        clients.reset();
        db.reset();
        session.reset();
        // Language goes back to 1 so that a test which switched it does not affect the next one.
        i18n::setLanguage(1);
    }

    void exec(const char *sql, const QVariantList &params = {}) { db->exec(QString::fromUtf8(sql), params); }
    QVariant scalar(const char *sql, const QVariantList &params = {})
    {
        return db->scalar(QString::fromUtf8(sql), params);
    }

    void addClient(const QString &code, const QString &nom, double solde, bool actif,
                   const QVariant &naissance, const QString &pays, int num)
    {
        // Dates are sent as ISO text (1980-05-17 for Dupont), and an invalid naissance becomes a
        // null parameter; actif is sent as 1 or 0.
        QVariant date = naissance.isValid() ? QVariant(naissance.toDate().toString(Qt::ISODate)) : QVariant();
        db->exec(QStringLiteral("INSERT INTO Client(Code, Nom, Solde, Actif, Naissance, Pays, Num) "
                                "VALUES (?,?,?,?,?,?,?)"),
                 {code, nom, solde, actif ? 1 : 0, date, pays, num});
    }

    // A shown, active window to put controls in (focus needs one).
    QWidget *window()
    {
        // Created on first use only, so every call within a test returns the same host until
        // TearDown resets it.
        if (!host) {
            host = std::make_unique<QWidget>();
            host->resize(400, 300);
        }
        return host.get();
    }
    void activate()
    {
        // Precondition: window() has already been called, since host is dereferenced here without
        // a check.
        host->show();
        QApplication::setActiveWindow(host.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    db::Field *field(const char *name) { return clients->fieldByName(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    std::unique_ptr<db::Session> session;
    std::unique_ptr<db::Database> db;
    std::unique_ptr<db::Table> clients;
    std::unique_ptr<DataSource> dsClient;
    std::unique_ptr<QWidget> host;
};

} // namespace tdv::ui::testing
