// The report store and the print queue of the data module.
//
// Templates and queue rows are read and written through the report store
// (datalayer/reports/ReportStore.h) rather than through the module's Report and
// actif_report datasets, so that a window showing those tables stays where
// it is. Templates are our own XML
// and are stored as they are: there is no template password to apply. An
// active link whose template row has gone is treated as no link at all:
// printing whatever row a table happens to stand on would print the wrong
// document.
#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/schema/DocumentKind.h"

#include "datalayer/reports/ReportStore.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QFileInfo>
#include <QPrinter>

#include <optional>

using tdv::db::Database;
using tdv::db::EngineError;
using tdv::report::ReportError;

namespace {

Database &commonDb(tdv::db::Session &session)
{
    return *session.openDatabase(QStringLiteral("quelsor"));
}

using StoredTemplate = tdv::data::ReportStore::Template;

std::optional<StoredTemplate> activeTemplate(Database &db, const QString &module)
{
    return tdv::data::ReportStore(db).activeTemplate(module);
}

// The engine's own texts: English when asked for and its resource file is in
// the program folder. (The engine has no Arabic or Spanish texts; those
// requests keep the current language.)
void loadEngineTexts(bool wantEnglish)
{
    if (wantEnglish && QFileInfo::exists(AppDir + QStringLiteral("English.frc")))
        tdv::report::setEngineLanguage(tdv::report::EngineLanguage::English);
}

void printOnDefaultPrinter(TDataModule1::ReportComponent &report)
{
    QPrinter printer;
    tdv::report::printPages(report.prepared, printer);
}

void show(TDataModule1::ReportComponent &report, int mode)
{
    TDataModule1::ReportHooks &hooks = TDataModule1::reportHooks();
    if (mode == 1) {
        if (hooks.preview)
            hooks.preview(report);
    } else if (hooks.print) {
        hooks.print(report);
    } else {
        printOnDefaultPrinter(report);
    }
}

tdv::report::PreparedReport prepare(TDataModule1::ReportComponent &report)
{
    tdv::report::ReportEngine engine(report.report);
    for (tdv::report::ReportDataSource *source : report.sources)
        engine.addDataSource(source);
    if (report.setup)
        report.setup(engine);
    TDataModule1::ReportHooks &hooks = TDataModule1::reportHooks();
    tdv::report::PreparedReport pages = hooks.prepare ? hooks.prepare(engine) : engine.prepare();
    pages.setName(report.report.name());
    return pages;
}

void loadTemplate(TDataModule1::ReportComponent &report, const StoredTemplate &stored)
{
    report.report.load(stored.xml);
    report.report.setName(stored.name);
}

QString text(const tdv::db::Field *field)
{
    return field ? field->asString() : QString();
}

} // namespace

TDataModule1::ReportHooks &TDataModule1::reportHooks()
{
    static ReportHooks hooks;
    return hooks;
}

// ---- templates --------------------------------------------------------------------------------

void TDataModule1::LoadReport(ReportComponent &report, int Mode, const QString &Module)
{
    const std::optional<StoredTemplate> stored = activeTemplate(commonDb(Session1), Module);
    if (!stored) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(strstrInformation, strmsgDocNotLinked + QStringLiteral(" : ") + Module,
                            tdv::ui::Icon::Information);
        return;
    }
    try {
        loadTemplate(report, *stored);
        ApplyReportNumberFormats(report.report);
        ApplyReportTitles(report.report);
        loadEngineTexts(Language == 2 || (Mode == 1 && ReportLang.toUpper() == QStringLiteral("ENGLISH")));
        report.prepared = prepare(report);
        // The active link stays on the module's row while the document is on
        // screen: the preview's own commands read it.
        Actif_Report.close();
        Actif_Report.open();
        Actif_Report.locate(QStringLiteral("MODULE"), Module);
        show(report, Mode);
        Actif_Report.close();
    } catch (const ReportError &e) {
        Actif_Report.close();
        if (e.code() == ReportError::Code::Cancelled)
            tdv::abortSilently(); // the user gave the preparation up
        tdv::ui::warningBeep();
        tdv::ui::messageBox(strstrError, strmsgCannotLoadReport, tdv::ui::Icon::Error);
        WriteErrorLog(e.message(), QStringLiteral("TDataModule1.LoadReport"));
        tdv::ui::warningBeep();
        tdv::ui::messageBox(strstrError, e.message() + QStringLiteral("\r") + strmsgErrorsLog,
                            tdv::ui::Icon::Error);
        tdv::abortSilently();
    }
}

void TDataModule1::DesignReport(ReportComponent &report, const QString &Module)
{
    const std::optional<StoredTemplate> stored = activeTemplate(commonDb(Session1), Module);
    if (!stored) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(strstrInformation, strmsgDocNotLinked + QStringLiteral(" : ") + Module,
                            tdv::ui::Icon::Information);
        return;
    }
    report.report.clear();
    // A template the engine cannot read reaches the caller as it is.
    loadTemplate(report, *stored);
    try {
        if (reportHooks().design)
            reportHooks().design(report, Module);
    } catch (const tdv::SilentAbort &) {
        throw;
    } catch (const std::exception &) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(strstrError, strmsgCannotLoadReport, tdv::ui::Icon::Error);
        tdv::abortSilently();
    }
}

void TDataModule1::SaveReport(const ReportComponent &report, const QString &Module)
{
    tdv::data::ReportStore(commonDb(Session1)).saveActiveTemplate(Module, report.report.save());
}

void TDataModule1::ShowModeleDocument(const QString &Module)
{
    if (reportHooks().modeleDocument)
        reportHooks().modeleDocument(Module);
}

// ---- print queue ------------------------------------------------------------------------------

void TDataModule1::SaveReportToSpooler(ReportComponent &report, const QString &TypePiece,
                                       const QString &Module, const QString &Title,
                                       const QString & /*AliasName*/, const QDateTime & /*Date*/,
                                       const QDateTime & /*Time*/, int UserId, int PieceId)
{
    Database &db = commonDb(Session1);
    QByteArray pages;
    {
        tdv::ui::WaitCursor wait;
        const std::optional<StoredTemplate> stored = activeTemplate(db, Module);
        if (!stored) {
            tdv::ui::NormalCursor normal;
            tdv::ui::warningBeep();
            tdv::ui::messageBox(strstrInformation, strmsgDocNotLinked + QStringLiteral(" : ") + Module,
                                tdv::ui::Icon::Information);
            tdv::abortSilently();
        }
        try {
            loadTemplate(report, *stored);
            ApplyReportNumberFormats(report.report);
            ApplyReportTitles(report.report);
            report.prepared = prepare(report);
            pages = report.prepared.serialize();
        } catch (const ReportError &e) {
            if (e.code() == ReportError::Code::Cancelled)
                tdv::abortSilently(); // the user gave the preparation up
            tdv::ui::NormalCursor normal;
            WriteErrorLog(e.message(), QStringLiteral("TDataModule1.SaveReportToSpooler : "));
            tdv::ui::warningBeep();
            tdv::ui::messageBox(strstrError, e.message() + QStringLiteral("\r") + strmsgErrorsLog,
                                tdv::ui::Icon::Error);
            tdv::abortSilently();
        }
    }

    // The document's number, date and client or supplier, from the current
    // row of the module's dataset of that kind.
    QString numPiece, codeTiers, nomTiers;
    QDate datePiece;
    // A kind the print queue knows reads them from the data module's dataset
    // of its headers; the party's name from the same dataset or the one the
    // kind names (a counter voucher shows its order's client).
    if (const tdv::data::DocumentKind *kind = tdv::data::printKind(TypePiece)) {
        tdv::db::DataSet *ds = tdv::data::dm::moduleTable(*this, kind->moduleTable);
        tdv::db::DataSet *names = *kind->nameTable ? tdv::data::dm::moduleTable(*this, kind->nameTable) : ds;
        if (ds && ds->isActive()) {
            codeTiers = text(ds->findField(QString::fromLatin1(kind->partyField)));
            if (names && names->isActive())
                nomTiers = text(names->findField(QStringLiteral("Vnom") + QLatin1String(kind->partyTable)));
            numPiece = text(ds->findField(QString::fromLatin1(kind->numberField)));
            if (const tdv::db::Field *f = ds->findField(QString::fromLatin1(kind->dateField)))
                datePiece = f->asDate();
        }
    }
    tdv::data::ReportStore::QueuedDocument doc;
    doc.alias = ::AliasName;
    doc.pages = pages;
    doc.typePiece = TypePiece;
    doc.pieceId = PieceId;
    doc.title = Title;
    doc.userId = UserId;
    doc.numPiece = numPiece;
    doc.datePiece = datePiece;
    doc.codeTiers = codeTiers;
    doc.nomTiers = nomTiers;

    try {
        tdv::data::ReportStore store(db);
        if (store.isQueued(doc)) {
            tdv::ui::defaultBeep();
            const int answer = tdv::ui::messageBox(strstrWarning, strmsgReportIsQueued,
                                                   tdv::ui::Icon::Warning, tdv::ui::Buttons::YesNo);
            if (answer != tdv::ui::mrYes)
                tdv::abortSilently();
        }
        tdv::ui::WaitCursor wait;
        store.queue(doc);
    } catch (const EngineError &e) {
        WriteErrorLog(e.message(), QStringLiteral("TDataModule1.SaveReportToSpooler : "));
        tdv::ui::warningBeep();
        tdv::ui::messageBox(strstrError, e.message() + QStringLiteral("\r") + strmsgErrorsLog,
                            tdv::ui::Icon::Error);
        tdv::abortSilently();
    }
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(strstrConfirmation, strmsgWellProcessed, tdv::ui::Icon::Information);
}

void TDataModule1::LoadReportFromSpooler(ReportComponent &report, int Mode, const QString & /*Ignored*/,
                                         int SpoolId)
{
    try {
        const auto queued = tdv::data::ReportStore(commonDb(Session1)).queuedPages(SpoolId);
        if (!queued)
            throw EngineError(tdv::db::ErrorCode::NotFound,
                              QStringLiteral("The print queue holds no document %1.").arg(SpoolId));
        report.prepared = tdv::report::PreparedReport::deserialize(queued->pages);
        report.prepared.setName(queued->title);
        report.report.setName(report.prepared.name());
        if (Mode == 1)
            loadEngineTexts(ReportLang.toUpper() == QStringLiteral("ENGLISH"));
        show(report, Mode);
    } catch (const tdv::SilentAbort &) {
        throw;
    } catch (const std::exception &) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(strstrError, strmsgCannotLoadReport, tdv::ui::Icon::Error);
        tdv::abortSilently();
    }
}

void TDataModule1::DeleteDocFromSpooler(int SpoolId, bool All)
{
    if (All)
        DeleteDocsFromSpooler({}, true);
    else
        DeleteDocsFromSpooler({SpoolId}, false);
}

void TDataModule1::DeleteDocsFromSpooler(const QList<int> &SpoolIds, bool All)
{
    try {
        tdv::data::ReportStore store(commonDb(Session1));
        if (All)
            store.deleteAllQueued();
        else
            store.deleteQueued(SpoolIds);
    } catch (const EngineError &e) {
        WriteErrorLog(e.message(), QStringLiteral("TDataModule1.DeleteDocFromSpooler : ") +
                                       (All ? QStringLiteral("all") : QStringLiteral("ID")));
        tdv::ui::warningBeep();
        tdv::ui::messageBox(strstrError, e.message() + QStringLiteral("\r") + strmsgErrorsLog,
                            tdv::ui::Icon::Error);
        tdv::abortSilently();
    }
}
