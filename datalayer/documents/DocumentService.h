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
//
// The kind's line rules (lineRules) run on the edit's lines whoever edits
// them: a window, a conversion or a test gets the price a quantity takes from
// the price grid, the stock check and the defaults of a new line.

#include "datalayer/schema/DocumentKind.h"

#include "platform/db/Database.h"
#include "platform/db/dataset/Table.h"

#include <QDate>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class TDataModule1;

namespace tdv::data {

// The rules of a kind's lines that hold whichever window, conversion or test
// edits them; the data module's datasets of the kind run the same ones. A
// kind without rules of its own gets empty functions.
//
//   LineRules r = lineRules(dm, *documentKind(u"FC"));
//   r.bind(header, lines);  // once the lines are open: a quantity sets the price (grid), checks stock
//   r.newLine(line);        // after a new line is tied to its document
struct LineRules {
    std::function<void(tdv::db::DataSet &line)> newLine;
    std::function<void(tdv::db::DataSet &header, tdv::db::DataSet &lines)> bind;
};
LineRules lineRules(TDataModule1 &dm, const DocumentKind &kind);

// A stored document shown without being edited: its header and lines, read
// only, no lock taken. Null when there is no document of that key.
//
//   auto v = openDocumentView(db, *documentKind(u"FC"), 12, addInvoiceLineFields);
//   v->header->fieldByName("Num_Fact"); v->lines->recordCount();
struct DocumentView {
    DocumentView();
    ~DocumentView();
    std::unique_ptr<tdv::db::Table> header, lines; // lines: kinds with lines only
};
std::unique_ptr<DocumentView>
openDocumentView(tdv::db::Database &db, const DocumentKind &kind, const QVariant &key,
                 const std::function<void(tdv::db::Table &)> &prepareLines = {});
// The keys of every stored document of the kind, in key order (the order a
// card steps through them).
QVariantList documentKeys(tdv::db::Database &db, const DocumentKind &kind);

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
    // The same with the key the caller gives: a kind whose key is the
    // document's number takes a provisional key that its save replaces.
    void openNew(const QVariant &key);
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
    void startNew(const QVariant &key); // the tables locked: a new header of that key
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

// What every kind's own edit shares: the frame's DocumentEdit underneath, its
// header and lines for the card, and the company's data module. A kind's edit
// (order, pro-forma, delivery note, credit note) derives from it and adds its
// own rules.
class DocumentKindEdit {
public:
    DocumentKindEdit(const DocumentKindEdit &) = delete;
    DocumentKindEdit &operator=(const DocumentKindEdit &) = delete;

    bool isOpen() const { return edit_->isOpen(); }
    bool isNew() const { return edit_->isNew(); }
    tdv::db::Table &header() const { return edit_->header(); }
    tdv::db::Table &lines() const { return edit_->lines(); }
    DocumentEdit &document() { return *edit_; }

protected:
    DocumentKindEdit(TDataModule1 &dm, const DocumentKind &kind)
        : dm_(dm), edit_(std::make_unique<DocumentEdit>(dm, kind))
    {
    }
    ~DocumentKindEdit() = default;

    TDataModule1 &dm_;
    std::unique_ptr<DocumentEdit> edit_;
};

} // namespace tdv::data
