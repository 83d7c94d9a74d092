/*
 * The report template designer window. A toolbar of actions sits above a band-and-object tree and
 * a data tree on the left, page tabs over a scrolling DesignCanvas in the centre, the property
 * panel on the right, and a status bar. The selection lives in band_, object_ and extra_, and
 * selectBand, selectObject and syncTreeSelection keep the canvas, tree and panel in step with it;
 * syncing_ stops the widgets' own selection signals from echoing back. Each model change calls
 * setModified, which snapshots report_.save() on the undo stack, and undo or redo reload such
 * snapshots through restore. Before the Report is replaced (setReport, deleteCurrentPage,
 * restore), every pointer into it held by the window, canvas and panel is cleared.
 */
#include "platform/report/ui/DesignerWindow.h"

#include "DesignCanvas.h"
#include "DesignerDialogs.h"
#include "PropertyPanel.h"
#include "ReportIcons.h"
#include "platform/i18n/Translator.h"
#include "platform/report/FunctionRegistry.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ValueFormat.h"
#include "platform/report/ui/PreviewWindow.h"
#include "platform/report/ui/ReportDialogs.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tdv::report {

using tdv::ui::connectAction;
using tdv::ui::named;

namespace {

// The translation context used by text() and by Form::translate.
const QString Module = QStringLiteral("DesignerWindow");

// Data roles on tree items. PointerRole holds a band or object address as quintptr, KindRole says
// which of the two it is, and ExpressionRole holds the text a data-tree entry inserts.
enum ItemRole { PointerRole = Qt::UserRole, KindRole, ExpressionRole };
enum ItemKind { BandItem = 1, ObjectItem = 2 };

// French texts the window computes, when the translation store lacks them.
struct DefaultText {
    const char *key;
    const char *french;
};
// clang-format off
const DefaultText defaultTexts[] = {
    {"Caption", "Concepteur de modèles"},
    {"strstrFunctions", "Fonctions"},
    {"strstrWidthsFine", "Toutes les valeurs tiennent dans leur case."},
    {"strstrWidthsTitle", "Valeurs trop larges pour leur case"},
    {"strstrBandReportTitle", "Titre du document"},
    {"strstrBandReportSummary", "Récapitulatif"},
    {"strstrBandPageHeader", "En-tête de page"},
    {"strstrBandPageFooter", "Pied de page"},
    {"strstrBandColumnHeader", "En-tête de colonnes"},
    {"strstrBandHeader", "En-tête de données"},
    {"strstrBandGroupHeader", "En-tête de groupe"},
    {"strstrBandMasterData", "Données maître"},
    {"strstrBandDetailData", "Données détail"},
    {"strstrBandGroupFooter", "Pied de groupe"},
    {"strstrBandFooter", "Pied de données"},
    {"strstrObjText", "Texte"},
    {"strstrObjLine", "Ligne"},
    {"strstrObjShape", "Forme"},
    {"strstrObjPicture", "Image"},
    {"strstrObjBarcode", "Code-barres"},
    {"strstrBandKind", "Bande : %1"},
    {"strstrNoDataSet", "sans données"},
    {"strstrPageKind", "Page « %1 » : %2 × %3 mm"},
    {"strstrVariables", "Variables"},
    {"strstrSystemValues", "Valeurs système"},
    {"strstrNotProvided", "(non fournie)"},
    {"strstrPosition", "%1 : X %2 mm, Y %3 mm"},
    {"strstrPageTab", "Page %1"},
    {"strstrConfirmation", "Confirmation"},
    {"strstrWarning", "Attention"},
    {"strstrInformation", "Information"},
    {"strmsgNoBand", "Ajoutez d'abord une bande à la page."},
    {"strmsgDeleteBand", "Supprimer la bande « %1 » et ses %2 objets ?"},
    {"strmsgDeletePage", "Supprimer la page « %1 » et tout son contenu ?"},
    {"strmsgLastPage", "Le modèle doit garder au moins une page."},
    {"strmsgSaveChanges", "Le modèle a été modifié.\rEnregistrer les modifications ?"},
};
// clang-format on

bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// Quotes the field only when it is not a plain identifier. ("Ventes", "Code") gives
// "[Ventes.Code]", while ("Ventes", "Prix HT") gives "[Ventes."Prix HT"]".
QString fieldExpression(const QString &source, const QString &field)
{
    return isIdentifier(field) ? QStringLiteral("[%1.%2]").arg(source, field)
                               : QStringLiteral("[%1.\"%2\"]").arg(source, field);
}

// The data tree hands its expressions to drags: the canvas makes a text
// object of them, text editors take them as text.
class DataTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override
    {
        return {QString::fromLatin1(detail::FieldMimeType), QStringLiteral("text/plain")};
    }
    // Only the first selected item is dragged. Headings such as source names and categories carry
    // no expression, so they return nullptr and start no drag.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty())
            return nullptr;
        const QString expression = items.first()->data(0, ExpressionRole).toString();
        if (expression.isEmpty())
            return nullptr;
        auto *data = new QMimeData;
        data->setData(QString::fromLatin1(detail::FieldMimeType), expression.toUtf8());
        data->setText(expression);
        return data;
    }
};

} // namespace

// The canvas and the property panel are created before buildActions and buildLayout because the
// layout places them and the action lambdas use them. setReport comes last, when every widget it
// touches exists.
DesignerWindow::DesignerWindow(QWidget *owner, const QString &systemName) : Form(owner, systemName)
{
    followInterfaceLanguage();
    setWindowTitle(text(QStringLiteral("Caption")));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    canvas_ = named(new detail::DesignCanvas(this), QStringLiteral("Canvas"));
    // The sheet is paper: it reads left to right whatever the language.
    canvas_->setLayoutDirection(Qt::LeftToRight);
    // Canvas strips show the same captions as the structure tree.
    canvas_->setCaptionText([this](const Band &b) { return bandCaption(b); });
    properties_ = named(new detail::PropertyPanel(this), QStringLiteral("Properties"));
    // Names the panel's target: the object kind if there is an object, else the band kind, else
    // the page with its size rounded to five significant digits (for example 215.9 × 279.4).
    properties_->setKindText([this](Band *band, ReportObject *object) {
        if (object)
            return objectKindText(object->type());
        if (band)
            return text(QStringLiteral("strstrBandKind"))
                .arg(text(QStringLiteral("strstrBand") + bandTypeName(band->type())));
        const ReportPage *p = currentPage();
        return p ? text(QStringLiteral("strstrPageKind"))
                       .arg(p->name(), QString::number(p->pageWidth(), 'g', 5),
                            QString::number(p->pageHeight(), 'g', 5))
                 : QString();
    });
    properties_->setGridStep(canvas_->gridStep());

    buildActions();
    buildLayout();

    connect(canvas_, &detail::DesignCanvas::selectionChanged, this, &DesignerWindow::onCanvasSelection);
    // Ctrl+click on the main object is ignored. On any other object it toggles that object's
    // membership in extra_.
    connect(canvas_, &detail::DesignCanvas::objectToggled, this, [this](ReportObject *o) {
        if (o == object_)
            return;
        if (auto it = std::find(extra_.begin(), extra_.end(), o); it != extra_.end())
            extra_.erase(it);
        else
            extra_.push_back(o);
        syncTreeSelection();
        updateActions();
    });
    // A structural edit, meaning an object moved to another band, changes the tree's parent items,
    // so the tree is rebuilt.
    connect(canvas_, &detail::DesignCanvas::edited, this, [this](bool structure) {
        setModified();
        properties_->reload();
        if (structure)
            rebuildBandTree();
    });
    // The text is 30 mm wide. Its height is the band height left below the drop point, clamped to
    // 1–5 mm. In a band 8 mm high, a drop at y 1 gives 5, at y 6 gives 2, and at y 7.5 gives 1.
    connectAction(canvas_, &detail::DesignCanvas::fieldDropped, this,
                  [this](Band *band, const QPointF &mm, const QString &expression) {
                      auto o = std::make_unique<TextObject>();
                      o->setName(uniqueName(QStringLiteral("Memo")));
                      o->setGeometry(mm.x(), mm.y(), 30,
                                     std::min(5.0, std::max(1.0, band->height() - mm.y())));
                      o->setText(expression);
                      ReportObject *added = band->addObject(std::move(o));
                      setModified();
                      rebuildBandTree();
                      selectObject(added);
                  });
    // Only text and barcode objects have text to edit, so the request is ignored for the other
    // kinds.
    connect(canvas_, &detail::DesignCanvas::editRequested, this, [this] {
        if (object_ && (object_->type() == ObjectType::Text || object_->type() == ObjectType::Barcode))
            properties_->textEditor()->setFocus();
    });
    connectAction(canvas_, &detail::DesignCanvas::deleteRequested, this, [this] { deleteSelection(); });
    connect(canvas_, &detail::DesignCanvas::pointerMoved, this,
            [this](const QString &band, const QPointF &mm) {
                positionLabel_->setText(
                    text(QStringLiteral("strstrPosition"))
                        .arg(band, QString::number(mm.x(), 'f', 1), QString::number(mm.y(), 'f', 1)));
            });
    // A structural change in the panel can rename objects or data sets, so both trees are rebuilt.
    connect(properties_, &detail::PropertyPanel::changed, this, [this](bool structure) {
        setModified();
        canvas_->refresh();
        if (structure) {
            rebuildBandTree();
            rebuildDataTree();
        }
    });

    // The window opens at 90% of the usable screen, with a floor of 800 × 560. An area of 1920 ×
    // 1040 gives 1728 × 936.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(std::max(800, area.width() * 9 / 10), std::max(560, area.height() * 9 / 10));
    } else {
        resize(1200, 800);
    }

    // Starts with an empty template; setReport gives it a first page.
    setReport(Report());
    Form::translate(Module, [this] { retranslate(); });
}

DesignerWindow::~DesignerWindow() = default;

// Falls back to the French text from defaultTexts, or to the key itself when the table lacks it.
QString DesignerWindow::text(const QString &key) const
{
    QString fallback = key;
    for (const DefaultText &t : defaultTexts) {
        if (key == QLatin1String(t.key)) {
            fallback = QString::fromUtf8(t.french);
            break;
        }
    }
    return i18n::message(Module, key, fallback);
}

// Returns an empty string for a value outside the listed kinds.
QString DesignerWindow::objectKindText(ObjectType type) const
{
    switch (type) {
    case ObjectType::Text:
        return text(QStringLiteral("strstrObjText"));
    case ObjectType::Line:
        return text(QStringLiteral("strstrObjLine"));
    case ObjectType::Shape:
        return text(QStringLiteral("strstrObjShape"));
    case ObjectType::Picture:
        return text(QStringLiteral("strstrObjPicture"));
    case ObjectType::Barcode:
        return text(QStringLiteral("strstrObjBarcode"));
    }
    return {};
}

// The caption is the translated band kind, " : " and the band name. Master and detail data bands
// add their data set, or the "sans données" text when none is set. Group headers add their
// condition when it is not empty.
QString DesignerWindow::bandCaption(const Band &band) const
{
    QString caption =
        text(QStringLiteral("strstrBand") + bandTypeName(band.type())) + QStringLiteral(" : ") + band.name();
    switch (band.type()) {
    case BandType::MasterData:
    case BandType::DetailData:
        caption += QStringLiteral(" — ") +
                   (band.dataSet().isEmpty() ? text(QStringLiteral("strstrNoDataSet")) : band.dataSet());
        break;
    case BandType::GroupHeader:
        if (!band.condition().isEmpty())
            caption += QStringLiteral(" — ") + band.condition();
        break;
    default:
        break;
    }
    return caption;
}

// ---- construction ------------------------------------------------------------------

void DesignerWindow::buildActions()
{
    // Actions are found again later by object name, in buildLayout and updateActions. When fn is
    // empty, no trigger handler is attached; this is the case for actAddBand, which works through
    // its menu, and actSnapToGrid, which works through toggled.
    auto action = [this](const char *name, const char *icon, const char *caption, std::function<void()> fn,
                         const QList<QKeySequence> &keys = {}) {
        auto *a =
            new QAction(detail::reportIcon(QString::fromLatin1(icon)), QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty())
            a->setShortcuts(keys);
        if (fn)
            connectAction(a, &QAction::triggered, this, std::move(fn));
        return a;
    };

    action("actSave", "SAVE", "Enregistrer", [this] { save(); }, {QKeySequence(QKeySequence::Save)});
    action("actPreview", "PREVIEW", "Aperçu", [this] { preview(); }, {QKeySequence(QKeySequence::Print)});
    action("actInsertText", "TEXT", "Insérer un texte", [this] { insertObject(ObjectType::Text); });
    action("actInsertLine", "LINE", "Insérer une ligne", [this] { insertObject(ObjectType::Line); });
    action("actInsertShape", "SHAPE", "Insérer un rectangle", [this] { insertObject(ObjectType::Shape); });
    action("actInsertPicture", "PICTURE", "Insérer une image (champ)",
           [this] { insertObject(ObjectType::Picture); });
    action("actInsertBarcode", "BARCODE", "Insérer un code-barres",
           [this] { insertObject(ObjectType::Barcode); });

    QAction *addBandAction = action("actAddBand", "ADD", "Ajouter une bande", {});
    auto *bands = named(new QMenu(this), QStringLiteral("mnuBands"));
    // The band menu lists the kinds in this order. Each menu action is named "actBand" plus the
    // type name, which retranslate relies on.
    const BandType kinds[] = {BandType::ReportTitle, BandType::PageHeader,   BandType::ColumnHeader,
                              BandType::Header,      BandType::GroupHeader,  BandType::MasterData,
                              BandType::DetailData,  BandType::GroupFooter,  BandType::Footer,
                              BandType::PageFooter,  BandType::ReportSummary};
    for (const BandType kind : kinds) {
        const QString name = bandTypeName(kind);
        auto *a = new QAction(text(QStringLiteral("strstrBand") + name), this);
        a->setObjectName(QStringLiteral("actBand") + name);
        connectAction(a, &QAction::triggered, this, [this, kind] { addBand(kind); });
        bands->addAction(a);
    }
    addBandAction->setMenu(bands);

    action("actDeleteBand", "REMOVE", "Supprimer la bande", [this] {
        if (band_)
            deleteBand(band_);
    });
    action("actBandUp", "UP", "Monter la bande", [this] {
        if (band_)
            moveBand(band_, -1);
    });
    action("actBandDown", "DOWN", "Descendre la bande", [this] {
        if (band_)
            moveBand(band_, 1);
    });
    action("actDelete", "DELETE", "Supprimer", [this] { deleteSelection(); });
    action("actPageOptions", "PAGESETUP", "Options de la page...", [this] { openPageOptions(); });
    action("actDeletePage", "DELETE", "Supprimer la page", [this] { deleteCurrentPage(); });
    action("actVariables", "VARIABLES", "Variables...", [this] { openVariables(); });
    action("actReportData", "DATA", "Données du document...", [this] { openReportData(); });
    // 1.25 and 0.8 are inverses, so Zoom + followed by Zoom − returns to the same zoom, for
    // example 1.0 → 1.25 → 1.0.
    action("actZoomIn", "ZOOMIN", "Zoom +", [this] { zoomBy(1.25); }, {QKeySequence(QKeySequence::ZoomIn)});
    action("actZoomOut", "ZOOMOUT", "Zoom -", [this] { zoomBy(0.8); }, {QKeySequence(QKeySequence::ZoomOut)});
    // Starts checked to match the canvas, whose snapping is on by default.
    QAction *snap = action("actSnapToGrid", "GRID", "Aligner sur la grille", {});
    snap->setCheckable(true);
    snap->setChecked(true);
    connect(snap, &QAction::toggled, this, [this](bool on) { canvas_->setSnapToGrid(on); });
    action("actUndo", "UNDO", "Annuler", [this] { undo(); }, {QKeySequence(QKeySequence::Undo)});
    action("actRedo", "REDO", "Rétablir", [this] { redo(); }, {QKeySequence(QKeySequence::Redo)});
    action("actCopy", "COPY", "Copier", [this] { copySelection(); }, {QKeySequence(QKeySequence::Copy)});
    action("actPaste", "PASTE", "Coller", [this] { paste(); }, {QKeySequence(QKeySequence::Paste)});
    action("actAlignLeft", "ALIGNLEFT", "Aligner à gauche", [this] { alignSelection(Alignment::Left); });
    action("actAlignRight", "ALIGNRIGHT", "Aligner à droite", [this] { alignSelection(Alignment::Right); });
    action("actAlignTop", "ALIGNTOP", "Aligner en haut", [this] { alignSelection(Alignment::Top); });
    action("actAlignBottom", "ALIGNBOTTOM", "Aligner en bas", [this] { alignSelection(Alignment::Bottom); });
    action("actSameWidth", "SAMEWIDTH", "Même largeur", [this] { alignSelection(Alignment::SameWidth); });
    action("actSameHeight", "SAMEHEIGHT", "Même hauteur", [this] { alignSelection(Alignment::SameHeight); });
    action("actCheckWidths", "CHECK", "Vérifier les largeurs", [this] {
        const QStringList warnings = widthWarnings();
        tdv::ui::messageBox(text(QStringLiteral("strstrWidthsTitle")),
                            warnings.isEmpty() ? text(QStringLiteral("strstrWidthsFine"))
                                               : warnings.join(QLatin1Char('\n')),
                            warnings.isEmpty() ? tdv::ui::Icon::Information : tdv::ui::Icon::Warning,
                            tdv::ui::Buttons::Ok, this);
    });
    action("cmdClose", "CLOSE", "&Fermer", [this] { reject(); });
}

void DesignerWindow::buildLayout()
{
    auto a = [this](const char *name) { return findChild<QAction *>(QString::fromLatin1(name)); };

    toolBar_ = named(new QToolBar(this), QStringLiteral("ToolBar1"));
    toolBar_->setIconSize(QSize(22, 22));
    // "|" stands for a separator. Every other entry must be the name of an action made in
    // buildActions.
    for (const char *name : {"actSave",
                             "actPreview",
                             "|",
                             "actInsertText",
                             "actInsertLine",
                             "actInsertShape",
                             "actInsertPicture",
                             "actInsertBarcode",
                             "actDelete",
                             "|",
                             "actAddBand",
                             "actDeleteBand",
                             "actBandUp",
                             "actBandDown",
                             "|",
                             "actPageOptions",
                             "actDeletePage",
                             "|",
                             "actVariables",
                             "actReportData",
                             "|",
                             "actZoomIn",
                             "actZoomOut",
                             "actSnapToGrid",
                             "|",
                             "actUndo",
                             "actRedo",
                             "actCopy",
                             "actPaste",
                             "|",
                             "actAlignLeft",
                             "actAlignRight",
                             "actAlignTop",
                             "actAlignBottom",
                             "actSameWidth",
                             "actSameHeight",
                             "actCheckWidths"}) {
        if (QLatin1String(name) == QLatin1String("|"))
            toolBar_->addSeparator();
        else
            toolBar_->addAction(a(name));
    }
    // InstantPopup makes the button open the band menu at once, since its action has no handler of
    // its own.
    if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(a("actAddBand"))))
        button->setPopupMode(QToolButton::InstantPopup);
    // The expanding spacer pushes the close button to the far end of the toolbar.
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    toolBar_->addAction(a("cmdClose"));
    if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(a("cmdClose"))))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    bandTree_ = named(new QTreeWidget(this), QStringLiteral("tvBands"));
    // Extended selection lets several objects be picked for the alignment actions.
    bandTree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    bandTree_->setHeaderLabels({QStringLiteral("Structure")});
    bandTree_->setRootIsDecorated(true);
    connect(bandTree_, &QTreeWidget::itemSelectionChanged, this, &DesignerWindow::onTreeSelection);

    dataTree_ = named(new DataTree(this), QStringLiteral("tvData"));
    dataTree_->setHeaderLabels({QStringLiteral("Données")});
    dataTree_->setDragEnabled(true);
    dataTree_->setDragDropMode(QAbstractItemView::DragOnly);
    // A double-click inserts the item's expression, exactly as a drop on the canvas would.
    connectAction(dataTree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        const QString expression = item ? item->data(0, ExpressionRole).toString() : QString();
        if (!expression.isEmpty())
            insertExpression(expression);
    });

    auto *left = named(new QSplitter(Qt::Vertical, this), QStringLiteral("splLeft"));
    left->addWidget(bandTree_);
    left->addWidget(dataTree_);

    pageTabs_ = named(new QTabBar(this), QStringLiteral("tabPages"));
    pageTabs_->setExpanding(false);
    pageTabs_->setDrawBase(false);
    // Tab changes made by code happen with syncing_ set and are ignored here.
    connect(pageTabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (!syncing_ && index >= 0)
            setCurrentPageIndex(index);
    });
    canvasScroll_ = named(new QScrollArea(this), QStringLiteral("scrCanvas"));
    canvasScroll_->setWidget(canvas_);
    // The canvas keeps its own size, which follows the zoom, and the scroll bars follow it.
    canvasScroll_->setWidgetResizable(false);
    canvasScroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    canvasScroll_->setBackgroundRole(QPalette::Dark);
    auto *center = new QWidget(this);
    auto *centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(0);
    centerLayout->addWidget(pageTabs_);
    centerLayout->addWidget(canvasScroll_, 1);

    auto *propertyScroll = named(new QScrollArea(this), QStringLiteral("scrProperties"));
    propertyScroll->setWidget(properties_);
    propertyScroll->setWidgetResizable(true);
    propertyScroll->setMinimumWidth(300);
    propertyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *main = named(new QSplitter(Qt::Horizontal, this), QStringLiteral("splMain"));
    main->addWidget(left);
    main->addWidget(center);
    main->addWidget(propertyScroll);
    main->setStretchFactor(0, 0);
    main->setStretchFactor(1, 1);
    main->setStretchFactor(2, 0);
    main->setSizes({240, 680, 360});

    auto *status = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    selectionLabel_ = named(new QLabel(this), QStringLiteral("lblSelection"));
    positionLabel_ = named(new QLabel(this), QStringLiteral("lblPosition"));
    status->addWidget(selectionLabel_, 1);
    status->addPermanentWidget(positionLabel_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(main, 1);
    layout->addWidget(status);
}

// mid(7) strips the seven letters of "actBand" from each menu action's name, giving back the type
// name that the translation key needs.
void DesignerWindow::retranslate()
{
    setWindowTitle(report_.name().isEmpty()
                       ? text(QStringLiteral("Caption"))
                       : text(QStringLiteral("Caption")) + QStringLiteral(" - ") + report_.name());
    for (QAction *a : findChild<QMenu *>(QStringLiteral("mnuBands"))->actions())
        a->setText(text(QStringLiteral("strstrBand") + a->objectName().mid(7)));
    rebuildPageTabs();
    rebuildBandTree();
    rebuildDataTree();
    properties_->reload();
    canvas_->update();
    updateActions();
}

// Runs only on the first show. Activating the layout gives the viewport its real width. The zoom
// fits the page width, clamped to 0.5–1: a 210 mm page at 96 dpi is about 793.7 px, and a 700 px
// viewport leaves 656 px, so the zoom becomes about 0.83.
void DesignerWindow::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    if (fitted_)
        return;
    fitted_ = true;
    // At first sight the whole width of the sheet, up to its real size.
    if (layout())
        layout()->activate();
    const ReportPage *page = currentPage();
    if (!page)
        return;
    const double available = canvasScroll_->viewport()->width() - 2 * detail::DesignCanvas::SheetMargin - 4;
    const double full = page->pageWidth() * canvas_->logicalDpiX() / 25.4;
    if (full > 0 && available > 0)
        canvas_->setZoom(std::clamp(available / full, 0.5, 1.0));
}

// ---- the template ------------------------------------------------------------------------

void DesignerWindow::setReport(Report report)
{
    // Nothing may point into the template being replaced.
    band_ = nullptr;
    object_ = nullptr;
    properties_->setTarget(nullptr, nullptr);
    canvas_->setPage(nullptr);
    // The move happens only after the panel and canvas have let go of the old pages.
    report_ = std::move(report);
    // The designer always works on at least one page.
    if (report_.pages().empty())
        report_.addPage(QStringLiteral("Page1"));
    properties_->setReport(&report_);
    // -1 means no valid page yet; setCurrentPageIndex(0) then clamps into range.
    pageIndex_ = -1;
    rebuildPageTabs();
    setCurrentPageIndex(0);
    rebuildDataTree();
    // The loaded template is the base state: no undo history, and current_ holds its XML for
    // pushUndo to compare against.
    undo_.clear();
    redo_.clear();
    current_ = report_.save();
    extra_.clear();
    // Passing false records no undo step.
    setModified(false);
    setWindowTitle(report_.name().isEmpty()
                       ? text(QStringLiteral("Caption"))
                       : text(QStringLiteral("Caption")) + QStringLiteral(" - ") + report_.name());
}

// A null source is ignored. A source added twice is listed twice.
void DesignerWindow::addDataSource(ReportDataSource *source)
{
    if (!source)
        return;
    sources_.push_back(source);
    rebuildDataTree();
}

// A snapshot is pushed only for a real change outside restore. modifiedChanged fires only when the
// flag flips, while the actions are refreshed on every call.
void DesignerWindow::setModified(bool modified)
{
    if (modified && !restoring_)
        pushUndo();
    const bool changed = modified != modified_;
    modified_ = modified;
    updateActions();
    if (changed)
        Q_EMIT modifiedChanged(modified_);
}

ReportPage *DesignerWindow::currentPage() const
{
    return report_.page(pageIndex_);
}

// With 3 pages, 5 becomes 2. The selection is cleared because it points into the previous page.
// syncing_ keeps the tab change from calling back into this method.
void DesignerWindow::setCurrentPageIndex(int index)
{
    index = std::clamp(index, 0, int(report_.pages().size()) - 1);
    pageIndex_ = index;
    band_ = nullptr;
    object_ = nullptr;
    properties_->setTarget(nullptr, nullptr);
    canvas_->setPage(currentPage());
    {
        syncing_ = true;
        pageTabs_->setCurrentIndex(index);
        syncing_ = false;
    }
    rebuildBandTree();
    updateActions();
}

// Unnamed pages show as "Page n", counting from 1. pageIndex_ may be -1 during setReport, hence
// the max with 0.
void DesignerWindow::rebuildPageTabs()
{
    syncing_ = true;
    while (pageTabs_->count() > 0)
        pageTabs_->removeTab(0);
    for (size_t i = 0; i < report_.pages().size(); ++i) {
        const QString name = report_.pages()[i]->name();
        pageTabs_->addTab(name.isEmpty() ? text(QStringLiteral("strstrPageTab")).arg(i + 1) : name);
    }
    pageTabs_->setCurrentIndex(std::max(0, pageIndex_));
    syncing_ = false;
}

// Items store raw band and object addresses. Clearing and refilling happens with syncing_ set so
// onTreeSelection ignores it, and the selection is reapplied afterwards.
void DesignerWindow::rebuildBandTree()
{
    syncing_ = true;
    bandTree_->clear();
    if (ReportPage *page = currentPage()) {
        for (const auto &b : page->bands()) {
            auto *item = new QTreeWidgetItem(bandTree_, {bandCaption(*b)});
            item->setData(0, PointerRole, QVariant::fromValue(quintptr(b.get())));
            item->setData(0, KindRole, int(BandItem));
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
            for (const auto &o : b->objects()) {
                auto *child = new QTreeWidgetItem(
                    item, {o->name() + QStringLiteral(" (") + objectKindText(o->type()) + QLatin1Char(')')});
                child->setData(0, PointerRole, QVariant::fromValue(quintptr(o.get())));
                child->setData(0, KindRole, int(ObjectItem));
            }
            item->setExpanded(true);
        }
    }
    syncing_ = false;
    syncTreeSelection();
}

// The main item becomes the current item and is scrolled into view; the extra objects are only
// marked selected. The canvas receives extra_ here as well.
void DesignerWindow::syncTreeSelection()
{
    canvas_->setExtraSelection(extra_);
    syncing_ = true;
    bandTree_->clearSelection();
    const quintptr wanted = object_ ? quintptr(object_) : quintptr(band_);
    if (wanted) {
        for (QTreeWidgetItemIterator it(bandTree_); *it; ++it) {
            if ((*it)->data(0, PointerRole).value<quintptr>() == wanted) {
                (*it)->setSelected(true);
                bandTree_->setCurrentItem(*it);
                bandTree_->scrollToItem(*it);
                break;
            }
        }
    }
    for (ReportObject *o : extra_) {
        for (QTreeWidgetItemIterator it(bandTree_); *it; ++it) {
            if ((*it)->data(0, PointerRole).value<quintptr>() == quintptr(o))
                (*it)->setSelected(true);
        }
    }
    syncing_ = false;
}

// Returns early when the tree does not exist yet. The template's data set names are shown, or
// every host source when the template lists none. Sources are matched ignoring case, and the last
// match wins. A listed name with no host source shows a "not provided" note and no fields.
void DesignerWindow::rebuildDataTree()
{
    if (!dataTree_)
        return;
    dataTree_->clear();
    QStringList shown = report_.dataSetNames();
    if (shown.isEmpty()) {
        for (ReportDataSource *s : sources_)
            shown << s->name();
    }
    QStringList fieldExpressions;
    QFont bold = dataTree_->font();
    bold.setBold(true);
    for (const QString &name : shown) {
        ReportDataSource *source = nullptr;
        for (ReportDataSource *s : sources_) {
            if (s->name().compare(name, Qt::CaseInsensitive) == 0)
                source = s;
        }
        auto *item = new QTreeWidgetItem(
            dataTree_, {source ? name : name + QLatin1Char(' ') + text(QStringLiteral("strstrNotProvided"))});
        item->setFont(0, bold);
        if (!source)
            continue;
        for (const QString &field : source->fieldNames()) {
            auto *f = new QTreeWidgetItem(item, {field});
            f->setData(0, ExpressionRole, fieldExpression(source->name(), field));
            // The field list handed to the property panel uses the angle-bracket form with the
            // field always quoted, for example <Ventes."Code">.
            fieldExpressions << QStringLiteral("<%1.\"%2\">").arg(source->name(), field);
        }
        item->setExpanded(true);
    }
    auto *variables = new QTreeWidgetItem(dataTree_, {text(QStringLiteral("strstrVariables"))});
    variables->setFont(0, bold);
    for (const ReportVariable &v : report_.variables()) {
        auto *item = new QTreeWidgetItem(variables, {v.name});
        item->setData(0, ExpressionRole, QStringLiteral("[%1]").arg(v.name));
        item->setToolTip(0, v.expression);
    }
    variables->setExpanded(true);
    auto *system = new QTreeWidgetItem(dataTree_, {text(QStringLiteral("strstrSystemValues"))});
    system->setFont(0, bold);
    for (const char *name : {"Page#", "TotalPages#", "Line#", "LineThrough#", "Date", "Time", "Now"}) {
        auto *item = new QTreeWidgetItem(system, {QString::fromLatin1(name)});
        item->setData(0, ExpressionRole, QStringLiteral("[%1]").arg(QLatin1String(name)));
    }

    // The report functions, with their arguments: a double-click inserts
    // the call with its argument names to replace.
    auto *functions = new QTreeWidgetItem(dataTree_, {text(QStringLiteral("strstrFunctions"))});
    functions->setFont(0, bold);
    // Strips a leading "function" keyword so the tree shows the bare signature.
    static const QRegularExpression declared(QStringLiteral("^\\s*function\\s+"),
                                             QRegularExpression::CaseInsensitiveOption);
    for (const HostFunction &f : FunctionRegistry::global().functions()) {
        QString shown = f.declaration;
        shown.remove(declared);
        if (shown.isEmpty())
            shown = f.name + QStringLiteral("()");
        QStringList names;
        // Argument names are the text before ':' in each ';'-separated group, split on commas.
        // "function Round(Value: Double; Digits: Integer)" is shown as "Round(Value: Double;
        // Digits: Integer)" and inserts "[Round(Value, Digits)]". A group "a, b: Integer" yields a
        // and b.
        const qsizetype open = shown.indexOf(QLatin1Char('(')), close = shown.indexOf(QLatin1Char(')'));
        if (open >= 0 && close > open) {
            for (const QString &group : shown.mid(open + 1, close - open - 1).split(QLatin1Char(';'))) {
                const QString list = group.section(QLatin1Char(':'), 0, 0);
                for (const QString &n : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    names << n.trimmed();
            }
        }
        auto *item = new QTreeWidgetItem(functions, {shown});
        item->setData(0, ExpressionRole,
                      QStringLiteral("[%1(%2)]").arg(f.name, names.join(QStringLiteral(", "))));
        item->setToolTip(0, f.description.isEmpty() ? f.category : f.description);
    }

    // The panel is offered the shown names plus any host source not already among them, compared
    // ignoring case.
    QStringList sourceNames = shown;
    for (ReportDataSource *s : sources_) {
        if (!sourceNames.contains(s->name(), Qt::CaseInsensitive))
            sourceNames << s->name();
    }
    properties_->setDataNames(sourceNames, fieldExpressions);
}

// ---- selection ---------------------------------------------------------------------------

void DesignerWindow::onCanvasSelection(Band *band, ReportObject *object)
{
    // A plain click on the canvas replaces the whole selection, extras included.
    band_ = band;
    object_ = object;
    extra_.clear();
    properties_->setTarget(band_, object_);
    syncTreeSelection();
    updateActions();
}

// Several selected objects become a multi-selection, and any selected bands are ignored. Otherwise
// the first selected item decides, band or object.
void DesignerWindow::onTreeSelection()
{
    if (syncing_)
        return;
    const QList<QTreeWidgetItem *> items = bandTree_->selectedItems();
    if (items.isEmpty())
        return;
    std::vector<ReportObject *> objects;
    for (QTreeWidgetItem *item : items) {
        if (item->data(0, KindRole).toInt() == ObjectItem)
            objects.push_back(reinterpret_cast<ReportObject *>(item->data(0, PointerRole).value<quintptr>()));
    }
    if (objects.size() > 1) {
        // The item clicked first stays the reference of an alignment.
        auto first = std::find(objects.begin(), objects.end(), object_);
        if (first != objects.end())
            std::rotate(objects.begin(), first, first + 1);
        setSelectedObjects(objects);
        return;
    }
    const quintptr p = items.first()->data(0, PointerRole).value<quintptr>();
    if (items.first()->data(0, KindRole).toInt() == ObjectItem)
        selectObject(reinterpret_cast<ReportObject *>(p));
    else
        selectBand(reinterpret_cast<Band *>(p));
}

// A band from another page is treated as no band. The band's top is scrolled into view with a 60
// px margin below it.
void DesignerWindow::selectBand(Band *band)
{
    if (band && band->page() != currentPage())
        band = nullptr;
    band_ = band;
    object_ = nullptr;
    extra_.clear();
    canvas_->setSelection(band_, nullptr);
    properties_->setTarget(band_, nullptr);
    syncTreeSelection();
    updateActions();
    if (band_)
        canvasScroll_->ensureVisible(0, int(canvas_->bandBody(band_).top()), 0, 60);
}

// A null object falls back to selecting the current band. An object on another page switches to
// that page first, which clears band_ and object_ before they are set again below.
void DesignerWindow::selectObject(ReportObject *object)
{
    if (!object) {
        selectBand(band_);
        return;
    }
    Band *band = object->band();
    if (!band || band->page() != currentPage()) {
        // Another page: show it first.
        for (size_t i = 0; band && i < report_.pages().size(); ++i) {
            if (report_.pages()[i].get() == band->page())
                setCurrentPageIndex(int(i));
        }
    }
    band_ = band;
    object_ = object;
    // The extras survive while restoring_ or syncing_ is set.
    if (!restoring_ && !syncing_)
        extra_.clear();
    canvas_->setSelection(band_, object_);
    properties_->setTarget(band_, object_);
    syncTreeSelection();
    updateActions();
    // Normalised because a line may have a negative width or height. The object's centre is
    // scrolled into view with 20 px to spare on each side.
    const QRectF r = canvas_->objectRect(band_, *object_).normalized();
    canvasScroll_->ensureVisible(int(r.center().x()), int(r.center().y()), int(r.width() / 2) + 20,
                                 int(r.height() / 2) + 20);
}

// index is the position of band_ on the page, or -1. With 3 bands and the last one selected, Up is
// enabled and Down is not. Deleting a page needs at least two pages.
void DesignerWindow::updateActions()
{
    auto enable = [this](const char *name, bool on) {
        if (QAction *a = findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(on);
    };
    ReportPage *page = currentPage();
    int index = -1;
    if (page && band_) {
        for (size_t i = 0; i < page->bands().size(); ++i) {
            if (page->bands()[i].get() == band_)
                index = int(i);
        }
    }
    const int count = page ? int(page->bands().size()) : 0;
    enable("actDelete", object_ || band_);
    enable("actDeleteBand", band_ != nullptr);
    enable("actBandUp", index > 0);
    enable("actBandDown", index >= 0 && index < count - 1);
    enable("actDeletePage", report_.pages().size() > 1);
    if (selectionLabel_) {
        selectionLabel_->setText(object_ ? object_->name() + QStringLiteral(" (") +
                                               objectKindText(object_->type()) + QLatin1Char(')')
                                 : band_ ? bandCaption(*band_)
                                         : QString());
    }
}

// ---- editing -------------------------------------------------------------------------------

QString DesignerWindow::uniqueName(const QString &prefix) const
{
    // Names are compared ignoring case across the bands and objects of every page. With Memo1 and
    // memo2 in use, "Memo" yields Memo3.
    QSet<QString> used;
    for (const auto &p : report_.pages()) {
        for (const auto &b : p->bands()) {
            used.insert(b->name().toLower());
            for (const auto &o : b->objects())
                used.insert(o->name().toLower());
        }
    }
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!used.contains(name.toLower()))
            return name;
    }
}

// Picks the selected band if it is on this page, else the first master data band, else the first
// band, and returns null when the page has no bands.
Band *DesignerWindow::targetBand() const
{
    ReportPage *page = currentPage();
    if (!page || page->bands().empty())
        return nullptr;
    if (band_ && band_->page() == page)
        return band_;
    for (const auto &b : page->bands()) {
        if (b->type() == BandType::MasterData)
            return b.get();
    }
    return page->bands().front().get();
}

// box turns negative sizes into a positive rectangle and gives each side at least 0.5 mm, so a
// line of height 0 still occupies space. The test rectangle is shrunk by 0.01 mm so that edges
// that only touch do not count as overlap.
void DesignerWindow::placeFreely(const Band &band, ReportObject &object) const
{
    // Not on top of what the band holds: to the right of it, else on a new
    // line under it.
    auto box = [](const ReportObject &o) {
        return QRectF(o.left(), o.top(), std::max(0.5, std::abs(o.width())),
                      std::max(0.5, std::abs(o.height())))
            .translated(std::min(0.0, o.width()), std::min(0.0, o.height()));
    };
    // When the band has no page, 190 mm is used as the body width.
    const double bodyWidth = band.page() ? band.page()->bodyWidth() : 190;
    const double step = canvas_->gridStep();
    // On a hit, the object moves right of it, rounded up to the grid. With a 2.5 mm step and a hit
    // ending at 41, it moves to 42.5, provided 42.5 plus its width fits the body width. Otherwise
    // it moves to the left edge below the hit. After 1000 tries it stays where it is.
    for (int guard = 0; guard < 1000; ++guard) {
        const QRectF wanted = box(object).adjusted(0.01, 0.01, -0.01, -0.01);
        const ReportObject *hit = nullptr;
        for (const auto &other : band.objects()) {
            if (box(*other).intersects(wanted)) {
                hit = other.get();
                break;
            }
        }
        if (!hit)
            return;
        const double right = std::ceil((box(*hit).right()) / step) * step;
        if (right + std::abs(object.width()) <= bodyWidth) {
            object.setLeft(right);
        } else {
            object.setLeft(0);
            object.setTop(std::ceil(box(*hit).bottom() / step) * step);
        }
    }
}

ReportObject *DesignerWindow::insertObject(ObjectType type)
{
    Band *band = targetBand();
    if (!band) {
        tdv::ui::messageBox(text(QStringLiteral("strstrInformation")), text(QStringLiteral("strmsgNoBand")),
                            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
        return nullptr;
    }
    // The object lands where the user last clicked in the band, or at (0, 0) if they never did.
    const QPointF at = canvas_->lastClick(band);
    std::unique_ptr<ReportObject> o;
    switch (type) {
    case ObjectType::Text:
        o = std::make_unique<TextObject>();
        o->setName(uniqueName(QStringLiteral("Memo")));
        o->setGeometry(at.x(), at.y(), 40, 5);
        break;
    case ObjectType::Line:
        o = std::make_unique<LineObject>();
        o->setName(uniqueName(QStringLiteral("Line")));
        o->setGeometry(at.x(), at.y(), 40, 0);
        break;
    case ObjectType::Shape:
        o = std::make_unique<ShapeObject>();
        o->setName(uniqueName(QStringLiteral("Shape")));
        o->setGeometry(at.x(), at.y(), 30, 10);
        break;
    case ObjectType::Picture:
        o = std::make_unique<PictureObject>();
        o->setName(uniqueName(QStringLiteral("Picture")));
        o->setGeometry(at.x(), at.y(), 30, 20);
        break;
    case ObjectType::Barcode:
        o = std::make_unique<BarcodeObject>();
        o->setName(uniqueName(QStringLiteral("Barcode")));
        o->setGeometry(at.x(), at.y(), 45, 12);
        break;
    }
    placeFreely(*band, *o);
    ReportObject *added = band->addObject(std::move(o));
    // The band grows to hold what is put on it.
    band->setHeight(std::max(band->height(), added->top() + std::max(0.0, added->height())));
    canvas_->refresh();
    setModified();
    rebuildBandTree();
    selectObject(added);
    // Text and barcode objects go straight to their text editor for typing.
    if (type == ObjectType::Text || type == ObjectType::Barcode)
        properties_->textEditor()->setFocus();
    return added;
}

Band *DesignerWindow::addBand(BandType type)
{
    ReportPage *page = currentPage();
    if (!page)
        return nullptr;
    const auto &bands = page->bands();
    const int count = int(bands.size());
    int selected = -1;
    for (int i = 0; i < count; ++i) {
        if (bands[size_t(i)].get() == band_)
            selected = i;
    }
    // The bands printed at the top of pages come first, in the order title,
    // page header, column header; footers and the summary go last; data
    // bands go around the band selected.
    auto topRank = [](BandType t) {
        switch (t) {
        case BandType::ReportTitle:
            return 0;
        case BandType::PageHeader:
            return 1;
        case BandType::ColumnHeader:
            return 2;
        default:
            return -1;
        }
    };
    int leading = 0;
    while (leading < count && topRank(bands[size_t(leading)]->type()) >= 0)
        ++leading;
    int trailing = count;
    while (trailing > leading && (bands[size_t(trailing - 1)]->type() == BandType::PageFooter ||
                                  bands[size_t(trailing - 1)]->type() == BandType::ReportSummary))
        --trailing;

    int index = count;
    double height = 8;
    switch (type) {
    case BandType::ReportTitle:
    case BandType::PageHeader:
    case BandType::ColumnHeader: {
        index = 0;
        while (index < leading && topRank(bands[size_t(index)]->type()) <= topRank(type))
            ++index;
        height = type == BandType::ColumnHeader ? 6 : 12;
        break;
    }
    case BandType::PageFooter:
    case BandType::ReportSummary:
        index = count;
        height = 10;
        break;
    case BandType::Header:
    case BandType::GroupHeader:
        // A header goes just above the selected band when that band lies among the middle bands;
        // otherwise it goes before the footers.
        index = selected >= leading && selected < trailing ? selected : trailing;
        if (selected < 0) {
            for (int i = leading; i < trailing; ++i) {
                if (bands[size_t(i)]->type() == BandType::MasterData) {
                    index = i;
                    break;
                }
            }
        }
        height = 7;
        break;
    case BandType::MasterData:
    case BandType::DetailData:
    case BandType::GroupFooter:
    case BandType::Footer:
        // Data bands and footers go just after the selected middle band, or before the trailing
        // footers.
        index = selected >= leading && selected < trailing ? selected + 1 : trailing;
        height = type == BandType::MasterData || type == BandType::DetailData ? 6 : 7;
        break;
    }
    auto band = std::make_unique<Band>(type, uniqueName(bandTypeName(type)));
    band->setHeight(height);
    // A data band gets a data set only when there is exactly one candidate name.
    if (type == BandType::MasterData || type == BandType::DetailData) {
        // The only data source there is, as a start.
        QStringList names = report_.dataSetNames();
        if (names.isEmpty()) {
            for (ReportDataSource *s : sources_)
                names << s->name();
        }
        if (names.size() == 1)
            band->setDataSet(names.first());
    }
    Band *added = page->insertBand(std::clamp(index, 0, count), std::move(band));
    setModified();
    canvas_->refresh();
    rebuildBandTree();
    selectBand(added);
    return added;
}

// The panel and canvas drop their reference before takeObject destroys the object, and object_ is
// cleared first. Afterwards the object's band becomes the selection.
void DesignerWindow::deleteSelection()
{
    if (object_) {
        ReportObject *doomed = object_;
        Band *band = doomed->band();
        properties_->setTarget(band, nullptr);
        object_ = nullptr;
        canvas_->setSelection(band, nullptr);
        band->takeObject(doomed); // destroyed here
        setModified();
        canvas_->refresh();
        rebuildBandTree();
        selectBand(band);
        return;
    }
    if (band_)
        deleteBand(band_);
}

void DesignerWindow::deleteBand(Band *band)
{
    ReportPage *page = currentPage();
    if (!band || !page || band->page() != page)
        return;
    // Confirmation is asked only when the band holds objects, and the message gives their number.
    if (!band->objects().empty()) {
        const int answer = tdv::ui::messageBox(
            text(QStringLiteral("strstrConfirmation")),
            text(QStringLiteral("strmsgDeleteBand")).arg(band->name()).arg(band->objects().size()),
            tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this);
        if (answer != tdv::ui::mrYes)
            return;
    }
    band_ = nullptr;
    object_ = nullptr;
    properties_->setTarget(nullptr, nullptr);
    canvas_->setSelection(nullptr, nullptr);
    // Every reference is cleared first because the unique_ptr returned by takeBand is dropped at
    // once, destroying the band.
    page->takeBand(band);
    setModified();
    canvas_->refresh();
    rebuildBandTree();
    updateActions();
}

// Takes the band out and reinserts it at its index plus delta, so index 1 with delta -1 goes to 0.
// Moves that would leave the list do nothing. The Band object itself survives, so band stays valid
// for reselection.
void DesignerWindow::moveBand(Band *band, int delta)
{
    ReportPage *page = currentPage();
    if (!band || !page || band->page() != page)
        return;
    int index = -1;
    for (size_t i = 0; i < page->bands().size(); ++i) {
        if (page->bands()[i].get() == band)
            index = int(i);
    }
    const int target = index + delta;
    if (index < 0 || target < 0 || target >= int(page->bands().size()))
        return;
    std::unique_ptr<Band> taken = page->takeBand(band);
    page->insertBand(target, std::move(taken));
    setModified();
    canvas_->refresh();
    rebuildBandTree();
    selectBand(band);
}

// The name in the message falls back to "Page n" like the tabs.
void DesignerWindow::deleteCurrentPage()
{
    if (report_.pages().size() <= 1) {
        tdv::ui::messageBox(text(QStringLiteral("strstrInformation")), text(QStringLiteral("strmsgLastPage")),
                            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
        return;
    }
    ReportPage *page = currentPage();
    const QString name =
        page->name().isEmpty() ? text(QStringLiteral("strstrPageTab")).arg(pageIndex_ + 1) : page->name();
    if (tdv::ui::messageBox(text(QStringLiteral("strstrConfirmation")),
                            text(QStringLiteral("strmsgDeletePage")).arg(name), tdv::ui::Icon::Question,
                            tdv::ui::Buttons::YesNo, this) != tdv::ui::mrYes)
        return;
    // The model keeps its pages for good: the template is rebuilt without
    // this one, the other pages' bands moving over as they are.
    Report rebuilt;
    rebuilt.setName(report_.name());
    rebuilt.setDescription(report_.description());
    for (const ReportVariable &v : report_.variables())
        rebuilt.setVariable(v.name, v.expression);
    rebuilt.setDataSetNames(report_.dataSetNames());
    // The bands are moved rather than copied, so their objects keep their identity and names. The
    // emptied old pages go away with the old Report.
    for (const auto &p : report_.pages()) {
        if (p.get() == page)
            continue;
        ReportPage *copy = rebuilt.addPage(p->name());
        copy->setPaperSize(p->paperWidth(), p->paperHeight());
        copy->setLandscape(p->isLandscape());
        copy->setMargins(p->leftMargin(), p->topMargin(), p->rightMargin(), p->bottomMargin());
        while (!p->bands().empty())
            copy->addBand(p->takeBand(p->bands().front().get()));
    }
    const int index = pageIndex_;
    band_ = nullptr;
    object_ = nullptr;
    properties_->setTarget(nullptr, nullptr);
    canvas_->setPage(nullptr);
    report_ = std::move(rebuilt);
    properties_->setReport(&report_);
    rebuildPageTabs();
    // Deleting the last of 3 pages (index 2) shows index 1; deleting any other page keeps the same
    // index.
    setCurrentPageIndex(std::min(index, int(report_.pages().size()) - 1));
    setModified();
}

// When a text or barcode object is selected, the expression goes into its text. Otherwise a new 30
// × 5 mm text object holding it is placed as insertObject does, and the band grows to fit it.
void DesignerWindow::insertExpression(const QString &expression)
{
    if (object_ && (object_->type() == ObjectType::Text || object_->type() == ObjectType::Barcode)) {
        properties_->insertIntoText(expression);
        return;
    }
    Band *band = targetBand();
    if (!band) {
        tdv::ui::messageBox(text(QStringLiteral("strstrInformation")), text(QStringLiteral("strmsgNoBand")),
                            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
        return;
    }
    const QPointF at = canvas_->lastClick(band);
    auto o = std::make_unique<TextObject>();
    o->setName(uniqueName(QStringLiteral("Memo")));
    o->setGeometry(at.x(), at.y(), 30, 5);
    o->setText(expression);
    placeFreely(*band, *o);
    ReportObject *added = band->addObject(std::move(o));
    band->setHeight(std::max(band->height(), added->top() + added->height()));
    canvas_->refresh();
    setModified();
    rebuildBandTree();
    selectObject(added);
}

// ---- dialogs, zoom --------------------------------------------------------------------------

void DesignerWindow::openPageOptions()
{
    // Nothing changes unless the dialog returns OK. The tabs are rebuilt because the page name may
    // have changed.
    ReportPage *page = currentPage();
    if (!page)
        return;
    detail::PageOptionsDialog dialog(this, *page);
    if (dialog.execute() != tdv::ui::mrOk)
        return;
    dialog.applyTo(*page);
    setModified();
    rebuildPageTabs();
    canvas_->refresh();
    properties_->reload();
}

void DesignerWindow::openVariables()
{
    detail::VariablesDialog dialog(this, report_.variables());
    if (dialog.execute() != tdv::ui::mrOk)
        return;
    const QList<ReportVariable> wanted = dialog.variables();
    // An unchanged list returns without marking the template modified, so no empty undo step is
    // recorded.
    if (wanted == report_.variables())
        return;
    // Iterates over a copy because removeVariable changes the list. The wanted variables are then
    // set in dialog order.
    for (const ReportVariable &v : QList<ReportVariable>(report_.variables()))
        report_.removeVariable(v.name);
    for (const ReportVariable &v : wanted)
        report_.setVariable(v.name, v.expression);
    setModified();
    rebuildDataTree();
}

void DesignerWindow::openReportData()
{
    QStringList available;
    for (ReportDataSource *s : sources_)
        available << s->name();
    detail::ReportDataDialog dialog(this, available, report_.dataSetNames());
    if (dialog.execute() != tdv::ui::mrOk)
        return;
    // Returns without a change when the same names come back in the same order.
    if (dialog.used() == report_.dataSetNames())
        return;
    report_.setDataSetNames(dialog.used());
    setModified();
    rebuildDataTree();
}

void DesignerWindow::zoomBy(double factor)
{
    // Reselecting the object scrolls it back into view at the new scale.
    canvas_->setZoom(canvas_->zoom() * factor);
    if (object_)
        selectObject(object_);
}

// ---- save, preview, close ------------------------------------------------------------------

bool DesignerWindow::save()
{
    // Reading the XML back happens before the handler runs, so a template that throws while being
    // parsed never reaches the handler. Only a successful guarded run clears the modified flag and
    // emits templateSaved.
    const bool written = tdv::ui::guarded([&] {
        tdv::ui::WaitCursor wait;
        // What is written must read back.
        Report::fromXml(report_.save());
        if (saveHandler_)
            saveHandler_(report_);
    });
    if (!written)
        return false;
    setModified(false);
    Q_EMIT templateSaved(report_.save());
    return true;
}

void DesignerWindow::preview()
{
    // A preview handler set by the host replaces the built-in preview entirely.
    if (previewHandler_) {
        previewHandler_(report_);
        return;
    }
    PreparedReport pages;
    {
        // The engine lives in its own scope, so it is gone before the preview window opens.
        ReportEngine engine(report_);
        for (ReportDataSource *s : sources_)
            engine.addDataSource(s);
        if (previewSetup_)
            previewSetup_(engine);
        try {
            pages = prepareWithProgress(engine, this);
        } catch (const ReportError &e) {
            // A cancelled preparation ends quietly. Any other report error first selects the
            // object named in it, if that object exists, and is then rethrown.
            if (e.code() == ReportError::Code::Cancelled)
                return;
            // Show the object at fault before the message.
            if (ReportObject *o = report_.findObject(e.objectName()))
                selectObject(o);
            throw;
        }
    }
    PreviewWindow preview(this);
    preview.setPages(std::move(pages));
    preview.execute();
}

// ---- undo, clipboard, alignment, widths ----------------------------------------------------

void DesignerWindow::pushUndo()
{
    // Comparing with current_ means a call that changed nothing adds no step. Only the last 200
    // states are kept, the oldest being dropped. Any new step clears the redo stack.
    constexpr size_t MaxUndo = 200;
    const QByteArray now = report_.save();
    if (now == current_)
        return;
    undo_.push_back(current_);
    if (undo_.size() > MaxUndo)
        undo_.erase(undo_.begin());
    redo_.clear();
    current_ = now;
}

// The selected names and the page index are noted before loading because the old pointers die with
// the reload; they are used afterwards to select the same items by name. restoring_ makes the
// final setModified skip pushUndo, and current_ becomes the restored XML.
void DesignerWindow::restore(const QByteArray &xml)
{
    const QString objectName = object_ ? object_->name() : QString();
    const QString bandName = band_ ? band_->name() : QString();
    const int page = pageIndex_;
    restoring_ = true;
    band_ = nullptr;
    object_ = nullptr;
    extra_.clear();
    properties_->setTarget(nullptr, nullptr);
    canvas_->setPage(nullptr);
    report_.load(xml);
    properties_->setReport(&report_);
    pageIndex_ = -1;
    rebuildPageTabs();
    setCurrentPageIndex(std::clamp(page, 0, int(report_.pages().size()) - 1));
    rebuildDataTree();
    if (ReportObject *o = report_.findObject(objectName))
        selectObject(o);
    else if (Band *b = report_.findBand(bandName))
        selectBand(b);
    current_ = xml;
    restoring_ = false;
    setModified(true);
}

void DesignerWindow::undo()
{
    if (undo_.empty())
        return;
    // The present state moves to the redo stack, and the last undo entry is loaded.
    redo_.push_back(current_);
    const QByteArray previous = undo_.back();
    undo_.pop_back();
    restore(previous);
}

void DesignerWindow::redo()
{
    if (redo_.empty())
        return;
    undo_.push_back(current_);
    const QByteArray next = redo_.back();
    redo_.pop_back();
    restore(next);
}

// The main object comes first, as the alignment reference, followed by the extras without
// repeating it.
std::vector<ReportObject *> DesignerWindow::selectedObjects() const
{
    std::vector<ReportObject *> out;
    if (object_)
        out.push_back(object_);
    for (ReportObject *o : extra_) {
        if (o != object_)
            out.push_back(o);
    }
    return out;
}

// The first object becomes the main one and the reference; the rest become extras.
void DesignerWindow::setSelectedObjects(const std::vector<ReportObject *> &objects)
{
    if (objects.empty()) {
        selectObject(nullptr);
        return;
    }
    selectObject(objects.front());
    extra_.assign(objects.begin() + 1, objects.end());
    syncTreeSelection();
    updateActions();
}

namespace {
const char *const ObjectsMime = "application/x-tradivo-report-objects";
}

void DesignerWindow::copySelection()
{
    const std::vector<ReportObject *> objects = selectedObjects();
    if (objects.empty())
        return;
    // The objects travel as a small template: one band holding copies.
    Report clip;
    Band *band = clip.addPage()->addBand(BandType::MasterData, QStringLiteral("Clip"), 10);
    for (ReportObject *o : objects)
        band->addObject(o->clone());
    auto *data = new QMimeData;
    const QByteArray xml = clip.save();
    data->setData(QString::fromLatin1(ObjectsMime), xml);
    QGuiApplication::clipboard()->setMimeData(data);
}

ReportObject *DesignerWindow::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(QString::fromLatin1(ObjectsMime)))
        return nullptr;
    // Pasted objects go to the band of the selected object, else to targetBand.
    Band *target = object_ ? object_->band() : targetBand();
    if (!target)
        return nullptr;
    Report clip;
    try {
        clip.load(data->data(QString::fromLatin1(ObjectsMime)));
    } catch (const ReportError &) {
        return nullptr; // not ours after all: nothing to paste
    }
    std::vector<ReportObject *> pasted;
    for (ReportObject *o : clip.objects()) {
        std::unique_ptr<ReportObject> copy = o->clone();
        QString prefix = o->name();
        // Trailing digits are stripped to form the prefix, so "Memo12" becomes a new MemoN. A name
        // made only of digits falls back to "Objet".
        while (!prefix.isEmpty() && prefix.back().isDigit())
            prefix.chop(1);
        copy->setName(uniqueName(prefix.isEmpty() ? QStringLiteral("Objet") : prefix));
        // Each copy is offset 2 mm right and down from its source.
        copy->setLeft(o->left() + 2);
        copy->setTop(o->top() + 2);
        pasted.push_back(target->addObject(std::move(copy)));
    }
    if (pasted.empty())
        return nullptr;
    setModified();
    rebuildBandTree();
    canvas_->refresh();
    setSelectedObjects(pasted);
    return pasted.front();
}

void DesignerWindow::alignSelection(Alignment how)
{
    const std::vector<ReportObject *> objects = selectedObjects();
    if (objects.size() < 2)
        return;
    // Each other object is aligned to the first. For Right, with the reference at left 10 and
    // width 40 and an object of width 25, the object's left becomes 25. Bottom works the same way
    // vertically.
    const ReportObject &ref = *objects.front();
    for (size_t i = 1; i < objects.size(); ++i) {
        ReportObject &o = *objects[i];
        switch (how) {
        case Alignment::Left:
            o.setLeft(ref.left());
            break;
        case Alignment::Right:
            o.setLeft(ref.left() + ref.width() - o.width());
            break;
        case Alignment::Top:
            o.setTop(ref.top());
            break;
        case Alignment::Bottom:
            o.setTop(ref.top() + ref.height() - o.height());
            break;
        case Alignment::CenterHorizontally:
            o.setLeft(ref.left() + (ref.width() - o.width()) / 2);
            break;
        case Alignment::CenterVertically:
            o.setTop(ref.top() + (ref.height() - o.height()) / 2);
            break;
        case Alignment::SameWidth:
            o.setWidth(ref.width());
            break;
        case Alignment::SameHeight:
            o.setHeight(ref.height());
            break;
        }
    }
    setModified();
    canvas_->refresh();
    properties_->reload();
}

QStringList DesignerWindow::widthWarnings() const
{
    // Matches a text that is exactly one field reference, with optional angle brackets and a field
    // that is either a word or quoted, such as "[Ventes.Code]" or "[<Ventes."Prix HT">]". Group 2
    // holds a quoted field and group 3 a plain one.
    static const QRegularExpression single(
        QStringLiteral("^\\[\\s*<?\\s*(\\w+)\\.(?:\"([^\"]+)\"|(\\w+))\\s*>?\\s*\\]$"));
    QStringList out;
    for (TextObject *t : report_.textObjects()) {
        const QRegularExpressionMatch m = single.match(t->text().trimmed());
        if (!m.hasMatch() || t->stretchMode() == StretchMode::Grow)
            continue;
        ReportDataSource *source = nullptr;
        for (ReportDataSource *s : sources_) {
            if (s->name().compare(m.captured(1), Qt::CaseInsensitive) == 0)
                source = s;
        }
        const int field =
            source ? source->fieldIndex(m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)) : -1;
        if (field < 0)
            continue;
        QString widest;
        double widestMm = 0;
        // Up to MaxWidthRecords records are read, each formatted as it would print, and the widest
        // measured text is kept.
        source->beginReport();
        int n = 0;
        for (source->first(); !source->eof() && n < MaxWidthRecords; source->next(), ++n) {
            const QString shown =
                t->displayFormat().isNone()
                    ? source->displayText(field)
                    : formatValue(source->value(field), t->displayFormat(), FormatSettings());
            const double w = layoutTextWidth(t->font(), shown);
            if (w > widestMm) {
                widestMm = w;
                widest = shown;
            }
        }
        source->endReport();
        // With a width of 30 mm, the box is 29 mm, so a widest value of 29.3 mm gets a warning
        // while 29.04 mm does not.
        const double box = std::fabs(t->width()) - 1.0; // the text's inner margins
        if (widestMm > box + 0.05) {
            out << QStringLiteral("%1 : « %2 » %3 mm > %4 mm")
                       .arg(t->name(), widest, QString::number(widestMm, 'f', 1),
                            QString::number(box, 'f', 1));
        }
    }
    return out;
}

// Yes returns the result of save, No returns true, and Cancel returns false.
bool DesignerWindow::canClose()
{
    if (!modified_)
        return true;
    const int answer = tdv::ui::messageBox(text(QStringLiteral("strstrConfirmation")),
                                           text(QStringLiteral("strmsgSaveChanges")), tdv::ui::Icon::Question,
                                           tdv::ui::Buttons::YesNoCancel, this);
    if (answer == tdv::ui::mrYes)
        return save();
    return answer == tdv::ui::mrNo;
}

} // namespace tdv::report
