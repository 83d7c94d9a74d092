/*
 * Sets up and tears down the per-call data module. The constructor activates SessionDll with the
 * table password, and OpenCompany binds and opens Database1 with the common alias attached. The
 * destructor closes the datasets, then the database, then removes the password and deactivates the
 * session, swallowing any exception.
 */
#include "libs/common/TDM1.h"

#include "platform/db/EngineConfig.h"

TDM1::TDM1()
    : SessionDll(QString::fromLatin1(SessionName)),
      Database1(&SessionDll, QString::fromLatin1(CompanyDatabaseName))
{
    SessionDll.setActive(true);
    // The same installation setting the main program's session holds.
    SessionDll.addPassword(tdv::db::EngineConfig::instance().tablePassword());
}

TDM1::~TDM1()
{
    // Nothing may escape a destructor; the databases close on every path.
    try {
        SessionDll.closeAllDataSets();
        Database1.close();
        SessionDll.removeAllPasswords();
        SessionDll.setActive(false);
    } catch (...) {
    }
}

void TDM1::OpenCompany(const QString &alias)
{
    Database1.setAliasName(alias);
    Database1.open();
    Database1.attachAlias(QString::fromLatin1(CommonAlias), QString::fromLatin1(CommonAlias));
}

tdv::db::Database &TDM1::Common()
{
    return *SessionDll.openDatabase(QString::fromLatin1(CommonAlias));
}

quint16 TDM1::ReadUserLevel(int userId)
{
    const QVariant level =
        Common().scalar(QStringLiteral("SELECT Level FROM users WHERE Number = ?"), {QVariant(userId)});
    if (!level.isValid() || level.isNull())
        return 0;
    bool ok = false;
    const int value = level.toInt(&ok);
    // Anything that is not a whole number in 1..65535 gives 0, the same as an unknown user: 7
    // gives 7, while 70000 or -1 gives 0.
    return ok && value > 0 && value <= 0xFFFF ? quint16(value) : quint16(0);
}
