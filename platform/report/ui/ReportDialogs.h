#pragma once
// What the report windows ask of the desktop — a file name to save to or to
// open, the print dialog, the printer set-up — goes through hooks, so that
// tests and unattended runs answer instead of a person:
//
//   tdv::report::setFileDialogHook([](QWidget *, const FileRequest &r) { return dir + "/x.tdp"; });
//   tdv::report::setPrintDialogHook([](QWidget *, QPrinter &p, const PrintRequest &) {
//       p.setOutputFormat(QPrinter::PdfFormat);
//       p.setOutputFileName(file);
//       return true;
//   });
//
// Empty hooks give the desktop's own dialogs back.

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace tdv::report {

class PreparedReport;
class ReportEngine;

// Prepares the engine's report; past showAfterMs a progress window comes up
// whose "Annuler" stops the preparation: a long preview can always be given
// up. Throws what prepare() throws, ReportError (Code::Cancelled) when the
// user cancelled. Uses the engine's progress callback.
PreparedReport prepareWithProgress(ReportEngine &engine, QWidget *parent, int showAfterMs = 500);

struct FileRequest {
    enum class Mode { Save, Open };
    Mode mode = Mode::Save;
    QString caption;
    QString directory; // empty: the folder used last
    QString fileName;  // the name suggested when saving, without folder
    QString filter;    // "Pages préparées (*.tdp)"
    QString suffix;    // the extension a saved file gets, without the dot: "tdp"
};

struct PrintRequest {
    enum class Kind { Print, Setup };
    Kind kind = Kind::Print;
    int pageCount = 0;
    int currentPage = 0; // 1-based
};

// The chosen path; empty when the user cancelled.
using FileDialogHook = std::function<QString(QWidget *parent, const FileRequest &request)>;
// Print: the user chose the printer, range and copies on `printer`; true
// prints. Setup: the printer's set-up; the answer is ignored.
using PrintDialogHook = std::function<bool(QWidget *parent, QPrinter &printer, const PrintRequest &request)>;

void setFileDialogHook(FileDialogHook hook);
void setPrintDialogHook(PrintDialogHook hook);

// Asks through the hook (else the desktop's dialog). A saved file's name
// always ends with the request's suffix, added only when the user did not
// type it: "x" and "x.tdp" both give "x.tdp", never "x.tdp.tdp".
QString askFileName(QWidget *parent, const FileRequest &request);
bool askPrinter(QWidget *parent, QPrinter &printer, const PrintRequest &request);

// `fileName` ending with "." + suffix (compared without regard to case); the
// suffix is added only when missing. An empty name stays empty.
QString withSuffix(const QString &fileName, const QString &suffix);

// A report or template name made fit to be a file name: characters that
// file systems refuse become "_"; empty gives `fallback`.
QString fileNameFor(const QString &name, const QString &fallback);

// Keeps the report engine's own texts (page words, day and month names,
// error messages) in the interface language: English for English, French
// otherwise (the engine has no Arabic texts). Called by the report windows;
// calling it again does nothing more.
void followInterfaceLanguage();

} // namespace tdv::report
