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

#include <functional>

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

class TPrevi;

// While one lives, every preview the preview hook opens is first given to
// `extras` (a window adds its own tool buttons: the catalogue adds "E-Mail"
// and "Calculette"). The innermost one applies.
class PreviewExtras {
public:
    explicit PreviewExtras(std::function<void(TPrevi &)> extras);
    ~PreviewExtras();
    PreviewExtras(const PreviewExtras &) = delete;
    PreviewExtras &operator=(const PreviewExtras &) = delete;
    // Applies the innermost extras to `preview` (nothing when none).
    static void apply(TPrevi &preview);

private:
    std::function<void(TPrevi &)> previous_;
};
