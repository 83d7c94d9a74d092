#pragma once
// Rows of a data grid chosen by ticking check boxes in the row header (a
// click on the box, or Space on the current row). Ticks are kept by the value
// of a key field, so reopening or reordering the list keeps the ticks of the
// rows it still shows, and a row no longer listed is never reported ticked.
//
//   auto *ticks = new GridTicks(grid, "REPORT_ID");
//   for (const QVariant &id : ticks->tickedKeys()) ...

#include <QHeaderView>
#include <QSet>
#include <QVariantList>

namespace tdv::ui {
class DataGrid;
}

class GridTicks : public QHeaderView {
    Q_OBJECT
public:
    // Becomes the grid's row header.
    GridTicks(tdv::ui::DataGrid *grid, const QString &keyField);

    bool isTicked(int row) const;
    void setTicked(int row, bool ticked);
    void toggle(int row);
    // The keys of the ticked rows the list shows, in list order (reads the
    // list to its end).
    QVariantList tickedKeys() const;
    void setTickedKeys(const QVariantList &keys);
    void clearTicks();

Q_SIGNALS:
    void ticksChanged();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString keyAt(int row) const;

    tdv::ui::DataGrid *grid_;
    QString keyField_;
    QSet<QString> ticked_;
};
