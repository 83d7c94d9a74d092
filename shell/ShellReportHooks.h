#pragma once
// The windows behind the data module's report operations: the program start
// calls InstallShellReportHooks() once, after the data module exists.
//
//   preview         TPrevi (the preview of prepared pages), modally
//   print           the print dialog, then the chosen printer
//   design          the template designer; its save writes the template back
//                   with SaveReport
//   modeleDocument  TfrmModeleDocument for the module
//
// It also gives the list windows (ListWindow::search) the main window's
// shared filter-and-locate dialog, fmDlgSearch.

void InstallShellReportHooks();

// While one lives, the print hook prints on the printer last chosen without
// showing the print dialog (the print queue prints its documents this way).
class UnattendedPrinting {
public:
    UnattendedPrinting();
    ~UnattendedPrinting();
    UnattendedPrinting(const UnattendedPrinting &) = delete;
    UnattendedPrinting &operator=(const UnattendedPrinting &) = delete;
    static bool active();
};
