#pragma once
// The designer's sheet: one page of a template, its bands one under the
// other (each under a caption strip), their objects drawn as designed, in
// millimetres at a zoom, with a grid. Mouse and keys select, move and resize
// objects and set band heights; the canvas changes the model directly and
// says so (edited), the window does the rest.

#include "platform/report/ReportModel.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <vector>

namespace tdv::report::detail {

// The drag-and-drop type of a field of the data tree; the data is the
// expression text to insert ("[Ventes.Code]").
inline const char *const FieldMimeType = "application/x-tradivo-report-expression";

class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double CaptionHeight = 18; // logical pixels
    static constexpr double SheetMargin = 20;   // around the sheet

    explicit DesignCanvas(QWidget *parent = nullptr);

    void setPage(ReportPage *page);
    ReportPage *page() const { return page_; }
    // 1.0: real size.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    double gridStep() const { return grid_; }
    void setGridStep(double mm);
    bool snapToGrid() const { return snap_; }
    void setSnapToGrid(bool on) { snap_ = on; }
    void setCaptionText(std::function<QString(const Band &)> fn) { caption_ = std::move(fn); }

    void setSelection(Band *band, ReportObject *object);
    // Objects selected besides the selected one (outlined, no handles).
    void setExtraSelection(std::vector<ReportObject *> objects)
    {
        extra_ = std::move(objects);
        update();
    }
    Band *selectedBand() const { return band_; }
    ReportObject *selectedObject() const { return object_; }
    // Where the user last clicked in the band (mm in the band); (0, 0) when
    // never.
    QPointF lastClick(const Band *band) const { return lastClick_.value(band); }

    // After a change of the model made elsewhere: sizes and drawing.
    void refresh();

    // Geometry in widget pixels.
    double pixelsPerMm() const;
    QRectF bandBody(const Band *band) const;
    QRectF objectRect(const Band *band, const ReportObject &object) const;
    Band *bandAt(const QPointF &pos) const;
    ReportObject *objectAt(const QPointF &pos) const;
    QPointF toBandMm(const Band *band, const QPointF &pos) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionChanged(Band *band, ReportObject *object);
    // Ctrl+click on an object: added to (or taken from) the selection.
    void objectToggled(ReportObject *object);
    // Geometry changed by the mouse or the keys (moved, resized, band
    // height); `structure` when an object went to another band.
    void edited(bool structure);
    void fieldDropped(Band *band, const QPointF &mm, const QString &expression);
    void editRequested();
    void deleteRequested();
    void pointerMoved(const QString &bandName, const QPointF &mm);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct Row {
        Band *band;
        QRectF caption;
        QRectF body;
    };
    enum class Drag { None, Move, Resize, BandHeight };

    void layoutRows();
    const Row *rowOf(const Band *band) const;
    QRectF sheetRect() const { return sheet_; }
    void drawObject(QPainter &p, const ReportObject &o, const QRectF &r) const;
    std::vector<QPointF> handles(const Band *band, const ReportObject &o) const;
    int handleAt(const QPointF &pos) const;
    Band *bandEdgeAt(const QPointF &pos) const;
    double snapped(double mm, bool free) const;
    void select(Band *band, ReportObject *object);

    ReportPage *page_ = nullptr;
    double zoom_ = 1.0;
    double grid_ = 2.5;
    bool snap_ = true;
    std::function<QString(const Band &)> caption_;
    std::vector<Row> rows_;
    QRectF sheet_;
    Band *band_ = nullptr;
    ReportObject *object_ = nullptr;
    std::vector<ReportObject *> extra_;
    QHash<const Band *, QPointF> lastClick_;

    Drag drag_ = Drag::None;
    int handle_ = -1;
    QPointF pressPos_;
    QRectF startGeometry_; // left, top, width, height of the object (mm)
    double startHeight_ = 0;
    Band *dragBand_ = nullptr;
    bool dragChanged_ = false;
};

} // namespace tdv::report::detail
