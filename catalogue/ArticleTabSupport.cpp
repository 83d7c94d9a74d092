/*
 * Reads fields of the data module's current Article row with empty or zero fallbacks, holds
 * article commands to consultation, and gives article grids one look. currentArticleField is the
 * single guard that both field readers go through. setUpArticleGrid ends by installing the same
 * Ctrl+Delete filter that swallowCtrlDelete installs on any widget.
 */
#include "catalogue/ArticleTabSupport.h"

#include "datalayer/TDataModule1.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/kit/ListWindow.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>

namespace tdv::catalogue {

namespace {

// Null when the data module is missing, the Article table is closed or it has no row, so callers
// never dereference a field of an absent row.
const tdv::db::Field *currentArticleField(const char *field)
{
    if (!DataModule1 || !DataModule1->Article.isActive() || DataModule1->Article.isEmpty())
        return nullptr;
    return DataModule1->Article.fieldByName(QString::fromLatin1(field));
}

class CtrlDeleteFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true stops the key press from reaching the widget. testFlag checks only Ctrl, so
    // Ctrl+Shift+Delete is swallowed too, while a plain Delete or any other event goes on through
    // the base filter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QString currentArticleText(const char *field)
{
    const tdv::db::Field *f = currentArticleField(field);
    return f ? f->asString() : QString();
}

int currentArticleInteger(const char *field)
{
    const tdv::db::Field *f = currentArticleField(field);
    return f ? f->asInteger() : 0;
}

void requireConsultation(ArticleMode mode, const QString &module)
{
    // Passes only in Consultation with the Article row not being edited; a null data module counts
    // as not editing. Consultation with the row in edit, or any other mode, reaches refuse.
    if (mode == ArticleMode::Consultation && !(DataModule1 && DataModule1->Article.isEditing()))
        return;
    tdv::ui::kit::refuse(
        tdv::i18n::message(module, QStringLiteral("strstrInformation"), QStringLiteral("Information")),
        tdv::i18n::message(module, QStringLiteral("strmsgMustExecuteOnBrowseMode"),
                           QStringLiteral("Vous devez effectuer cette opération en mode "
                                          "consultation.")));
}

void setUpArticleGrid(QTableWidget *grid, const QColor &alternate)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(23);
    QPalette colours = grid->palette();
    colours.setColor(QPalette::Base, Qt::white);
    // The default {} colour is invalid, which leaves alternating rows off and only the white base.
    if (alternate.isValid()) {
        grid->setAlternatingRowColors(true);
        colours.setColor(QPalette::AlternateBase, alternate);
    }
    // The selected row stays white on the highlight when the grid loses the focus.
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    // White text in both palette groups, so the selected row reads the same whether or not the
    // grid has the focus.
    colours.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    grid->setPalette(colours);
    swallowCtrlDelete(grid);
}

void swallowCtrlDelete(QWidget *widget)
{
    // The filter is parented to the widget, so it is deleted with it.
    widget->installEventFilter(new CtrlDeleteFilter(widget));
}

} // namespace tdv::catalogue
