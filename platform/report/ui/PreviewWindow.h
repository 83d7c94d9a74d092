#pragma once
// The preview of prepared pages: the pages one under the other, page
// navigation, zoom, text search, printing, the exports (PDF, HTML, Excel,
// RTF) and our own prepared-page files (".tdp"), which keep a document
// exactly as it was prepared.
//
//   auto *preview = new tdv::report::PreviewWindow(mainWindow);
//   preview->setPages(engine.prepare());
//   preview->addToolButton("tlbMail", tr("Expédier"), icon, [=] { mailIt(preview); });
//   preview->setCommandCheck([](PreviewWindow::Command) { CheckAccessLevel(2); });
//   preview->setAttribute(Qt::WA_DeleteOnClose);
//   preview->show();                                  // or execute()
//
// Controls, by system name: Primer, Ant, Seg1, Ultim (first, previous, next,
// last page), PaginaNro (page number), Pagcompleta, Ajustapag, Zoom100,
// Ampliar, Disminuir (whole page, page width, real size, zoom + 10, zoom
// - 10), edSearch, FindNext, FindPrior, tlbPrint, tlbConfigPrinter, tlbSave,
// tlbOPen, tlbExport (menu: ExportPdf, ExportHtml, ExportXlsx, ExportRtf),
// SpeedButton1 (tool bar to the bottom or the top), cmdClose, StatusBar1,
// Preview (the pages). Keys: Home / End first and last page, Ctrl+Page Up /
// Ctrl+Page Down previous and next page (Page Up / Page Down scroll), + and -
// zoom, Ctrl+F search, F3 / Shift+F3 next and previous hit, Ctrl+P print,
// Ctrl+S save, Ctrl+O open, Escape closes. Texts come from the section
// [PreviewWindow] of the translation store.
//
// File names and printing go through ReportDialogs.h (hooks for tests).

#include "platform/report/PreparedReport.h"
#include "platform/ui/Form.h"

#include <QIcon>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPrinter;
class QSpinBox;
class QStatusBar;
class QToolBar;

namespace tdv::report {

namespace detail {
class PageView;
}

class PreviewWindow : public tdv::ui::Form {
    Q_OBJECT
public:
    enum class ZoomMode { Percent, PageWidth, WholePage };
    enum class ExportFormat { Pdf, Html, Xlsx, Rtf };
    // The commands the host may refuse (setCommandCheck).
    enum class Command { Print, PrinterSetup, Save, Load, Export };

    // The extension of prepared-page files, without the dot.
    static QString preparedSuffix() { return QStringLiteral("tdp"); }

    explicit PreviewWindow(QWidget *owner = nullptr,
                           const QString &systemName = QStringLiteral("PreviewWindow"));
    ~PreviewWindow() override;

    // Shows `pages` from the first page; the window keeps them.
    void setPages(PreparedReport pages);
    const PreparedReport &pages() const { return pages_; }
    // The caption is the window's own ("Aperçu") followed by this title;
    // empty (the default): the pages' name. Set it rather than the window
    // title, which the window writes again on each language change.
    void setDocumentTitle(const QString &title);
    QString documentTitle() const { return title_.isEmpty() ? pages_.name() : title_; }

    // ---- pages (1-based) -----------------------------------------------------
    int pageCount() const { return pages_.pageCount(); }
    // 0 when there is no page.
    int currentPage() const;
    // Clamped to 1..pageCount().
    void setCurrentPage(int page);
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();

    // ---- zoom ------------------------------------------------------------------
    ZoomMode zoomMode() const;
    void setZoomMode(ZoomMode mode);
    // The percentage shown (100: real size), also in the fit modes.
    int zoom() const;
    // Leaves the fit modes; 10 to 800.
    void setZoom(int percent);
    void zoomIn();  // + 10 points
    void zoomOut(); // - 10 points

    // ---- search ----------------------------------------------------------------
    // The first hit from the current page on (wrapping to the first page),
    // highlighted and brought into sight; false when the text is nowhere.
    bool findText(const QString &text);
    bool findNext();
    bool findPrevious();
    int hitCount() const { return int(hits_.size()); }
    // 1-based page of the current hit; 0 when none.
    int currentHitPage() const;

    // ---- commands --------------------------------------------------------------
    // Each runs the host's check first (see setCommandCheck), then asks the
    // user through ReportDialogs.h; cancelling does nothing.
    void print();
    void printerSetup();
    void savePages();
    void loadPages();
    void exportPages(ExportFormat format);

    // Without a dialog. printTo honours the printer's page range (or current
    // page), copies and collation; the others throw ReportError when the
    // file cannot be written or read (loadPagesFrom keeps the pages shown).
    void printTo(QPrinter &printer);
    void savePagesTo(const QString &fileName);
    void loadPagesFrom(const QString &fileName);
    void exportTo(ExportFormat format, const QString &fileName);

    // Called with the command before it runs; throwing (tdv::SilentAbort
    // after the host's own box) stops it.
    void setCommandCheck(std::function<void(Command)> check) { check_ = std::move(check); }

    // A button of the host's at the end of the tool bar, and the same
    // command in the right-click menu; `callback` runs inside the action
    // boundary. Returns the action (named objectName).
    QAction *addToolButton(const QString &objectName, const QString &text, const QIcon &icon,
                           std::function<void()> callback);

    // Also apply the texts of `module` (after [PreviewWindow]): a host names
    // its own caption and the hints of its buttons there.
    void addTranslationSection(const QString &module);

    bool toolBarAtBottom() const { return toolBarAtBottom_; }
    void setToolBarAtBottom(bool bottom);

    // The printer the window prints to; kept between prints.
    QPrinter &printer();

    // Pages drawn on screen so far (for checking that drawing stays lazy).
    int renderedPageCount() const;

Q_SIGNALS:
    void currentPageChanged(int page);
    void pagesChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildActions();
    void buildLayout();
    void retranslate();
    void updatePageState();
    void updateZoomState();
    void showMenu(const QPoint &globalPos);
    void runCheck(Command command);
    // The status line's text by key, so that it follows the language.
    void setStatus(const QString &key, const QStringList &args = {});
    void goToHit(int index);
    QString text(const QString &key) const;

    PreparedReport pages_;
    detail::PageView *view_ = nullptr;
    QToolBar *toolBar_ = nullptr;
    QStatusBar *statusBar_ = nullptr;
    QSpinBox *pageNumber_ = nullptr;
    QLabel *pageCountLabel_ = nullptr;
    QLineEdit *search_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QLabel *pageLabel_ = nullptr;
    QLabel *zoomLabel_ = nullptr;
    QAction *hostSeparator_ = nullptr;
    QAction *closeSeparator_ = nullptr;
    QList<QAction *> hostActions_;
    QStringList extraSections_;
    std::function<void(Command)> check_;
    std::unique_ptr<QPrinter> printer_;
    std::vector<TextHit> hits_;
    int currentHit_ = -1;
    QString searchedText_;
    QString title_;
    QString statusKey_;
    QStringList statusArgs_;
    bool toolBarAtBottom_ = false;
    bool printing_ = false;
    bool shownOnce_ = false;
};

} // namespace tdv::report
