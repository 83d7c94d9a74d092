#include "datalayer/schema/FolderUpgrade.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/DocumentKind.h"
#include "datalayer/schema/Numbering.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <climits>
#include <functional>

using namespace tdv::db;

namespace {

using tdv::data::commonSchema;
using tdv::data::companySchema;

const QString kUpdateTableLabel = QStringLiteral("TMainForm.UpdateTable ---- ");
const QString kModule = QStringLiteral("FolderUpgrade");

// A refused statement: error log, warning beep and error box; the caller goes on.
void reportRefusal(const QString &message, const QString &statement)
{
    WriteErrorLog(message, kUpdateTableLabel + statement);
    tdv::ui::warningBeep();
    tdv::ui::messageBox(tdv::i18n::byLanguage(QStringLiteral("Erreur"), QStringLiteral("Error")),
                        message + QLatin1Char('\r'), tdv::ui::Icon::Error);
}

QString text(const char *key, const char *french)
{
    return tdv::i18n::message(kModule, QString::fromLatin1(key), QString::fromUtf8(french));
}

const TableDef &schemaTable(const SchemaSet &schema, const QString &table)
{
    const TableDef *def = schema.table(table);
    if (!def)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Table %1 has no definition").arg(table),
                          table);
    return *def;
}

FieldDef schemaField(const SchemaSet &schema, const QString &table, const QString &field)
{
    const FieldDef *f = schemaTable(schema, table).field(field);
    if (!f)
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("Field %1 of %2 has no definition").arg(field, table), table);
    return *f;
}

using Fill = QPair<QString, QVariant>;

// One run of the upgrade over a folder database.
class Upgrader {
public:
    explicit Upgrader(Database &folder) : db_(folder) {}

    void run();
    // The steps that run at every opening, also on a folder already current.
    void everyOpening();

    // ---- probes: a table the folder lacks raises NotFound ---------------------
    bool hasTable(const QString &table) const { return db_.tableExists(table); }
    bool hasField(const QString &table, const QString &field) const { return db_.fieldExists(table, field); }
    bool hasIndex(const QString &table, const QString &index) const
    {
        for (const IndexDef &i : db_.indexDefs(table))
            if (i.name.compare(index, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    FieldDef folderField(const QString &table, const QString &field) const
    {
        return fieldOf(db_, table, field);
    }
    static FieldDef fieldOf(Database &db, const QString &table, const QString &field)
    {
        for (const FieldDef &f : db.fieldDefs(table))
            if (f.name.compare(field, Qt::CaseInsensitive) == 0)
                return f;
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("Field %1 not found in table %2").arg(field, table), table);
    }

    // ---- units of work ------------------------------------------------------
    // Runs `body` as one transaction on `db` (the folder by default). The
    // first refused statement rolls all of it back and is reported; false then.
    bool unit(const std::function<void()> &body, Database *db = nullptr)
    {
        Database &on = db ? *db : db_;
        statement_.clear();
        QCoreApplication::processEvents();
        try {
            Transaction tx(on);
            body();
            tx.commit();
            return true;
        } catch (const EngineError &e) {
            reportRefusal(e.message(), statement_);
            failed_ = true;
            return false;
        }
    }
    // A step whose probe may meet a table the folder cannot open: that skips
    // the step and the upgrade goes on.
    void guarded(const std::function<void()> &step)
    {
        try {
            step();
        } catch (const std::exception &) {
            failed_ = true;
        }
    }
    // Whether a patch was refused or skipped: the folder is not current then,
    // and the next opening runs the upgrade again.
    bool failed() const { return failed_; }

    void exec(const QString &sql, const QVariantList &params = {}, Database *db = nullptr)
    {
        statement_ = sql;
        (db ? *db : db_).exec(sql, params);
    }
    // A patch takes charge of these fields: the final completion from the
    // schema leaves them to it, even when the patch was refused, so that it
    // runs again (with its values) at the next opening.
    void claim(const QString &table, const QStringList &fields)
    {
        for (const QString &f : fields)
            claimed_.insert(stripTableExtension(table).toLower() + QLatin1Char('|') + f.toLower());
    }
    // A patch rebuilds this table: the completion leaves it alone.
    void claimTable(const QString &table) { claim(table, {QStringLiteral("*")}); }
    bool claimed(const QString &table, const QString &field) const
    {
        return claimed_.contains(stripTableExtension(table).toLower() + QLatin1Char('|') + field.toLower());
    }

    // Adds the fields of `table` it lacks, with the schema's types.
    void add(const QString &table, const QStringList &fields, Database *db = nullptr,
             const SchemaSet &schema = companySchema())
    {
        Database &on = db ? *db : db_;
        if (!db)
            claim(table, fields);
        for (const QString &name : fields) {
            if (on.fieldExists(table, name))
                continue;
            const FieldDef f = schemaField(schema, table, name);
            statement_ = QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                             .arg(table, f.name, declaredSqlType(f.type, f.size));
            TableAdmin::addField(on, table, f);
            if (f.type == FieldType::AutoInc)
                numberRows(on, table, f.name);
        }
    }
    // Gives the empty values of a field a first value; what a folder already
    // holds is kept.
    void fillEmpty(const QString &table, const QString &field, const QVariant &value, Database *db = nullptr)
    {
        exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 IS NULL").arg(table, field), {value}, db);
    }
    // When `probe` is missing from `table`: the fields added and their empty
    // values filled, as one unit.
    void addWhenMissing(const QString &table, const QString &probe, const QStringList &fields,
                        const QList<Fill> &fills = {})
    {
        claim(table, fields);
        guarded([&] {
            if (hasField(table, probe))
                return;
            unit([&] {
                add(table, fields);
                for (const Fill &f : fills)
                    fillEmpty(table, f.first, f.second);
            });
        });
    }
    void createIndexWhenMissing(const QString &table, const QString &index)
    {
        const IndexDef *def = schemaTable(companySchema(), table).index(index);
        if (!def)
            throw EngineError(ErrorCode::NotFound,
                              QStringLiteral("Index %1 of %2 has no definition").arg(index, table));
        if (hasIndex(table, index))
            return;
        const IndexDef idx = *def;
        unit([&] {
            statement_ =
                QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(idx.name, table, idx.fields.join(u','));
            TableAdmin::createIndex(db_, db_.canonicalTableName(table), idx);
        });
    }

    // An autoincrement field added to a table that has rows: the rows get
    // 1, 2, 3... in the order of the primary index, as new rows would.
    void numberRows(Database &db, const QString &table, const QString &field)
    {
        statement_ = QStringLiteral("UPDATE %1 SET %2").arg(table, field);
        Table t(&db, table);
        t.open();
        int n = 0;
        for (t.first(); !t.eof(); t.next()) {
            t.edit();
            t.fieldByName(field)->setValue(++n);
            t.post();
        }
        t.close();
    }

    // A field whose type was `from` gets the schema's type, rows kept.
    void retype(const QString &table, const QString &field, FieldType from)
    {
        if (folderField(table, field).type != from)
            return;
        Table t(&db_, table);
        t.setExclusive(true);
        t.open();
        FieldChangeDescriptor change;
        change.type = schemaField(companySchema(), table, field).type;
        ChangeFieldType(t, field, change);
    }

    // Rebuilds a table without some fields, rows kept.
    void dropFields(const QString &table, const QStringList &fields)
    {
        TableDef def;
        def.name = db_.canonicalTableName(table);
        auto dropped = [&](const QString &name) {
            for (const QString &f : fields)
                if (f.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        for (const FieldDef &f : db_.fieldDefs(def.name))
            if (!dropped(f.name))
                def.fields << f;
        for (const IndexDef &i : db_.indexDefs(def.name)) {
            bool keep = true;
            for (const QString &f : i.fields)
                keep = keep && !dropped(f);
            if (keep)
                def.indexes << i;
        }
        statement_ = QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, fields.join(QStringLiteral(", ")));
        // The table's own unique indexes come back, so no row can be refused;
        // should one be, nothing of the rebuild stays.
        if (TableAdmin::rebuildTable(db_, def) > 0)
            throw EngineError(ErrorCode::KeyViolation,
                              QStringLiteral("Rebuilding %1 would lose rows").arg(def.name), table);
    }

    void migrateArtFour();
    void recomputeOrderedQuantities();
    void clearOrderedQuantities();
    void initFactureAchatCharges();
    void renumberReglements();
    void ensureCounterRows();
    void fillEmptyStockStages();
    void createCounters();
    void widenEmails();
    static bool narrowerThanSchema(Database &db, const QString &table, const QString &field,
                                   const SchemaSet &schema);
    void widen(Database &db, const QString &table, const QString &field, const SchemaSet &schema);
    void completeFromSchema();
    void guardTextLengths();

private:
    Database &db_;
    QString statement_;
    QSet<QString> claimed_; // "table|field", lower case
    bool failed_ = false;
};

// An older supplier-article table kept the article code instead of its id:
// its rows move into the current layout, each article code turned into the
// id of its article (exact code first, then without regard to case). Rows
// whose code matches no article keep an empty id rather than being lost.
void Upgrader::migrateArtFour()
{
    const TableDef &def = schemaTable(companySchema(), QStringLiteral("Art_Four"));
    const QString old = db_.canonicalTableName(def.name);
    auto alone = db_.acquireOpenLock(old, true);
    QStringList have;
    for (const FieldDef &f : db_.fieldDefs(old))
        have << f.name;
    auto oldName = [&](const QString &field) {
        for (const QString &h : have)
            if (h.compare(field, Qt::CaseInsensitive) == 0)
                return h;
        return QString();
    };
    TableDef fresh = def;
    fresh.name = def.name + QStringLiteral("__new");
    fresh.indexes.clear();
    fresh.fields = def.currentFields();
    fresh.added.clear();
    // Made through the engine, so that on the server the table gets its
    // column types, its names as defined and its record addresses.
    statement_ = TableAdmin::createTableSql(fresh);
    TableAdmin::createTable(db_, fresh);
    QStringList cols, exprs;
    const QString code = oldName(QStringLiteral("code_article"));
    for (const FieldDef &f : fresh.fields) {
        const QString from = oldName(f.name);
        if (!from.isEmpty()) {
            cols << Database::quote(f.name);
            exprs << QStringLiteral("o.") + Database::quote(from);
        } else if (f.name.compare(QLatin1String("ArticleId"), Qt::CaseInsensitive) == 0 && !code.isEmpty()) {
            const QString c = QStringLiteral("o.") + Database::quote(code);
            cols << Database::quote(f.name);
            exprs << QStringLiteral(
                         "COALESCE((SELECT MIN(a.Num_Ligne) FROM Article a WHERE a.Code_article = %1), "
                         "(SELECT MIN(a.Num_Ligne) FROM Article a WHERE lower(a.Code_article) = lower(%1)))")
                         .arg(c);
        }
    }
    exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 o")
             .arg(Database::quote(fresh.name), cols.join(QStringLiteral(", ")),
                  exprs.join(QStringLiteral(", ")), Database::quote(old)));
    exec(QStringLiteral("DROP TABLE %1").arg(Database::quote(old)));
    statement_ = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(fresh.name, def.name);
    TableAdmin::renameTable(db_, fresh.name, def.name);
    for (const IndexDef &idx : def.indexes) {
        statement_ = QStringLiteral("CREATE INDEX %1 ON %2")
                         .arg(idx.name.isEmpty() ? QStringLiteral("primary") : idx.name, def.name);
        TableAdmin::createIndex(db_, def.name, idx);
    }
}

// What is on order and the theoretical stock follow from the pending-stock
// rows: recomputed at every opening, they are right whatever the folder held.
void Upgrader::recomputeOrderedQuantities()
{
    const QString onOrder =
        QStringLiteral("UPDATE Article SET %1 = COALESCE((SELECT SUM(e.quantite) FROM encours_stock e "
                       "WHERE e.article_id = Article.Num_Ligne AND e.type_mvt = ?), 0)");
    exec(onOrder.arg(QStringLiteral("En_Cde_Client")), {QStringLiteral("S")});
    exec(onOrder.arg(QStringLiteral("En_Cde_Four")), {QStringLiteral("E")});
    exec(QStringLiteral(
        "UPDATE Article SET Theorique = COALESCE(Stock_actuel, 0) + En_Cde_Four - En_Cde_Client"));
}

// At every opening the quantities on order and the theoretical stock start
// from zero. Only rows that hold something else are written, so that an
// opening of a folder already cleared writes nothing.
void Upgrader::clearOrderedQuantities()
{
    exec(QStringLiteral("UPDATE Article SET Theorique = 0, En_Cde_Client = 0, En_Cde_Four = 0 WHERE "
                        "Theorique IS NULL OR Theorique <> 0 OR En_Cde_Client IS NULL OR En_Cde_Client <> 0 "
                        "OR En_Cde_Four IS NULL OR En_Cde_Four <> 0"));
}

void Upgrader::initFactureAchatCharges()
{
    exec(QStringLiteral("UPDATE Facture_Achat SET charge_ht = 0, charge_tva = 0, Comptabilisee = ? "
                        "WHERE Comptabilisee IS NULL"),
         {false});
    exec(QStringLiteral("UPDATE Facture_Achat SET autre_frais = 0 WHERE autre_frais IS NULL"));
    exec(QStringLiteral("UPDATE Facture_Achat SET tva_autre_frais = 0 WHERE tva_autre_frais IS NULL"));
}

void Upgrader::renumberReglements()
{
    statement_ = QStringLiteral("RenumberReglements");
    QString clientPrefix, supplierPrefix;
    {
        Table codes(&db_, QStringLiteral("Codification"));
        codes.open();
        codes.first();
        if (!codes.eof()) {
            clientPrefix = codes.fieldByName(QStringLiteral("Code_reg_client"))->asString();
            supplierPrefix = codes.fieldByName(QStringLiteral("Code_reg_four"))->asString();
        }
        codes.close();
    }

    Table clients(&db_, QStringLiteral("Reglement_Client"));
    Table suppliers(&db_, QStringLiteral("Reglement_Four"));
    clients.open();
    clients.first();
    if (!clients.eof() && clients.fieldByName(QStringLiteral("Num_Reg"))->asString().length() >= 8)
        return; // numbered in the current form already

    // Every new number first: one that cannot be made stops everything
    // before a single payment has changed.
    auto plan = [&](Table &t, const QString &prefix) {
        QStringList numbers;
        Field *num = t.fieldByName(QStringLiteral("Num_Reg"));
        const int width = num->size() > 0 ? num->size() : 8;
        for (t.first(); !t.eof(); t.next()) {
            const QString old = num->asString();
            const QString digits = GetSubString(old, QStringLiteral("N"));
            bool ok = false;
            const qlonglong value = digits.toLongLong(&ok);
            const QString fresh = prefix + QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0'));
            if (digits.isEmpty() || !ok || value > INT_MAX || fresh.length() > width)
                throw EngineError(ErrorCode::InvalidValue,
                                  text("strmsgPaymentNotRenumbered",
                                       "Le règlement n° « %1 » de la table %2 ne peut être renuméroté avec "
                                       "le préfixe « %3 ».\r"
                                       "Aucun règlement n'a été renuméroté.")
                                      .arg(old, t.tableName(), prefix),
                                  t.tableName());
            numbers << fresh;
        }
        return numbers;
    };
    auto apply = [&](Table &t, const QStringList &numbers) {
        Field *num = t.fieldByName(QStringLiteral("Num_Reg"));
        int i = 0;
        for (t.first(); !t.eof(); t.next()) {
            t.edit();
            num->setValue(numbers.value(i++));
            t.post();
        }
    };
    suppliers.open();
    const QStringList clientNumbers = plan(clients, clientPrefix);
    const QStringList supplierNumbers = plan(suppliers, supplierPrefix);
    statement_ = QStringLiteral("UPDATE Reglement_Client SET Num_Reg");
    apply(clients, clientNumbers);
    statement_ = QStringLiteral("UPDATE Reglement_Four SET Num_Reg");
    apply(suppliers, supplierNumbers);
    clients.close();
    suppliers.close();
}

// A folder without a counters table gets it with every kind's counter at 0.
void Upgrader::createCounters()
{
    const TableDef &def = schemaTable(companySchema(), QStringLiteral("compteur"));
    statement_ = TableAdmin::createTableSql(def, true);
    TableAdmin::createTable(db_, def, true);
    for (const tdv::data::DocumentCounter &k : tdv::data::documentCounters())
        exec(QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES (?, ?, ?)"),
             {k.tableName, k.code, 0});
}

// Every document kind has its counter row (codes compared exactly). A new
// reception counter starts at the number of receptions of the fiscal year
// that begins in the company parameters, so that numbering goes on after them.
void Upgrader::ensureCounterRows()
{
    for (const tdv::data::DocumentCounter &k : tdv::data::documentCounters()) {
        const QString code = k.code;
        if (db_.scalar(QStringLiteral("SELECT COUNT(*) FROM compteur WHERE code_table = ?"), {code}).toInt() >
            0)
            continue;
        int value = 0;
        if (code == QLatin1String("BR")) {
            try {
                Transaction counting(db_); // a savepoint: a failed count leaves nothing behind
                QDate start;
                {
                    Table p(&db_, QStringLiteral("Parametre"));
                    p.open();
                    p.first();
                    if (!p.eof())
                        start = p.fieldByName(QStringLiteral("Debut_exercice"))->asDate();
                    p.close();
                }
                if (start.isValid())
                    value =
                        db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Reception WHERE Date_Reception >= ? "
                                                  "AND Date_Reception < ?"),
                                   {QDate(start.year(), 1, 1), QDate(start.year() + 1, 1, 1)})
                            .toInt();
                counting.commit();
            } catch (const EngineError &) {
                value = 0;
            }
        }
        exec(QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES (?, ?, ?)"),
             {k.tableName, code, value});
    }
}

// Widens the e-mail addresses of clients and suppliers to 50 characters.
// Each table is rebuilt in place with its rows, both in one transaction: there
// is no moment at which an address is held outside its field.
void Upgrader::widenEmails()
{
    for (const char *t : {"Client", "Four"})
        widen(db_, QString::fromLatin1(t), QStringLiteral("E_MAIL"), companySchema());
}

// A text field narrower than the schema's gets the schema's width, the table
// rebuilt in place with its rows (inside the caller's unit).
bool Upgrader::narrowerThanSchema(Database &db, const QString &table, const QString &field,
                                  const SchemaSet &schema)
{
    const FieldDef want = schemaField(schema, table, field);
    const FieldDef have = fieldOf(db, table, field);
    return !(have.type == FieldType::Alpha && have.size >= want.size);
}

void Upgrader::widen(Database &db, const QString &table, const QString &field, const SchemaSet &schema)
{
    if (!narrowerThanSchema(db, table, field, schema))
        return;
    const FieldDef want = schemaField(schema, table, field);
    const FieldDef have = fieldOf(db, table, field);
    statement_ = QStringLiteral("ALTER TABLE %1 ALTER %2 %3")
                     .arg(table, have.name, declaredSqlType(want.type, want.size));
    FieldDef change;
    change.type = want.type;
    change.size = want.size;
    TableAdmin::changeField(db, table, have.name, change);
}

// Whether an index of the folder is the one the schema defines: the same
// fields in the same order, the same folding and direction.
bool sameIndex(const IndexDef &have, const IndexDef &want)
{
    if (have.fields.size() != want.fields.size())
        return false;
    for (qsizetype i = 0; i < have.fields.size(); ++i)
        if (have.fields[i].compare(want.fields[i], Qt::CaseInsensitive) != 0)
            return false;
    return have.caseInsensitive == want.caseInsensitive && have.descending == want.descending;
}

// Whatever the patches left out: every table of the schema the folder holds
// gets the fields and indexes it lacks, and an index defined otherwise than
// the schema says is made again.
void Upgrader::completeFromSchema()
{
    for (const TableDef &t : companySchema().tables()) {
        guarded([&] {
            if (!hasTable(t.name) || claimed(t.name, QStringLiteral("*")))
                return;
            QStringList fields;
            for (const FieldDef &f : t.currentFields())
                if (!claimed(t.name, f.name) && !hasField(t.name, f.name))
                    fields << f.name;
            const QList<IndexDef> have = db_.indexDefs(t.name);
            QList<IndexDef> indexes, remade;
            for (const IndexDef &want : t.indexes) {
                const IndexDef *found = nullptr;
                for (const IndexDef &h : have)
                    if (want.name.isEmpty() ? h.primary : h.name.compare(want.name, Qt::CaseInsensitive) == 0)
                        found = &h;
                if (!found) {
                    indexes << want;
                } else if (!want.primary && !sameIndex(*found, want)) {
                    // Defined otherwise in an older layout (a number made
                    // case-insensitive, which no lookup can use): made again.
                    remade << *found;
                    indexes << want;
                }
            }
            if (fields.isEmpty() && indexes.isEmpty())
                return;
            unit([&] {
                add(t.name, fields);
                const QString table = db_.canonicalTableName(t.name);
                for (const IndexDef &idx : remade) {
                    statement_ = QStringLiteral("DROP INDEX %1 ON %2").arg(idx.name, table);
                    TableAdmin::dropIndex(db_, table, idx);
                }
                for (const IndexDef &idx : indexes) {
                    statement_ = QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                     .arg(idx.name.isEmpty() ? QStringLiteral("primary") : idx.name, table,
                                          idx.fields.join(u','));
                    TableAdmin::createIndex(db_, table, idx);
                }
            });
        });
    }
}

// Older releases let SQLite keep a text longer than its field, which the
// server refuses: every table of the folder gets the guard that refuses it
// on SQLite too (values already stored stay as they are).
void Upgrader::guardTextLengths()
{
    for (const TableDef &t : companySchema().tables())
        guarded([&] {
            if (!hasTable(t.name))
                return;
            const QString table = db_.canonicalTableName(t.name);
            statement_ = QStringLiteral("CREATE TRIGGER ON %1").arg(table);
            unit([&] { TableAdmin::guardTextLengths(db_, table); });
        });
}

// Folders created without their stock stages (the columns existed but stayed
// empty, or were emptied beside the program) get the default stage; a value a
// user chose is kept. One row: cheap enough for every opening.
void Upgrader::fillEmptyStockStages()
{
    for (const char *f : {"VALIDATION_STOCK_VENTE", "VALIDATION_STOCK_ACHAT"})
        exec(QStringLiteral("UPDATE parametre SET %1 = ? WHERE %1 IS NULL OR TRIM(%1) = ''")
                 .arg(QString::fromLatin1(f)),
             {QString::fromLatin1(kDefaultStockStage)});
}

void Upgrader::everyOpening()
{
    unit([&] { clearOrderedQuantities(); });
    guarded([&] { unit([&] { fillEmptyStockStages(); }); });
    guarded([&] { unit([&] { initFactureAchatCharges(); }); });
    unit([&] { ensureCounterRows(); });
}

void Upgrader::run()
{
    // ---- autoincrement identifiers become plain integers, money rates floats
    guarded([&] {
        retype(QStringLiteral("commande_client"), QStringLiteral("COMMANDE_ID"), FieldType::AutoInc);
    });
    retype(QStringLiteral("facture"), QStringLiteral("NUM_LIGNE"), FieldType::AutoInc);
    retype(QStringLiteral("detail_avoir_four"), QStringLiteral("NUM_LIGNE"), FieldType::AutoInc);
    retype(QStringLiteral("avoir_four"), QStringLiteral("NUM_LIGNE"), FieldType::AutoInc);
    retype(QStringLiteral("avoir"), QStringLiteral("NUM_LIGNE"), FieldType::AutoInc);
    retype(QStringLiteral("detail_avoir"), QStringLiteral("NUM_LIGNE"), FieldType::AutoInc);
    createIndexWhenMissing(QStringLiteral("detail_avoir"), QStringLiteral("IdAvoir"));
    retype(QStringLiteral("detail_cde_four"), QStringLiteral("Taux_tva"), FieldType::Currency);

    // ---- tables of later releases ------------------------------------------
    {
        for (const char *t : {"article_charge", "charge_piece", "famille_charge", "docs_lier",
                              "archive_piece", "proforma_taxe", "facturecli_taxe", "commandecli_taxe",
                              "facturefour_taxe", "emplacement", "encours_stock", "Art_Four"})
            if (!hasTable(QString::fromLatin1(t)))
                tdv::data::createCompanyTable(db_, QString::fromLatin1(t));
        // Any other table the folder lacks (the sales representatives, in
        // folders whose creation never made them); the counters come with
        // their rows further on.
        for (const TableDef &t : companySchema().tables())
            if (t.name.compare(QLatin1String("compteur"), Qt::CaseInsensitive) != 0 && !hasTable(t.name))
                tdv::data::createCompanyTable(db_, t.fileName);

        addWhenMissing(QStringLiteral("production"), QStringLiteral("id_sortiestock"),
                       {QStringLiteral("id_sortiestock")},
                       {{QStringLiteral("id_sortiestock"), QStringLiteral("PAMP")}});
        guarded([&] {
            if (!hasField(QStringLiteral("art_four"), QStringLiteral("code_article")))
                return;
            claimTable(QStringLiteral("Art_Four"));
            unit([&] { migrateArtFour(); });
        });
    }

    // ---- fields of later releases, with their first values -----------------
    addWhenMissing(QStringLiteral("commande_client"), QStringLiteral("com_id"),
                   {QStringLiteral("com_id"), QStringLiteral("com_taux")}, {{QStringLiteral("com_taux"), 0}});
    addWhenMissing(QStringLiteral("Detail_Cde_Four"), QStringLiteral("ref_article_four"),
                   {QStringLiteral("ref_article_four")});
    addWhenMissing(QStringLiteral("parametre"), QStringLiteral("TYPEPU_CALCUL_PAMP"),
                   {QStringLiteral("TYPEPU_CALCUL_PAMP")},
                   {{QStringLiteral("TYPEPU_CALCUL_PAMP"), QStringLiteral("REVIENT")}});
    addWhenMissing(QStringLiteral("encours_stock"), QStringLiteral("pu"), {QStringLiteral("pu")});
    addWhenMissing(QStringLiteral("proforma_client"), QStringLiteral("delai_livraison"),
                   {QStringLiteral("delai_livraison")});
    addWhenMissing(QStringLiteral("facture"), QStringLiteral("mode_reglement"),
                   {QStringLiteral("mode_reglement")});
    for (const char *t : {"facture", "facture_achat", "proforma_client", "commande_client", "commande_four"})
        claim(QString::fromLatin1(t), {QStringLiteral("montant_autre_taxe")});
    guarded([&] {
        if (hasField(QStringLiteral("facture"), QStringLiteral("montant_autre_taxe")))
            return;
        unit([&] {
            for (const char *t :
                 {"facture", "facture_achat", "proforma_client", "commande_client", "commande_four"}) {
                const QString table = QString::fromLatin1(t);
                add(table, {QStringLiteral("montant_autre_taxe")});
                fillEmpty(table, QStringLiteral("montant_autre_taxe"), 0);
            }
        });
    });
    for (const char *t : {"detail_livraison", "detail_reception"})
        claim(QString::fromLatin1(t), {QStringLiteral("pamp"), QStringLiteral("num_mvt")});
    guarded([&] {
        if (hasField(QStringLiteral("detail_livraison"), QStringLiteral("pamp")))
            return;
        unit([&] {
            const QStringList tables = {QStringLiteral("detail_livraison"),
                                        QStringLiteral("detail_reception")};
            for (const QString &t : tables)
                add(t, {QStringLiteral("pamp")});
            for (const QString &t : tables)
                add(t, {QStringLiteral("num_mvt")});
            for (const QString &t : tables)
                fillEmpty(t, QStringLiteral("pamp"), 0);
        });
    });
    addWhenMissing(QStringLiteral("production"), QStringLiteral("pu_revient"),
                   {QStringLiteral("pu_revient")});
    addWhenMissing(QStringLiteral("BP"), QStringLiteral("num_reg"), {QStringLiteral("num_reg")});
    addWhenMissing(QStringLiteral("encours_stock"), QStringLiteral("UTILISATEUR"),
                   {QStringLiteral("UTILISATEUR")});
    addWhenMissing(QStringLiteral("client"), QStringLiteral("regime_suspensif"),
                   {QStringLiteral("regime_suspensif"), QStringLiteral("num_autorisation")},
                   {{QStringLiteral("regime_suspensif"), false}});
    addWhenMissing(QStringLiteral("PARAMETRE"), QStringLiteral("CHECK_SPOOLER"),
                   {QStringLiteral("CHECK_SPOOLER"), QStringLiteral("CHECK_ENCOURS_STOCK"),
                    QStringLiteral("CHECK_ECHEANCE"), QStringLiteral("ALERT_JOUR_ECHEANCE")},
                   {{QStringLiteral("CHECK_SPOOLER"), true},
                    {QStringLiteral("CHECK_ENCOURS_STOCK"), true},
                    {QStringLiteral("CHECK_ECHEANCE"), false},
                    {QStringLiteral("ALERT_JOUR_ECHEANCE"), 0}});
    guarded([&] { createIndexWhenMissing(QStringLiteral("FACTURE"), QStringLiteral("DateFacture_desc")); });
    guarded(
        [&] { createIndexWhenMissing(QStringLiteral("FACTURE_ACHAT"), QStringLiteral("DateFacture_desc")); });
    unit([&] { clearOrderedQuantities(); });

    const QStringList paymentFields = {QStringLiteral("REGLER"), QStringLiteral("ACOMPTE"),
                                       QStringLiteral("LIMITE_ECHEANCE"), QStringLiteral("TIMBRE")};
    const QList<Fill> paymentFills = {
        {QStringLiteral("REGLER"), true}, {QStringLiteral("ACOMPTE"), true}, {QStringLiteral("TIMBRE"), 0}};
    addWhenMissing(QStringLiteral("REGLEMENT_CLIENT"), QStringLiteral("REGLER"), paymentFields, paymentFills);
    claim(QStringLiteral("REGLEMENT_FOUR"), paymentFields);
    guarded([&] {
        if (hasField(QStringLiteral("REGLEMENT_FOUR"), QStringLiteral("REGLER")))
            return;
        unit([&] {
            add(QStringLiteral("REGLEMENT_FOUR"), paymentFields);
            for (const Fill &f : paymentFills)
                fillEmpty(QStringLiteral("REGLEMENT_FOUR"), f.first, f.second);
            renumberReglements();
        });
    });
    addWhenMissing(QStringLiteral("PARAMETRE"), QStringLiteral("ALLOW_DELETE_REGLEMENT"),
                   {QStringLiteral("ALLOW_DELETE_REGLEMENT")});
    addWhenMissing(QStringLiteral("PARAMETRE"), QStringLiteral("MAX_ECHEANCE_ALLOWED"),
                   {QStringLiteral("MAX_ECHEANCE_ALLOWED")});
    addWhenMissing(QStringLiteral("PARAMETRE"), QStringLiteral("DELAI_ECHEANCE"),
                   {QStringLiteral("DELAI_ECHEANCE")},
                   {{QStringLiteral("ALLOW_DELETE_REGLEMENT"), false},
                    {QStringLiteral("MAX_ECHEANCE_ALLOWED"), 4},
                    {QStringLiteral("DELAI_ECHEANCE"), 30}});
    addWhenMissing(QStringLiteral("ARTICLE"), QStringLiteral("VOLUME"), {QStringLiteral("VOLUME")});
    claim(QStringLiteral("ARTICLE"), {QStringLiteral("PU_REVIENT")});
    guarded([&] {
        if (hasField(QStringLiteral("ARTICLE"), QStringLiteral("PU_REVIENT")))
            return;
        unit([&] {
            add(QStringLiteral("ARTICLE"), {QStringLiteral("PU_REVIENT")});
            exec(QStringLiteral("UPDATE Article SET PU_REVIENT = Pu_achat_HT WHERE PU_REVIENT IS NULL"));
            for (const char *f : {"POID_NET", "POID_BRUT", "VOLUME"})
                fillEmpty(QStringLiteral("Article"), QString::fromLatin1(f), 0);
        });
    });
    claim(QStringLiteral("FACTURE_LIGNE_ACHAT"), {QStringLiteral("pu_revient")});
    guarded([&] {
        if (hasField(QStringLiteral("FACTURE_LIGNE_ACHAT"), QStringLiteral("pu_revient")))
            return;
        unit([&] {
            add(QStringLiteral("FACTURE_LIGNE_ACHAT"), {QStringLiteral("pu_revient")});
            // A line without a discount costs its price.
            exec(QStringLiteral(
                "UPDATE facture_ligne_achat SET pu_revient = Pu - Pu * COALESCE(Taux_remise, 0) / 100 "
                "WHERE pu_revient IS NULL"));
        });
    });
    addWhenMissing(QStringLiteral("COMMANDE_CLIENT"), QStringLiteral("COMMANDE_ID"),
                   {QStringLiteral("COMMANDE_ID")});
    addWhenMissing(QStringLiteral("PARAMETRE"), QStringLiteral("ALLOW_INPUT_CODE"),
                   {QStringLiteral("ALLOW_INPUT_CODE")}, {{QStringLiteral("ALLOW_INPUT_CODE"), false}});
    addWhenMissing(QStringLiteral("PARAMETRE"), QStringLiteral("CHECK_SEQUENTIAL_CODE"),
                   {QStringLiteral("CHECK_SEQUENTIAL_CODE")},
                   {{QStringLiteral("CHECK_SEQUENTIAL_CODE"), false}});
    addWhenMissing(QStringLiteral("ARTICLE"), QStringLiteral("ECOTAXE_ID"), {QStringLiteral("ECOTAXE_ID")});
    addWhenMissing(QStringLiteral("FACTURE"), QStringLiteral("ecotaxe_ttc"), {QStringLiteral("ecotaxe_ttc")});
    for (const char *t : {"FACTURE_LIGNE", "FACTURE_LIGNE_ACHAT"})
        for (const char *f : {"ecotaxe_pu_ht", "ecotaxe_mt_tva"})
            addWhenMissing(QString::fromLatin1(t), QString::fromLatin1(f), {QString::fromLatin1(f)});
    for (const char *f : {"NUM_PIECE", "DATE_PIECE", "LIGNE_ID"})
        addWhenMissing(QStringLiteral("MVT_STK"), QString::fromLatin1(f), {QString::fromLatin1(f)});
    for (const char *f :
         {"autre_frais", "charge_ht", "charge_tva", "tva_autre_frais", "frais_port", "tva_frais_port"})
        addWhenMissing(QStringLiteral("facture_achat"), QString::fromLatin1(f), {QString::fromLatin1(f)});
    guarded([&] { unit([&] { initFactureAchatCharges(); }); });
    addWhenMissing(QStringLiteral("facture_achat"), QStringLiteral("expedition_id"),
                   {QStringLiteral("expedition_id")});
    for (const char *t : {"proforma_client", "facture"})
        for (const char *f : {"frais_port", "tva_frais_port", "expedition_id"})
            addWhenMissing(QString::fromLatin1(t), QString::fromLatin1(f), {QString::fromLatin1(f)});
    addWhenMissing(QStringLiteral("livraison"), QStringLiteral("expedition_id"),
                   {QStringLiteral("expedition_id")});
    addWhenMissing(QStringLiteral("reception"), QStringLiteral("expedition_id"),
                   {QStringLiteral("expedition_id")});
    addWhenMissing(QStringLiteral("DETAIL_RECEPTION"), QStringLiteral("CODE_DEPOT"),
                   {QStringLiteral("CODE_DEPOT")});
    addWhenMissing(QStringLiteral("DETAIL_LIVRAISON"), QStringLiteral("EMPL_ID"),
                   {QStringLiteral("EMPL_ID")});
    addWhenMissing(QStringLiteral("DETAIL_LIVRAISON"), QStringLiteral("CODE_DEPOT"),
                   {QStringLiteral("CODE_DEPOT")});
    addWhenMissing(QStringLiteral("DETAIL_CDE_FOUR"), QStringLiteral("CODE_DEPOT"),
                   {QStringLiteral("CODE_DEPOT")});
    addWhenMissing(QStringLiteral("PARAMETRE"), QStringLiteral("VALIDATION_STOCK_ACHAT"),
                   {QStringLiteral("VALIDATION_STOCK_ACHAT")});
    addWhenMissing(QStringLiteral("PARAMETRE"), QStringLiteral("VALIDATION_STOCK_VENTE"),
                   {QStringLiteral("VALIDATION_STOCK_VENTE")},
                   {{QStringLiteral("VALIDATION_STOCK_VENTE"), QStringLiteral("FACTURE")},
                    {QStringLiteral("VALIDATION_STOCK_ACHAT"), QStringLiteral("FACTURE")}});
    addWhenMissing(QStringLiteral("PARAMETRE"), QStringLiteral("TYPE_VALIDATION_STOCK"),
                   {QStringLiteral("TYPE_VALIDATION_STOCK")});
    guarded([&] { unit([&] { fillEmptyStockStages(); }); });

    // ---- the global configuration, in the common database -------------------
    guarded([&] {
        Database &common = tdv::data::sessionDatabase(QStringLiteral("quelsor"));
        const QString config = QStringLiteral("CONFIG_DB");
        auto addCommon = [&](const QString &probe, const QStringList &fields, const QList<Fill> &fills) {
            guarded([&] {
                if (common.fieldExists(config, probe))
                    return;
                unit(
                    [&] {
                        add(config, fields, &common, commonSchema());
                        for (const Fill &f : fills)
                            fillEmpty(config, f.first, f.second, &common);
                    },
                    &common);
            });
        };
        addCommon(QStringLiteral("DECIMAL_QUANTITY"),
                  {QStringLiteral("DECIMAL_QUANTITY"), QStringLiteral("DECIMAL_CURRENCY"),
                   QStringLiteral("DECIMAL_TAXE"), QStringLiteral("SUB_CURRENCY_NAME")},
                  {{QStringLiteral("SUB_CURRENCY_NAME"), QStringLiteral("Centimes")},
                   {QStringLiteral("CURRENCY_NAME"), QStringLiteral("Euros")},
                   {QStringLiteral("CURRENCY_SYMBOLE"), QStringLiteral("€")},
                   {QStringLiteral("DECIMAL_QUANTITY"), 2},
                   {QStringLiteral("DECIMAL_CURRENCY"), 2},
                   {QStringLiteral("DECIMAL_TAXE"), 2}});
        for (const char *f : {"USE_EHLO", "HELO_NAME", "MAIL_AGENT", "REPORT_LANG", "ENTITY"})
            addCommon(QString::fromLatin1(f), {QString::fromLatin1(f)}, {});
        // The mail account's host names and addresses were cut at 30
        // characters: widened with the row, in one unit.
        QStringList narrow;
        for (const char *f : {"Email_exp", "Adress_hote_smtp", "Username", "Adress_Hote_Pop"})
            if (narrowerThanSchema(common, config, QString::fromLatin1(f), commonSchema()))
                narrow << QString::fromLatin1(f);
        if (!narrow.isEmpty())
            unit(
                [&] {
                    for (const QString &f : narrow)
                        widen(common, config, f, commonSchema());
                },
                &common);
    });

    addWhenMissing(QStringLiteral("NUM_SERIE"), QStringLiteral("EMPL_ID"), {QStringLiteral("EMPL_ID")});
    addWhenMissing(QStringLiteral("AVOIR"), QStringLiteral("Comptabilisee"),
                   {QStringLiteral("Comptabilisee")});
    addWhenMissing(QStringLiteral("AVOIR_FOUR"), QStringLiteral("Comptabilisee"),
                   {QStringLiteral("Comptabilisee")});
    addWhenMissing(QStringLiteral("LIVRAISON"), QStringLiteral("Id_Facture"), {QStringLiteral("Id_Facture")},
                   {{QStringLiteral("Id_Facture"), 0}});
    addWhenMissing(QStringLiteral("Facture_Achat"), QStringLiteral("Date_Reception"),
                   {QStringLiteral("Date_Reception")});
    addWhenMissing(QStringLiteral("RECEPTION"), QStringLiteral("Id_Facture"), {QStringLiteral("Id_Facture")});
    addWhenMissing(QStringLiteral("LIVRAISON"), QStringLiteral("TRANSF_FACT"),
                   {QStringLiteral("TRANSF_FACT")}, {{QStringLiteral("TRANSF_FACT"), false}});
    for (const char *f : {"Bloque", "NUM_LIVRAISON", "DATE_LIVRAISON"})
        addWhenMissing(QStringLiteral("FACTURE"), QString::fromLatin1(f), {QString::fromLatin1(f)});
    addWhenMissing(QStringLiteral("FACTURE_ACHAT"), QStringLiteral("Bloque"), {QStringLiteral("Bloque")});
    addWhenMissing(QStringLiteral("DETAIL_RECEPTION"), QStringLiteral("EMPL_ID"),
                   {QStringLiteral("EMPL_ID")});
    // The family tree: every family at the root, each with its own id.
    addWhenMissing(QStringLiteral("FAMILLE"), QStringLiteral("PARENT"),
                   {QStringLiteral("PARENT"), QStringLiteral("ID")}, {{QStringLiteral("PARENT"), 0}});
    addWhenMissing(QStringLiteral("FAMILLE"), QStringLiteral("DESCRIPTION"), {QStringLiteral("DESCRIPTION")});
    addWhenMissing(QStringLiteral("DET_DEP"), QStringLiteral("EMPL_ID"), {QStringLiteral("EMPL_ID")});
    for (const char *f : {"QTE_ARTICLE_FOUR", "CODE_BARRE_TYPE"})
        addWhenMissing(QStringLiteral("ART_ANX"), QString::fromLatin1(f), {QString::fromLatin1(f)});
    for (const char *f : {"DEFAULT_CODE_BARRE", "COUNTRY_CODE_BARRE", "FOOTER_FACT", "FOOTER_LIV"})
        addWhenMissing(QStringLiteral("PARAMETRE"), QString::fromLatin1(f), {QString::fromLatin1(f)});
    addWhenMissing(QStringLiteral("ART_ANX"), QStringLiteral("DUREE_GARANTIE"),
                   {QStringLiteral("DUREE_GARANTIE")});
    if (hasField(QStringLiteral("ART_ANX"), QStringLiteral("NOM_ARTICLE_ARABE")))
        unit([&] {
            dropFields(QStringLiteral("Art_anx"),
                       {QStringLiteral("NOM_ARTICLE_ARABE"), QStringLiteral("UM_ARABE")});
        });
    addWhenMissing(QStringLiteral("CLIENT"), QStringLiteral("ADR_FACT"), {QStringLiteral("ADR_FACT")});
    addWhenMissing(QStringLiteral("CLIENT"), QStringLiteral("ADR_LIVR"), {QStringLiteral("ADR_LIVR")});
    // A reception line names the order line it receives; an older line gets
    // the first line of its order that carries its article.
    claim(QStringLiteral("DETAIL_RECEPTION"), {QStringLiteral("ligne_cde")});
    guarded([&] {
        if (hasField(QStringLiteral("DETAIL_RECEPTION"), QStringLiteral("ligne_cde")))
            return;
        unit([&] {
            add(QStringLiteral("DETAIL_RECEPTION"), {QStringLiteral("ligne_cde")});
            exec(QStringLiteral(
                "UPDATE Detail_Reception SET ligne_cde = (SELECT MIN(D.num_ligne) FROM Detail_Cde_Four D "
                "WHERE "
                "D.Num_commande = Detail_Reception.Num_commande AND D.Code_article = "
                "Detail_Reception.Code_article) WHERE Num_commande IS NOT NULL AND Num_commande <> ''"));
        });
    });
    claim(QStringLiteral("ARTICLE"), {QStringLiteral("LAST_USED")});
    guarded([&] {
        if (hasField(QStringLiteral("ARTICLE"), QStringLiteral("LAST_USED")))
            return;
        unit([&] {
            add(QStringLiteral("ARTICLE"), {QStringLiteral("LAST_USED")});
            exec(QStringLiteral("UPDATE Article SET LAST_USED = ?"), {QDate::currentDate()});
        });
    });

    // ---- counters ------------------------------------------------------------
    if (!hasTable(QStringLiteral("compteur")))
        unit([&] { createCounters(); });
    unit([&] { ensureCounterRows(); });
    addWhenMissing(QStringLiteral("compteur"), QStringLiteral("last_value_code"),
                   {QStringLiteral("last_value_code")});

    // The movement counter (its table is made above with the other missing
    // tables) starts from the greatest number of the journal.
    unit([&] { tdv::data::seedMovementCounter(db_); });
    for (const char *f : {"code_depot", "nom_tiers", "nom_depot"})
        addWhenMissing(QStringLiteral("encours_stock"), QString::fromLatin1(f), {QString::fromLatin1(f)});
    if (folderField(QStringLiteral("client"), QStringLiteral("e_mail")).size <= 48)
        unit([&] { widenEmails(); });
    for (const char *f : {"Pamp", "code_um", "code_depot"})
        addWhenMissing(QStringLiteral("FACTURE_LIGNE"), QString::fromLatin1(f), {QString::fromLatin1(f)});

    completeFromSchema();
    guardTextLengths();
}

} // namespace

namespace {

// Tables a folder may lack because the release that wrote it did not have
// them: the upgrade creates them. Any other missing table means damage.
bool addedByLaterRelease(const TableDef &t)
{
    if (t.upgradeOnly)
        return true;
    static const char *const later[] = {
        "article_charge", "charge_piece",    "famille_charge",   "docs_lier",        "archive_piece",
        "proforma_taxe",  "facturecli_taxe", "commandecli_taxe", "facturefour_taxe", "emplacement",
        "encours_stock",  "Art_Four",        "compteur",         "COMMERCIAUX"};
    for (const char *name : later)
        if (t.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

void CheckDossierIntact(Database &db, IntegrityCheck how)
{
    // The cheap check reads the catalogue only (a file that is not a
    // database fails already when it opens); the whole file is read after an
    // unclean stop or when asked.
    QStringList problems;
    if (how == IntegrityCheck::Full)
        problems = db.checkIntegrity();
    if (problems.isEmpty()) {
        for (const TableDef &t : companySchema().tables()) {
            if (addedByLaterRelease(t))
                continue;
            if (!db.tableExists(t.name)) {
                problems << text("strmsgTableMissing", "la table %1 manque").arg(t.name);
                continue;
            }
            // Older releases lacked many fields the upgrade adds, never the
            // fields of a table's key.
            const QList<tdv::db::FieldDef> have = db.fieldDefs(t.name);
            for (const tdv::db::IndexDef &idx : t.indexes) {
                if (!idx.primary)
                    continue;
                for (const QString &want : idx.fields) {
                    bool found = false;
                    for (const tdv::db::FieldDef &h : have)
                        found = found || h.name.compare(want, Qt::CaseInsensitive) == 0;
                    if (!found)
                        problems << text("strmsgFieldMissing", "le champ %1 de la table %2 manque")
                                        .arg(want, t.name);
                }
            }
        }
    }
    if (problems.isEmpty())
        return;
    const int shown = std::min<int>(int(problems.size()), 10);
    throw EngineError(ErrorCode::Damaged,
                      text("strmsgDossierDamaged",
                           "Le dossier est endommagé et n'a pas été ouvert :\r%1\r\r"
                           "Rien n'a été modifié. Faites une sauvegarde du dossier, puis utilisez la "
                           "commande Dossier > Réparer... pour le réparer.")
                          .arg(QStringList(problems.mid(0, shown)).join(QStringLiteral("\r"))),
                      db.filePath());
}

namespace {

// The mark of this workstation's opening of a folder on files: there while
// the folder is open here, gone after a clean close. Empty on the server,
// which checks its own pages.
QString openMarkPath(Database &db)
{
    if (db.engine() == Engine::PostgreSQL || db.directory().isEmpty())
        return {};
    QString host = GetLocalComputerName();
    for (QChar &c : host)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return db.directory() + QStringLiteral("/.locks/opened.") + host;
}

} // namespace

bool MarkDossierOpen(Database &db)
{
    const QString path = openMarkPath(db);
    if (path.isEmpty() || db.isReadOnly())
        return true;
    const bool clean = !QFileInfo::exists(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile mark(path);
    if (mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
        mark.write(QByteArray::number(QCoreApplication::applicationPid()));
    return clean;
}

void MarkDossierClosed(Database &db)
{
    const QString path = openMarkPath(db);
    if (!path.isEmpty())
        QFile::remove(path);
}

int DossierSchemaVersion(Database &db)
{
    if (!db.fieldExists(QStringLiteral("parametre"), QStringLiteral("SCHEMA_VERSION")))
        return 0;
    return db.scalar(QStringLiteral("SELECT MAX(SCHEMA_VERSION) FROM parametre")).toInt();
}

int CheckDossierNotNewer(Database &db)
{
    const int version = DossierSchemaVersion(db);
    if (version <= kCompanySchemaVersion)
        return version;
    throw EngineError(ErrorCode::NewerSchema,
                      text("strmsgDossierNewer",
                           "Ce dossier a été mis à jour par une version plus récente du programme (structure "
                           "%1 ; ce programme connaît la structure %2).\rIl n'a pas été ouvert et rien n'y a "
                           "été modifié : installez la version récente du programme sur ce poste.")
                          .arg(version)
                          .arg(kCompanySchemaVersion),
                      db.databaseName());
}

void UpgradeDossierTables()
{
    // A damaged folder is never upgraded: the upgrade would take a missing
    // table for one of a later release and make it again, empty.
    Database &db = tdv::data::sessionDatabase(AliasName);
    CheckDossierIntact(db, MarkDossierOpen(db) ? IntegrityCheck::Cheap : IntegrityCheck::Full);
    // Nor one a later release laid out: this one would write into tables it
    // does not know.
    const int version = CheckDossierNotNewer(db);
    if (InstallType.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0)
        return; // a client workstation never changes the shared folder
    if (db.isReadOnly())
        return; // a folder on a read-only medium is read as it is
    tdv::ui::WaitCursor wait;
    Upgrader upgrader(db);
    if (version == kCompanySchemaVersion) {
        // Laid out by this release already: no probe has anything to find.
        upgrader.everyOpening();
        return;
    }
    upgrader.run();
    // The upgrade has brought every table to this program's layout. A patch
    // that was refused said so; the folder keeps its older mark and the
    // whole upgrade runs again at the next opening.
    if (!upgrader.failed() && db.fieldExists(QStringLiteral("parametre"), QStringLiteral("SCHEMA_VERSION")))
        UpdateTable(AliasName,
                    QStringLiteral("UPDATE parametre SET SCHEMA_VERSION = ? WHERE SCHEMA_VERSION IS NULL OR "
                                   "SCHEMA_VERSION < ?"),
                    {kCompanySchemaVersion, kCompanySchemaVersion});
}

bool IsValidStockStage(const QString &stage)
{
    return stage == QLatin1String("COMMANDE") || stage == QLatin1String("LIVRAISON") ||
           stage == QLatin1String("FACTURE");
}

int RestoreDefaultStockStages(const QString &databaseName)
{
    Database &db = tdv::data::sessionDatabase(databaseName);
    int replaced = 0;
    Transaction tx(db);
    for (const char *f : {"VALIDATION_STOCK_VENTE", "VALIDATION_STOCK_ACHAT"}) {
        const QString field = QString::fromLatin1(f);
        for (const QVariantList &row :
             db.rows(QStringLiteral("SELECT DISTINCT %1 FROM parametre").arg(field))) {
            const QString value = row.value(0).toString();
            if (IsValidStockStage(value))
                continue;
            replaced +=
                db.exec(row.value(0).isNull()
                            ? QStringLiteral("UPDATE parametre SET %1 = ? WHERE %1 IS NULL").arg(field)
                            : QStringLiteral("UPDATE parametre SET %1 = ? WHERE %1 = ?").arg(field),
                        row.value(0).isNull() ? QVariantList{QString::fromLatin1(kDefaultStockStage)}
                                              : QVariantList{QString::fromLatin1(kDefaultStockStage), value});
        }
    }
    tx.commit();
    return replaced;
}

bool UpdateTable(const QString &databaseName, const QString &sql, const QVariantList &params)
{
    try {
        tdv::data::sessionDatabase(databaseName).exec(sql, params);
        return true;
    } catch (const EngineError &e) {
        reportRefusal(e.message(), sql);
        return false;
    }
}

bool FieldExists(const QString &databaseName, const QString &tableName, const QString &fieldName)
{
    return tdv::data::sessionDatabase(databaseName).fieldExists(tableName, fieldName);
}

bool IndexExists(const QString &databaseName, const QString &tableName, const QString &indexName)
{
    return Upgrader(tdv::data::sessionDatabase(databaseName)).hasIndex(tableName, indexName);
}

void InitArticleLastUsed()
{
    tdv::ui::WaitCursor wait;
    tdv::data::sessionDatabase(AliasName).exec(QStringLiteral("UPDATE Article SET LAST_USED = ?"),
                                               {QDate::currentDate()});
}

void InitFactureAchatCharges()
{
    Upgrader u(tdv::data::sessionDatabase(AliasName));
    u.unit([&] { u.initFactureAchatCharges(); });
}

void RenumberReglements()
{
    Database &db = tdv::data::sessionDatabase(AliasName);
    Transaction tx(db);
    Upgrader(db).renumberReglements();
    tx.commit();
}

void RecomputeOrderedQuantities()
{
    Database &db = tdv::data::sessionDatabase(AliasName);
    Transaction tx(db);
    Upgrader(db).recomputeOrderedQuantities();
    tx.commit();
}
