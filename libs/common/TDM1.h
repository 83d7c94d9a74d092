#pragma once
// The data module of one entry-point call of a library. The entry-point frame
// (EntryPoint.h) creates it after the caller token has been accepted and
// destroys it before the entry returns, on every path.
//
// It owns its own database session "SessionDll", which holds the table
// password of the installation as the main program's session does, and the
// company database on the alias the main program passed. The common tables
// are reached through the alias "quelsor" of the same session. A library
// whose windows need datasets of their own derives from TDM1 and adds them
// as members; members are destroyed before the session, so datasets close
// before their databases.

#include "platform/db/Database.h"
#include "platform/db/Session.h"

#include <QString>

class TDM1 {
public:
    // The session is active and holds the table password; nothing is open.
    TDM1();
    // Closes every dataset and database of the session, removes the table
    // password and makes the session inactive.
    virtual ~TDM1();
    TDM1(const TDM1 &) = delete;
    TDM1 &operator=(const TDM1 &) = delete;

    static constexpr const char *SessionName = "SessionDll";
    static constexpr const char *CompanyDatabaseName = "database";
    static constexpr const char *CommonAlias = "quelsor";

    tdv::db::Session SessionDll;
    // The company database "database", bound to the alias by OpenCompany.
    tdv::db::Database Database1;

    // Binds the company database to `alias` and opens it, with the common
    // tables attached as schema quelsor. EngineError for an unknown alias or
    // a folder that does not exist.
    void OpenCompany(const QString &alias);
    // The common database of the session (opened on first use).
    tdv::db::Database &Common();

    // users.Level of the user `userId` as the common table holds it now; 0
    // when there is no such user (or the level is empty).
    quint16 ReadUserLevel(int userId);
};

// The data module of the call in progress in this library; null between calls.
inline TDM1 *DM1 = nullptr;
