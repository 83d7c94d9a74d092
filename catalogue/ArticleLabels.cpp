/*
 * Prints bar-code labels for one article: the user types a number of rows of three labels, the
 * data layer lists what would stop the print, and the label data is built for the report loader
 * only when that list is empty.
 */
#include "catalogue/ArticleLabels.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/Labels.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/DataSource.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"

namespace tdv::catalogue {

namespace {

const tdv::ui::Texts text(QStringLiteral("ArticleLabels"));

} // namespace

void printArticleLabels(QWidget *owner, const QString &codeArticle, int mode)
{
    // Without a data module or an article code, nothing is checked or asked.
    if (!DataModule1 || codeArticle.isEmpty())
        return;
    CheckAccessLevel(2);
    QString answer = QStringLiteral("1");
    // Asks again until the answer is an integer, offering the last answer, first 1.
    do {
        answer = tdv::ui::inputBox(
                     text("strstrLabelsCaption", "Etiquette code à barre"),
                     text("strmsgLabelsPrompt", "Impression par ligne de 03 étiquettes : nombre de lignes"),
                     answer, owner)
                     .trimmed();
    } while (!IsInteger(answer));
    const int rows = answer.toInt();
    // "0" or "-2" pass the integer loop but end here quietly.
    if (rows < 1)
        return;
    const QList<tdv::data::LabelRequest> requests{{codeArticle, rows}};
    const QStringList problems = tdv::data::labelProblems(DataModule1->mydb, requests);
    // The refused codes follow the caption one per line, before any label data is read; the
    // command then stops silently.
    if (!problems.isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            text("strstrCodeBarre", "Code barre"),
            text("strmsgLabelsCannotPrint", "Ces étiquettes ne peuvent pas être imprimées :") +
                QStringLiteral("\r") + problems.join(QStringLiteral("\r")),
            tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, owner);
        tdv::abortSilently();
    }
    tdv::ui::WaitCursor wait;
    auto labels = tdv::data::articleLabels(DataModule1->mydb, requests);
    TDataModule1::ReportComponent sheet;
    // The sheet only holds the raw pointer, so labels must outlive LoadReport.
    sheet.sources = {labels.get()};
    DataModule1->LoadReport(sheet, mode, LabelModule);
}

} // namespace tdv::catalogue
