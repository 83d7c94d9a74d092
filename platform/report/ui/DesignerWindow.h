#pragma once
// The template designer: edits a report template (ReportModel.h) in place.
//
//   tdv::report::DesignerWindow designer(owner);
//   designer.setReport(std::move(report));          // loaded from the report store
//   designer.addDataSource(&lines);                 // field list and preview data
//   designer.setSaveHandler([&](const Report &r) { store.write(module, r.save()); });
//   designer.execute();
//
// The window shows one page of the template at a time: its bands one under
// the other on a sheet in millimetres with a grid, each band's objects on
// it. Objects are selected, moved and resized with the mouse (snapped to the
// grid; Alt moves freely) or with the arrow keys (Shift resizes, Ctrl moves
// by 0.5 mm). The band tree lists the page's bands and objects; the data tree
// lists the data sources' fields, the template's variables, the system
// values and the report functions with their arguments — dragging one onto
// a band, or double-clicking it, inserts "[Source.Field]" or
// "[ENLETTRE(N)]". The property panel edits the selected object or band.
//
// What the window offers: inserting text, line, rectangle, picture (from a
// data field) and bar-code objects; adding, removing and reordering bands of
// every kind; deleting objects and pages; page options (paper, orientation,
// margins); the template's variables and the data sources it uses; preview;
// save. What it does not offer, on purpose, since templates live in the
// report store and nowhere else: a new report, opening or saving a file,
// adding pages, report options, recent files, scripts (there are none) and
// internal datasets.
//
// Controls, by system name: actSave, actPreview, actInsertText,
// actInsertLine, actInsertShape, actInsertPicture, actInsertBarcode,
// actAddBand (menu: actBand<Kind> for each BandType name), actDeleteBand,
// actBandUp, actBandDown, actDelete, actPageOptions, actDeletePage,
// actVariables, actReportData, actZoomIn, actZoomOut, actSnapToGrid,
// actUndo, actRedo, actCopy, actPaste, actAlignLeft, actAlignRight,
// actAlignTop, actAlignBottom, actSameWidth, actSameHeight, actCheckWidths,
// cmdClose; tvBands, tvData, tabPages, Canvas, and the property panel's
// edName, edText, spLeft, spTop, spWidth, spHeight, spBandHeight, cbDataSet,
// edCondition ... Texts come from the section [DesignerWindow].

#include "platform/report/DataSource.h"
#include "platform/report/ReportModel.h"
#include "platform/ui/Form.h"

#include <QByteArray>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QScrollArea;
class QTabBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tdv::report {

class ReportEngine;

namespace detail {
class DesignCanvas;
class PropertyPanel;
} // namespace detail

class DesignerWindow : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit DesignerWindow(QWidget *owner = nullptr,
                            const QString &systemName = QStringLiteral("DesignerWindow"));
    ~DesignerWindow() override;

    // The template to edit; a template without a page gets one. Clears the
    // modified state.
    void setReport(Report report);
    Report &report() { return report_; }
    const Report &report() const { return report_; }
    bool isModified() const { return modified_; }

    // Sources whose fields the data tree lists and whose records the preview
    // prints. Not owned; they must outlive the window.
    void addDataSource(ReportDataSource *source);
    // Run on the engine of the built-in preview before it prepares (the
    // host's variables, functions and formats).
    void setPreviewSetup(std::function<void(ReportEngine &)> setup) { previewSetup_ = std::move(setup); }
    // Replaces the built-in preview (prepare with the sources above and show
    // the pages in a PreviewWindow).
    void setPreviewHandler(std::function<void(const Report &)> handler)
    {
        previewHandler_ = std::move(handler);
    }
    // Writes the template back (into the report store). Throwing refuses the
    // save: the error is shown and the template stays modified.
    void setSaveHandler(std::function<void(const Report &)> handler) { saveHandler_ = std::move(handler); }

    // ---- commands (the tool bar's), for hosts and tests ----------------------
    // True when the template was written.
    bool save();
    void preview();

    int currentPageIndex() const { return pageIndex_; }
    void setCurrentPageIndex(int index);
    ReportPage *currentPage() const;

    Band *selectedBand() const { return band_; }
    ReportObject *selectedObject() const { return object_; }
    // Selects a band of the current page (and no object), or an object (and
    // its band); null clears.
    void selectBand(Band *band);
    void selectObject(ReportObject *object);

    // A new object in the selected band (else the page's first data band,
    // else its first band) at the place last clicked in that band, selected.
    // Null when the page has no band (the user is told).
    ReportObject *insertObject(ObjectType type);
    // A new band of `type` placed where that kind belongs (page bands at the
    // top or bottom, data bands around the selected band), selected.
    Band *addBand(BandType type);
    // Deletes the selected object, else the selected band (after a question
    // when it holds objects).
    void deleteSelection();
    void deleteBand(Band *band);
    void moveBand(Band *band, int delta);
    // Asks first; the last page cannot be deleted.
    void deleteCurrentPage();
    // Inserts "[Source.Field]" (or any expression text): into the selected
    // text object's text at the editor's cursor, else as a new text object.
    void insertExpression(const QString &expression);

    // A name no band or object of the template has yet: prefix + number.
    QString uniqueName(const QString &prefix) const;

    // ---- editing ---------------------------------------------------------------
    // Every change can be undone and redone (up to 200 steps); setReport
    // starts afresh.
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void undo();
    void redo();
    // Copies the selected objects to the clipboard (as template XML) and
    // pastes them into the selected band (else the page's first data band)
    // under new names, 2 mm lower and to the right; the pasted objects are
    // selected. Null when nothing was pasted.
    void copySelection();
    ReportObject *paste();

    // Objects selected together: the selected object first, then those
    // added with Ctrl+click on the sheet or in the band tree. Alignment moves the others
    // onto the first.
    std::vector<ReportObject *> selectedObjects() const;
    void setSelectedObjects(const std::vector<ReportObject *> &objects);
    enum class Alignment {
        Left,
        Right,
        Top,
        Bottom,
        CenterHorizontally,
        CenterVertically,
        SameWidth,
        SameHeight
    };
    void alignSelection(Alignment how);

    // Text objects showing one field whose widest value among the data
    // sources' records (the first MaxWidthRecords) is wider than their box,
    // one line each: "PrixHT : « 118 518 518.52 » 26.4 mm > 19.0 mm".
    static constexpr int MaxWidthRecords = 5000;
    QStringList widthWarnings() const;

Q_SIGNALS:
    // After each successful save, with the template as saved.
    void templateSaved(const QByteArray &xml);
    void modifiedChanged(bool modified);

protected:
    bool canClose() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildActions();
    void buildLayout();
    void retranslate();
    void rebuildPageTabs();
    void rebuildBandTree();
    void rebuildDataTree();
    void syncTreeSelection();
    void onCanvasSelection(Band *band, ReportObject *object);
    void onTreeSelection();
    void setModified(bool modified = true);
    void refreshAll();
    void updateActions();
    void openPageOptions();
    void openVariables();
    void openReportData();
    void zoomBy(double factor);
    Band *targetBand() const;
    void placeFreely(const Band &band, ReportObject &object) const;
    QString text(const QString &key) const;
    QString bandCaption(const Band &band) const;
    QString objectKindText(ObjectType type) const;
    void restore(const QByteArray &xml);
    void pushUndo();

    Report report_;
    std::vector<ReportDataSource *> sources_;
    std::function<void(ReportEngine &)> previewSetup_;
    std::function<void(const Report &)> previewHandler_;
    std::function<void(const Report &)> saveHandler_;
    int pageIndex_ = 0;
    Band *band_ = nullptr;
    ReportObject *object_ = nullptr;
    bool modified_ = false;
    bool syncing_ = false;
    bool fitted_ = false;
    // Undo: the template as it was before each change; current_ as it is.
    std::vector<QByteArray> undo_, redo_;
    QByteArray current_;
    bool restoring_ = false;
    std::vector<ReportObject *> extra_; // selected besides object_

    QToolBar *toolBar_ = nullptr;
    QTabBar *pageTabs_ = nullptr;
    QScrollArea *canvasScroll_ = nullptr;
    detail::DesignCanvas *canvas_ = nullptr;
    detail::PropertyPanel *properties_ = nullptr;
    QTreeWidget *bandTree_ = nullptr;
    QTreeWidget *dataTree_ = nullptr;
    QLabel *positionLabel_ = nullptr;
    QLabel *selectionLabel_ = nullptr;
};

} // namespace tdv::report
