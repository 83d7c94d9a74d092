/*
 * Builds a modal dialog around a RowTable filled with the pick's rows and decorated if a decorator
 * is given, with OK, Cancel and a double-click closing it, and after the loop returns the key of
 * the table's current row.
 */
#include "shell/kit/RowPicker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

std::optional<QVariant> pickRow(QWidget *owner, const RowPick &pick)
{
    QDialog dialog(owner);
    dialog.setObjectName(pick.dialogName);
    dialog.setWindowTitle(pick.title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *table = new tdv::ui::kit::RowTable(&dialog, pick.gridName, pick.section, pick.columns);
    table->setRows(pick.rows);
    if (pick.decorate)
        pick.decorate(*table);
    layout->addWidget(table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double-click accepts just as OK does; the result is still whichever row is current in the
    // table.
    QObject::connect(table, &QTableWidget::cellDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(pick.size);
    // An accepted dialog with no current row (an empty table, say) also yields nothing: a null key
    // counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || table->currentKey().isNull())
        return std::nullopt;
    return table->currentKey();
}
