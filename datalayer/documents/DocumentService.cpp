/*
 * Opens commercial documents either read-only or for a locked, cached edit of a kind's header,
 * lines and taxes. open and openNew first drop any current document, take the kind's table locks,
 * and only then read keys and open the three tables, each filtered on the document key. Insert
 * hooks on lines and taxes stamp the document key and the next line number. save posts pending
 * edits, takes the counter and pending-stock locks, and in one transaction numbers the document,
 * applies all three caches, runs the caller's hook and queues pending stock. close undoes
 * everything in reverse: caches dropped, tables closed, locks released, state reset.
 */
#include "datalayer/documents/DocumentService.h"

#include "datalayer/TDataModule1.h"
#include "platform/db/Errors.h"
#include "platform/db/FieldType.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Predicate.h"

#include <limits>

namespace tdv::data {

using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::Predicate;
using tdv::db::Table;

namespace {

// The kind describes its tables and fields as Latin-1 C strings; this turns each one into a
// QString.
QString name(const char *text)
{
    return QString::fromLatin1(text);
}

// Text keys are zero-filled to eight digits, as the document windows number
// them ("00000012").
QString textKey(qint64 value)
{
    // Example: 12 gives "00000012". A value with more than eight digits is not cut; it simply
    // comes out longer.
    return QStringLiteral("%1").arg(value, 8, 10, QLatin1Char('0'));
}

} // namespace

DocumentView::DocumentView() = default;
DocumentView::~DocumentView() = default;

std::unique_ptr<DocumentView> openDocumentView(Database &db, const DocumentKind &kind, const QVariant &key,
                                               const std::function<void(Table &)> &prepareLines)
{
    // Filters are set before open, and prepareLines runs before open too, so any fields it adds
    // exist once the lines table opens. The header table is never prepared.
    const auto open = [&](const char *table, const char *field, bool prepare) {
        auto t = std::make_unique<Table>(&db, name(table));
        t->setFilter(Predicate::eq(name(field), key));
        t->setFiltered(true);
        t->setReadOnly(true);
        if (prepare && prepareLines)
            prepareLines(*t);
        t->open();
        return t;
    };
    auto v = std::make_unique<DocumentView>();
    v->header = open(kind.headerTable, kind.headerKey, false);
    // An empty header means there is no such document. Returning here drops the header table
    // together with v.
    if (v->header->isEmpty())
        return nullptr;
    if (kind.hasLines())
        v->lines = open(kind.linesTable, kind.linesKey, true);
    return v;
}

QVariantList documentKeys(Database &db, const DocumentKind &kind)
{
    QVariantList keys;
    const QString key = Database::quote(name(kind.headerKey));
    // Keys are sorted by the key column itself. For eight-digit zero-filled text keys, text order
    // matches numeric order.
    for (const QVariantList &r : db.rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1")
                                             .arg(key, Database::quote(name(kind.headerTable)))))
        keys << r.value(0);
    return keys;
}

DocumentEdit::DocumentEdit(TDataModule1 &dm, const DocumentKind &kind) : dm_(dm), kind_(kind), db_(dm.mydb)
{
    // An empty header table name rejects the kind here, so every other member can assume the kind
    // has a header table.
    if (!*kind.headerTable)
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("Documents of kind '%1' have no table").arg(name(kind.code)));
}

DocumentEdit::~DocumentEdit()
{
    try {
        close();
    } catch (...) {
        // Closing never throws out of a destructor; the locks go with the handles.
    }
}

// Field names are matched case-insensitively against the table's definitions. An unknown field
// throws NotFound rather than defaulting to either type.
bool DocumentEdit::integerField(const char *table, const char *field) const
{
    for (const tdv::db::FieldDef &f : db_.fieldDefs(name(table)))
        if (f.name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return tdv::db::isIntegerType(f.type);
    throw EngineError(ErrorCode::NotFound,
                      QStringLiteral("Table '%1' has no field '%2'").arg(name(table), name(field)));
}

int DocumentEdit::fieldSize(const char *table, const char *field) const
{
    for (const tdv::db::FieldDef &f : db_.fieldDefs(name(table)))
        if (f.name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return f.size > 0 ? f.size : std::numeric_limits<int>::max();
    throw EngineError(ErrorCode::NotFound,
                      QStringLiteral("Table '%1' has no field '%2'").arg(name(table), name(field)));
}

// Greatest stored key plus one. Safe without a transaction: the table's
// write lock is held for the whole edit, so no other workstation inserts.
QVariant DocumentEdit::nextKey(const char *table, const char *field, bool integer)
{
    // A text key is cast to an integer so that "00000012" outranks "00000009". On an empty table
    // MAX yields null, which converts to 0, so the first key is 1, or "00000001" for a text key.
    const QString sql = integer ? QStringLiteral("SELECT MAX(%1) FROM %2")
                                : QStringLiteral("SELECT MAX(CAST(%1 AS INTEGER)) FROM %2");
    const qint64 next =
        db_.scalar(sql.arg(Database::quote(name(field)), Database::quote(name(table)))).toLongLong() + 1;
    return integer ? QVariant(next) : QVariant(textKey(next));
}

void DocumentEdit::open(const QVariant &key)
{
    // Closing first drops the previous document's cached changes and locks before the new locks
    // are taken.
    close();
    locks_ = std::make_unique<tdv::db::TableLocks>(db_, kind_.ownTables());
    openDocument(key);
}

void DocumentEdit::openDocument(const QVariant &key)
{
    try {
        // key_ is set before the tables open because the insert hooks read it when a row is
        // appended.
        key_ = key;
        header_ = std::make_unique<Table>(&db_, name(kind_.headerTable));
        header_->setCachedUpdates(true);
        header_->setFilter(Predicate::eq(name(kind_.headerKey), key));
        header_->setFiltered(true);
        header_->open();
        // isNew_ is true only when startNew set it; open() has just reset it through close(), so
        // there an empty header throws NotFound.
        const bool creating = isNew_;
        if (header_->isEmpty() && !creating)
            throw EngineError(
                ErrorCode::NotFound,
                QStringLiteral("No document %1 in %2").arg(key.toString(), name(kind_.headerTable)));
        if (kind_.hasLines()) {
            lines_ = std::make_unique<Table>(&db_, name(kind_.linesTable));
            lines_->setCachedUpdates(true);
            lines_->setFilter(Predicate::eq(name(kind_.linesKey), key));
            lines_->setFiltered(true);
            if (prepareLines)
                prepareLines(*lines_);
            lines_->open();
            // The maximum is taken over the whole lines table, not just this document's lines. For
            // example, if num_ligne peaks at 41 anywhere, the first new line gets 42.
            nextLine_ = nextKey(kind_.linesTable, "num_ligne", true).toInt();
            // The kind's own line rules, whoever edits the lines.
            const LineRules rules = lineRules(dm_, kind_);
            if (rules.bind)
                rules.bind(*header_, *lines_);
            // A new line belongs to this document and takes the next free
            // line number (the lines table is locked for the edit), then the
            // kind's defaults.
            lines_->afterInsert = [this, newLine = rules.newLine](tdv::db::DataSet &ds) {
                ds.fieldByName(name(kind_.linesKey))->setValue(key_);
                ds.fieldByName(QStringLiteral("num_ligne"))->setValue(nextLine_++);
                if (newLine)
                    newLine(ds);
            };
        }
        if (kind_.hasTaxes()) {
            // A new or still-empty header has no tax link yet, so the document key stands in. A
            // stored header supplies its own taxHeaderField value.
            QVariant taxKey = header_->isEmpty() || creating
                                  ? key
                                  : header_->fieldByName(name(kind_.taxHeaderField))->value();
            // A provisional key that is no number names no tax row yet.
            bool numeric = false;
            taxKey.toString().toLongLong(&numeric);
            // Example: a provisional key "P-3" is not numeric, so an integer tax key filters on -1
            // and the taxes table opens with no rows.
            if (kind_.integerTaxKey && !numeric)
                taxKey = -1;
            taxes_ = std::make_unique<Table>(&db_, name(kind_.taxTable));
            taxes_->setCachedUpdates(true);
            taxes_->setFilter(Predicate::eq(name(kind_.taxKey), taxKey));
            taxes_->setFiltered(true);
            taxes_->open();
            nextTaxLine_ = nextKey(kind_.taxTable, "Num_Ligne", true).toInt();
            taxes_->afterInsert = [this](tdv::db::DataSet &ds) {
                // The header's tax field is read at insert time; if it is still null, the row gets
                // the document key.
                const QVariant v = header_->fieldByName(name(kind_.taxHeaderField))->value();
                ds.fieldByName(name(kind_.taxKey))->setValue(v.isNull() ? key_ : v);
                ds.fieldByName(QStringLiteral("Num_Ligne"))->setValue(nextTaxLine_++);
            };
        }
    } catch (...) {
        // A failure partway through closes whatever had opened and releases the locks before
        // rethrowing, so the edit is never left half open.
        close();
        throw;
    }
}

void DocumentEdit::openNew()
{
    close();
    // The key is read under the header table's lock, taken by open().
    locks_ = std::make_unique<tdv::db::TableLocks>(db_, kind_.ownTables());
    // Whether the next key is an integer or a zero-filled text comes from the header key column's
    // actual type.
    const QVariant key =
        nextKey(kind_.headerTable, kind_.headerKey, integerField(kind_.headerTable, kind_.headerKey));
    startNew(key);
}

void DocumentEdit::openNew(const QVariant &key)
{
    close();
    locks_ = std::make_unique<tdv::db::TableLocks>(db_, kind_.ownTables());
    startNew(key);
}

void DocumentEdit::startNew(const QVariant &key)
{
    // isNew_ must be set before openDocument so that an empty header is accepted. Any failure
    // resets it through close().
    isNew_ = true;
    try {
        openDocument(key);
        // append puts the header in insert state; the key and today's date are then set on that
        // new row.
        header_->append();
        header_->fieldByName(name(kind_.headerKey))->setValue(key);
        if (*kind_.dateField)
            header_->fieldByName(name(kind_.dateField))->setValue(QDate::currentDate());
    } catch (...) {
        close();
        throw;
    }
}

QString DocumentEdit::save(const SaveOptions &options)
{
    if (!header_)
        throw EngineError(ErrorCode::InvalidState, QStringLiteral("No document is open"));
    // Pending edits are posted into the caches first, so a rejected post throws before any extra
    // lock or transaction is taken.
    for (Table *t : {header_.get(), lines_.get(), taxes_.get()})
        if (t && t->isEditing())
            t->post();

    const auto field = [this](const char *f) { return header_->fieldByName(name(f)); };
    // The number the document had before this save is kept so a failed save can put it back.
    const QString previousNumber = *kind_.numberField ? field(kind_.numberField)->asString() : QString();
    QString number = previousNumber;
    QStringList extra;
    if (kind_.hasCounter())
        extra << QStringLiteral("compteur");
    if (kind_.queuesPendingStock())
        extra << QStringLiteral("encours_stock");
    // These locks last only for the save and go with this scope, whether save returns or throws;
    // the edit's own locks stay held.
    tdv::db::TableLocks saveLocks(db_, extra);

    bool numbered = false;
    try {
        tdv::db::Transaction tx(db_);
        const QDate date = *kind_.dateField ? field(kind_.dateField)->asDate() : QDate();
        // A number is taken only when the document has none yet or the user typed one.
        if (kind_.hasCounter() && (previousNumber.isEmpty() || !options.typedNumber.isEmpty())) {
            number =
                dm_.GetNextNumPiece(name(kind_.headerTable), name(kind_.numberField), name(kind_.dateField),
                                    options.typedNumber, options.prefix, name(kind_.counterCode), date);
            // A number longer than its field would be stored cut, and then
            // name another document: refused instead.
            if (number.size() > fieldSize(kind_.headerTable, kind_.numberField))
                throw EngineError(ErrorCode::InvalidValue,
                                  QStringLiteral("The number %1 is longer than the field %2 holds")
                                      .arg(number, name(kind_.numberField)),
                                  name(kind_.numberField));
            header_->edit();
            field(kind_.numberField)->setAsString(number);
            header_->post();
            numbered = true;
            // Each line gets the same number, but only for kinds whose lines carry one.
            if (lines_ && *kind_.linesNumberField) {
                for (lines_->first(); !lines_->eof(); lines_->next()) {
                    lines_->edit();
                    lines_->fieldByName(name(kind_.linesNumberField))->setAsString(number);
                    lines_->post();
                }
            }
        }
        QList<tdv::db::DataSet *> sets{header_.get()};
        if (lines_)
            sets << lines_.get();
        if (taxes_)
            sets << taxes_.get();
        tdv::db::DataSet::applyUpdates(db_, sets);
        // The hook runs after the writes and inside the transaction, so its work commits or fails
        // together with them.
        if (beforeCommit)
            beforeCommit(*this);
        // Pending stock is queued with the party, the number just taken, the kind's movement type
        // and the header's date.
        if (lines_ && kind_.queuesPendingStock()) {
            const QString party = *kind_.partyField ? field(kind_.partyField)->asString() : QString();
            dm_.UpdateEncoursStock(*lines_, name(kind_.code), party, number, kind_.typeMvt(), QString(),
                                   date);
        }
        tx.commit();
    } catch (...) {
        // Everything is still pending; a number taken here was rolled back
        // with the counter and is taken again on the next save.
        if (numbered) {
            // The cached header gets its previous number back, so the next save asks the counter
            // again.
            header_->edit();
            field(kind_.numberField)->setAsString(previousNumber);
            header_->post();
        }
        throw;
    }
    // This is reached only after the commit, so a failed save leaves a new document still new.
    isNew_ = false;
    return number;
}

void DocumentEdit::cancel()
{
    if (!header_)
        return;
    // A new document never saved has no stored state to return to, so it is closed and its locks
    // released.
    if (isNew_) {
        close();
        return;
    }
    // Only the cached changes are dropped; the tables stay open and the locks held, so editing can
    // go on.
    for (Table *t : {taxes_.get(), lines_.get(), header_.get()})
        if (t && t->isActive())
            t->cancelUpdates();
}

void DocumentEdit::close()
{
    // Taxes, then lines, then header are closed, and each pointer is reset even when its table was
    // never opened.
    for (std::unique_ptr<Table> *t : {&taxes_, &lines_, &header_}) {
        if (*t && (*t)->isActive()) {
            (*t)->cancelUpdates();
            (*t)->close();
        }
        t->reset();
    }
    // The locks are released only after every dataset is closed.
    locks_.reset();
    isNew_ = false;
    key_ = QVariant();
    nextLine_ = nextTaxLine_ = 0;
}

} // namespace tdv::data
