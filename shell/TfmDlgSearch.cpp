/*
 * Filters or positions a dataset supplied by the caller on one typed value, in a column the user
 * picks. SetDataSet wraps the dataset in a Watch observer and rebuilds the column list, and
 * showEvent rebuilds it again. cboColumns and FieldNames are filled in parallel, so the combo
 * index picks the field name. Filter and Locate convert the typed text by the field's type into a
 * Predicate or a locate key. Each then calls afterAction, which hands the dataset to the single
 * process-wide hook when one is set.
 */
#include "shell/TfmDlgSearch.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/NumericEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

using tdv::db::DataSet;
using tdv::db::Field;
using tdv::db::FieldType;
using tdv::db::Predicate;
using tdv::ui::named;

namespace {

// A function-local static, so one hook is shared by every instance and exists before any dialog is
// built; an empty function makes afterAction do nothing.
std::function<void(DataSet &)> &afterActionHook()
{
    static std::function<void(DataSet &)> hook;
    return hook;
}

bool isWholeNumberType(FieldType type)
{
    return type == FieldType::Short || type == FieldType::Long || type == FieldType::AutoInc;
}

// Trims before converting: " 42 " gives 42, while "4.2" or an empty text fails and gives no value.
std::optional<int> typedInteger(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A date as the user types it: the system's short format first, then the
// usual day/month/year forms and ISO.
std::optional<QDate> typedDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate date;
    if (VariantToDate(QVariant(t), date) && date.isValid())
        return date;
    for (const QString &format :
         {QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yyyy"), QStringLiteral("dd/MM/yy"),
          QStringLiteral("dd-MM-yyyy"), QStringLiteral("yyyy-MM-dd")}) {
        // The formats are tried in list order and the first valid parse wins. QDate reads a
        // two-digit yy as a year of the 1900s, which is why that format alone is moved forward by
        // 100 years.
        date = QDate::fromString(t, format);
        if (date.isValid())
            return format == QLatin1String("dd/MM/yy") ? date.addYears(100) : date;
    }
    return std::nullopt;
}

} // namespace

// Forgets the dataset when it is destroyed behind the dialog's back.
class TfmDlgSearch::Watch : public tdv::db::DataSetObserver {
public:
    // Registers at construction and unregisters in the destructor only while the dataset still
    // exists. dataSetDestroyed clears the pointer, so neither the destructor nor dataSet() touches
    // a destroyed dataset.
    explicit Watch(DataSet *dataSet) : dataSet_(dataSet) { dataSet_->addObserver(this); }
    ~Watch() override
    {
        if (dataSet_)
            dataSet_->removeObserver(this);
    }
    void dataSetDestroyed() override { dataSet_ = nullptr; }
    bool followsWhileDisabled() const override { return true; }
    DataSet *dataSet() const { return dataSet_; }

private:
    DataSet *dataSet_;
};

TfmDlgSearch::TfmDlgSearch(QWidget *owner) : Form(owner, QStringLiteral("TfmDlgSearch"))
{
    setWindowTitle(QStringLiteral("Recherche"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    lblColumn = named(new QLabel(QStringLiteral("Colonne de recherche"), this), QStringLiteral("lblColumn"));
    cboColumns = named(new QComboBox(this), QStringLiteral("cboColumns"));
    cboColumns->setMinimumWidth(240);
    cboColumns->setMaxVisibleItems(20);
    lblColumn->setBuddy(cboColumns);
    lblValue = named(new QLabel(QStringLiteral("Valeur à rechercher"), this), QStringLiteral("lblValue"));
    edValue = named(new QLineEdit(this), QStringLiteral("edValue"));
    lblValue->setBuddy(edValue);
    grid->addWidget(lblColumn, 0, 0);
    grid->addWidget(cboColumns, 1, 0);
    grid->addWidget(lblValue, 2, 0);
    grid->addWidget(edValue, 3, 0);
    layout->addLayout(grid);
    layout->addSpacing(6);

    cmdFilter = addButton(QStringLiteral("cmdFilter"), QStringLiteral("&Filtrer"));
    cmdLocate = addButton(QStringLiteral("cmdLocate"), QStringLiteral("&Atteindre"));
    cmdClose = addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), tdv::ui::mrCancel);
    cmdFilter->setDefault(true);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    tdv::ui::connectAction(cmdFilter, &QPushButton::clicked, this, &TfmDlgSearch::Filter);
    tdv::ui::connectAction(cmdLocate, &QPushButton::clicked, this, &TfmDlgSearch::Locate);

    translate();
}

TfmDlgSearch::~TfmDlgSearch()
{
    // Clears the shared global only when it names this instance, so fmDlgSearch never points to a
    // deleted dialog.
    if (fmDlgSearch == this)
        fmDlgSearch = nullptr;
}

void TfmDlgSearch::setAfterActionHook(std::function<void(DataSet &)> hook)
{
    afterActionHook() = std::move(hook);
}

void TfmDlgSearch::SetDataSet(DataSet *dataSet)
{
    // Dropping the old Watch first unregisters from the previous dataset. A null argument leaves
    // no dataset, and rebuildLists then empties both lists.
    watch_.reset();
    if (dataSet)
        watch_ = std::make_unique<Watch>(dataSet);
    rebuildLists();
}

DataSet *TfmDlgSearch::dataSet() const
{
    return watch_ ? watch_->dataSet() : nullptr;
}

void TfmDlgSearch::showEvent(QShowEvent *event)
{
    // Rebuilt at each showing, since the dataset's fields or their visibility may differ from when
    // SetDataSet ran. Focus is set after the base class has shown the window.
    rebuildLists();
    edValue->clear();
    Form::showEvent(event);
    edValue->setFocus();
}

void TfmDlgSearch::rebuildLists()
{
    cboColumns->clear();
    FieldNames.clear();
    DataSet *ds = dataSet();
    if (!ds)
        return;
    // Hidden fields are skipped in both lists at once, which keeps combo index i and FieldNames[i]
    // on the same field.
    for (const Field *field : ds->fields()) {
        if (!field->isVisible())
            continue;
        cboColumns->addItem(field->displayLabel());
        FieldNames << field->name();
    }
    if (cboColumns->count() > 0)
        cboColumns->setCurrentIndex(0);
}

QString TfmDlgSearch::chosenField() const
{
    const int i = cboColumns->currentIndex();
    // An index of -1 (an empty combo) or one past FieldNames gives an empty name. The callers pass
    // that name to findField and stop when no field comes back.
    return i >= 0 && i < FieldNames.size() ? FieldNames.at(i) : QString();
}

void TfmDlgSearch::Filter()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->isActive())
        return;
    // The busy cursor stays for the whole call, afterAction included.
    tdv::ui::BusyCursor busy;
    // The button toggles: a second press removes the filter.
    if (ds->filtered()) {
        ds->setFiltered(false);
        afterAction();
        return;
    }
    const QString value = edValue->text();
    // An empty value both switches the filter off and replaces it with an empty Predicate, so a
    // later unconvertible value cannot bring the old condition back.
    if (value.isEmpty()) {
        ds->setFiltered(false);
        ds->setFilter(Predicate());
        afterAction();
        return;
    }
    const Field *field = ds->findField(chosenField());
    if (!field)
        return;
    const QString name = field->name();
    std::optional<Predicate> filter;
    const FieldType type = field->type();
    // Each branch leaves filter empty when the text does not convert for that type; any other
    // field type never builds one.
    if (tdv::db::isTextType(type)) {
        filter = Predicate::startsWith(name, value, true);
    } else if (isWholeNumberType(type)) {
        if (const auto n = typedInteger(value))
            filter = Predicate::eq(name, *n);
    } else if (type == FieldType::Number || type == FieldType::Currency) {
        if (const auto x = tdv::ui::parseNumber(value))
            filter = Predicate::eq(name, *x);
    } else if (type == FieldType::Date) {
        if (const auto d = typedDate(value))
            filter = Predicate::eq(name, *d);
    } else if (type == FieldType::Logical) {
        // Compared without case against the translated words: with the default texts "oui" or
        // "NON" match, and anything else leaves filter empty.
        const QString typed = value.toLower();
        const QString yes =
            tdv::i18n::message(objectName(), QStringLiteral("strstrYes"), QStringLiteral("Oui"));
        const QString no =
            tdv::i18n::message(objectName(), QStringLiteral("strstrNon"), QStringLiteral("Non"));
        if (typed == yes.toLower())
            filter = Predicate::eq(name, true);
        else if (typed == no.toLower())
            filter = Predicate::eq(name, false);
    }
    // A value that does not convert keeps the filter there was.
    if (filter)
        ds->setFilter(*filter);
    ds->setFiltered(true);
    afterAction();
}

void TfmDlgSearch::Locate()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->isActive())
        return;
    const Field *field = ds->findField(chosenField());
    if (!field)
        return;
    const QString value = edValue->text();
    QVariant key;
    const FieldType type = field->type();
    // Only text, whole-number and date columns can be located. For decimals, currency and logical
    // fields the key stays invalid, and the method returns before afterAction.
    if (tdv::db::isTextType(type)) {
        key = value;
    } else if (isWholeNumberType(type)) {
        if (const auto n = typedInteger(value))
            key = *n;
    } else if (type == FieldType::Date) {
        if (const auto d = typedDate(value))
            key = *d;
    }
    if (!key.isValid())
        return; // nothing to look for in that column with that value
    bool found = false;
    {
        // Scoped so that the busy cursor is gone before the not-found box appears.
        tdv::ui::BusyCursor busy;
        found = ds->locate(field->name(), key, tdv::db::LocateOption::CaseInsensitive);
    }
    if (!found) {
        tdv::ui::messageBox(tdv::i18n::message(objectName(), QStringLiteral("strstrInformation"),
                                               QStringLiteral("Information")),
                            tdv::i18n::message(objectName(), QStringLiteral("strmsgRecordNotFound"),
                                               QStringLiteral("Enregistrement introuvable !")),
                            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
    }
    // Runs whether or not a record was found.
    afterAction();
}

void TfmDlgSearch::afterAction()
{
    // Does nothing when the dataset has been destroyed or no hook is set.
    if (DataSet *ds = dataSet(); ds && afterActionHook())
        afterActionHook()(*ds);
}
