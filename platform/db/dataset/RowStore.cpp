/*
 * Packs one row of column values into a compact record: a width byte (2 or 4), one absolute offset
 * per column, then the cells, each a tag byte followed by its value. RowCodec builds records
 * either from a stepped SQLite statement or from QVariants, both through Packer, and reads them
 * back in place with cell() and toVariant(). Records may be carved out of a RowArena, and RowList
 * keeps its Rows in chunks. Both draw 256 KiB mmap'd blocks from one shared pool that keeps up to
 * 256 freed blocks for reuse.
 */
#include "platform/db/dataset/RowStore.h"

#include "platform/db/DateValues.h"
#include "platform/db/dataset/Values.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace tdv::db {

namespace {

// Builds the payload of one record in a reused scratch buffer, then the
// record (offset header and payload) in one allocation.
class Packer {
public:
    // The scratch buffer is thread_local and reset here, so a thread must finish one record before
    // it builds another Packer. The offsets vector only grows, so entries past `columns` are left
    // over from wider records and finish() ignores them.
    explicit Packer(int columns) : s_(scratch())
    {
        s_.size = 0;
        if (s_.offsets.size() < size_t(columns))
            s_.offsets.resize(size_t(columns));
        columns_ = columns;
    }

    // Must be called before each column's cell is written, with a column below the count given to
    // the constructor. The offset stored is relative to the payload; finish() adds the header
    // size.
    void begin(int column) { s_.offsets[size_t(column)] = quint32(s_.size); }
    void null() { byte(Cell::Null); }
    // The value is stored in the fewest of 1, 4 or 8 bytes after a width byte, e.g. 300 becomes
    // tag, 4, then four bytes: six bytes in all. room(10) covers the widest case.
    void integer(qint64 v)
    {
        char *p = room(10);
        *p++ = char(Cell::Int);
        if (v >= -128 && v <= 127) {
            *p++ = char(1);
            *p++ = char(qint8(v));
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            *p++ = char(4);
            const qint32 w = qint32(v);
            std::memcpy(p, &w, 4);
            p += 4;
        } else {
            *p++ = char(8);
            std::memcpy(p, &v, 8);
            p += 8;
        }
        s_.size = p - s_.data.data();
    }
    void real(double v)
    {
        char *p = room(9);
        *p++ = char(Cell::Real);
        std::memcpy(p, &v, 8);
        s_.size += 9;
    }
    // The length is a little-endian base-128 varint, seven bits per byte with the high bit meaning
    // more follows. 300 is written as 0xAC 0x02. A 32-bit length takes at most five bytes, hence
    // the tag plus 6 bytes of room.
    void bytes(Cell::Tag tag, const char *src, int len)
    {
        char *p = room(size_t(len) + 6);
        *p++ = char(tag);
        quint32 l = quint32(len);
        while (l >= 0x80) {
            *p++ = char((l & 0x7F) | 0x80);
            l >>= 7;
        }
        *p++ = char(l);
        if (len > 0)
            std::memcpy(p, src, size_t(len));
        p += len;
        s_.size = p - s_.data.data();
    }
    // The Julian day is truncated to 32 bits. Time and DateTime below are stored the same way:
    // tag, then fixed 4-byte fields.
    void date(qint64 julian)
    {
        char *p = room(5);
        *p++ = char(Cell::Date);
        const qint32 w = qint32(julian);
        std::memcpy(p, &w, 4);
        s_.size += 5;
    }
    void time(int ms)
    {
        char *p = room(5);
        *p++ = char(Cell::Time);
        const qint32 w = qint32(ms);
        std::memcpy(p, &w, 4);
        s_.size += 5;
    }
    void dateTime(qint64 julian, int ms)
    {
        char *p = room(9);
        *p++ = char(Cell::DateTime);
        const qint32 j = qint32(julian), m = qint32(ms);
        std::memcpy(p, &j, 4);
        std::memcpy(p + 4, &m, 4);
        s_.size += 9;
    }

    // If the arena gives memory, the QByteArray only refers to it without owning it, so the record
    // is valid only until that arena is cleared. Otherwise, or when the arena refuses, the record
    // gets its own heap buffer.
    QByteArray finish(RowArena *arena) const
    {
        const int n = columns_;
        const qsizetype payload = qsizetype(s_.size);
        // 2-byte offsets are used while the largest offset, header plus payload, fits a quint16.
        // For example, 3 columns with 65530 payload bytes give 1+6+65530 = 65537, which is too
        // large, so every offset takes 4 bytes.
        const bool wide = 1 + qsizetype(n) * 2 + payload > 0xFFFF;
        const int width = wide ? 4 : 2;
        const qsizetype headerSize = 1 + qsizetype(n) * width;
        const qsizetype total = headerSize + payload;
        char *mem = arena ? arena->allocate(size_t(total)) : nullptr;
        QByteArray out = mem ? QByteArray::fromRawData(mem, total) : QByteArray(total, Qt::Uninitialized);
        char *p = mem ? mem : out.data();
        *p++ = char(width);
        for (int i = 0; i < n; ++i) {
            if (wide) {
                const quint32 o = quint32(headerSize) + s_.offsets[size_t(i)];
                std::memcpy(p, &o, 4);
                p += 4;
            } else {
                const quint16 o = quint16(headerSize + s_.offsets[size_t(i)]);
                std::memcpy(p, &o, 2);
                p += 2;
            }
        }
        if (payload > 0)
            std::memcpy(p, s_.data.data(), size_t(payload));
        return out;
    }

private:
    struct Scratch {
        std::vector<char> data;
        std::vector<quint32> offsets;
        ptrdiff_t size = 0;
    };
    // One scratch per thread lets concurrent encoders run without locking, and it saves an
    // allocation per record once the buffer has grown.
    static Scratch &scratch()
    {
        thread_local Scratch s;
        return s;
    }
    void byte(char c) { *room(1) = c, ++s_.size; }
    // Pointer to the end of the payload with `n` bytes free after it.
    char *room(size_t n)
    {
        // The buffer grows at least twofold, plus 256 bytes of slack. A pointer from an earlier
        // room() call may be invalidated, so each writer takes its pointer once and recomputes
        // size from it.
        if (size_t(s_.size) + n > s_.data.size())
            s_.data.resize(std::max(s_.data.size() * 2, size_t(s_.size) + n + 256));
        return s_.data.data() + s_.size;
    }

    Scratch &s_;
    int columns_ = 0;
};

// "yyyy-MM-dd" to a Julian day, without building strings.
bool parseIsoDate(const unsigned char *s, int len, qint64 *julian)
{
    // Accepts exactly ten characters with dashes at positions 4 and 7 and digits elsewhere.
    // "2024-03-15" gives {2024, 3, 15}. QDate's check then rejects impossible days such as
    // "2023-02-30".
    if (len != 10 || s[4] != '-' || s[7] != '-')
        return false;
    int v[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, widths[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < widths[k]; ++i) {
            const unsigned char c = s[starts[k] + i];
            if (c < '0' || c > '9')
                return false;
            v[k] = v[k] * 10 + (c - '0');
        }
    const QDate d(v[0], v[1], v[2]);
    if (!d.isValid())
        return false;
    *julian = d.toJulianDay();
    return true;
}

// A text value in a Date, Time or Timestamp column is stored as a typed cell when it parses. Any
// text that fails to parse, and text in any other column type, stays a Text cell, so no value is
// lost.
void packText(Packer &pk, FieldType type, const unsigned char *s, int len)
{
    switch (type) {
    case FieldType::Date: {
        qint64 jd = 0;
        if (parseIsoDate(s, len, &jd)) {
            pk.date(jd);
            return;
        }
        // Used only when the fast ISO parse fails, for the other layouts dateFromStorage accepts.
        const QDate d = dateFromStorage(QString::fromUtf8(reinterpret_cast<const char *>(s), len));
        if (d.isValid()) {
            pk.date(d.toJulianDay());
            return;
        }
        break;
    }
    case FieldType::Time: {
        const QTime t = timeFromStorage(QString::fromUtf8(reinterpret_cast<const char *>(s), len));
        if (t.isValid()) {
            pk.time(t.msecsSinceStartOfDay());
            return;
        }
        break;
    }
    case FieldType::Timestamp: {
        const QDateTime dt = timestampFromStorage(QString::fromUtf8(reinterpret_cast<const char *>(s), len));
        if (dt.isValid()) {
            pk.dateTime(dt.date().toJulianDay(), dt.time().msecsSinceStartOfDay());
            return;
        }
        break;
    }
    default:
        break;
    }
    pk.bytes(Cell::Text, reinterpret_cast<const char *>(s), len);
}

// Records are byte-packed with no alignment, so every multi-byte value is read through memcpy
// rather than a cast pointer.
template <typename T> T load(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QString cellText(const Cell &c)
{
    return QString::fromUtf8(c.p, c.len);
}

QDate cellDate(const Cell &c)
{
    return QDate::fromJulianDay(c.i);
}

constexpr size_t kBlockSize = 256 * 1024;
constexpr size_t kPoolBlocks = 256; // 64 MiB kept for reuse at most

struct BlockPool {
    std::mutex mutex;
    std::vector<char *> free;
};

BlockPool &pool()
{
    static BlockPool *p = new BlockPool; // never destroyed: arenas may outlive static destruction
    return *p;
}

// Blocks are mapped with their pages populated in one call: much cheaper
// than taking a page fault for every 4 KiB as records are written.
char *mapBlock()
{
    void *p =
        mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char *>(p);
}

// The lock is held only to pop a free block. A fresh mapping is made outside the lock, and the
// result is null if mmap fails.
char *takeBlock()
{
    BlockPool &p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!p.free.empty()) {
            char *b = p.free.back();
            p.free.pop_back();
            return b;
        }
    }
    return mapBlock();
}

// Beyond kPoolBlocks free blocks, a returned block goes back to the system instead of the pool.
void giveBlock(char *b)
{
    BlockPool &p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.free.size() < kPoolBlocks)
        p.free.push_back(b);
    else
        munmap(b, kBlockSize);
}

} // namespace

// Bump allocation within the current block with no alignment padding. When a request does not fit,
// the rest of the block is abandoned and a new one is taken.
char *RowArena::allocate(size_t n)
{
    // Anything over 16 KiB gets null, so Packer::finish falls back to a heap buffer and a large
    // record never wastes most of a block.
    if (n > kBlockSize / 16)
        return nullptr;
    if (n > left_) {
        char *b = takeBlock();
        if (!b)
            return nullptr;
        blocks_.push_back(b);
        cur_ = b;
        left_ = kBlockSize;
    }
    char *p = cur_;
    cur_ += n;
    left_ -= n;
    return p;
}

// Every record handed out by allocate() points into these blocks, so none of them may be read
// after this.
void RowArena::clear()
{
    for (char *b : blocks_)
        giveBlock(b);
    blocks_.clear();
    cur_ = nullptr;
    left_ = 0;
}

static_assert(RowList::kPerChunk * sizeof(Row) <= kBlockSize, "a chunk of records must fit a pool block");

// Rows are built in place in raw pool blocks. Chunks are never moved, so references to existing
// rows stay valid as the list grows.
void RowList::push_back(Row &&row)
{
    // The chunk index comes from a shift and the slot within it from a mask, which agree only when
    // kPerChunk is 1 << kChunkShift.
    const size_t chunk = size_ >> kChunkShift;
    if (chunk == chunks_.size()) {
        char *b = takeBlock();
        if (!b)
            throw std::bad_alloc();
        chunks_.push_back(reinterpret_cast<Row *>(b));
    }
    new (&chunks_[chunk][size_ & (kPerChunk - 1)]) Row(std::move(row));
    ++size_;
}

void RowList::insert(size_t pos, Row &&row)
{
    if (pos >= size_) {
        push_back(std::move(row));
        return;
    }
    // Move-constructs the last row into a new slot, then shifts pos..size-2 up by one. For
    // example, with 5 rows and pos 1: push [4], then [4]=[3], [3]=[2], [2]=[1], then [1]=row.
    // back() stays valid across the push because chunks never move.
    push_back(std::move(back()));
    for (size_t i = size_ - 2; i > pos; --i)
        (*this)[i] = std::move((*this)[i - 1]);
    (*this)[pos] = std::move(row);
}

// pos must be below size(): nothing here checks it. Later rows shift down by one, and the
// moved-from last slot is destroyed.
Row RowList::take(size_t pos)
{
    Row out = std::move((*this)[pos]);
    for (size_t i = pos; i + 1 < size_; ++i)
        (*this)[i] = std::move((*this)[i + 1]);
    back().~Row();
    --size_;
    // When the count falls onto a chunk boundary, the now-empty trailing chunk returns to the
    // pool. Going from kPerChunk+1 rows to kPerChunk frees the second chunk, and reaching 0 frees
    // the first.
    if ((size_ & (kPerChunk - 1)) == 0 && chunks_.size() > (size_ >> kChunkShift)) {
        giveBlock(reinterpret_cast<char *>(chunks_.back()));
        chunks_.pop_back();
    }
    return out;
}

void RowList::erase(size_t pos)
{
    take(pos);
}

// Rows are destroyed explicitly because they were placement-constructed; returning their blocks
// runs no destructors.
void RowList::clear()
{
    for (size_t i = 0; i < size_; ++i)
        (*this)[i].~Row();
    for (Row *c : chunks_)
        giveBlock(reinterpret_cast<char *>(c));
    chunks_.clear();
    size_ = 0;
}

// Reads columns firstColumn through firstColumn+n-1 of the current row, where n is the number of
// field types. Columns before firstColumn are left to the caller.
QByteArray RowCodec::encode(sqlite3_stmt *stmt, int firstColumn, RowArena *arena) const
{
    const int n = int(types_.size());
    Packer pk(n);
    // Holding the connection's mutex for the whole record makes the column
    // values protected, so they are read without a lock round-trip each.
    sqlite3_mutex *mutex = sqlite3_db_mutex(sqlite3_db_handle(stmt));
    sqlite3_mutex_enter(mutex);
    for (int i = 0; i < n; ++i) {
        sqlite3_value *v = sqlite3_column_value(stmt, firstColumn + i);
        pk.begin(i);
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            pk.null();
            break;
        case SQLITE_INTEGER:
            pk.integer(sqlite3_value_int64(v));
            break;
        case SQLITE_FLOAT:
            pk.real(sqlite3_value_double(v));
            break;
        case SQLITE_TEXT: {
            // The text is fetched before the byte count, so the count measures the UTF-8 form
            // SQLite has just produced.
            const unsigned char *s = sqlite3_value_text(v);
            packText(pk, types_[size_t(i)], s, sqlite3_value_bytes(v));
            break;
        }
        default: {
            const void *b = sqlite3_value_blob(v);
            pk.bytes(Cell::Blob, static_cast<const char *>(b), sqlite3_value_bytes(v));
            break;
        }
        }
    }
    sqlite3_mutex_leave(mutex);
    return pk.finish(arena);
}

QByteArray RowCodec::encode(const std::vector<QVariant> &values, RowArena *arena) const
{
    const int n = int(types_.size());
    Packer pk(n);
    for (int i = 0; i < n; ++i) {
        pk.begin(i);
        // A list shorter than the field types packs the missing trailing columns as nulls.
        const QVariant &v = i < int(values.size()) ? values[i] : QVariant();
        if (!v.isValid() || v.isNull()) {
            pk.null();
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            pk.integer(v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            pk.integer(v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            pk.real(v.toDouble());
            break;
        case QMetaType::QDate:
            pk.date(v.toDate().toJulianDay());
            break;
        case QMetaType::QTime:
            pk.time(v.toTime().msecsSinceStartOfDay());
            break;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            pk.dateTime(dt.date().toJulianDay(), dt.time().msecsSinceStartOfDay());
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            pk.bytes(Cell::Blob, b.constData(), int(b.size()));
            break;
        }
        case QMetaType::QString: {
            const QByteArray u = v.toString().toUtf8();
            // Going through packText means date and time strings in date-typed columns become
            // typed cells here too, as they do on the SQLite path.
            packText(pk, types_[i], reinterpret_cast<const unsigned char *>(u.constData()), int(u.size()));
            break;
        }
        // Any other type goes through its storage form: a double stays numeric, and everything
        // else is kept as text.
        default: {
            const QVariant s = toStorage(v);
            if (s.typeId() == QMetaType::Double) {
                pk.real(s.toDouble());
            } else {
                const QByteArray u = s.toString().toUtf8();
                pk.bytes(Cell::Text, u.constData(), int(u.size()));
            }
            break;
        }
        }
    }
    return pk.finish(arena);
}

// An empty record yields a default Cell. The column must be within the record's column count,
// because the header is not bounds-checked. Text and Blob cells point into `data`, so they are
// valid only while its buffer lives.
Cell RowCodec::cell(const QByteArray &data, int column)
{
    Cell c;
    if (data.isEmpty())
        return c;
    const char *base = data.constData();
    // The first byte is the offset width written by finish(): 2 means quint16 offsets, anything
    // else quint32. Offsets are measured from the record start.
    const quint32 offset =
        base[0] == 2 ? load<quint16>(base + 1 + column * 2) : load<quint32>(base + 1 + column * 4);
    const char *p = base + offset;
    c.tag = Cell::Tag(quint8(*p++));
    switch (c.tag) {
    case Cell::Null:
        break;
    case Cell::Int: {
        const int w = *p++;
        // The width byte written by integer() selects 1, 4 or 8 bytes, each sign-extended to 64
        // bits.
        c.i = w == 1 ? qint64(qint8(*p)) : w == 4 ? qint64(load<qint32>(p)) : load<qint64>(p);
        break;
    }
    case Cell::Real:
        c.d = load<double>(p);
        break;
    case Cell::Text:
    case Cell::Blob: {
        quint32 len = 0;
        int shift = 0;
        // Decodes the varint from bytes(): 0xAC 0x02 gives 0x2C | (2 << 7) = 300.
        for (;;) {
            const quint8 b = quint8(*p++);
            len |= quint32(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
            shift += 7;
        }
        c.p = p;
        c.len = int(len);
        break;
    }
    case Cell::Date:
    case Cell::Time:
        c.i = load<qint32>(p);
        break;
    case Cell::DateTime:
        c.i = load<qint32>(p);
        c.ms = load<qint32>(p + 4);
        break;
    }
    return c;
}

// Turns a cell into the QVariant type the field's type expects, converting between storage kinds
// where the cell's tag and the field type differ.
QVariant RowCodec::toVariant(const Cell &c, FieldType type)
{
    switch (c.tag) {
    case Cell::Null:
        return QVariant();
    case Cell::Int:
        switch (type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc:
            return int(c.i);
        case FieldType::Number:
        case FieldType::Currency:
        case FieldType::BCD:
            return double(c.i);
        case FieldType::Logical:
            return c.i != 0;
        case FieldType::Alpha:
        case FieldType::Memo:
            return QString::number(c.i);
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::Timestamp:
            return convertToFieldType(double(c.i), type, QString());
        default:
            return c.i;
        }
    case Cell::Real:
        switch (type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc:
            // A real in an integer column is rounded half away from zero, so 2.5 gives 3 and -2.5
            // gives -3, then narrowed to int.
            return int(std::llround(c.d));
        case FieldType::Logical:
            return c.d != 0;
        case FieldType::Alpha:
        case FieldType::Memo:
            return generalNumberText(c.d);
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::Timestamp:
            return convertToFieldType(c.d, type, QString());
        default:
            return c.d;
        }
    case Cell::Text:
        switch (type) {
        case FieldType::Alpha:
        case FieldType::Memo:
        case FieldType::Unknown:
            return cellText(c);
        case FieldType::Blob:
        case FieldType::Graphic:
            return QByteArray(c.p, c.len);
        default:
            // Text that the field type cannot convert is returned unchanged rather than failing
            // the read.
            try {
                return convertToFieldType(cellText(c), type, QString());
            } catch (...) {
                return cellText(c);
            }
        }
    case Cell::Blob:
        if (type == FieldType::Alpha || type == FieldType::Memo)
            return cellText(c);
        return QByteArray(c.p, c.len);
    case Cell::Date:
        switch (type) {
        case FieldType::Timestamp:
            // A date alone in a Timestamp column becomes midnight of that day.
            return QDateTime(cellDate(c), QTime(0, 0));
        case FieldType::Alpha:
        case FieldType::Memo:
            return dateToStorage(cellDate(c));
        default:
            return cellDate(c);
        }
    case Cell::Time:
        if (type == FieldType::Alpha || type == FieldType::Memo)
            return timeToStorage(QTime::fromMSecsSinceStartOfDay(int(c.i)));
        return QTime::fromMSecsSinceStartOfDay(int(c.i));
    case Cell::DateTime: {
        const QDateTime dt(QDate::fromJulianDay(c.i), QTime::fromMSecsSinceStartOfDay(c.ms));
        switch (type) {
        case FieldType::Date:
            return dt.date();
        case FieldType::Time:
            return dt.time();
        case FieldType::Alpha:
        case FieldType::Memo:
            return timestampToStorage(dt);
        default:
            return dt;
        }
    }
    }
    return QVariant();
}

std::vector<QVariant> RowCodec::decodeAll(const QByteArray &data) const
{
    std::vector<QVariant> out(types_.size());
    for (int i = 0; i < int(types_.size()); ++i)
        out[i] = value(data, i, types_[i]);
    return out;
}

// Cells are equal only with the same tag, so Int 1 and Real 1.0 differ. Reals compare with ==, so
// a NaN never equals itself, while 0.0 equals -0.0. Text and Blob compare their raw bytes.
bool RowCodec::sameCell(const QByteArray &a, const QByteArray &b, int column)
{
    const Cell x = cell(a, column), y = cell(b, column);
    if (x.tag != y.tag)
        return false;
    switch (x.tag) {
    case Cell::Null:
        return true;
    case Cell::Int:
    case Cell::Date:
    case Cell::Time:
        return x.i == y.i;
    case Cell::Real:
        return x.d == y.d;
    case Cell::DateTime:
        return x.i == y.i && x.ms == y.ms;
    case Cell::Text:
    case Cell::Blob:
        return x.len == y.len && std::memcmp(x.p, y.p, size_t(x.len)) == 0;
    }
    return false;
}

} // namespace tdv::db
