#pragma once
// A navigator: buttons moving through and editing a data source's dataset.
// Buttons (objectNames): nbFirst, nbPrior, nbNext, nbLast, nbInsert,
// nbDelete, nbEdit, nbPost, nbCancel, nbRefresh. Each is enabled when its
// action makes sense in the dataset's state (first/prior off at the start,
// next/last off at the end, post/cancel only while editing...). Post first
// makes the bound controls write what they hold; delete asks for
// confirmation unless switched off.

#include "platform/ui/DataSource.h"

#include <QFlags>
#include <QWidget>

#include <functional>

class QToolButton;

namespace tdv::ui {

enum class NavigateButton {
    First = 0x001,
    Prior = 0x002,
    Next = 0x004,
    Last = 0x008,
    Insert = 0x010,
    Delete = 0x020,
    Edit = 0x040,
    Post = 0x080,
    Cancel = 0x100,
    Refresh = 0x200,
};
Q_DECLARE_FLAGS(NavigateButtons, NavigateButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(NavigateButtons)

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    static constexpr NavigateButtons AllButtons = NavigateButtons(0x3FF);

    explicit DBNavigator(QWidget *parent = nullptr);
    DBNavigator(DataSource *source, QWidget *parent = nullptr, const QString &objectName = {});
    ~DBNavigator() override;

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);

    NavigateButtons visibleButtons() const { return visible_; }
    void setVisibleButtons(NavigateButtons buttons);
    QToolButton *button(NavigateButton which) const;
    static QString buttonName(NavigateButton which);

    bool confirmDelete() const { return confirmDelete_; }
    void setConfirmDelete(bool confirm) { confirmDelete_ = confirm; }

    // Runs the button's action as a click does (inside the action boundary).
    void clickButton(NavigateButton which);

    // Before the action (throw tdv::SilentAbort to cancel it) and after it.
    std::function<void(NavigateButton)> beforeAction;
    std::function<void(NavigateButton)> onClick;

Q_SIGNALS:
    void clicked(tdv::ui::NavigateButton which);

public Q_SLOTS:
    void updateButtons();

protected:
    void changeEvent(QEvent *event) override;

private:
    class Link;
    bool run(NavigateButton which); // false when the user declined
    void retranslate();

    std::unique_ptr<Link> link_;
    QList<QToolButton *> buttons_;
    NavigateButtons visible_ = AllButtons;
    bool confirmDelete_ = true;
};

} // namespace tdv::ui
