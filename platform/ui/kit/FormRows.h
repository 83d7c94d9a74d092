#pragma once
// Labelled rows of a card or a settings page: a label named for the
// translation store, the field (or a row of widgets) beside it, the label's
// buddy set so that its "&" shortcut focuses the field.
//
//   kit::FormRows rows(page);                                  // or kit::FormRows::tab(tabs, ...)
//   rows.add("lblCurrencyName", "Nom de la monnaie :", edCurrencyName);
//   rows.add("lblDecimal", "Décimale :", {spin, sample});      // several widgets, first is the buddy
//   rows.addWide(groupBox);                                     // a row across both columns
//
// Labels take their translated text from "<label>.Caption" like every other
// control once the window calls translate().

#include <QList>
#include <QString>

class QFormLayout;
class QLabel;
class QLayout;
class QTabWidget;
class QWidget;

namespace tdv::ui::kit {

class FormRows {
public:
    // Lays out `page` (which must have no layout yet) as label / field rows.
    explicit FormRows(QWidget *page);

    // A new page of `tabs`, named `pageName`, titled `title`, laid out in rows.
    static FormRows tab(QTabWidget *tabs, const QString &pageName, const QString &title);

    // A row: a label named `labelName` showing `text`, and `field` (its buddy).
    QLabel *add(const QString &labelName, const QString &text, QWidget *field);
    // A row of several widgets side by side; the first is the label's buddy,
    // the last takes the spare width.
    QLabel *add(const QString &labelName, const QString &text, const QList<QWidget *> &fields);
    // A row across both columns.
    void addWide(QWidget *widget);
    void addWide(QLayout *layout);

    QWidget *page() const { return page_; }
    QFormLayout *layout() const { return form_; }

private:
    QWidget *page_;
    QFormLayout *form_;
};

} // namespace tdv::ui::kit
