/*
 * Builds label/field rows on one page through a QFormLayout installed on that page by the
 * constructor. tab() first makes a named page inside a tab widget. add() creates a named label
 * parented to the page and makes the field its buddy. addWide() adds a row spanning both columns.
 */
#include "platform/ui/kit/FormRows.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>

namespace tdv::ui::kit {

FormRows::FormRows(QWidget *page) : page_(page), form_(new QFormLayout(page))
{
    // Fields stretch to the width the form gives them instead of keeping their size hint.
    form_->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
}

FormRows FormRows::tab(QTabWidget *tabs, const QString &pageName, const QString &title)
{
    auto *page = new QWidget(tabs);
    page->setObjectName(pageName);
    tabs->addTab(page, title);
    return FormRows(page);
}

QLabel *FormRows::add(const QString &labelName, const QString &text, QWidget *field)
{
    auto *label = new QLabel(text, page_);
    label->setObjectName(labelName);
    label->setBuddy(field);
    form_->addRow(label, field);
    return label;
}

QLabel *FormRows::add(const QString &labelName, const QString &text, const QList<QWidget *> &fields)
{
    auto *label = new QLabel(text, page_);
    label->setObjectName(labelName);
    auto *row = new QHBoxLayout;
    // Stretch factors are 0 for every widget but the last, which gets 1: three widgets get 0, 0,
    // 1.
    for (int i = 0; i < fields.size(); ++i)
        row->addWidget(fields[i], i == fields.size() - 1 ? 1 : 0);
    // An empty list still adds the label, with no buddy and an empty row beside it.
    if (!fields.isEmpty())
        label->setBuddy(fields.front());
    form_->addRow(label, row);
    return label;
}

void FormRows::addWide(QWidget *widget)
{
    form_->addRow(widget);
}

void FormRows::addWide(QLayout *layout)
{
    form_->addRow(layout);
}

} // namespace tdv::ui::kit
