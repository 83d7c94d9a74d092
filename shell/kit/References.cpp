/*
 * Gives the reference windows the data module's common database, and builds the set of company
 * folders from the module's session, that common database and the open company database, putting
 * up a box when any folder cannot be read.
 */
#include "shell/kit/References.h"

#include "datalayer/TDataModule1.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/kit/ListWindow.h"

tdv::db::Database &commonDatabase()
{
    return *DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
}

std::unique_ptr<tdv::data::CompanyFolders> everyCompanyFolder(const QString &module, const QString &caption)
{
    auto folders = std::make_unique<tdv::data::CompanyFolders>(DataModule1->Session1, commonDatabase(),
                                                               &DataModule1->mydb);
    // The folders are returned in either case, after the box, so a caller can still look at
    // unreachable() itself.
    if (!folders->unreachable().isEmpty())
        tdv::ui::kit::refuse(caption, tdv::i18n::message(module, QStringLiteral("strmsgFolderUnreachable"),
                                                         QStringLiteral("Dossier inaccessible :")) +
                                          QLatin1Char(' ') +
                                          folders->unreachable().join(QStringLiteral(", ")));
    return folders;
}
