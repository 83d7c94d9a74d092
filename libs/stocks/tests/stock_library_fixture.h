#pragma once
// What the stock library's window tests share: the company brought to the
// current layout and the globals an entry point sets, and the picture of a
// window saved where TRADIVO_SCREENSHOT_DIR says.

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/TableAdmin.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QCoreApplication>
#include <QWidget>

// A folder in use has been upgraded when it was opened: the fields the
// upgrade appends are there. Then the globals of a call by user 1 ("admin")
// in the "expert" edition.
inline void openStockLibraryCompany(tdv::db::Database &company)
{
    for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
        if (!company.tableExists(t.name))
            continue;
        for (const tdv::db::FieldDef &f : t.added)
            if (!company.fieldExists(t.name, f.name))
                tdv::db::TableAdmin::addField(company, t.name, f);
    }
    AliasName = QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias);
    UserId = 1;
    UserName = QStringLiteral("admin");
    Edition = QStringLiteral("expert");
}

inline void saveStockScreen(QWidget &w, const char *name)
{
    const QString dir = qEnvironmentVariable("TRADIVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    w.hide();
}
