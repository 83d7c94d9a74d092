#pragma once
// Declarative table definitions: fields in order with type and size, indexes,
// and the table-password flag. One definition per table drives creation,
// upgrade, repair and checks.

#include "FieldType.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tdv::db {

struct FieldDef {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0; // width of alpha fields, record part of blobs; 0 otherwise
    bool operator==(const FieldDef &o) const
    {
        return name.compare(o.name, Qt::CaseInsensitive) == 0 && type == o.type && size == o.size;
    }
};

struct IndexDef {
    QString name;         // logical name; empty for an unnamed primary index
    QStringList fields;   // field names, in index order
    bool primary = false; // unique, on the first field(s)
    bool caseInsensitive = false;
    bool descending = false;
    bool unique = false; // implied by primary
};

struct TableDef {
    QString name;             // table name without extension: "Article"
    QString fileName;         // name as the schema spells it: "Article.db"
    QList<FieldDef> fields;   // fields a new table is created with
    QList<FieldDef> added;    // fields the upgrade appends (current layout = fields + added)
    QList<IndexDef> indexes;  // primary first, then secondaries in order
    bool password = false;    // the table gets the table password
    bool upgradeOnly = false; // created only by the upgrade, not with a new folder

    const FieldDef *field(const QString &name) const; // case-insensitive, searches added too
    QList<FieldDef> currentFields() const { return fields + added; }
    const IndexDef *primaryIndex() const;
    const IndexDef *index(const QString &name) const;
};

// A parsed schema file. Format, one item per line, '#' starts a comment:
//
//   table Article.db password          # or "nopassword"; optional "upgradeonly"
//     Num_Ligne        I               # field: name, type letter, size when needed
//     Code_article     A 25
//     primary Num_Ligne                # unnamed primary index
//     primary IdLivraison Id_Livraison # named primary index: name then fields
//     index CodeArticle Code_Article ci        # secondary, case-insensitive
//     index DateFacture_desc Date_Fact desc    # secondary, descending
//     added CODE_BARRE_TYPE A 10       # field appended by the upgrade
//   end
//
// Several fields of one index are separated by ';' (a;b).
class SchemaSet {
public:
    // Throws EngineError(Config) with the line number on malformed text.
    static SchemaSet parse(const QString &text, const QString &sourceName = {});
    // Reads a file or a Qt resource path (":/...").
    static SchemaSet load(const QString &path);

    const QList<TableDef> &tables() const { return tables_; }
    const TableDef *table(const QString &name) const; // "Article", "article.db", case-insensitive
    void append(const TableDef &t) { tables_.append(t); }

private:
    QList<TableDef> tables_;
};

// "Article.db" -> "Article"; "article" -> "article". Leaves other dots alone.
QString stripTableExtension(const QString &name);

} // namespace tdv::db
