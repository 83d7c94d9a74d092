/*
 * Prefixes each backslash, percent and underscore with a backslash, so the text matches literally
 * under likeEscape().
 */
#include "platform/db/dataset/SqlDialect.h"

namespace tdv::db {

QString SqlDialect::escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace tdv::db
