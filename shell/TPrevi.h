#pragma once
// The program's preview of prepared pages: the report engine's preview
// window with the program's own commands added — send by e-mail through the
// extensions library's mail assistant, the calculator (F11) — its caption
// "Pré-visualisation", a progress gauge in the status bar, and the access
// check of level 2 on printing, saving, loading and exporting.
//
//   TPrevi preview(owner);
//   preview.setPages(pages);
//   preview.setReportName("QrFacture");   // names the mailed file "Facture"
//   preview.execute();
//
// The mail button is enabled only when the extensions library offers its
// mail assistant.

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
    // Level 4. Saves the pages to the messagerie folder, hands the file to the
    // mail assistant, deletes it, and leaves the data module's company
    // parameters, client and supplier tables as they were (same rows).
    void mail();

    // The file name (without folder) the pages are mailed under: the part of
    // the name after "Qr" (else "qr", else "QR"), else the whole name, made
    // fit for a file name, with our prepared-pages extension.
    static QString mailFileName(const QString &reportName);
    // The folder mailed files are written to: AppDir + "Messagerie".
    static QString mailFolder();

    // Runs the mail assistant on `attachment`; false when it is not there.
    // Tests replace the library call (an empty function restores it).
    using MailInvoker = std::function<bool(const QString &attachment)>;
    static void setMailInvoker(MailInvoker invoker);
    static bool mailAvailable();

private:
    QString reportName_;
    QProgressBar *gauge_ = nullptr;
};
