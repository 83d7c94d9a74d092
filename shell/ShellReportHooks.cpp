/*
 * Connects the data module's report hooks to the program's own windows: preview goes through
 * TPrevi, printing through a print dialog and one printer kept for the whole run, design through
 * the template designer, and models through TfrmModeleDocument. Two pieces of file-level state
 * change how the hooks behave. A nesting count, raised by each live UnattendedPrinting, makes both
 * printing and preparation skip their windows. A single slot holds the current PreviewExtras
 * function, and every preview runs it. InstallShellReportHooks must run before any hook is used.
 */
#include "shell/ShellReportHooks.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ui/DesignerWindow.h"
#include "platform/report/ui/ReportDialogs.h"
#include "platform/ui/kit/ListWindow.h"
#include "shell/TPrevi.h"
#include "shell/TfmDlgSearch.h"
#include "shell/TfrmModeleDocument.h"

#include <QApplication>
#include <QPrinter>

#include <memory>

namespace {

// Counts the UnattendedPrinting objects now alive, so scopes can nest: printing stays unattended
// until the outermost one ends.
int unattendedDepth = 0;

// A function-local static, created on the first call, so every caller shares one slot.
std::function<void(TPrevi &)> &currentExtras()
{
    static std::function<void(TPrevi &)> extras;
    return extras;
}

// Whatever window is active at the moment of the call; this can be null.
QWidget *ownerWindow()
{
    return QApplication::activeWindow();
}

// One printer for the run: the choices made in the print dialog stay for
// the next document.
QPrinter &sharedPrinter()
{
    static std::unique_ptr<QPrinter> printer;
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

// The extras run after the name and pages are set, so they see the finished window before it opens
// modally.
void previewComponent(TDataModule1::ReportComponent &component)
{
    TPrevi preview(ownerWindow());
    preview.setReportName(component.report.name());
    preview.setPages(component.prepared);
    PreviewExtras::apply(preview);
    preview.execute();
}

// A report with no pages returns before any dialog. When unattended, the options stay at their
// defaults and the printer keeps the range and copies last chosen. Example: the user asks for 3
// copies on a printer that cannot make copies itself, so printPages gets copies = 3; on a printer
// that can, it gets 1.
void printComponent(TDataModule1::ReportComponent &component)
{
    const tdv::report::PreparedReport &pages = component.prepared;
    if (pages.pageCount() == 0)
        return;
    QPrinter &printer = sharedPrinter();
    printer.setDocName(pages.name());
    tdv::report::PrintOptions options;
    if (!UnattendedPrinting::active()) {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(1, pages.pageCount());
        tdv::report::PrintRequest request;
        request.kind = tdv::report::PrintRequest::Kind::Print;
        request.pageCount = pages.pageCount();
        request.currentPage = 1;
        if (!tdv::report::askPrinter(ownerWindow(), printer, request))
            return;
        if (printer.printRange() == QPrinter::PageRange) {
            options.fromPage = std::max(1, printer.fromPage());
            options.toPage = printer.toPage();
        }
        // A printer that makes copies itself gets the pages once.
        options.copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
        options.collate = printer.collateCopies();
    }
    tdv::report::printPages(pages, printer, options);
}

// The designer edits a clone, so closing without saving leaves the component untouched. The save
// handler holds the component by reference, which works because execute() is modal and returns
// before this function does.
void designComponent(TDataModule1::ReportComponent &component, const QString &module)
{
    tdv::report::DesignerWindow designer(ownerWindow());
    designer.setReport(component.report.clone());
    for (tdv::report::ReportDataSource *source : component.sources)
        designer.addDataSource(source);
    if (component.setup)
        designer.setPreviewSetup(component.setup);
    designer.setSaveHandler([&component, module](const tdv::report::Report &edited) {
        component.report = edited.clone();
        DataModule1->SaveReport(component, module);
    });
    designer.execute();
}

void showModels(const QString &module)
{
    TfrmModeleDocument window(ownerWindow());
    window.SetModule(module);
    window.execute();
}

} // namespace

UnattendedPrinting::UnattendedPrinting()
{
    ++unattendedDepth;
}

UnattendedPrinting::~UnattendedPrinting()
{
    --unattendedDepth;
}

bool UnattendedPrinting::active()
{
    return unattendedDepth > 0;
}

// Overwrites any hooks set earlier. Calling it a second time only sets the same functions again.
void InstallShellReportHooks()
{
    TDataModule1::ReportHooks &hooks = TDataModule1::reportHooks();
    hooks.preview = previewComponent;
    hooks.print = printComponent;
    hooks.design = designComponent;
    hooks.modeleDocument = showModels;
    // A long document shows its progress and can be given up; printing that
    // nobody watches prepares without a window.
    hooks.prepare = [](tdv::report::ReportEngine &engine) {
        if (UnattendedPrinting::active())
            return engine.prepare();
        return tdv::report::prepareWithProgress(engine, QApplication::activeWindow());
    };
    // List windows filter and locate through the main window's shared dialog.
    tdv::ui::kit::ListWindow::setSearchDialog([](tdv::db::DataSet &ds) {
        // Before the main window has created the shared dialog, a search request does nothing.
        if (!fmDlgSearch)
            return;
        fmDlgSearch->SetDataSet(&ds);
        fmDlgSearch->Execute();
    });
    // Writing commands of list windows check the user's level first.
    tdv::ui::kit::ListWindow::setAccessCheck([](int level) { CheckAccessLevel(quint16(level)); });
}

// Takes over the current extras and installs the new ones; the destructor puts the earlier ones
// back. Nested scopes therefore act as a stack where the innermost wins, and they must end in
// reverse order.
PreviewExtras::PreviewExtras(std::function<void(TPrevi &)> extras) : previous_(std::move(currentExtras()))
{
    currentExtras() = std::move(extras);
}

PreviewExtras::~PreviewExtras()
{
    currentExtras() = std::move(previous_);
}

// With no extras installed, the preview is left as it is.
void PreviewExtras::apply(TPrevi &preview)
{
    if (currentExtras())
        currentExtras()(preview);
}
