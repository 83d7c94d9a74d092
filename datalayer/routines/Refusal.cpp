/*
 * Registers French refusal texts per module and key, then builds a refusal's message. The
 * translator is asked for the key, passing the registered French text when there is one, and the
 * refusal's detail is appended.
 */
#include "datalayer/routines/Refusal.h"

#include "platform/i18n/Translator.h"

#include <QHash>

namespace tdv::data {

namespace {

// module -> key -> French text
QHash<QString, QHash<QString, QString>> &frenchTexts()
{
    // A function-local static exists from its first use, whatever order registering objects are
    // constructed in.
    static QHash<QString, QHash<QString, QString>> texts;
    return texts;
}

} // namespace

RefusalTexts::RefusalTexts(const char *module, std::initializer_list<RefusalText> texts)
{
    QHash<QString, QString> &own = frenchTexts()[QString::fromLatin1(module)];
    for (const RefusalText &t : texts)
        own.insert(QString::fromLatin1(t.key), QString::fromUtf8(t.french));
}

QString refusalFrench(const QString &module, const QString &key)
{
    return frenchTexts().value(module).value(key);
}

QString Refusal::text() const
{
    // An accepted result has no text.
    if (ok())
        return {};
    const QString french = refusalFrench(module, key);
    return (french.isEmpty() ? tdv::i18n::message(module, key) : tdv::i18n::message(module, key, french)) +
           detail;
}

Refusal Refusal::refused(const char *module, const char *key, const QString &detail)
{
    return {QString::fromLatin1(module), QString::fromLatin1(key), detail};
}

} // namespace tdv::data
