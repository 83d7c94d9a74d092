#pragma once
// The program's preview of prepared pages: the report engine's preview
// window with the program's own commands added — send by e-mail through the
// mail export window (TfmExportMail), the calculator (F11) — its caption
// "Pré-visualisation", a progress gauge in the status bar, and the access
// check of level 2 on printing, saving, loading and exporting.
//
//   TPrevi preview(owner);
//   preview.setPages(pages);
//   preview.setReportName("QrFacture");   // mails the pages as "Facture"
//   preview.execute();
//
// A window whose pages are mailed its own way (the catalogue) replaces the
// mail command with setMailCommand; the mail export window stays the one
// path.

#include "platform/report/ui/PreviewWindow.h"

#include <functional>

class QProgressBar;

class TPrevi : public tdv::report::PreviewWindow {
    Q_OBJECT
public:
    explicit TPrevi(QWidget *owner = nullptr);
    ~TPrevi() override;

    // The report component's name; the mailed file is named after it.
    void setReportName(const QString &name) { reportName_ = name; }
    QString reportName() const { return reportName_; }

    // Progress of a preparation feeding the window, 0 to 100: the gauge shows
    // between the two and hides at 0 and at 100.
    void setProgress(int percent);
    QProgressBar *gauge() const { return gauge_; }

    void calculator();
    // The e-mail button. By default: level 4, then the mail export window
    // with the shown pages, the attachment named after the report.
    void mail();
    // Replaces what the e-mail button does (an empty function restores it).
    void setMailCommand(std::function<void()> command) { mailCommand_ = std::move(command); }

    // The attachment's name (without extension) for a report component: the
    // part of the name after "Qr" (else "qr", else "QR"), else the whole
    // name, made fit for a file name.
    static QString mailAttachmentName(const QString &reportName);

private:
    QString reportName_;
    std::function<void()> mailCommand_;
    QProgressBar *gauge_ = nullptr;
};
