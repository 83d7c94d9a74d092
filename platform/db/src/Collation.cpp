#include "platform/db/Collation.h"

#include <sqlite3.h>

namespace tdv::db {

namespace {

inline char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

inline int sign(int v)
{
    return (v > 0) - (v < 0);
}

bool isAscii(QStringView s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Letters that carry their accent in their shape and so do not decompose,
// plus the ligatures French text uses. Returns false when `c` is not one.
bool appendSpecialFold(QChar c, QString &out)
{
    switch (c.unicode()) {
    case 0x0152: // Œ
    case 0x0153: // œ
        out += QLatin1String("oe");
        return true;
    case 0x00C6: // Æ
    case 0x00E6: // æ
        out += QLatin1String("ae");
        return true;
    case 0x00DF: // ß
    case 0x1E9E: // ẞ
        out += QLatin1String("ss");
        return true;
    case 0x00D8: // Ø
    case 0x00F8: // ø
        out += u'o';
        return true;
    case 0x0141: // Ł
    case 0x0142: // ł
        out += u'l';
        return true;
    case 0x0110: // Đ
    case 0x0111: // đ
        out += u'd';
        return true;
    default:
        break;
    }
    if (c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06) { // ﬀ ﬁ ﬂ ﬃ ﬄ ﬅ ﬆ
        out += c.decomposition();
        return true;
    }
    return false;
}

// Folded order of two texts whose first `from` code units are known to fold
// equally. Splitting there is safe: the shared part is plain ASCII, which
// neither decomposes nor combines with what follows.
int compareFoldedTail(QStringView a, QStringView b)
{
    return sign(QString::compare(foldText(a.toString()), foldText(b.toString()), Qt::CaseSensitive));
}

// The collation: SQLite hands over UTF-8 texts that are not zero-terminated.
// It runs on every comparison of a case-insensitive index and of ORDER BY, so
// the common ASCII prefix is compared in place, without allocating.
int foldCollate(void *, int lenA, const void *pa, int lenB, const void *pb)
{
    const auto *a = static_cast<const unsigned char *>(pa);
    const auto *b = static_cast<const unsigned char *>(pb);
    const int n = lenA < lenB ? lenA : lenB;
    int i = 0;
    for (; i < n; ++i) {
        const unsigned char ca = a[i], cb = b[i];
        if ((ca | cb) & 0x80)
            break; // an accented or foreign letter: fold the rest
        const char16_t la = asciiLower(ca), lb = asciiLower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
    }
    // The longer text wins unless what it has left folds to nothing (lone
    // combining accents); that can only happen when non-ASCII bytes remain.
    bool restAscii = true;
    for (int k = i; k < lenA && restAscii; ++k)
        restAscii = a[k] < 0x80;
    for (int k = i; k < lenB && restAscii; ++k)
        restAscii = b[k] < 0x80;
    if (restAscii && (i == lenA || i == lenB))
        return (lenA > lenB) - (lenA < lenB);
    const QString ra = QString::fromUtf8(reinterpret_cast<const char *>(a + i), lenA - i);
    const QString rb = QString::fromUtf8(reinterpret_cast<const char *>(b + i), lenB - i);
    return compareFoldedTail(ra, rb);
}

} // namespace

QString foldText(const QString &s)
{
    if (isAscii(s))
        return s.toLower();
    const QString decomposed = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue; // the accents NFD split off
        if (!appendSpecialFold(c, out))
            out += c;
    }
    return out.toCaseFolded();
}

int compareFolded(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if ((ca | cb) >= 0x80)
            break;
        const char16_t la = asciiLower(ca), lb = asciiLower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
    }
    if (i == n && isAscii(QStringView(a).mid(i)) && isAscii(QStringView(b).mid(i)))
        return sign(int(a.size() - b.size()));
    return compareFoldedTail(QStringView(a).mid(i), QStringView(b).mid(i));
}

bool startsWithFolded(const QString &text, const QString &prefix)
{
    qsizetype i = 0;
    for (; i < prefix.size(); ++i) {
        if (i == text.size())
            break;
        const char16_t ct = text[i].unicode(), cp = prefix[i].unicode();
        if ((ct | cp) >= 0x80)
            break;
        if (asciiLower(ct) != asciiLower(cp))
            return false;
    }
    if (i == prefix.size())
        return true;
    const QStringView restPrefix = QStringView(prefix).mid(i);
    const QStringView restText = QStringView(text).mid(i);
    if (restText.isEmpty() && isAscii(restPrefix))
        return false;
    return foldText(restText.toString()).startsWith(foldText(restPrefix.toString()));
}

bool registerFoldCollation(sqlite3 *handle)
{
    if (!handle)
        return false;
    return sqlite3_create_collation_v2(handle, kFoldCollation, SQLITE_UTF8, nullptr, &foldCollate, nullptr) ==
           SQLITE_OK;
}

} // namespace tdv::db
