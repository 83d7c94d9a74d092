/*
 * Shows a prepared report in a paged view with a tool bar, a status bar, search, printing, saving,
 * loading and export, and keeps these controls in step with the view. The window owns the pages in
 * `pages_` and passes their address to `PageView`. The view's page and zoom signals drive
 * `updatePageState` and `updateZoomState`, which refresh labels and enable actions. Actions are
 * made in `buildActions` and found again by object name with `findChild` in `buildLayout`,
 * `retranslate`, the update methods and `showMenu`, so those names must match everywhere. Texts
 * come from `text`: the translation store under `Module`, then French defaults, then host sections
 * that override them.
 */
#include "platform/report/ui/PreviewWindow.h"

#include "PageView.h"
#include "ReportIcons.h"
#include "platform/i18n/Translator.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ui/ReportDialogs.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tdv::report {

using tdv::ui::connectAction;
using tdv::ui::named;

namespace {

// Translation section for this window. `text` looks every key up here first, and `Form::translate`
// registers `retranslate` under it.
const QString Module = QStringLiteral("PreviewWindow");

// The French texts the window computes, used when the translation store
// lacks them.
struct DefaultText {
    // Key as passed to `text`, compared as Latin-1.
    const char *key;
    // UTF-8 bytes, decoded with `fromUtf8`.
    const char *french;
};
// clang-format off
const DefaultText defaultTexts[] = {
    {"Caption", "Aperçu"},
    {"strstrPageOf", "Page %1 / %2"},
    {"strstrPageCount", "/ %1"},
    {"strstrReady", "Terminé"},
    {"strstrNoPages", "Aucune page"},
    {"strstrProblems", "Non imprimé : %1"},
    {"strstrZoom", "%1 %"},
    {"strstrNotFound", "Texte introuvable : %1"},
    {"strstrHit", "Occurrence %1 / %2"},
    {"strstrSaved", "Enregistré : %1"},
    {"strstrToolBarDown", "Déplace la barre d'outils vers le bas"},
    {"strstrToolBarUp", "Déplace la barre d'outils vers le haut"},
    {"strstrSaveCaption", "Enregistrer sous"},
    {"strstrOpenCaption", "Charger un état"},
    {"strstrExportCaption", "Exporter"},
    {"strstrPreparedFilter", "Pages préparées (*.tdp)"},
    {"strstrPdfFilter", "Document PDF (*.pdf)"},
    {"strstrHtmlFilter", "Page HTML (*.html)"},
    {"strstrXlsxFilter", "Classeur Excel (*.xlsx)"},
    {"strstrRtfFilter", "Texte enrichi (*.rtf)"},
    {"strstrDefaultName", "document"},
};
// clang-format on

QString defaultText(const QString &key)
{
    // Linear scan of a small table; the first entry with an equal key wins.
    for (const DefaultText &t : defaultTexts) {
        if (key == QLatin1String(t.key))
            return QString::fromUtf8(t.french);
    }
    // An unknown key comes back as itself, so a missing text shows its key instead of an empty
    // label.
    return key;
}

// Pairs the translation key of a file-dialog filter with the suffix appended to the proposed file
// name.
struct ExportKind {
    const char *filterKey;
    const char *suffix;
};

ExportKind exportKind(PreviewWindow::ExportFormat format)
{
    // Every enumerator returns inside the switch.
    switch (format) {
    case PreviewWindow::ExportFormat::Pdf:
        return {"strstrPdfFilter", "pdf"};
    case PreviewWindow::ExportFormat::Html:
        return {"strstrHtmlFilter", "html"};
    case PreviewWindow::ExportFormat::Xlsx:
        return {"strstrXlsxFilter", "xlsx"};
    case PreviewWindow::ExportFormat::Rtf:
        return {"strstrRtfFilter", "rtf"};
    }
    // Reached only for a value outside the enumerators; such a value is treated as PDF.
    return {"strstrPdfFilter", "pdf"};
}

} // namespace

PreviewWindow::PreviewWindow(QWidget *owner, const QString &systemName) : Form(owner, systemName)
{
    // Comes before any texts are set up.
    followInterfaceLanguage();
    // Placeholder until `retranslate` rebuilds the title from the "Caption" text and the document
    // title.
    setWindowTitle(QStringLiteral("Aperçu"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    // The view must exist before `buildLayout`, which puts it between the tool bar and the status
    // bar.
    view_ = named(new detail::PageView(this), QStringLiteral("Preview"));
    buildActions();
    buildLayout();

    // The view counts pages from 0 (-1 when there are none), while the window's signal gives
    // 1-based numbers, so 0 means no page.
    connect(view_, &detail::PageView::currentPageChanged, this, [this](int index) {
        updatePageState();
        Q_EMIT currentPageChanged(index + 1);
    });
    connect(view_, &detail::PageView::zoomChanged, this, &PreviewWindow::updateZoomState);
    connect(view_, &detail::PageView::menuRequested, this, &PreviewWindow::showMenu);

    // `primaryScreen` can be null, for example with no display, hence the fixed fallback size.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Takes 4/5 of the available width and 7/8 of the height, never below 640×480. An area of
        // 1920×1040 gives 1536×910.
        resize(std::max(640, area.width() * 4 / 5), std::max(480, area.height() * 7 / 8));
    } else {
        resize(1000, 760);
    }

    // Registers `retranslate` as the callback for this window's translation section.
    Form::translate(Module, [this] { retranslate(); });
    // Fills the labels for the empty state: no pages, spin box range 0..0 and disabled, navigation
    // off.
    updatePageState();
    updateZoomState();
}

PreviewWindow::~PreviewWindow() = default;

QString PreviewWindow::text(const QString &key) const
{
    // Starts from the `Module` text, falling back to the built-in French or the key itself.
    QString t = i18n::message(Module, key, defaultText(key));
    // Each added host section overrides in the order added, so when two sections both define a
    // key, the one added last wins; empty texts are skipped.
    for (const QString &section : extraSections_) {
        const QString own = i18n::message(section, key, QString());
        if (!own.isEmpty())
            t = own;
    }
    return t;
}

// ---- construction ------------------------------------------------------------

void PreviewWindow::buildActions()
{
    // Creates an action parented to the window (so `findChild` finds it by `name`), sets its icon,
    // caption and shortcuts, and connects the callback.
    auto action = [this](const char *name, const char *icon, const QString &caption, std::function<void()> fn,
                         const QList<QKeySequence> &keys = {}) {
        auto *a = new QAction(detail::reportIcon(QString::fromLatin1(icon)), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty())
            a->setShortcuts(keys);
        connectAction(a, &QAction::triggered, this, std::move(fn));
        return a;
    };

    action("Primer", "FIRST", QStringLiteral("Première page"), [this] { firstPage(); },
           {QKeySequence(Qt::Key_Home)});
    action("Ant", "PRIOR", QStringLiteral("Page précédente"), [this] { priorPage(); },
           {QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    action("Seg1", "NEXT", QStringLiteral("Page suivante"), [this] { nextPage(); },
           {QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    action("Ultim", "LAST", QStringLiteral("Dernière page"), [this] { lastPage(); },
           {QKeySequence(Qt::Key_End)});

    // Its checked state is set by `updateZoomState` from the view's fit.
    QAction *whole = action("Pagcompleta", "WHOLEPAGE", QStringLiteral("Page complète"),
                            [this] { setZoomMode(ZoomMode::WholePage); });
    whole->setCheckable(true);
    QAction *width = action("Ajustapag", "PAGEWIDTH", QStringLiteral("Ajuster à la largeur"),
                            [this] { setZoomMode(ZoomMode::PageWidth); });
    width->setCheckable(true);
    // Sets 100 % through `setZoom`, which leaves the fit modes.
    action("Zoom100", "ZOOM100", QStringLiteral("Taille réelle"), [this] { setZoom(100); },
           {QKeySequence(Qt::CTRL | Qt::Key_0)});
    // Binds both the plain "+" key and the platform's standard zoom-in keys.
    action("Ampliar", "ZOOMIN", QStringLiteral("Zoom +"), [this] { zoomIn(); },
           {QKeySequence(Qt::Key_Plus), QKeySequence(QKeySequence::ZoomIn)});
    action("Disminuir", "ZOOMOUT", QStringLiteral("Zoom -"), [this] { zoomOut(); },
           {QKeySequence(Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)});

    action("FindNext", "FINDNEXT", QStringLiteral("Occurrence suivante"), [this] { findNext(); },
           {QKeySequence(Qt::Key_F3)});
    action("FindPrior", "FINDPRIOR", QStringLiteral("Occurrence précédente"), [this] { findPrevious(); },
           {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    // `search_` is created later in `buildLayout`; the lambda reads it only when triggered.
    QAction *find = action("actFind", "FIND", QStringLiteral("Rechercher"),
                           [this] {
                               search_->setFocus();
                               search_->selectAll();
                           },
                           {QKeySequence(QKeySequence::Find)});
    // This action is not on the tool bar, so it is added to the window to keep its shortcut
    // active.
    addAction(find);

    action("tlbPrint", "PRINT", QStringLiteral("Imprimer"), [this] { print(); },
           {QKeySequence(QKeySequence::Print)});
    action("tlbConfigPrinter", "PRINTSETUP", QStringLiteral("Configurer l'impression..."),
           [this] { printerSetup(); });
    action("tlbSave", "SAVE", QStringLiteral("Enregistrer sous..."), [this] { savePages(); },
           {QKeySequence(QKeySequence::Save)});
    action("tlbOPen", "OPEN", QStringLiteral("Charger un état..."), [this] { loadPages(); },
           {QKeySequence(QKeySequence::Open)});

    // Named so that `showMenu` can find and reuse the same menu.
    auto *exportMenu = named(new QMenu(this), QStringLiteral("mnuExport"));
    // Built directly instead of through the helper because it has no trigger of its own; it only
    // carries the menu.
    auto *exportAction =
        new QAction(detail::reportIcon(QStringLiteral("EXPORT")), QStringLiteral("Exporter"), this);
    exportAction->setObjectName(QStringLiteral("tlbExport"));
    exportAction->setMenu(exportMenu);
    const struct {
        const char *name;
        const char *caption;
        ExportFormat format;
    } exports[] = {{"ExportPdf", "PDF...", ExportFormat::Pdf},
                   {"ExportHtml", "HTML...", ExportFormat::Html},
                   {"ExportXlsx", "Excel...", ExportFormat::Xlsx},
                   {"ExportRtf", "RTF...", ExportFormat::Rtf}};
    for (const auto &e : exports) {
        auto *a = new QAction(QString::fromUtf8(e.caption), this);
        a->setObjectName(QString::fromLatin1(e.name));
        // Copied out of the table so the lambda captures the format by value.
        const ExportFormat format = e.format;
        connectAction(a, &QAction::triggered, this, [this, format] { exportPages(format); });
        exportMenu->addAction(a);
    }

    // Toggles the tool bar's place; `setToolBarAtBottom` swaps this action's icon and text to
    // match.
    action("SpeedButton1", "BARDOWN", QStringLiteral("Déplace la barre d'outils vers le bas"),
           [this] { setToolBarAtBottom(!toolBarAtBottom_); });
    // `reject` closes the window.
    QAction *close = action("cmdClose", "CLOSE", QStringLiteral("&Fermer"), [this] { reject(); });
    // The shortcut works anywhere in the window.
    close->setShortcutContext(Qt::WindowShortcut);
}

void PreviewWindow::buildLayout()
{
    // Looks up actions made in `buildActions` by object name.
    auto a = [this](const char *name) { return findChild<QAction *>(QString::fromLatin1(name)); };

    toolBar_ = named(new QToolBar(this), QStringLiteral("ToolBar1"));
    toolBar_->setIconSize(QSize(22, 22));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->addAction(a("Primer"));
    toolBar_->addAction(a("Ant"));
    // Keyboard tracking is off, so `valueChanged` fires on Enter or focus loss, not on each digit.
    // Typing "12" does not jump to page 1 first.
    pageNumber_ = named(new QSpinBox(this), QStringLiteral("PaginaNro"));
    pageNumber_->setKeyboardTracking(false);
    pageNumber_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    pageNumber_->setAlignment(Qt::AlignRight);
    pageNumber_->setMinimumWidth(56);
    toolBar_->addWidget(pageNumber_);
    pageCountLabel_ = named(new QLabel(this), QStringLiteral("lblPageCount"));
    pageCountLabel_->setContentsMargins(4, 0, 4, 0);
    toolBar_->addWidget(pageCountLabel_);
    toolBar_->addAction(a("Seg1"));
    toolBar_->addAction(a("Ultim"));
    toolBar_->addSeparator();
    toolBar_->addAction(a("Pagcompleta"));
    toolBar_->addAction(a("Ajustapag"));
    toolBar_->addAction(a("Zoom100"));
    toolBar_->addAction(a("Ampliar"));
    toolBar_->addAction(a("Disminuir"));
    toolBar_->addSeparator();
    search_ = named(new QLineEdit(this), QStringLiteral("edSearch"));
    search_->setPlaceholderText(QStringLiteral("Rechercher"));
    search_->setClearButtonEnabled(true);
    search_->setMaximumWidth(200);
    search_->addAction(detail::reportIcon(QStringLiteral("FIND")), QLineEdit::LeadingPosition);
    toolBar_->addWidget(search_);
    toolBar_->addAction(a("FindPrior"));
    toolBar_->addAction(a("FindNext"));
    toolBar_->addSeparator();
    toolBar_->addAction(a("tlbPrint"));
    toolBar_->addAction(a("tlbConfigPrinter"));
    toolBar_->addAction(a("tlbSave"));
    toolBar_->addAction(a("tlbOPen"));
    toolBar_->addAction(a("tlbExport"));
    // `InstantPopup` makes a click open the export menu at once, since the action has no trigger
    // of its own.
    if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(a("tlbExport"))))
        button->setPopupMode(QToolButton::InstantPopup);
    // Hidden until `addToolButton` inserts the first host action next to it.
    hostSeparator_ = toolBar_->addSeparator();
    hostSeparator_->setVisible(false);
    // The expanding spacer pushes the tool-bar toggle and Close to the right edge. Its action,
    // `closeSeparator_`, is where host buttons are inserted.
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    closeSeparator_ = toolBar_->addWidget(spacer);
    toolBar_->addAction(a("SpeedButton1"));
    toolBar_->addAction(a("cmdClose"));
    // Close shows its caption beside the icon, while the other buttons show only icons.
    if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(a("cmdClose"))))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    statusBar_ = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    // The form already has its own size grip.
    statusBar_->setSizeGripEnabled(false);
    statusLabel_ = named(new QLabel(this), QStringLiteral("lblStatus"));
    pageLabel_ = named(new QLabel(this), QStringLiteral("lblPage"));
    zoomLabel_ = named(new QLabel(this), QStringLiteral("lblZoom"));
    // The status text takes the free width; the page and zoom labels stay on the right.
    statusBar_->addWidget(statusLabel_, 1);
    statusBar_->addPermanentWidget(pageLabel_);
    statusBar_->addPermanentWidget(zoomLabel_);

    // The order is tool bar, view, status bar. `setToolBarAtBottom` relies on the view staying in
    // the middle.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(view_, 1);
    layout->addWidget(statusBar_);

    // Page 0 only occurs with no pages (range 0..0), so it is ignored.
    connect(pageNumber_, &QSpinBox::valueChanged, this, [this](int page) {
        if (page >= 1)
            setCurrentPage(page);
    });
    // `textEdited` fires only on user typing, not on `setText`. Typing clears the old hits so the
    // next find searches again.
    connect(search_, &QLineEdit::textEdited, this, [this] {
        hits_.clear();
        currentHit_ = -1;
        view_->setHighlights({}, -1);
    });
    // Enter searches again if the text changed; otherwise it goes to the next hit.
    connectAction(search_, &QLineEdit::returnPressed, this, [this] { findNext(); });
}

void PreviewWindow::retranslate()
{
    // Applies each host section's texts to the widgets.
    for (const QString &section : extraSections_)
        i18n::translateWidget(this, section);
    // Page arrows point the way the language reads.
    const bool rtl = i18n::language() == i18n::Arabic;
    // Recreates the four arrow icons with the right-to-left flag so that they point the way the
    // language reads.
    for (const auto &[name, icon] : {std::pair{"Primer", "FIRST"}, std::pair{"Ant", "PRIOR"},
                                     std::pair{"Seg1", "NEXT"}, std::pair{"Ultim", "LAST"}}) {
        if (QAction *a = findChild<QAction *>(QString::fromLatin1(name)))
            a->setIcon(detail::reportIcon(QString::fromLatin1(icon), rtl));
    }
    // The caption names the document shown.
    const QString caption = text(QStringLiteral("Caption"));
    const QString title = documentTitle();
    setWindowTitle(title.isEmpty() ? caption : caption + QStringLiteral(" - ") + title);
    if (QAction *bar = findChild<QAction *>(QStringLiteral("SpeedButton1")))
        bar->setText(
            text(toolBarAtBottom_ ? QStringLiteral("strstrToolBarUp") : QStringLiteral("strstrToolBarDown")));
    // Rebuilds the current status message in the new language from the stored key and arguments.
    setStatus(statusKey_, statusArgs_);
    updatePageState();
    updateZoomState();
}

void PreviewWindow::addTranslationSection(const QString &module)
{
    // A module is added only once, so its overrides are not applied twice.
    if (!extraSections_.contains(module))
        extraSections_ << module;
    // Runs the translation again at once, so texts from the new section show without waiting for a
    // language change.
    if (auto *binding = findChild<i18n::TranslationBinding *>())
        binding->retranslate();
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // Focuses the view only on the first show, so scroll keys work at once, while later shows keep
    // the user's focus.
    if (!shownOnce_) {
        shownOnce_ = true;
        view_->setFocus();
    }
}

// ---- pages -------------------------------------------------------------------

void PreviewWindow::setPages(PreparedReport pages)
{
    // The window owns the pages; the view gets only the address of this member.
    pages_ = std::move(pages);
    // The old hits point into the old pages, so they are dropped before the view shows the new
    // document.
    hits_.clear();
    currentHit_ = -1;
    view_->setDocument(&pages_);
    // Runs the translation again so the caption picks up the new document.
    if (auto *binding = findChild<i18n::TranslationBinding *>())
        binding->retranslate(); // the caption names the document
    // What the preparation left out is said where the user looks, the whole
    // list in the tooltip.
    if (!pages_.problems().isEmpty())
        setStatus(QStringLiteral("strstrProblems"), {pages_.problems().join(QStringLiteral(" ; "))});
    else
        setStatus(pages_.pageCount() ? QStringLiteral("strstrReady") : QStringLiteral("strstrNoPages"));
    // The status shows the problems joined by " ; ", while the tooltip lists one per line. With no
    // problems the tooltip is empty.
    statusLabel_->setToolTip(pages_.problems().join(QLatin1Char('\n')));
    updatePageState();
    // Emitted after the view, status and page controls reflect the new pages.
    Q_EMIT pagesChanged();
}

void PreviewWindow::setDocumentTitle(const QString &title)
{
    title_ = title;
    if (auto *binding = findChild<i18n::TranslationBinding *>())
        binding->retranslate();
}

int PreviewWindow::currentPage() const
{
    // Gives 0 when the view has no page (-1 + 1).
    return view_->currentPage() + 1;
}

void PreviewWindow::setCurrentPage(int page)
{
    // With no pages there is nothing to show.
    if (pageCount() == 0)
        return;
    // Clamps into 1..pageCount and converts to 0-based. With 20 pages, 0 goes to page 1 and 99
    // goes to page 20.
    view_->showPage(std::clamp(page, 1, pageCount()) - 1);
    updatePageState();
}

void PreviewWindow::firstPage()
{
    setCurrentPage(1);
}

void PreviewWindow::priorPage()
{
    // Does nothing on the first page.
    if (currentPage() > 1)
        setCurrentPage(currentPage() - 1);
}

void PreviewWindow::nextPage()
{
    // Does nothing on the last page.
    if (currentPage() < pageCount())
        setCurrentPage(currentPage() + 1);
}

void PreviewWindow::lastPage()
{
    setCurrentPage(pageCount());
}

void PreviewWindow::updatePageState()
{
    // Returns while the spin box does not exist yet.
    if (!pageNumber_)
        return;
    const int n = pageCount();
    const int current = currentPage();
    {
        // Blocks the spin box's signals so that setting its range and value does not call back
        // into `setCurrentPage`.
        const QSignalBlocker block(pageNumber_);
        // With no pages the range is 0..0 and the value is 0.
        pageNumber_->setRange(n ? 1 : 0, n);
        pageNumber_->setValue(current);
    }
    pageNumber_->setEnabled(n > 0);
    // The count label is shown even with no pages ("/ 0").
    pageCountLabel_->setText(text(QStringLiteral("strstrPageCount")).arg(n));
    // The "Page x / n" label is left empty when there are no pages.
    pageLabel_->setText(n ? text(QStringLiteral("strstrPageOf")).arg(current).arg(n) : QString());
    auto enable = [this](const char *name, bool on) {
        if (QAction *a = findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(on);
    };
    // The arrows follow the bounds. With one page (current 1, n 1), all four are disabled.
    enable("Primer", current > 1);
    enable("Ant", current > 1);
    enable("Seg1", current < n);
    enable("Ultim", current < n);
    // Printing, saving, export and search need at least one page.
    for (const char *name : {"tlbPrint", "tlbSave", "tlbExport", "FindNext", "FindPrior", "ExportPdf",
                             "ExportHtml", "ExportXlsx", "ExportRtf"})
        enable(name, n > 0);
    search_->setEnabled(n > 0);
}

// ---- zoom --------------------------------------------------------------------

PreviewWindow::ZoomMode PreviewWindow::zoomMode() const
{
    // Maps the view's fit to the window's zoom mode; no fit means a percentage zoom.
    switch (view_->fit()) {
    case detail::PageView::Fit::Width:
        return ZoomMode::PageWidth;
    case detail::PageView::Fit::WholePage:
        return ZoomMode::WholePage;
    case detail::PageView::Fit::None:
        break;
    }
    return ZoomMode::Percent;
}

void PreviewWindow::setZoomMode(ZoomMode mode)
{
    switch (mode) {
    case ZoomMode::PageWidth:
        view_->setFit(detail::PageView::Fit::Width);
        break;
    case ZoomMode::WholePage:
        view_->setFit(detail::PageView::Fit::WholePage);
        break;
    case ZoomMode::Percent:
        // Setting the current zoom explicitly leaves the fit mode while keeping the size on
        // screen.
        view_->setZoom(view_->zoom());
        break;
    }
}

int PreviewWindow::zoom() const
{
    // Rounds to a whole percent, so 0.874 shows as 87.
    return int(std::lround(view_->zoom() * 100));
}

void PreviewWindow::setZoom(int percent)
{
    // The view clamps to 0.1..8.0, so 5 % becomes 10 %.
    view_->setZoom(percent / 100.0);
}

void PreviewWindow::zoomIn()
{
    // Steps of 10 points from the rounded value. A fit at 87 % goes to 97 %.
    setZoom(zoom() + 10);
}

void PreviewWindow::zoomOut()
{
    setZoom(zoom() - 10);
}

void PreviewWindow::updateZoomState()
{
    if (!zoomLabel_)
        return;
    zoomLabel_->setText(text(QStringLiteral("strstrZoom")).arg(zoom()));
    if (QAction *a = findChild<QAction *>(QStringLiteral("Pagcompleta")))
        a->setChecked(zoomMode() == ZoomMode::WholePage);
    if (QAction *a = findChild<QAction *>(QStringLiteral("Ajustapag")))
        a->setChecked(zoomMode() == ZoomMode::PageWidth);
    // The button is enabled only below 800 %, compared with the rounded zoom.
    if (QAction *a = findChild<QAction *>(QStringLiteral("Ampliar")))
        a->setEnabled(zoom() < int(detail::PageView::MaxZoom * 100));
    // The button is enabled only above 10 %.
    if (QAction *a = findChild<QAction *>(QStringLiteral("Disminuir")))
        a->setEnabled(zoom() > int(detail::PageView::MinZoom * 100));
}

// ---- search ------------------------------------------------------------------

bool PreviewWindow::findText(const QString &text)
{
    // Keeps the search edit in step when the search is started from code. `setText` does not fire
    // `textEdited`, so it does not clear the hits.
    if (search_->text() != text)
        search_->setText(text);
    // Remembered so that `findNext` and `findPrevious` can tell whether the edit text changed
    // since this search.
    searchedText_ = text;
    hits_.clear();
    currentHit_ = -1;
    // Blank or whitespace-only text searches nothing and shows no "not found" message.
    if (!text.trimmed().isEmpty())
        hits_ = pages_.findText(text);
    if (hits_.empty()) {
        view_->setHighlights({}, -1);
        if (!text.trimmed().isEmpty())
            setStatus(QStringLiteral("strstrNotFound"), {text});
        return false;
    }
    // The first hit on the current page or after it; else the first one.
    const int from = std::max(0, currentPage() - 1);
    int start = 0;
    for (size_t i = 0; i < hits_.size(); ++i) {
        if (hits_[i].page >= from) {
            start = int(i);
            break;
        }
    }
    goToHit(start);
    return true;
}

bool PreviewWindow::findNext()
{
    // Searches again when nothing was found yet or the text changed; `findText` already lands on a
    // hit, so it does not step on.
    if (hits_.empty() || searchedText_ != search_->text())
        return findText(search_->text());
    // Wraps around: with 5 hits, the step after the last one goes back to the first.
    goToHit((currentHit_ + 1) % int(hits_.size()));
    return true;
}

bool PreviewWindow::findPrevious()
{
    // After a new search, this steps back from the hit `findText` chose, so the first call can
    // land before the current page.
    if (hits_.empty() || searchedText_ != search_->text()) {
        if (!findText(search_->text()))
            return false;
    }
    const int n = int(hits_.size());
    // Adding `n` keeps the index non-negative, so from hit 0 of 5 it goes to hit 4.
    goToHit((currentHit_ - 1 + n) % n);
    return true;
}

int PreviewWindow::currentHitPage() const
{
    // 1-based page of the current hit, or 0 when there is none.
    return currentHit_ >= 0 ? hits_[size_t(currentHit_)].page + 1 : 0;
}

void PreviewWindow::goToHit(int index)
{
    // `index` must be a valid position in `hits_`.
    currentHit_ = index;
    view_->setHighlights(hits_, index);
    // Scrolls only as far as needed to bring the hit's rectangle into sight.
    view_->showArea(hits_[size_t(index)].page, hits_[size_t(index)].rect);
    setStatus(QStringLiteral("strstrHit"), {QString::number(index + 1), QString::number(hits_.size())});
    // The page may have changed, so the spin box and arrows are refreshed.
    updatePageState();
}

// ---- commands ------------------------------------------------------------------

void PreviewWindow::runCheck(Command command)
{
    // The optional hook runs before each command's own checks, even when there are no pages.
    if (check_)
        check_(command);
}

QPrinter &PreviewWindow::printer()
{
    // Created on first use and kept, so choices made in printer setup apply to later prints.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void PreviewWindow::print()
{
    runCheck(Command::Print);
    // `printing_` stops a second print from starting while one runs.
    if (printing_ || pageCount() == 0)
        return;
    QPrinter &p = printer();
    p.setDocName(documentTitle());
    // The range is reset to all pages before each dialog, so an earlier choice does not carry
    // over.
    p.setPrintRange(QPrinter::AllPages);
    p.setFromTo(1, pageCount());
    PrintRequest request;
    request.kind = PrintRequest::Kind::Print;
    request.pageCount = pageCount();
    request.currentPage = currentPage();
    // A false result from `askPrinter` cancels the print.
    if (!askPrinter(this, p, request))
        return;
    printTo(p);
}

void PreviewWindow::printTo(QPrinter &printer)
{
    // Checked again because `printTo` can also be called on its own.
    if (printing_ || pageCount() == 0)
        return;
    printing_ = true;
    // Clears `printing_` on every way out of this method, including an exception from
    // `printPages`.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{printing_};

    PrintOptions options;
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        // A "from" page of 0 is raised to 1.
        options.fromPage = std::max(1, printer.fromPage());
        options.toPage = printer.toPage();
        break;
    case QPrinter::CurrentPage:
        options.fromPage = options.toPage = std::max(1, currentPage());
        break;
    case QPrinter::AllPages:
    case QPrinter::Selection:
        break;
    }
    // A printer that makes copies itself gets the pages once.
    options.copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    options.collate = printer.collateCopies();
    // The wait cursor lasts until the method returns.
    tdv::ui::WaitCursor wait;
    printPages(pages_, printer, options);
}

void PreviewWindow::printerSetup()
{
    runCheck(Command::PrinterSetup);
    PrintRequest request;
    request.kind = PrintRequest::Kind::Setup;
    request.pageCount = pageCount();
    request.currentPage = currentPage();
    // The result is not used; the choices stay in the shared printer object.
    askPrinter(this, printer(), request);
}

void PreviewWindow::savePages()
{
    runCheck(Command::Save);
    if (pageCount() == 0)
        return;
    FileRequest request;
    request.mode = FileRequest::Mode::Save;
    request.caption = text(QStringLiteral("strstrSaveCaption"));
    // Proposes the document title, or the default name, plus the prepared-pages suffix.
    request.fileName = fileNameFor(documentTitle(), text(QStringLiteral("strstrDefaultName"))) +
                       QLatin1Char('.') + preparedSuffix();
    request.filter = text(QStringLiteral("strstrPreparedFilter"));
    request.suffix = preparedSuffix();
    const QString file = askFileName(this, request);
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    savePagesTo(file);
    // Reached only when `savePagesTo` did not throw.
    setStatus(QStringLiteral("strstrSaved"), {QFileInfo(file).fileName()});
}

void PreviewWindow::savePagesTo(const QString &fileName)
{
    tdv::ui::WaitCursor wait;
    const QByteArray data = pages_.serialize();
    // `QSaveFile` writes to a temporary file and replaces the target only on `commit`, so a failed
    // write leaves the old file in place.
    QSaveFile file(fileName);
    // A failed open, a short write or a failed commit throws, with the file name and the device
    // error.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        throw ReportError(ReportError::Code::Output,
                          engineText(EngineText::CannotWrite).arg(fileName, file.errorString()));
    }
}

void PreviewWindow::loadPages()
{
    runCheck(Command::Load);
    FileRequest request;
    request.mode = FileRequest::Mode::Open;
    request.caption = text(QStringLiteral("strstrOpenCaption"));
    request.filter = text(QStringLiteral("strstrPreparedFilter"));
    request.suffix = preparedSuffix();
    const QString file = askFileName(this, request);
    if (file.isEmpty())
        return;
    loadPagesFrom(file);
}

void PreviewWindow::loadPagesFrom(const QString &fileName)
{
    tdv::ui::WaitCursor wait;
    QFile file(fileName);
    // A file that cannot be opened throws with its name and the error text.
    if (!file.open(QIODevice::ReadOnly)) {
        throw ReportError(ReportError::Code::Prepared,
                          engineText(EngineText::PreparedUnreadable)
                              .arg(fileName + QStringLiteral(" : ") + file.errorString()));
    }
    // Files larger than the limit are refused by size before anything is read.
    if (file.size() > PreparedReport::MaxSerializedBytes) {
        throw ReportError(ReportError::Code::Prepared,
                          engineText(EngineText::PreparedUnreadable).arg(fileName));
    }
    PreparedReport loaded = PreparedReport::deserialize(file.readAll());
    // `setPages` resets the hits, the view, the status and the caption for the loaded document.
    setPages(std::move(loaded));
}

void PreviewWindow::exportPages(ExportFormat format)
{
    runCheck(Command::Export);
    if (pageCount() == 0)
        return;
    // Gives the filter key and the suffix for the dialog and the proposed name.
    const ExportKind kind = exportKind(format);
    FileRequest request;
    request.mode = FileRequest::Mode::Save;
    request.caption = text(QStringLiteral("strstrExportCaption"));
    request.suffix = QString::fromLatin1(kind.suffix);
    request.fileName = fileNameFor(documentTitle(), text(QStringLiteral("strstrDefaultName"))) +
                       QLatin1Char('.') + request.suffix;
    request.filter = text(QString::fromLatin1(kind.filterKey));
    const QString file = askFileName(this, request);
    if (file.isEmpty())
        return;
    exportTo(format, file);
    // Reached only when the export returned without throwing.
    setStatus(QStringLiteral("strstrSaved"), {QFileInfo(file).fileName()});
}

void PreviewWindow::exportTo(ExportFormat format, const QString &fileName)
{
    tdv::ui::WaitCursor wait;
    switch (format) {
    case ExportFormat::Pdf: {
        PdfOptions options;
        options.title = documentTitle();
        // PDF export is the only format here that gets title and creator metadata.
        options.creator = QStringLiteral("Tradivo");
        exportPdf(pages_, fileName, options);
        break;
    }
    case ExportFormat::Html:
        exportHtml(pages_, fileName);
        break;
    case ExportFormat::Xlsx:
        exportXlsx(pages_, fileName);
        break;
    case ExportFormat::Rtf:
        exportRtf(pages_, fileName);
        break;
    }
}

// ---- host buttons, tool bar, menu ------------------------------------------------

QAction *PreviewWindow::addToolButton(const QString &objectName, const QString &text, const QIcon &icon,
                                      std::function<void()> callback)
{
    // Parented to the window, like the built-in actions.
    auto *a = new QAction(icon, text, this);
    a->setObjectName(objectName);
    connectAction(a, &QAction::triggered, this, std::move(callback));
    // Inserted before the spacer, so host buttons sit after the export button and before the
    // right-aligned pair.
    toolBar_->insertAction(closeSeparator_, a);
    // The separator is shown once there is at least one host button.
    hostSeparator_->setVisible(true);
    // A button with no icon shows its text instead, so it is not blank.
    if (icon.isNull()) {
        if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // Host actions are also listed in the context menu.
    hostActions_ << a;
    // The host's section may give the new action a caption, so translation runs again.
    if (auto *binding = findChild<i18n::TranslationBinding *>())
        binding->retranslate(); // the host's section may name it
    return a;
}

void PreviewWindow::setToolBarAtBottom(bool bottom)
{
    toolBarAtBottom_ = bottom;
    // Removes both bars, leaving the view alone, then puts one bar first and the other last.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->removeWidget(toolBar_);
    layout->removeWidget(statusBar_);
    layout->insertWidget(0, bottom ? static_cast<QWidget *>(statusBar_) : toolBar_);
    layout->addWidget(bottom ? static_cast<QWidget *>(toolBar_) : statusBar_);
    // Applies the new order at once instead of at the next layout pass.
    layout->activate();
    if (QAction *a = findChild<QAction *>(QStringLiteral("SpeedButton1"))) {
        a->setIcon(detail::reportIcon(bottom ? QStringLiteral("BARUP") : QStringLiteral("BARDOWN")));
        a->setText(text(bottom ? QStringLiteral("strstrToolBarUp") : QStringLiteral("strstrToolBarDown")));
    }
}

void PreviewWindow::showMenu(const QPoint &globalPos)
{
    auto a = [this](const char *name) { return findChild<QAction *>(QString::fromLatin1(name)); };
    // Built on each request; `exec` blocks until the menu closes. The actions are shared with the
    // tool bar, so they keep the same enabled state.
    QMenu menu(this);
    menu.addAction(a("Ampliar"));
    menu.addAction(a("Disminuir"));
    menu.addAction(a("Ajustapag"));
    menu.addSeparator();
    menu.addAction(a("Primer"));
    menu.addAction(a("Ant"));
    menu.addAction(a("Seg1"));
    menu.addAction(a("Ultim"));
    menu.addSeparator();
    menu.addAction(a("tlbPrint"));
    menu.addAction(a("tlbConfigPrinter"));
    menu.addAction(a("tlbSave"));
    menu.addAction(a("tlbOPen"));
    // `addMenu` returns the menu's action, which takes the export action's translated caption.
    menu.addMenu(findChild<QMenu *>(QStringLiteral("mnuExport")))->setText(a("tlbExport")->text());
    // Host actions get their own section, after a separator.
    if (!hostActions_.isEmpty()) {
        menu.addSeparator();
        for (QAction *h : hostActions_)
            menu.addAction(h);
    }
    menu.addSeparator();
    menu.addAction(a("cmdClose"));
    menu.exec(globalPos);
}

void PreviewWindow::setStatus(const QString &key, const QStringList &args)
{
    // Stored so that `retranslate` can show the same message in a new language.
    statusKey_ = key;
    statusArgs_ = args;
    // An empty key clears the status.
    QString shown = key.isEmpty() ? QString() : text(key);
    // At once, so that a searched "%2" stays as typed.
    if (args.size() == 1)
        shown = shown.arg(args[0]);
    else if (args.size() >= 2)
        shown = shown.arg(args[0], args[1]);
    statusLabel_->setText(shown);
}

int PreviewWindow::renderedPageCount() const
{
    // Passes through the view's count of pages drawn since the document was set.
    return view_->renderedPages();
}

} // namespace tdv::report
