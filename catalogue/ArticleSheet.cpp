/*
 * Builds the article sheet from three data sources, the article, its supplier and the global
 * parameters, and hands them to the data module's report loader in the caller's mode, with e-mail
 * and calculator buttons for the preview. Designing the template first asks a process-wide
 * password hook, empty until setArticleSheetPasswordCheck installs one, and then access level 5.
 */
#include "catalogue/ArticleSheet.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleSheet.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/DataSetSource.h"
#include "platform/report/DataSource.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "shell/ShellReportHooks.h"
#include "shell/TPrevi.h"
#include "shell/TfmExportMail.h"

#include <QIcon>

namespace tdv::catalogue {

namespace {

const tdv::ui::Texts text(QStringLiteral("ArticleSheet"));

PasswordCheck &passwordCheck()
{
    static PasswordCheck check;
    return check;
}

void mailSheet(QWidget *owner, const tdv::report::PreparedReport &pages)
{
    // Mailing has its own level 3 test, above the level 2 needed to preview.
    CheckAccessLevel(3);
    // The mail window is given the session's "quelsor" database and the preview's prepared pages,
    // named after the sheet module.
    TfmExportMail window(owner, *DataModule1->Session1.openDatabase(QStringLiteral("quelsor")));
    window.SetReport(&pages);
    window.SetNomFichier(tdv::data::ArticleSheetModule);
    window.execute();
}

} // namespace

void setArticleSheetPasswordCheck(PasswordCheck check)
{
    passwordCheck() = std::move(check);
}

void PrintArticleCard(QWidget *owner, int mode, const QString &codeArticle, const QString &codeFour)
{
    if (!DataModule1 || codeArticle.isEmpty())
        return;
    CheckAccessLevel(2);
    TDataModule1 &dm = *DataModule1;
    tdv::ui::WaitCursor wait;
    auto article = tdv::data::articleSheetArticle(dm.mydb, codeArticle);
    auto supplier = tdv::data::articleSheetSupplier(dm.mydb, codeFour);
    auto globals = tdv::data::globalParametersSource(dm.ConfigApp);
    TDataModule1::ReportComponent sheet;
    sheet.sources = {article.get(), supplier.get(), globals.get()};
    // Each button captures the preview it is added to by reference; the mail command runs through
    // tdv::ui::guarded.
    PreviewExtras extras([owner](TPrevi &preview) {
        preview.addToolButton(QStringLiteral("tlbEmail"), text("strstrEmail", "E-Mail"), QIcon(),
                              [owner, &preview] {
                                  tdv::ui::guarded([owner, &preview] { mailSheet(owner, preview.pages()); });
                              });
        preview.addToolButton(QStringLiteral("tlbCalc"), text("strstrCalc", "Calculette"), QIcon(),
                              [&preview] { preview.calculator(); });
    });
    dm.LoadReport(sheet, mode, tdv::data::ArticleSheetModule);
}

void DesignArticleCard(QWidget *)
{
    if (!DataModule1)
        return;
    // The template changes what every user prints: the user proves who they
    // are again, then needs the highest level.
    if (!passwordCheck() || !passwordCheck()(text("strstrModifierDocument", "Modifier document")))
        tdv::abortSilently();
    // Reached only when a hook is installed and returned true; an empty hook stops the command
    // like a failed password.
    CheckAccessLevel(5);
    TDataModule1::ReportComponent sheet;
    DataModule1->DesignReport(sheet, tdv::data::ArticleSheetModule);
}

} // namespace tdv::catalogue
