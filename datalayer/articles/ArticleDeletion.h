#pragma once
// Deleting an article from the catalogue.
//
// An article that a document line, a bill of materials, an inventory, a
// production order or a pending stock row refers to is kept: the refusal
// names every table that holds it. An article whose only history is its own
// stock movements is deleted with them, together with its warehouse rows,
// secondary rows, price grid, serial numbers, lots and its own bill of
// materials, in one transaction under the write locks of those tables. The
// delete runs only while the user is alone in the company (a count of
// connected users that cannot be read counts as not alone).
//
//   using namespace tdv::data;
//   ArticleUsage use = articleUsage(dm.mydb, code);       // before asking the user
//   if (use.refused()) refuse(use.lines());
//   ArticleDeletion out = deleteArticle(dm, code);        // level 4 checked first
//   if (out.status == ArticleDeletion::NotAlone) … out.connectedUsers …

#include <QString>
#include <QStringList>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

// The access level deleting an article asks.
inline constexpr int kArticleDeleteLevel = 4;

struct ArticleUsage {
    // Labels of the tables that refer to the article, in the order checked
    // (stock movements included).
    QStringList tables;
    // True when a table other than the stock movements refers to it.
    bool blocking = false;
    bool refused() const { return blocking; }
    // "-label" lines, one per table, for the refusal box.
    QString lines() const;
};

// The tables whose rows keep an article (stock movements included, though
// they alone do not), in the order the refusal lists them: the movements, the
// lines of every kind, the other uses.
QStringList articleUseTables();
// The article's own rows, deleted with it.
QStringList articleOwnTables();

// Which tables refer to the article `code` (nothing moves, nothing is
// locked).
ArticleUsage articleUsage(db::Database &company, const QString &code);

struct ArticleDeletion {
    enum Status {
        Deleted,  // the article and its own rows are gone
        Used,     // `usage` names the tables that keep it
        NotAlone, // other users are connected (`connectedUsers`, -1 unreadable)
        Missing,  // no article has that code
    };
    Status status = Missing;
    ArticleUsage usage;
    int connectedUsers = 0;
};

// The delete as one unit of work: access level 4 (box and silent abort
// otherwise, before anything else), the single-user guard, then under the
// write locks the usage checked again and every row deleted in one
// transaction; the company journal gets one line. A busy table raises
// EngineError TableBusy with nothing written.
ArticleDeletion deleteArticle(TDataModule1 &dm, const QString &code);

// The number of users flagged connected in the common database of the
// module's session; -1 when it cannot be read.
int connectedUsersOrUnknown(TDataModule1 &dm);

} // namespace tdv::data
