/*
 * Gives each dataset test a fresh Stock database in its own temporary folder, holding Article,
 * Commande, Detail_Commande and Compteur tables built through TableAdmin from compact field lists.
 * SetUp ensures a QCoreApplication exists, opens a uniquely named Session and the Database on it,
 * then creates the tables. TearDown releases the database before the session it points to. The
 * helpers run SQL on that database, insert articles, build unopened Table datasets and collect one
 * field's values by walking a dataset's cursor.
 */
#pragma once
// A database on a temporary folder with a few tables laid out as the engine
// stores them, for the dataset tests.

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "server_env.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tdv::db::testing {

// Creates a process-wide QCoreApplication only when none exists; argc and argv are static because
// Qt requires them to stay valid for the application's whole lifetime.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "platform_db_dataset_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        // The static local runs useTestServer once per process, on the first SetUp, and its value
        // is discarded.
        static const bool onServer = useTestServer();
        (void)onServer;
        ASSERT_TRUE(dir.isValid());
        // The counter gives every session in the process a distinct name: DataSetTest1 for the
        // first test, DataSetTest2 for the next.
        static int counter = 0;
        session = std::make_unique<Session>(QStringLiteral("DataSetTest%1").arg(++counter));
        db = std::make_unique<Database>(session.get(), QStringLiteral("Stock"));
        // The folder is set before open, so the database files land in the temporary directory.
        db->setDirectory(dir.path());
        db->open();
        // NomArticle is a case-insensitive index on the article name; the navigation tests sort
        // and search through it.
        makeTable("Article",
                  "Code_article VARCHAR(25), Nom_Article VARCHAR(80), PAMP MONEY, Actif BOOLEAN, "
                  "Date_Creation DATE, Qte DOUBLE, Famille SMALLINT, Num_Ligne INTEGER",
                  {primary({"Code_article"}), index("NomArticle", {"Nom_Article"}, true)});
        makeTable("Commande", "NUM_COMMANDE INTEGER, Client VARCHAR(30), Date_Cde DATE, Total MONEY",
                  {primary({"NUM_COMMANDE"})});
        makeTable(
            "Detail_Commande",
            "NUM_COMMANDE INTEGER, Num_Ligne SMALLINT, Code_article VARCHAR(25), Qte DOUBLE, PU MONEY",
            {primary({"NUM_COMMANDE", "Num_Ligne"}), index("NumCommande", {"NUM_COMMANDE", "Num_Ligne"})});
        makeTable(
            "Compteur",
            "Id AUTOINC, Libelle VARCHAR(20), Moment TIMESTAMP, Heure TIME, Photo GRAPHIC(0), Note TEXT", {});
    }

    void TearDown() override
    {
        // The database was built with a raw pointer to the session, so it is released first.
        db.reset();
        session.reset();
    }

    static IndexDef primary(const QStringList &fields)
    {
        IndexDef i;
        i.fields = fields;
        i.primary = true;
        return i;
    }
    static IndexDef index(const QString &name, const QStringList &fields, bool caseInsensitive = false)
    {
        IndexDef i;
        i.name = name;
        i.fields = fields;
        i.caseInsensitive = caseInsensitive;
        return i;
    }
    // Tables laid out through the engine, so that the same fixture runs on
    // SQLite files and on the server.
    void makeTable(const QString &name, const QString &fields, const QList<IndexDef> &indexes)
    {
        // Each comma-separated part is split at its first space: "Qte DOUBLE" gives the name Qte
        // and the declared type DOUBLE. fieldTypeFromDeclared converts that type and is also
        // handed d.size to fill.
        TableDef def;
        def.name = name;
        for (const QString &part : fields.split(QLatin1Char(','))) {
            const QString f = part.trimmed();
            const int space = int(f.indexOf(QLatin1Char(' ')));
            FieldDef d;
            d.name = f.left(space);
            d.type = fieldTypeFromDeclared(f.mid(space + 1), &d.size);
            def.fields << d;
        }
        def.indexes = indexes;
        TableAdmin::createTable(*db, def);
    }

    void exec(const char *sql, const QVariantList &params = {}) { db->exec(QString::fromUtf8(sql), params); }

    QVariant scalar(const char *sql, const QVariantList &params = {})
    {
        return db->scalar(QString::fromUtf8(sql), params);
    }

    int count(const char *table)
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table))).toInt();
    }

    void addArticle(const QString &code, const QString &name, double pamp = 0, int famille = 1)
    {
        db->exec(
            QStringLiteral("INSERT INTO Article(Code_article, Nom_Article, PAMP, Famille) VALUES (?,?,?,?)"),
            {code, name, pamp, famille});
    }

    // The returned Table is not opened, and an empty index name leaves its index unset.
    std::unique_ptr<Table> table(const QString &name, const QString &index = {})
    {
        auto t = std::make_unique<Table>(db.get(), name);
        if (!index.isEmpty())
            t->setIndexName(index);
        return t;
    }

    // Values of one field over the records, in dataset order.
    static QStringList column(DataSet &ds, const QString &field)
    {
        // Leaves the cursor at eof. Since eof is only set by stepping past the last record, the
        // last record is still collected: three articles give three strings.
        QStringList out;
        ds.first();
        while (!ds.eof()) {
            out << ds.fieldByName(field)->asString();
            ds.next();
        }
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<Database> db;
};

} // namespace tdv::db::testing
