#pragma once
// The article card shows the data module's current article row; the parts of
// the card that keep controls of their own (bill of materials, charges, stock,
// warehouses, bar code, photo, history) are panels the card places and keeps
// in step: it tells each one when the row is reloaded and when its mode
// changes, and asks each one before a save.

#include <QList>
#include <QString>
#include <QWidget>

class QAction;

namespace tdv::catalogue {

enum class ArticleMode { Consultation, Creation, Modification };

// A command a panel adds to the card's menus, e.g. {"mnTraitement", action}.
struct PanelCommand {
    QString menu;
    QAction *action = nullptr;
};

class ArticlePanel : public QWidget {
public:
    using QWidget::QWidget;

    // The current article row changed or was read again (move, refresh, save).
    virtual void refreshArticle() {}
    // The card entered consultation, creation or modification.
    virtual void setMode(ArticleMode) {}
    // Before the card's save writes anything: show the message and throw
    // tdv::SilentAbort to stop the save; the card stays in its mode.
    virtual void checkBeforeSave() {}
    // Commands of this panel in the card's menus.
    virtual QList<PanelCommand> commands() { return {}; }
};

} // namespace tdv::catalogue
