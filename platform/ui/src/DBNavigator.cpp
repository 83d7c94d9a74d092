/*
 * A row of ten tool buttons that drive a dataset through its data source: move, insert, delete,
 * edit, post, cancel and refresh. A private DataLink subclass forwards every link notification to
 * updateButtons, which enables each button from the dataset's state. A click goes through
 * clickButton, which runs the action under guarded, emits clicked only when the action ran, and
 * then recomputes the buttons. kOrder fixes both the layout order and the shared index into
 * buttons_, kLooks and the names table.
 */
#include "platform/ui/DBNavigator.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace tdv::ui {

namespace {
// A button's index here is its index in buttons_, kLooks and the names in buttonName, so all four
// must stay in the same order.
constexpr NavigateButton kOrder[] = {NavigateButton::First,  NavigateButton::Prior,  NavigateButton::Next,
                                     NavigateButton::Last,   NavigateButton::Insert, NavigateButton::Delete,
                                     NavigateButton::Edit,   NavigateButton::Post,   NavigateButton::Cancel,
                                     NavigateButton::Refresh};

// A value not found in kOrder maps to 0, the First button.
int position(NavigateButton which)
{
    for (int i = 0; i < 10; ++i)
        if (kOrder[i] == which)
            return i;
    return 0;
}

struct ButtonLook {
    const char *glyph;
    // A picture of the style instead of the glyph; SP_CustomBase: none.
    QStyle::StandardPixmap icon;
    const char *french;
    const char *english;
};

// This marks a button that shows its text glyph instead of a style picture.
constexpr QStyle::StandardPixmap kNoIcon = QStyle::SP_CustomBase;

// Pictures and hints per button, in kOrder.
const ButtonLook kLooks[] = {
    {"", QStyle::SP_MediaSkipBackward, "Premier enregistrement", "First record"},
    {"\u25C0", kNoIcon, "Enregistrement précédent", "Prior record"},
    {"\u25B6", kNoIcon, "Enregistrement suivant", "Next record"},
    {"", QStyle::SP_MediaSkipForward, "Dernier enregistrement", "Last record"},
    {"+", kNoIcon, "Insérer un enregistrement", "Insert record"},
    {"\u2212", kNoIcon, "Supprimer l'enregistrement", "Delete record"},
    {"\u25B2", kNoIcon, "Modifier l'enregistrement", "Edit record"},
    {"\u2714", kNoIcon, "Enregistrer les modifications", "Post edit"},
    {"\u2716", kNoIcon, "Annuler les modifications", "Cancel edit"},
    {"\u21BB", kNoIcon, "Rafraîchir les données", "Refresh data"},
};
} // namespace

// Every notification simply recomputes the enabled buttons. The navigator owns this link through a
// unique_ptr, so owner_ outlives it.
class DBNavigator::Link : public DataLink {
public:
    explicit Link(DBNavigator *owner) : owner_(owner) {}

protected:
    void activeChanged() override { owner_->updateButtons(); }
    void stateChanged() override { owner_->updateButtons(); }
    void recordChanged() override { owner_->updateButtons(); }
    void dataSetChanged() override { owner_->updateButtons(); }
    void rowsFetched(int, int) override { owner_->updateButtons(); }

private:
    DBNavigator *owner_;
};

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent), link_(std::make_unique<Link>(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 10; ++i) {
        const NavigateButton which = kOrder[i];
        auto *b = new QToolButton(this);
        b->setObjectName(buttonName(which));
        b->setAutoRaise(false);
        // Clicking a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(26, 24);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (kLooks[i].icon != kNoIcon)
            b->setIcon(style()->standardIcon(kLooks[i].icon, nullptr, b));
        else
            b->setText(QString::fromUtf8(kLooks[i].glyph));
        connect(b, &QToolButton::clicked, this, [this, which] { clickButton(which); });
        layout->addWidget(b);
        buttons_.append(b);
    }
    // Tooltips are set now and again on every language change.
    retranslate();
    connect(&i18n::Translator::instance(), &i18n::Translator::languageChanged, this,
            &DBNavigator::retranslate);
    // Without a source, every button starts disabled.
    updateButtons();
}

DBNavigator::DBNavigator(DataSource *source, QWidget *parent, const QString &objectName) : DBNavigator(parent)
{
    setObjectName(objectName);
    setDataSource(source);
}

DBNavigator::~DBNavigator() = default;

DataSource *DBNavigator::dataSource() const
{
    return link_->dataSource();
}

void DBNavigator::setDataSource(DataSource *source)
{
    link_->setDataSource(source);
}

QString DBNavigator::buttonName(NavigateButton which)
{
    static const char *const names[] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                        "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
    return QString::fromLatin1(names[position(which)]);
}

QToolButton *DBNavigator::button(NavigateButton which) const
{
    // QList::value returns nullptr for an index out of range.
    return buttons_.value(position(which));
}

// Hidden buttons keep their enabled state, and updateButtons still sets it.
void DBNavigator::setVisibleButtons(NavigateButtons buttons)
{
    visible_ = buttons;
    for (int i = 0; i < 10; ++i)
        buttons_[i]->setVisible(visible_.testFlag(kOrder[i]));
}

void DBNavigator::retranslate()
{
    for (int i = 0; i < 10; ++i)
        buttons_[i]->setToolTip(
            i18n::byLanguage(QString::fromUtf8(kLooks[i].french), QString::fromUtf8(kLooks[i].english)));
}

void DBNavigator::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        updateButtons();
    QWidget::changeEvent(event);
}

void DBNavigator::updateButtons()
{
    db::DataSet *ds = link_->isActive() ? link_->dataSet() : nullptr;
    const bool active = ds != nullptr;
    const bool editing = active && ds->isEditing();
    const bool canModify = active && ds->canModify();
    bool empty = true;
    if (active) {
        try {
            // If isEmpty throws, the dataset counts as empty.
            empty = ds->isEmpty();
        } catch (...) {
        }
    }
    // Example: on an active but empty dataset, the four move buttons and Delete are off, while
    // Insert stays on if the dataset can be modified.
    const bool up = active && !ds->bof() && !empty;
    const bool down = active && !ds->eof() && !empty;
    auto set = [this](NavigateButton b, bool on) { buttons_[position(b)]->setEnabled(on); };
    set(NavigateButton::First, up);
    set(NavigateButton::Prior, up);
    set(NavigateButton::Next, down);
    set(NavigateButton::Last, down);
    set(NavigateButton::Insert, canModify);
    set(NavigateButton::Delete, canModify && !empty);
    set(NavigateButton::Edit, canModify && !editing);
    set(NavigateButton::Post, editing);
    set(NavigateButton::Cancel, editing);
    set(NavigateButton::Refresh, active && !editing);
}

void DBNavigator::clickButton(NavigateButton which)
{
    if (!button(which)->isEnabled())
        return;
    bool done = false;
    // clicked is emitted only when run returned true under guarded. A declined delete or an
    // inactive dataset emits nothing, and updateButtons runs either way.
    if (guarded([&] { done = run(which); }) && done)
        Q_EMIT clicked(which);
    updateButtons();
}

// Returns false when there is no active dataset or a delete was declined. beforeAction sees the
// button before anything happens, and onClick sees it only after the action.
bool DBNavigator::run(NavigateButton which)
{
    DataSource *source = link_->dataSource();
    db::DataSet *ds = link_->isActive() ? link_->dataSet() : nullptr;
    if (!ds)
        return false;
    if (beforeAction)
        beforeAction(which);
    switch (which) {
    case NavigateButton::First:
        // The moves and Insert call updateRecord on the source before the dataset changes
        // position. Delete, Edit, Cancel and Refresh act on the dataset directly.
        source->updateRecord();
        ds->first();
        break;
    case NavigateButton::Prior:
        source->updateRecord();
        ds->prior();
        break;
    case NavigateButton::Next:
        source->updateRecord();
        ds->next();
        break;
    case NavigateButton::Last:
        source->updateRecord();
        ds->last();
        break;
    case NavigateButton::Insert:
        source->updateRecord();
        ds->insert();
        break;
    case NavigateButton::Delete:
        // With confirmDelete_ off, the record is deleted without asking. Any answer other than OK
        // cancels the delete.
        if (confirmDelete_ && messageBox(QStringLiteral("Confirmation"),
                                         i18n::byLanguage(QStringLiteral("Supprimer l'enregistrement ?"),
                                                          QStringLiteral("Delete record?")),
                                         Icon::Question, Buttons::OkCancel, this) != mrOk)
            return false;
        ds->deleteRecord();
        break;
    case NavigateButton::Edit:
        ds->edit();
        break;
    case NavigateButton::Post:
        source->postRecord();
        break;
    case NavigateButton::Cancel:
        ds->cancel();
        break;
    case NavigateButton::Refresh:
        ds->refresh();
        break;
    }
    if (onClick)
        onClick(which);
    return true;
}

} // namespace tdv::ui
