/*
 * Asks the user for a file name or a printer setup, and runs a report preparation under a progress
 * window that only appears after a delay. Each question goes to an installed hook when there is
 * one, otherwise to Qt's own file, page setup or print dialog. The two hooks and the last accepted
 * folder are function-local statics shared by every caller. A hook set through setFileDialogHook
 * or setPrintDialogHook therefore stays in force for the whole process until an empty function
 * replaces it. askFileName adds the suffix to save names with withSuffix and remembers the folder
 * for the next desktop dialog.
 */
#include "platform/report/ui/ReportDialogs.h"

#include "platform/i18n/Translator.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace tdv::report {

namespace {

FileDialogHook &fileHook()
{
    static FileDialogHook hook;
    return hook;
}

PrintDialogHook &printHook()
{
    static PrintDialogHook hook;
    return hook;
}

QString &lastFolder()
{
    static QString folder;
    return folder;
}

QString desktopFileDialog(QWidget *parent, const FileRequest &request)
{
    // An empty request directory falls back to the folder of the last accepted name, which starts
    // out empty.
    QFileDialog dialog(parent, request.caption,
                       request.directory.isEmpty() ? lastFolder() : request.directory, request.filter);
    const bool saving = request.mode == FileRequest::Mode::Save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // In save mode AnyFile accepts a name that does not exist yet; open mode only accepts an
    // existing file.
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.suffix.isEmpty())
        dialog.setDefaultSuffix(request.suffix);
    if (saving && !request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) yields an empty string when nothing is selected, which askFileName treats as a
    // cancel.
    return dialog.selectedFiles().value(0);
}

bool desktopPrintDialog(QWidget *parent, QPrinter &printer, const PrintRequest &request)
{
    if (request.kind == PrintRequest::Kind::Setup) {
        QPageSetupDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The current-page choice is only offered when the request names a page, for example
    // currentPage 3.
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, request.currentPage > 0);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    // With a pageCount of 0 or less the dialog keeps its own range limits.
    if (request.pageCount > 0)
        dialog.setMinMax(1, request.pageCount);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

void setFileDialogHook(FileDialogHook hook)
{
    fileHook() = std::move(hook);
}

void setPrintDialogHook(PrintDialogHook hook)
{
    printHook() = std::move(hook);
}

QString askFileName(QWidget *parent, const FileRequest &request)
{
    // The hook replaces the dialog whenever it holds a function. An empty answer from either one
    // means cancel and leaves lastFolder unchanged.
    QString chosen = fileHook() ? fileHook()(parent, request) : desktopFileDialog(parent, request);
    if (chosen.isEmpty())
        return {};
    // Only save names get the suffix: "bilan" with suffix "pdf" becomes "bilan.pdf", while an
    // opened file keeps its name as chosen.
    if (request.mode == FileRequest::Mode::Save)
        chosen = withSuffix(chosen, request.suffix);
    // The folder is taken after the suffix is added, so it is the folder of the final path.
    lastFolder() = QFileInfo(chosen).absolutePath();
    return chosen;
}

bool askPrinter(QWidget *parent, QPrinter &printer, const PrintRequest &request)
{
    return printHook() ? printHook()(parent, printer, request) : desktopPrintDialog(parent, printer, request);
}

QString withSuffix(const QString &fileName, const QString &suffix)
{
    if (fileName.isEmpty() || suffix.isEmpty())
        return fileName;
    const QString dotted = QLatin1Char('.') + suffix;
    // The match ignores case, so "Etat.PDF" with suffix "pdf" is returned unchanged.
    if (fileName.endsWith(dotted, Qt::CaseInsensitive))
        return fileName;
    // "x." is "x" with a stray dot, not a file with an empty extension.
    QString base = fileName;
    // For example, "x." with "pdf" gives "x.pdf" rather than "x..pdf".
    if (base.endsWith(QLatin1Char('.')))
        base.chop(1);
    return base + dotted;
}

QString fileNameFor(const QString &name, const QString &fallback)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name.trimmed()) {
        // Control characters below 0x20 and the nine listed reserved characters each become one
        // underscore, so "Relevé 3/4" gives "Relevé 3_4". The length after trimming is unchanged.
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Leading dots are stripped, so ".. notes" gives " notes". A name made only of dots ends up
    // empty and yields the fallback.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.isEmpty() ? fallback : out;
}

void followInterfaceLanguage()
{
    // The flag makes the signal connection happen once per process; every call still applies the
    // current language right away.
    static bool connected = false;
    auto apply = [](int language) {
        // Any interface language other than English selects the French engine texts.
        setEngineLanguage(language == i18n::English ? EngineLanguage::English : EngineLanguage::French);
    };
    apply(i18n::language());
    if (connected)
        return;
    connected = true;
    QObject::connect(&i18n::Translator::instance(), &i18n::Translator::languageChanged,
                     &i18n::Translator::instance(), apply);
}

PreparedReport prepareWithProgress(ReportEngine &engine, QWidget *parent, int showAfterMs)
{
    // A range of 0 to 0 gives a busy indicator with no percentage; the label starts at 0 pages.
    QProgressDialog progress(engineText(EngineText::Preparing).arg(0), engineText(EngineText::CancelButton),
                             0, 0, parent);
    progress.setObjectName(QStringLiteral("PreparationProgress"));
    progress.setWindowModality(Qt::WindowModal);
    // Both are off, so the dialog neither resets nor hides itself on its own while preparation
    // goes on.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.hide();
    QElapsedTimer clock;
    clock.start();
    // A short preparation runs without a window and without handling any
    // event; a long one shows the window and answers its button.
    int pagesSoFar = 0;
    // goOn serves both the page callback and the cancel check. Until showAfterMs has elapsed it
    // returns true without processing events, so a short preparation sees no re-entrant events.
    // After that it shows the window, updates the page count, processes events and reports whether
    // Cancel was pressed.
    auto goOn = [&] {
        if (clock.elapsed() < showAfterMs)
            return true;
        if (!progress.isVisible())
            progress.show();
        progress.setLabelText(engineText(EngineText::Preparing).arg(pagesSoFar));
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    engine.setProgress([&](int pages) {
        pagesSoFar = pages;
        return goOn();
    });
    // The engine's cancel check wants true for stop, hence the negation of goOn.
    engine.setCancelCheck([&] { return !goOn(); });
    // The destructor clears both callbacks when prepare returns or throws. Both lambdas capture
    // progress, clock and pagesSoFar by reference, and those die with this frame.
    struct Detach {
        ReportEngine &engine;
        ~Detach()
        {
            engine.setProgress({});
            engine.setCancelCheck({});
        }
    } detach{engine};
    return engine.prepare();
}

} // namespace tdv::report
