#pragma once
// Compact storage of the records a dataset has read.
//
// A record's data-field values are packed into one byte array: a small header
// of per-column offsets (16-bit, or 32-bit for records over 64 KiB), then for
// each column a tag byte and its payload (integers in 1, 4 or 8 bytes, reals
// in 8, texts as UTF-8 with a length, dates as day numbers, times as
// milliseconds). Dates and times are parsed once when the record is read, not
// at every access. One allocation per record; copies share the bytes.

#include "platform/db/FieldType.h"

#include <QByteArray>
#include <QVariant>

#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace tdv::db {

// One decoded column value, pointing into the record's bytes.
struct Cell {
    enum Tag : quint8 { Null, Int, Real, Text, Blob, Date, Time, DateTime };
    Tag tag = Null;
    qint64 i = 0;            // Int; Date: Julian day; Time: ms of day; DateTime: Julian day
    qint32 ms = 0;           // DateTime: ms of day
    double d = 0;            // Real
    const char *p = nullptr; // Text / Blob
    int len = 0;
};

// Memory for the records a dataset reads: records are packed one after the
// other into large blocks instead of one heap allocation each. Blocks go back
// to a process-wide pool (at most 64 MiB kept) when the dataset lets its
// records go, so re-reading (refresh, a master moving, reopening) reuses
// memory already mapped instead of faulting fresh pages in.
class RowArena {
public:
    RowArena() = default;
    ~RowArena() { clear(); }
    RowArena(const RowArena &) = delete;
    RowArena &operator=(const RowArena &) = delete;

    // Room for n bytes, valid until clear(); nullptr when n is too large
    // for a block (the caller allocates on its own).
    char *allocate(size_t n);
    void clear();

private:
    std::vector<char *> blocks_;
    char *cur_ = nullptr;
    size_t left_ = 0;
};

// A record held by a dataset.
struct Row {
    // Packed data-field values. Records read from the database point into
    // the dataset's arena (QByteArray::fromRawData): copy with ownedCopy()
    // before keeping them beyond the dataset's current records.
    QByteArray data;
    qint64 key = 0; // rowid for tables, position for queries, negative for records not yet stored
    // Calculated and lookup values once computed (a cache, hence mutable).
    mutable std::unique_ptr<std::vector<QVariant>> calc;

    Row() = default;
    Row(Row &&) noexcept = default;
    Row &operator=(Row &&) noexcept = default;
};

// The records of a dataset, in order: chunks of 4096 records taken from the
// same pool as the arena, so that a growing list neither reallocates nor
// faults fresh pages in.
class RowList {
public:
    static constexpr size_t kChunkShift = 12;
    static constexpr size_t kPerChunk = size_t(1) << kChunkShift;

    RowList() = default;
    ~RowList() { clear(); }
    RowList(const RowList &) = delete;
    RowList &operator=(const RowList &) = delete;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Row &operator[](size_t i) { return chunks_[i >> kChunkShift][i & (kPerChunk - 1)]; }
    const Row &operator[](size_t i) const { return chunks_[i >> kChunkShift][i & (kPerChunk - 1)]; }
    Row &back() { return (*this)[size_ - 1]; }
    const Row &back() const { return (*this)[size_ - 1]; }

    void push_back(Row &&row);
    // Inserts before position `pos` (0..size()).
    void insert(size_t pos, Row &&row);
    void erase(size_t pos);
    Row take(size_t pos);
    void clear();

    template <typename R, typename L> class Iter {
    public:
        Iter(L *list, size_t i) : list_(list), i_(i) {}
        R &operator*() const { return (*list_)[i_]; }
        Iter &operator++()
        {
            ++i_;
            return *this;
        }
        bool operator!=(const Iter &o) const { return i_ != o.i_; }

    private:
        L *list_;
        size_t i_;
    };
    Iter<Row, RowList> begin() { return {this, 0}; }
    Iter<Row, RowList> end() { return {this, size_}; }
    Iter<const Row, const RowList> begin() const { return {this, 0}; }
    Iter<const Row, const RowList> end() const { return {this, size_}; }

private:
    std::vector<Row *> chunks_;
    size_t size_ = 0;
};

class RowCodec {
public:
    RowCodec() = default;
    explicit RowCodec(std::vector<FieldType> types) : types_(std::move(types)) {}

    int columnCount() const { return int(types_.size()); }
    FieldType type(int column) const { return types_[column]; }

    // Packs the current row of a native statement, columns firstColumn...,
    // into `arena` when given.
    QByteArray encode(sqlite3_stmt *stmt, int firstColumn, RowArena *arena = nullptr) const;
    // Packs values (as fields keep them, or as read from the Qt driver).
    QByteArray encode(const std::vector<QVariant> &values, RowArena *arena = nullptr) const;

    static Cell cell(const QByteArray &data, int column);
    // The value as the field of `type` keeps it (see convertToFieldType).
    static QVariant toVariant(const Cell &c, FieldType type);
    static QVariant value(const QByteArray &data, int column, FieldType type)
    {
        return toVariant(cell(data, column), type);
    }
    std::vector<QVariant> decodeAll(const QByteArray &data) const;
    // True when both records hold the same value in `column`.
    static bool sameCell(const QByteArray &a, const QByteArray &b, int column);

private:
    std::vector<FieldType> types_;
};

// A copy that owns its bytes (records in an arena do not).
inline QByteArray ownedCopy(const QByteArray &data)
{
    return data.isEmpty() ? QByteArray() : QByteArray(data.constData(), data.size());
}

} // namespace tdv::db
