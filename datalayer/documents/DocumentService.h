#pragma once
// Editing one commercial document as one unit of work.
//
//   DocumentEdit edit(*DataModule1, *documentKind(u"BL"));
//   edit.openNew();                         // the kind's tables locked for this workstation
//   edit.header().fieldByName("Code_Client")->setAsString("CL0001");
//   edit.lines().append(); ...; edit.lines().post();
//   QString number = edit.save({.prefix = "BL"}); // number, header, lines, taxes, pending stock: all or
//   nothing edit.cancel();                          // or: every change dropped
//
// While a document is open for edit the write locks of its kind's own tables
// (header, lines, other taxes) are held, so another workstation cannot edit a
// document of the same kind at the same time (EngineError TableBusy at once).
// The header, its lines and its taxes are cached: nothing reaches the
// database before save(). save() takes the counter and pending-stock locks as
// well, and in one transaction takes the document's number from its counter,
// writes the header, lines and taxes, runs the kind's hook and queues the
// pending stock; any failure rolls everything back and leaves every change
// pending, so the user can correct and save again.

#include "datalayer/documents/DocumentKind.h"

#include "platform/db/Database.h"
#include "platform/db/dataset/Table.h"

#include <QDate>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class TDataModule1;

namespace tdv::data {

class DocumentEdit {
public:
    DocumentEdit(TDataModule1 &dm, const DocumentKind &kind);
    ~DocumentEdit(); // drops what is unsaved and releases the locks
    DocumentEdit(const DocumentEdit &) = delete;
    DocumentEdit &operator=(const DocumentEdit &) = delete;

    const DocumentKind &kind() const { return kind_; }
    tdv::db::Database &database() const { return db_; }

    // Opens the stored document whose header key is `key`; EngineError
    // NotFound when there is none.
    void open(const QVariant &key);
    // A new document: a header row with the next free key, in insert state
    // until posted. New lines are tied to it as they are appended.
    void openNew();
    bool isOpen() const { return header_ != nullptr; }
    bool isNew() const { return isNew_; }
    QVariant key() const { return key_; }

    tdv::db::Table &header() const { return *header_; }
    tdv::db::Table &lines() const { return *lines_; } // kinds with lines only
    tdv::db::Table *taxes() const { return taxes_.get(); }

    struct SaveOptions {
        QString prefix;      // the number's prefix when the counter gives it
        QString typedNumber; // a number the user typed (checked, never moves the counter)
    };
    // Work of the document's own (stock postings, totals) inside the save's
    // transaction, after the header, lines and taxes are written.
    std::function<void(DocumentEdit &)> beforeCommit;
    // Runs on the lines table before it opens (calculated fields a window
    // shows beside the stored ones).
    std::function<void(tdv::db::Table &)> prepareLines;

    // Saves as one unit of work; returns the document's number. The number is
    // taken only for a document without one. A number longer than its field
    // is refused (EngineError InvalidValue, context: the number field).
    QString save(const SaveOptions &options = {});
    // Drops every change since the last save; a new document never saved is
    // closed (and the locks released).
    void cancel();
    // Ends the edit: unsaved changes dropped, datasets closed, locks released.
    void close();

private:
    void openDocument(const QVariant &key);
    QVariant nextKey(const char *table, const char *field, bool integer);
    bool integerField(const char *table, const char *field) const;
    int fieldSize(const char *table, const char *field) const; // characters of an alpha field

    TDataModule1 &dm_;
    const DocumentKind &kind_;
    tdv::db::Database &db_;
    std::unique_ptr<tdv::db::TableLocks> locks_;
    std::unique_ptr<tdv::db::Table> header_, lines_, taxes_;
    QVariant key_;
    bool isNew_ = false;
    int nextLine_ = 0, nextTaxLine_ = 0;
};

} // namespace tdv::data
