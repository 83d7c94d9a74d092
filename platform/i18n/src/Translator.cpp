/*
 * Holds the process-wide Translator singleton with the interface language and a shared
 * TranslationStore, and emits languageChanged and storeChanged when either changes.
 * translateWidget applies one store section to a window. Dotless keys address the window itself,
 * and "object.Property" keys address named descendants, the property part choosing how the text
 * lands: caption, hint, TabN, ColumnN, Items or any QString property. TranslationBinding, a child
 * of the window, reruns translateWidget on each signal. attachTranslation reuses or creates that
 * binding and translates at once.
 */
#include "platform/i18n/Translator.h"

#include "platform/os/ProgramFolder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QTreeWidget>
#include <QWidget>
#include <stdexcept>

namespace tdv::i18n {

// ---------------------------------------------------------------- Translator

Translator::Translator() : store_(std::make_shared<TranslationStore>()) {}

Translator &Translator::instance()
{
    static Translator translator;
    return translator;
}

// Rejects values outside the valid range with std::invalid_argument. Setting the current language
// again emits nothing.
void Translator::setLanguage(int language)
{
    if (!isValidLanguage(language))
        throw std::invalid_argument(
            QStringLiteral("%1 is not an interface language (1 French, 2 English, 3 Arabic)")
                .arg(language)
                .toStdString());
    if (language == language_)
        return;
    language_ = language;
    // A plain QCoreApplication fails the cast, so only GUI applications get their layout direction
    // switched.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->setLayoutDirection(layoutDirection());
    Q_EMIT languageChanged(language_);
}

Qt::LayoutDirection Translator::layoutDirection() const
{
    return language_ == Arabic ? Qt::RightToLeft : Qt::LeftToRight;
}

void Translator::setStore(TranslationStore store)
{
    // Emitting storeChanged makes every TranslationBinding retranslate its window.
    store_ = std::make_shared<const TranslationStore>(std::move(store));
    Q_EMIT storeChanged();
}

QString Translator::defaultStorePath()
{
    return tdv::os::programFolder() + QStringLiteral("/base/lang.sib");
}

void Translator::loadStore(const QString &path)
{
    setStore(TranslationStore::fromFile(path.isEmpty() ? defaultStorePath() : path));
}

QString Translator::message(const QString &module, const QString &key, const QString &fallback) const
{
    // The fallback covers only a missing section or key; an empty text in the requested language
    // already falls back to French inside find.
    return store_->find(module, key, language_).value_or(fallback);
}

QString Translator::message(const QString &module, const QString &key) const
{
    // A missing translation shows the key itself.
    return message(module, key, key);
}

int language()
{
    return Translator::instance().language();
}

void setLanguage(int language)
{
    Translator::instance().setLanguage(language);
}

QString message(const QString &module, const QString &key)
{
    return Translator::instance().message(module, key);
}

QString message(const QString &module, const QString &key, const QString &fallback)
{
    return Translator::instance().message(module, key, fallback);
}

QString byLanguage(const QString &french, const QString &english)
{
    // Every language but English, Arabic included, gets the French text.
    return language() == English ? english : french;
}

// ---------------------------------------------------------- translateWidget

namespace {

// The index after `prefix` when `prop` is prefix + digits, else -1.
int indexAfter(const QString &prop, QLatin1String prefix)
{
    // "Tab2" gives 2; "Tab", "Tabx" and "Tab-1" give -1.
    if (!prop.startsWith(prefix) || prop.size() == prefix.size())
        return -1;
    bool ok = false;
    const int n = QStringView(prop).mid(prefix.size()).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

// A page of a tab widget or tool box takes its caption as the page's label.
bool setPageText(QWidget *page, const QString &text)
{
    // Ancestors are walked because a page may sit below intermediate widgets. The walk stops at a
    // window, so a widget in a dialog never renames a tab of the dialog's owner.
    for (QWidget *p = page->parentWidget(); p; p = p->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
            const int i = tabs->indexOf(page);
            if (i >= 0)
                tabs->setTabText(i, text);
            // The first tab widget or tool box met decides: if the widget is not one of its pages,
            // the search ends with false.
            return i >= 0;
        }
        if (auto *box = qobject_cast<QToolBox *>(p)) {
            const int i = box->indexOf(page);
            if (i >= 0)
                box->setItemText(i, text);
            return i >= 0;
        }
        if (p->isWindow())
            break;
    }
    return false;
}

void setCaption(QObject *target, bool isForm, const QString &text)
{
    // The order matters: the form itself always takes a window title, and more specific widget
    // kinds are tried before the generic property fallbacks.
    if (auto *action = qobject_cast<QAction *>(target)) {
        action->setText(text);
        return;
    }
    auto *w = qobject_cast<QWidget *>(target);
    if (!w) {
        const int i = target->metaObject()->indexOfProperty("text");
        if (i >= 0)
            target->setProperty("text", text);
        return;
    }
    if (isForm) {
        w->setWindowTitle(text);
    } else if (auto *menu = qobject_cast<QMenu *>(w)) {
        menu->setTitle(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        group->setTitle(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(text);
    } else if (qobject_cast<QDockWidget *>(w) || w->isWindow()) {
        w->setWindowTitle(text);
    } else if (!setPageText(w, text)) {
        if (w->metaObject()->indexOfProperty("text") >= 0)
            w->setProperty("text", text);
        else if (w->metaObject()->indexOfProperty("title") >= 0)
            w->setProperty("title", text);
    }
}

void setColumnTitle(QObject *target, int column, const QString &text)
{
    // Columns beyond the current column count are ignored. A table without a header item for the
    // column gets a new one.
    if (auto *tree = qobject_cast<QTreeWidget *>(target)) {
        if (column < tree->columnCount())
            tree->headerItem()->setText(column, text);
    } else if (auto *table = qobject_cast<QTableWidget *>(target)) {
        if (column >= table->columnCount())
            return;
        if (QTableWidgetItem *item = table->horizontalHeaderItem(column))
            item->setText(text);
        else
            table->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
    } else if (auto *view = qobject_cast<QAbstractItemView *>(target)) {
        if (view->model() && column < view->model()->columnCount())
            view->model()->setHeaderData(column, Qt::Horizontal, text, Qt::DisplayRole);
    }
}

void setItems(QObject *target, const QString &text)
{
    // One line per item, for example "Un\nDeux". Extra lines are ignored and items beyond the
    // lines keep their text.
    const QStringList items = text.split(u'\n');
    if (auto *combo = qobject_cast<QComboBox *>(target)) {
        for (int i = 0; i < combo->count() && i < items.size(); ++i)
            combo->setItemText(i, items[i]);
    } else if (auto *list = qobject_cast<QListWidget *>(target)) {
        for (int i = 0; i < list->count() && i < items.size(); ++i)
            list->item(i)->setText(items[i]);
    }
}

void applyText(QObject *target, bool isForm, const QString &prop, const QString &text)
{
    if (prop == QLatin1String("Caption") || prop == QLatin1String("Text") || prop == QLatin1String("Title")) {
        setCaption(target, isForm, text);
    } else if (prop == QLatin1String("Hint")) {
        if (auto *action = qobject_cast<QAction *>(target))
            action->setToolTip(text);
        else if (auto *w = qobject_cast<QWidget *>(target))
            w->setToolTip(text);
    } else if (const int tab = indexAfter(prop, QLatin1String("Tab")); tab >= 0) {
        if (auto *tabs = qobject_cast<QTabWidget *>(target); tabs && tab < tabs->count())
            tabs->setTabText(tab, text);
        else if (auto *bar = qobject_cast<QTabBar *>(target); bar && tab < bar->count())
            bar->setTabText(tab, text);
    } else if (const int column = indexAfter(prop, QLatin1String("Column")); column >= 0) {
        setColumnTitle(target, column, text);
    } else if (prop == QLatin1String("Items")) {
        setItems(target, text);
    } else if (!prop.isEmpty()) {
        // Any other property is matched with its first letter lowered: "PlaceholderText" sets
        // "placeholderText", but only when that property holds a QString.
        QByteArray name = prop.toLatin1();
        name[0] = char(QChar::toLower(uint(name[0])));
        const int i = target->metaObject()->indexOfProperty(name.constData());
        if (i >= 0 && target->metaObject()->property(i).metaType().id() == QMetaType::QString)
            target->setProperty(name.constData(), text);
    }
}

bool isFormProperty(const QString &key)
{
    // Dotless keys other than these four are message texts for message() and are not applied to
    // the window.
    return key == QLatin1String("Caption") || key == QLatin1String("Text") || key == QLatin1String("Title") ||
           key == QLatin1String("Hint");
}

} // namespace

void translateWidget(QWidget *form, const QString &module, int language)
{
    if (!form)
        return;
    // The layout direction is set even when the store has no such section.
    form->setLayoutDirection(language == Arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const TranslationStore &store = Translator::instance().store();
    if (!store.hasModule(module))
        return;

    // Names to objects once; the first of a name in tree order wins, as a
    // lookup by name would find it.
    QHash<QString, QObject *> byName;
    // findChildren searches all descendants, actions and other non-widget objects included, so a
    // key can name any of them.
    const QList<QObject *> children = form->findChildren<QObject *>();
    for (QObject *o : children) {
        if (!o->objectName().isEmpty() && !byName.contains(o->objectName()))
            byName.insert(o->objectName(), o);
    }

    for (const QString &key : store.keys(module)) {
        QObject *target = nullptr;
        QString prop;
        const qsizetype dot = key.indexOf(u'.');
        if (dot < 0) {
            if (!isFormProperty(key))
                continue; // a message text
            target = form;
            prop = key;
        } else {
            const QString name = key.left(dot);
            // A name equal to the form's own objectName targets the form, which then takes
            // captions as its window title.
            target = name == form->objectName() ? form : byName.value(name);
            prop = key.mid(dot + 1);
        }
        if (target)
            applyText(target, target == form, prop, store.text(module, key, language));
    }
}

void translateWidget(QWidget *form, const QString &module)
{
    translateWidget(form, module, language());
}

// --------------------------------------------------------- TranslationBinding

TranslationBinding::TranslationBinding(QWidget *form, const QString &module,
                                       std::function<void()> onRetranslate)
    : QObject(form), form_(form), module_(module), onRetranslate_(std::move(onRetranslate))
{
    Translator &t = Translator::instance();
    connect(&t, &Translator::languageChanged, this, &TranslationBinding::retranslate);
    connect(&t, &Translator::storeChanged, this, &TranslationBinding::retranslate);
}

namespace {

// A window attached without a section name: its objectName, its class name
// (without namespace) or "T" + objectName, whichever the store has.
QString sectionOf(const QWidget *form)
{
    const QString name = form->objectName();
    QString className = QString::fromLatin1(form->metaObject()->className());
    className = className.mid(className.lastIndexOf(u':') + 1);
    const TranslationStore &store = Translator::instance().store();
    // For objectName "Main" and class "app::MainWindow" the candidates are "Main", "MainWindow"
    // and "TMain".
    for (const QString &candidate : {name, className, QStringLiteral("T") + name}) {
        if (!candidate.isEmpty() && store.hasModule(candidate))
            return candidate;
    }
    // With no match the objectName is returned anyway; translateWidget then only sets the layout
    // direction.
    return name;
}

} // namespace

void TranslationBinding::retranslate()
{
    if (!form_)
        return;
    translateWidget(form_, module_.isEmpty() ? sectionOf(form_) : module_);
    if (onRetranslate_)
        onRetranslate_();
}

TranslationBinding *attachTranslation(QWidget *form, const QString &module,
                                      std::function<void()> onRetranslate)
{
    if (!form)
        return nullptr;
    const QString name = module;
    // One binding per window, found among direct children only. A second attach replaces its
    // section and callback instead of adding another binding.
    auto *binding = form->findChild<TranslationBinding *>(QString(), Qt::FindDirectChildrenOnly);
    if (binding) {
        binding->module_ = name;
        binding->onRetranslate_ = std::move(onRetranslate);
    } else {
        binding = new TranslationBinding(form, name, std::move(onRetranslate));
    }
    // Translates at once, so the window shows the current language without waiting for a signal.
    binding->retranslate();
    return binding;
}

} // namespace tdv::i18n
