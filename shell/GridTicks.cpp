/*
 * Turns a data grid's row header into a column of check boxes and keeps the ticked rows as a set
 * of key strings, taken from the key field of each row. The constructor installs the header on the
 * grid and filters the grid's key presses. Clicks and Space both reach setTicked through toggle,
 * which repaints the header and emits ticksChanged on each real change. Painting asks isTicked for
 * every section, and isTicked looks up that row's current key, so ticks follow their values when
 * rows move.
 */
#include "shell/GridTicks.h"

#include "platform/db/dataset/DataSet.h"
#include "platform/ui/DataGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

GridTicks::GridTicks(tdv::ui::DataGrid *grid, const QString &keyField)
    : QHeaderView(Qt::Vertical, grid), grid_(grid), keyField_(keyField)
{
    setObjectName(QStringLiteral("RowTicks"));
    const int rowHeight = grid->rowHeight();
    // The model's own row indicator is switched off; this header draws the check boxes in its
    // place.
    grid->dataModel()->setShowIndicator(false);
    grid->setVerticalHeader(this);
    // As the grid's own row header: fixed heights, never measured.
    setSectionResizeMode(QHeaderView::Fixed);
    // A minimum of 1 lets a small grid row height be used as the section height without being
    // raised to a larger minimum.
    setMinimumSectionSize(1);
    setDefaultSectionSize(rowHeight);
    // Header clicks neither select nor sort; the mouse handlers below toggle instead.
    setSectionsClickable(false);
    grid->installEventFilter(this);
}

QString GridTicks::keyAt(int row) const
{
    const tdv::db::DataSet *ds = grid_->dataSet();
    // No dataset, or a row out of range (a current row of -1 included), gives an empty key, which
    // is never ticked.
    if (!ds || row < 0 || row >= ds->rowCount())
        return {};
    const tdv::db::Field *field = ds->findField(keyField_);
    // A missing key field or a null value also gives an empty key, so such rows cannot be ticked.
    return field ? ds->rowValue(row, field->index()).toString() : QString();
}

bool GridTicks::isTicked(int row) const
{
    const QString key = keyAt(row);
    return !key.isEmpty() && ticked_.contains(key);
}

void GridTicks::setTicked(int row, bool ticked)
{
    const QString key = keyAt(row);
    // Nothing is repainted or signalled when the state would not change.
    if (key.isEmpty() || ticked_.contains(key) == ticked)
        return;
    if (ticked)
        ticked_.insert(key);
    else
        ticked_.remove(key);
    viewport()->update();
    Q_EMIT ticksChanged();
}

void GridTicks::toggle(int row)
{
    setTicked(row, !isTicked(row));
}

QVariantList GridTicks::tickedKeys() const
{
    QVariantList keys;
    tdv::db::DataSet *ds = grid_->dataSet();
    if (!ds || ticked_.isEmpty())
        return keys;
    // Rows not fetched yet are read first, so ticked rows further down the list are reported as
    // well.
    while (ds->canFetchMore())
        ds->fetchMore();
    const tdv::db::Field *field = ds->findField(keyField_);
    if (!field)
        return keys;
    for (int row = 0; row < ds->rowCount(); ++row) {
        const QVariant key = ds->rowValue(row, field->index());
        // Keys are matched by their string form, but the dataset's own QVariant is returned.
        if (ticked_.contains(key.toString()))
            keys << key;
    }
    return keys;
}

void GridTicks::setTickedKeys(const QVariantList &keys)
{
    ticked_.clear();
    for (const QVariant &key : keys)
        ticked_.insert(key.toString());
    viewport()->update();
    Q_EMIT ticksChanged();
}

void GridTicks::clearTicks()
{
    // Clearing always repaints and emits ticksChanged, even when nothing was ticked.
    setTickedKeys({});
}

void GridTicks::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    // The base painting is bracketed by save and restore, so its pen and brush do not carry over
    // to the check box.
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    QStyleOptionButton box;
    box.state = QStyle::State_Enabled | (isTicked(logicalIndex) ? QStyle::State_On : QStyle::State_Off);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
    // The indicator is centred in the section: for a rect of 40x20 at the origin and a 13x13
    // indicator, the centre is (19,9), so the box starts at (13,3).
    box.rect =
        QRect(QPoint(rect.center().x() - indicator.width() / 2, rect.center().y() - indicator.height() / 2),
              indicator.size());
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
}

QSize GridTicks::sectionSizeFromContents(int logicalIndex) const
{
    QStyleOptionButton box;
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // The width is the indicator plus 6 pixels on each side; the height stays the base class's.
    size.setWidth(indicator.width() + 12);
    return size;
}

void GridTicks::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A press below the last section gives -1, and nothing toggles.
        const int row = logicalIndexAt(event->position().toPoint());
        if (row >= 0)
            toggle(row);
    }
    event->accept();
}

// A tick must not start the header's own row selection or resizing.
void GridTicks::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void GridTicks::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void GridTicks::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press, so each click of a double click flips
    // the box, as two single clicks would.
    mousePressEvent(event);
}

bool GridTicks::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only a Space without modifiers is taken; returning true keeps the grid from handling it
        // too.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && grid_->dataSet()) {
            toggle(grid_->dataSet()->currentRow());
            return true;
        }
    }
    return QHeaderView::eventFilter(watched, event);
}
