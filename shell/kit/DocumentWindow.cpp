/*
 * Edits or browses one document of a kind: header fields, a grid of lines, totals beside them and
 * a row of commands. Two data paths feed the same two DataSources: while a DocumentEdit is open
 * (the window's own, or one given through useEdit) bind() attaches its header and lines tables;
 * otherwise it attaches a read-only DocumentView of the shown key. The mode follows from the edit
 * alone: Consultation when it is closed, Creation when it is new, Modification otherwise. Opening,
 * saving and cancelling each end in bind(), which runs shown() to refresh the number boxes, choice
 * boxes and totals. Hooks let each kind plug in recalculation, totals, duplication, removal and
 * report sources.
 */
#include "shell/kit/DocumentWindow.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/LookupField.h"
#include "platform/ui/kit/RowTable.h"
#include "shell/ShellReportHooks.h"
#include "shell/TPrevi.h"
#include "shell/kit/Pickers.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

using tdv::ui::DataSource;

// The spec must carry a kind (asserted). The layout is stacked in order: header panel, line bar,
// lines with totals, then the button row from addButton. addBelowLines and addCommand depend on
// that order.
DocumentWindow::DocumentWindow(QWidget *owner, TDataModule1 &dm, DocumentWindowSpec spec)
    : Form(owner, spec.systemName), dm_(dm), spec_(std::move(spec))
{
    Q_ASSERT(spec_.kind);
    // The window owns this edit, but every method goes through edit_, which useEdit can point at
    // an edit owned elsewhere.
    ownEdit_ = std::make_unique<tdv::data::DocumentEdit>(dm_, *spec_.kind);
    edit_ = ownEdit_.get();
    setWindowTitle(spec_.caption);
    // Both sources start with no dataset; only bind() and dropView() attach or detach them.
    headerSource_ = new DataSource(nullptr, this, QStringLiteral("dsHeader"));
    linesSource_ = new DataSource(nullptr, this, QStringLiteral("dsLines"));

    auto *layout = new QVBoxLayout(this);

    // Header panel: one labelled row per field, a lookup where the field
    // names a catalogue entry.
    headerPanel_ = tdv::ui::named(new QWidget(this), QStringLiteral("pnlHeader"));
    // The header panel lays its columns side by side; nextHeaderColumn adds one and points
    // headerRows_ at it, so rows always go into the last column.
    new QHBoxLayout(headerPanel_);
    headerPanel_->layout()->setContentsMargins(0, 0, 0, 0);
    nextHeaderColumn();
    for (const DocumentWindowSpec::Field &f : spec_.header) {
        const QString name = QStringLiteral("ed") + f.field;
        QWidget *control = nullptr;
        // A field with a picker entry gets a LookupField with a pick button; showMode enables that
        // button only while editing.
        if (!f.picker.isEmpty()) {
            auto *lookup = new tdv::ui::kit::LookupField(headerSource_, f.field, headerPanel_, name);
            bindLookup(lookup, f.picker);
            control = lookup;
        } else {
            control = new tdv::ui::DBEdit(headerSource_, f.field, headerPanel_, name);
        }
        headerRows_->add(f.labelName, f.text, control);
    }
    layout->addWidget(headerPanel_);

    // Lines: the grid and the article picker.
    auto *lineBar = lineBar_ = new QHBoxLayout;
    auto *pick = tdv::ui::named(new QToolButton(this), QStringLiteral("btnArticle"));
    pick->setText(QStringLiteral("Article…"));
    lineBar->addWidget(pick);
    auto *drop = tdv::ui::named(new QToolButton(this), QStringLiteral("btnDeleteLine"));
    drop->setText(QStringLiteral("Annuler ligne"));
    lineBar->addWidget(drop);
    lineBar->addStretch();
    layout->addLayout(lineBar);
    // The lines (or their tabs) with the totals beside them.
    auto *middle = new QHBoxLayout;
    linesColumn_ = new QVBoxLayout;
    middle->addLayout(linesColumn_, 1);
    layout->addLayout(middle, 1);
    grid_ = new tdv::ui::DataGrid(linesSource_, this, QStringLiteral("gridLines"));
    tdv::ui::kit::setColumns(grid_, spec_.systemName, spec_.lineColumns);
    linesColumn_->addWidget(grid_, 1);
    // Default pickers use the shared pickCode dialog; a subclass may replace either by assignment.
    articlePicker = [] { return pickCode(QStringLiteral("article")); };
    codePicker = [](const QString &entry) { return pickCode(entry); };
    tdv::ui::connectAction(pick, &QToolButton::clicked, this, [this] { pickArticle(); });
    tdv::ui::connectAction(drop, &QToolButton::clicked, this, [this] { deleteLine(); });
    // Only a signal that names a field schedules a recalculation; one without a field is ignored.
    connect(linesSource_, &DataSource::dataChanged, this, [this](tdv::db::Field *f) {
        if (f)
            lineFieldChanged();
    });
    // Enter in the quantity column appends a new line. The match is case-insensitive, so a spec
    // field "Qte" matches a column field "QTE". Enter in any other column does nothing here.
    connect(grid_, &tdv::ui::DataGrid::enterPressed, this, [this] {
        const int column = grid_->currentColumn();
        if (!spec_.quantityField.isEmpty() && column >= 0 && column < spec_.lineColumns.size() &&
            spec_.lineColumns[column].field.compare(spec_.quantityField, Qt::CaseInsensitive) == 0)
            nextLine();
    });

    // Totals: read-only figures; a double click opens what one is made of.
    totalsPanel_ = tdv::ui::named(new QWidget(this), QStringLiteral("pnlTotals"));
    // The FormRows helper is local; only the rows it adds stay in totalsPanel_.
    tdv::ui::kit::FormRows totals(totalsPanel_);
    for (const DocumentWindowSpec::Total &t : spec_.totals) {
        // figure() records the label in figures_, which refreshTotals and the double-click filter
        // both walk.
        QLabel *value = figure(t, totalsPanel_);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(110);
        totals.add(t.labelName, t.text, value);
    }
    middle->addWidget(totalsPanel_);

    QPushButton *saveButton = addButton(QStringLiteral("btnSave"), QStringLiteral("Enregistrer"));
    QPushButton *cancelButton = addButton(QStringLiteral("btnCancel"), QStringLiteral("Annuler"));
    tdv::ui::connectAction(saveButton, &QPushButton::clicked, this, [this] { save(); });
    tdv::ui::connectAction(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });

    // Runs last so every named control already exists when its text is translated.
    translate();
}

// The sources are detached first so they no longer point into the datasets of ownEdit_ and view_
// when those members are destroyed.
DocumentWindow::~DocumentWindow()
{
    headerSource_->setDataSet(nullptr);
    linesSource_->setDataSet(nullptr);
}

// After this call the sources hold nothing until the next bind() attaches the new edit's datasets.
// ownEdit_ stays alive but is no longer used.
void DocumentWindow::useEdit(tdv::data::DocumentEdit &edit)
{
    headerSource_->setDataSet(nullptr);
    linesSource_->setDataSet(nullptr);
    edit_ = &edit;
}

void DocumentWindow::startNew()
{
    edit_->openNew();
}

void DocumentWindow::startEdit(const QVariant &key)
{
    edit_->open(key);
}

QString DocumentWindow::commit()
{
    // The hook is copied on each commit, so a hooks.insideSave set after construction still takes
    // effect.
    edit_->beforeCommit = hooks.insideSave;
    // Returns the saved document's number, which save() passes to hooks.saved.
    return edit_->save({spec_.numberPrefix, {}});
}

void DocumentWindow::rollback()
{
    edit_->cancel();
}

void DocumentWindow::finish()
{
    edit_->close();
}

DocumentWindow::Mode DocumentWindow::mode() const
{
    if (!edit_->isOpen())
        return Mode::Consultation;
    return edit_->isNew() ? Mode::Creation : Mode::Modification;
}

QString DocumentWindow::text(const char *key, const char *french) const
{
    // Looks up the key under the window's system name, with the French text as fallback.
    return tdv::i18n::message(spec_.systemName, QString::fromLatin1(key), QString::fromUtf8(french));
}

QString DocumentWindow::text(const DocumentWindowSpec::Caption &c) const
{
    // A caption with no key is shown as its literal text, untranslated.
    return c.key.isEmpty() ? c.text : text(c.key.toLatin1().constData(), c.text.toUtf8().constData());
}

bool DocumentWindow::asked(const QString &title, const QString &question, tdv::ui::Icon icon)
{
    // True only on Yes; closing the box counts as No.
    return tdv::ui::messageBox(title, question, icon, tdv::ui::Buttons::YesNo) == tdv::ui::mrYes;
}

QString DocumentWindow::yesNo(bool yes) const
{
    return yes ? text("strstrYes", "Oui") : text("strstrNo", "Non");
}

void DocumentWindow::refuse(const QString &why)
{
    // After the warning, abortSilently ends the action that called refuse. tellOutcome therefore
    // calls it inside guarded.
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text("strstrInformation", "Information"), why, tdv::ui::Icon::Warning);
    tdv::abortSilently();
}

bool DocumentWindow::inConsultation()
{
    if (mode() == Mode::Consultation)
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(
        text("strstrInformation", "Information"),
        text("strmsgMustExecuteOnBrowseMode", "Veuillez effectuer cette opération en mode consultation."));
    return false;
}

bool DocumentWindow::inEdition()
{
    if (mode() != Mode::Consultation)
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(
        text("strstrInformation", "Information"),
        text("strmsgMustExecuteOnEDitInsertMode", "Vous devez effectuer cette opération en mode édition."));
    return false;
}

// Sets every control's enabled state from the mode. The Save/Cancel and line buttons are looked up
// without a check because the constructor always creates them; controls named in the spec lists
// may be absent.
void DocumentWindow::showMode(QLabel *label)
{
    const bool browsing = mode() == Mode::Consultation;
    for (const char *name : {"btnSave", "btnCancel"})
        findChild<QWidget *>(QString::fromLatin1(name))->setEnabled(!browsing);
    for (const QString &name : spec_.browseControls)
        if (auto *w = findChild<QWidget *>(name))
            w->setEnabled(browsing);
    for (const QString &name : spec_.editControls)
        if (auto *w = findChild<QWidget *>(name))
            w->setEnabled(!browsing);
    // Shown-only controls (modify, delete, print) need both consultation and a loaded view, so
    // with no document shown they stay disabled.
    for (const QString &name : spec_.shownControls)
        if (auto *w = findChild<QWidget *>(name))
            w->setEnabled(browsing && view_);
    // The header's pick-lists choose only while the document is edited.
    for (const DocumentWindowSpec::Choice &c : spec_.choices)
        if (auto *w = findChild<QWidget *>(c.buttonName))
            w->setEnabled(!browsing);
    for (auto *lookup : headerPanel_->findChildren<tdv::ui::kit::LookupField *>())
        lookup->pickButton()->setEnabled(!browsing);
    // Lines can be typed only while editing and when the linesLocked hook, if set, returns false.
    const bool lineEntry = !browsing && !(hooks.linesLocked && hooks.linesLocked());
    for (const char *name : {"btnArticle", "btnDeleteLine"})
        findChild<QWidget *>(QString::fromLatin1(name))->setEnabled(lineEntry);
    grid_->setReadOnly(!lineEntry);
    // The barcode box is visible in both edit modes but accepts input only when line entry is
    // allowed.
    if (barcode_) {
        barcode_->setEnabled(lineEntry);
        barcode_->setVisible(!browsing);
        barcodeLabel_->setVisible(!browsing);
    }
    if (!label)
        label = modeLabel_;
    // A mode caption with an empty key falls back to the window's own caption, even when that mode
    // caption has text.
    const DocumentWindowSpec::Caption &c = mode() == Mode::Consultation ? spec_.browseCaption
                                           : mode() == Mode::Creation   ? spec_.createCaption
                                                                        : spec_.modifyCaption;
    const QString caption = c.key.isEmpty() ? spec_.caption : text(c);
    if (label)
        label->setText(caption);
    setWindowTitle(caption);
}

void DocumentWindow::dropView()
{
    // The sources are detached before the view they read is freed.
    headerSource_->setDataSet(nullptr);
    linesSource_->setDataSet(nullptr);
    view_.reset();
}

// Refused while an edit is open. The new view is opened before the old one is dropped, so an
// invalid key or a failed open leaves the current display as it was and returns false.
bool DocumentWindow::showStored(const QVariant &key)
{
    if (edit_->isOpen())
        return false;
    std::unique_ptr<tdv::data::DocumentView> v;
    if (key.isValid() && !tdv::ui::guarded([&] {
            v = tdv::data::openDocumentView(edit_->database(), *spec_.kind, key, spec_.viewLines);
        }))
        return false;
    if (!v)
        return false;
    dropView();
    view_ = std::move(v);
    shown_ = key;
    bind();
    return true;
}

// where: -2 first, 2 last, -1 previous, 1 next. With keys [10,20,30] and 20 shown, 1 moves to 30;
// a second 1 is clamped at 30. When the shown key is not in the list, a backward step goes to the
// first key and any other step to the last.
void DocumentWindow::step(int where)
{
    if (edit_->isOpen())
        return;
    QVariantList keys;
    if (!tdv::ui::guarded([&] { keys = tdv::data::documentKeys(edit_->database(), *spec_.kind); }))
        return;
    // No documents left: nothing is shown and the sources are cleared.
    if (keys.isEmpty()) {
        shown_ = QVariant();
        dropView();
        bind();
        return;
    }
    qsizetype at = keys.indexOf(shown_);
    if (where == -2)
        at = 0;
    else if (where == 2)
        at = keys.size() - 1;
    else if (at < 0)
        at = where < 0 ? 0 : keys.size() - 1;
    else
        at = std::clamp<qsizetype>(at + where, 0, keys.size() - 1);
    showStored(keys.at(at));
}

// Shows the last key, in list order, that compares below the removed one; failing that, the first
// key. For example, keys [10,30] with 20 removed give 10, and keys [20,30] with 10 removed give
// 20. If reading the keys fails the list is empty and nothing is shown.
void DocumentWindow::showAfterRemoval(const QVariant &removedKey)
{
    QVariantList keys;
    tdv::ui::guarded([&] { keys = tdv::data::documentKeys(edit_->database(), *spec_.kind); });
    QVariant next;
    for (const QVariant &k : keys)
        if (QVariant::compare(k, removedKey) == QPartialOrdering::Less)
            next = k;
    if (!next.isValid() && !keys.isEmpty())
        next = keys.front();
    shown_ = next;
    // showStored returns false on an invalid key, so an empty result still clears the display
    // here.
    if (!showStored(next)) {
        dropView();
        bind();
    }
}

// Attaches the sources to whichever data is current and then refreshes the display through
// shown().
void DocumentWindow::bind()
{
    if (!edit_->isOpen()) {
        // Consultation: the stored document, read only.
        if (!view_ && shown_.isValid())
            tdv::ui::guarded([this] {
                view_ = tdv::data::openDocumentView(edit_->database(), *spec_.kind, shown_, spec_.viewLines);
            });
        headerSource_->setDataSet(view_ ? view_->header.get() : nullptr);
        linesSource_->setDataSet(view_ ? view_->lines.get() : nullptr);
        shown();
        return;
    }
    // Editing replaces the stored view entirely.
    view_.reset();
    tdv::db::DataSet *header = &edit_->header();
    const bool lines = spec_.kind->hasLines();
    tdv::db::DataSet *lineSet = lines ? &edit_->lines() : nullptr;
    // The same datasets still open (a save or cancel that keeps the edit):
    // their hooks are in place already.
    if (header && headerSource_->dataSet() == header && linesSource_->dataSet() == lineSet) {
        shown();
        return;
    }
    headerSource_->setDataSet(header);
    linesSource_->setDataSet(lineSet);
    if (!lines) {
        shown();
        return;
    }
    tdv::db::Table &t = edit_->lines();
    // The service ties a new line to its document first; the window's own
    // values come after.
    const auto tie = t.afterInsert;
    // The previous afterInsert is captured and run first, so the service's link to the document is
    // set before hooks.lineAdded fills in the line.
    t.afterInsert = [this, tie](tdv::db::DataSet &ds) {
        if (tie)
            tie(ds);
        if (hooks.lineAdded)
            hooks.lineAdded(ds);
    };
    // Each post or delete of a line recalculates the document and its totals.
    t.afterPost = [this](tdv::db::DataSet &) { afterLineChange(); };
    t.afterDelete = [this](tdv::db::DataSet &) { afterLineChange(); };
    shown();
}

void DocumentWindow::shown()
{
    // The number is shown first, then the bound controls, the choice boxes and the totals.
    showNumber();
    rebound();
    showChoices();
    refreshTotals();
}

// The boxes are appended in the order of spec_.choices, and showChoices pairs them with that list
// by index.
void DocumentWindow::addChoices()
{
    for (const DocumentWindowSpec::Choice &c : spec_.choices) {
        auto *box = tdv::ui::named(new QLineEdit(headerPanel_), c.editName);
        box->setReadOnly(true);
        box->setMaximumWidth(220);
        auto *pick = tdv::ui::named(new QToolButton(headerPanel_), c.buttonName);
        pick->setText(QStringLiteral("…"));
        tdv::ui::connectAction(pick, &QToolButton::clicked, this, [this, field = c.field] { choose(field); });
        headerRows_->add(c.labelName, c.text, QList<QWidget *>{box, pick});
        choiceBoxes_ << box;
    }
}

void DocumentWindow::showChoices()
{
    tdv::db::DataSet *header = headerSource_->dataSet();
    for (int n = 0; n < choiceBoxes_.size(); ++n) {
        const DocumentWindowSpec::Choice &c = spec_.choices.at(n);
        QLineEdit *box = choiceBoxes_.at(n);
        box->clear();
        const tdv::db::Field *f = header ? header->findField(c.field) : nullptr;
        const QString value = f ? f->asString() : QString();
        // A choice that stores a name shows the stored text. Otherwise the stored code is resolved
        // to a name, except when it is empty or "0", which leave the box blank.
        if (c.storesName)
            box->setText(value);
        else if (!value.isEmpty() && value != QLatin1String("0"))
            tdv::ui::guarded([&] { box->setText(pickerName(c.entry, value)); });
    }
}

// Returns true only when the choice exists, the document is being edited, the mayChange hook (if
// any) allows it, the picker returns a non-empty code and the header field is written. A cancelled
// picker returns false without any message.
bool DocumentWindow::choose(const QString &field)
{
    const auto c = std::find_if(spec_.choices.cbegin(), spec_.choices.cend(),
                                [&](const DocumentWindowSpec::Choice &ch) { return ch.field == field; });
    if (c == spec_.choices.cend() || !inEdition() || (hooks.mayChange && !hooks.mayChange()))
        return false;
    QString value;
    return tdv::ui::guarded([&] {
               const std::optional<QString> key = codePicker(c->entry);
               if (key && !key->isEmpty())
                   value = c->storesName ? pickerName(c->entry, *key) : *key;
           }) &&
           !value.isEmpty() && tdv::ui::guarded([&] {
               setHeaderField(c->field, value);
               showChoices();
           });
}

void DocumentWindow::afterLineChange()
{
    // The hook recalculates the edit's own data; the labels are refreshed from the result
    // afterwards.
    if (hooks.recalculate)
        hooks.recalculate(*edit_);
    refreshTotals();
}

QLabel *DocumentWindow::figure(const DocumentWindowSpec::Total &t, QWidget *parent)
{
    // Unnamed totals are named "txt" plus their field, e.g. "txtTotal_ht".
    auto *value =
        tdv::ui::named(new QLabel(parent), t.name.isEmpty() ? QStringLiteral("txt") + t.field : t.name);
    if (t.emphasised)
        value->setStyleSheet(QStringLiteral("background: #b0f0f0;"));
    // The window filters the label's events to catch double clicks (see eventFilter).
    value->installEventFilter(this);
    figures_.append({t, value});
    return value;
}

void DocumentWindow::addBarcodeEntry()
{
    barcode_ = tdv::ui::named(new QLineEdit(headerPanel_), QStringLiteral("edCodeBarre"));
    barcode_->setPlaceholderText(text("strstrInsertBarCode", "Insérez le code à barre"));
    barcodeLabel_ =
        headerRows_->add(QStringLiteral("lblCodeBarre"), QStringLiteral("Code barre :"), barcode_);
    tdv::ui::connectAction(barcode_, &QLineEdit::returnPressed, this, [this] {
        // The box is cleared before the hook runs, so it is empty and ready for the next scan even
        // if the hook fails.
        const QString scanned = barcode_->text();
        barcode_->clear();
        if (hooks.barcode)
            hooks.barcode(scanned);
    });
}

QToolButton *DocumentWindow::addLineCommand(const QString &name, const QString &caption)
{
    auto *b = tdv::ui::named(new QToolButton(this), name);
    b->setText(caption);
    // The last item of the bar is the stretch, so count()-1 places the button right after the
    // existing ones.
    lineBar_->insertWidget(lineBar_->count() - 1, b); // before the stretch
    return b;
}

QToolButton *DocumentWindow::addLineWarehouseCommand(std::function<void()> onClick)
{
    // The caption is assembled from two translated parts around EntityWord.
    QToolButton *b = addLineCommand(QStringLiteral("cmdMoveArticle"),
                                    text("strstrChange", "&Changer le") + QLatin1Char(' ') + EntityWord +
                                        QLatin1Char(' ') + text("strstrRetrait", "de retrait de l'article"));
    tdv::ui::connectAction(b, &QToolButton::clicked, this, std::move(onClick));
    return b;
}

void DocumentWindow::nextHeaderColumn()
{
    auto *column = new QWidget(headerPanel_);
    headerPanel_->layout()->addWidget(column);
    // Rows added from now on go into this new column.
    headerRows_ = std::make_unique<tdv::ui::kit::FormRows>(column);
    headerRows_->layout()->setContentsMargins(0, 0, 0, 0);
}

void DocumentWindow::addNumberBoxes(const QString &numberName, const NumberBoxes &boxes)
{
    prefixBox_ = tdv::ui::named(new QLineEdit(headerPanel_), QStringLiteral("edCodeBase"));
    // The prefix box takes at most two characters matching the spec's pattern; the digits box
    // takes up to six digits.
    prefixBox_->setMaxLength(2);
    prefixBox_->setMaximumWidth(40);
    if (!boxes.prefixHint.isEmpty())
        prefixBox_->setToolTip(text("edCodeBase.Hint", boxes.prefixHint.toUtf8().constData()));
    prefixBox_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(boxes.prefixPattern), prefixBox_));
    digitsBox_ = tdv::ui::named(new QLineEdit(headerPanel_), numberName);
    digitsBox_->setMaxLength(6);
    digitsBox_->setMaximumWidth(90);
    digitsBox_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), digitsBox_));
    headerRows_->add(boxes.labelName, boxes.labelText, QList<QWidget *>{prefixBox_, digitsBox_});
    showNumber();
}

void DocumentWindow::showNumber()
{
    // Does nothing for a window without number boxes.
    if (!prefixBox_)
        return;
    tdv::db::DataSet *h = headerSource_->dataSet();
    const bool stored = h && h->isActive() && !h->isEmpty();
    // With no current record both boxes are emptied.
    const auto [prefix, digits] = tdv::data::splitInvoiceNumber(
        stored ? h->fieldByName(QString::fromLatin1(spec_.kind->numberField))->asString() : QString());
    prefixBox_->setText(prefix);
    digitsBox_->setText(digits);
    const Mode m = mode();
    // The prefix can be changed only in Modification. The digits can be changed in Modification,
    // and in Creation only when AllowInputCode is set.
    prefixBox_->setReadOnly(m != Mode::Modification);
    digitsBox_->setReadOnly(m == Mode::Consultation || (m == Mode::Creation && !AllowInputCode));
}

// The party's code box becomes read-only, and its pick button only runs `pick`. The picker returns
// nothing, so the lookup writes no value itself; `pick` has to set the field.
void DocumentWindow::pickPartyThrough(const QString &field, std::function<void()> pick)
{
    auto *party = findChild<tdv::ui::kit::LookupField *>(QStringLiteral("ed") + field);
    if (!party)
        return;
    party->codeEdit()->setReadOnly(true);
    party->setPicker([pick = std::move(pick)](const QString &) -> std::optional<QString> {
        pick();
        return std::nullopt;
    });
}

// The view is dropped before `work` changes the rows. The same key is shown again afterwards, or
// its neighbour when it is gone. Returns true only when the work ran and its Refusal is ok; a
// refusal is shown in a warning box.
bool DocumentWindow::changeShown(const std::function<tdv::data::Refusal(const QVariant &key)> &work)
{
    const QVariant key = shown_;
    dropView();
    tdv::data::Refusal out;
    const bool ran = tdv::ui::guarded([&] { out = work(key); });
    if (!showStored(key))
        showAfterRemoval(key);
    return ran && tellOutcome([&] { return out; });
}

bool DocumentWindow::changeShownLine(
    const std::function<QString(tdv::db::DataSet &header, tdv::db::DataSet &line)> &ask,
    const std::function<tdv::data::Refusal(const QVariant &key)> &work)
{
    // Needs consultation and a shown document with at least one line. `ask` builds the question
    // from the current header and line rows.
    if (!inConsultation() || !view_ || view_->lines->isEmpty())
        return false;
    bool yes = false;
    tdv::ui::guarded([&] {
        // Inside guarded, so a failed access check skips the question and leaves `yes` false.
        CheckAccessLevel(3);
        const QString question = ask(*view_->header, *view_->lines);
        yes = asked(text("strstrConfirmation", "Confirmation"), question, tdv::ui::Icon::Question);
    });
    return yes && changeShown(work);
}

bool DocumentWindow::tellOutcome(const std::function<tdv::data::Refusal()> &work)
{
    tdv::data::Refusal out;
    if (!tdv::ui::guarded([&] { out = work(); }))
        return false;
    // A refusal is reported through refuse(), whose silent abort guarded contains, and counts as
    // failure.
    if (!out.ok()) {
        tdv::ui::guarded([&] { refuse(out.text()); });
        return false;
    }
    return true;
}

void DocumentWindow::addModeLabel()
{
    modeLabel_ = tdv::ui::named(new QLabel(headerPanel_), QStringLiteral("lblMode"));
    headerRows_->addWide(modeLabel_);
}

void DocumentWindow::addHeaderTotals()
{
    for (const DocumentWindowSpec::Total &t : spec_.headerTotals)
        headerRows_->add(t.labelName, t.text, figure(t, headerPanel_));
}

void DocumentWindow::refreshTotals()
{
    // A value from the totals hook wins for its field. Otherwise the header field is read: as a
    // string when the total has no format, as the raw value when it has one, so the format gets a
    // number. A missing header or field shows an empty value.
    const QVariantMap values = hooks.totals ? hooks.totals() : QVariantMap();
    tdv::db::DataSet *header = headerSource_->dataSet();
    for (const auto &[t, label] : figures_) {
        QVariant value = values.value(t.field);
        if (!values.contains(t.field)) {
            tdv::db::Field *f = header && header->isActive() ? header->findField(t.field) : nullptr;
            value = !f ? QVariant() : t.format.isEmpty() ? QVariant(f->asString()) : f->value();
        }
        label->setText(tdv::ui::kit::RowTable::display(value, t.format));
    }
}

// Posts the header at once and recalculates, so the totals reflect the change immediately. Returns
// false in consultation.
bool DocumentWindow::setHeaderField(const QString &field, const QVariant &value)
{
    if (!edit_->isOpen())
        return false;
    tdv::db::Table &h = edit_->header();
    if (!h.isEditing())
        h.edit();
    h.fieldByName(field)->setValue(value);
    h.post();
    afterLineChange();
    return true;
}

bool DocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A double click on a total label is consumed only when totalOpened is set; every other event
    // goes to the base form.
    if (event->type() == QEvent::MouseButtonDblClick && hooks.totalOpened)
        for (const auto &[t, label] : figures_)
            if (label == watched) {
                hooks.totalOpened(t.field);
                return true;
            }
    return Form::eventFilter(watched, event);
}

QFormLayout *DocumentWindow::totalsRows() const
{
    return qobject_cast<QFormLayout *>(totalsPanel_->layout());
}

QTabWidget *DocumentWindow::tabLines(const QString &name, const QString &titleKey, const QString &title)
{
    auto *tabs = tdv::ui::named(new QTabWidget(this), name);
    // The grid moves into the first tab at the same place in the column and keeps its stretch.
    const int at = linesColumn_->indexOf(grid_);
    linesColumn_->removeWidget(grid_);
    tabs->addTab(grid_, text(titleKey.toLatin1().constData(), title.toUtf8().constData()));
    linesColumn_->insertWidget(at, tabs, 1);
    return tabs;
}

void DocumentWindow::addBelowLines(QWidget *widget)
{
    // Above the row of buttons, the last item of the window.
    auto *outer = qobject_cast<QBoxLayout *>(layout());
    // Counts on the button row being the window's last layout item.
    outer->insertWidget(outer->count() - 1, widget);
}

void DocumentWindow::addCommands()
{
    // Besides navigation, create/modify/delete and printing, this enables cancelled()'s return to
    // a stored document.
    const auto add = [this](const char *name, const char *caption, auto run) {
        QPushButton *b = addButton(QString::fromLatin1(name), QString::fromUtf8(caption));
        tdv::ui::connectAction(b, &QPushButton::clicked, this, run);
    };
    add("btnFirst", "|<", [this] { step(-2); });
    add("btnPrior", "<", [this] { step(-1); });
    add("btnNext", ">", [this] { step(1); });
    add("btnLast", ">|", [this] { step(2); });
    add("btnCreer", "&Créer", [this] { createDocument(); });
    add("btnModifier", "&Modifier", [this] { modifyShown(); });
    add("btnSupprimer", "&Supprimer", [this] { removeShown(); });
    add("btnApercu", "A&perçu", [this] { print(1); });
    add("btnImprimer", "&Imprimer", [this] { print(2); });
    add("cmdClose", "&Fermer", [this] { reject(); });
    // Marks that the window browses stored documents.
    commands_ = true;
    // These names join the spec lists so that showMode enables them by mode and by whether a
    // document is shown.
    spec_.browseControls << QStringLiteral("btnFirst") << QStringLiteral("btnPrior")
                         << QStringLiteral("btnNext") << QStringLiteral("btnLast")
                         << QStringLiteral("btnCreer");
    spec_.shownControls << QStringLiteral("btnModifier") << QStringLiteral("btnSupprimer")
                        << QStringLiteral("btnApercu") << QStringLiteral("btnImprimer");

    // The same commands from the menus and their keys.
    auto *bar = tdv::ui::named(new QMenuBar(this), QStringLiteral("MainMenu1"));
    layout()->setMenuBar(bar);
    // The menu entries call the same methods; those that need a mode check it first and warn,
    // since a shortcut can fire whatever the buttons' state.
    const auto action = [this](QMenu *menu, const char *name, const char *caption, const QKeySequence &key,
                               auto run) {
        QAction *a = tdv::ui::named(menu->addAction(QString::fromUtf8(caption)), QString::fromLatin1(name));
        a->setShortcut(key);
        tdv::ui::connectAction(a, &QAction::triggered, this, run);
    };
    QMenu *ops = tdv::ui::named(bar->addMenu(QStringLiteral("&Opération")), QStringLiteral("mnOperation"));
    // The && skips the command when the mode check fails.
    action(ops, "mnCreer", "Créer", Qt::Key_F2, [this] { inConsultation() && createDocument(); });
    action(ops, "mnModifier", "Modifier", Qt::Key_F3, [this] { inConsultation() && modifyShown(); });
    action(ops, "mnSauvegarder", "Sauvegarder", Qt::Key_F4, [this] { inEdition() && save(); });
    action(ops, "mnCancel", "Annuler", Qt::Key_F5, [this] {
        if (inEdition())
            cancel();
    });
    action(ops, "mnDupliquer", "Dupliquer", Qt::Key_F6, [this] { duplicateShown(); });
    action(ops, "mnSupprimer", "Supprimer", {}, [this] { inConsultation() && removeShown(); });
    ops->addSeparator();
    action(ops, "mnClose", "Fermer", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { reject(); });
    QMenu *prints =
        tdv::ui::named(bar->addMenu(QStringLiteral("&Impression")), QStringLiteral("mnImpression"));
    action(prints, "mnPreview", "Aperçu", {}, [this] { print(1); });
    action(prints, "mnImprimer", "Imprimer", {}, [this] { print(2); });
    action(prints, "mnQueue", "Mettre en file d'attente", {}, [this] {
        if (inConsultation())
            queue();
    });
}

QPushButton *DocumentWindow::addCommand(const QString &name, const QString &caption)
{
    QPushButton *b = addButton(name, caption);
    // Before "Fermer", the last of the row.
    if (QPushButton *close = findChild<QPushButton *>(QStringLiteral("cmdClose"))) {
        buttonRow()->removeWidget(b);
        buttonRow()->insertWidget(buttonRow()->indexOf(close), b);
    }
    return b;
}

bool DocumentWindow::duplicateShown()
{
    // Needs a shown document and a duplicate hook.
    if (!inConsultation() || !view_ || !hooks.duplicate)
        return false;
    tdv::ui::defaultBeep();
    if (!asked(text("strstrDuplication", "Duplication"), text(spec_.duplicateQuestion),
               tdv::ui::Icon::Question))
        return false;
    const QVariant key = shown_;
    QVariant copy;
    dropView();
    // If duplication fails or the copy cannot be shown, the original document is shown again.
    if (!tdv::ui::guarded([&] { copy = hooks.duplicate(key); }) || !showStored(copy)) {
        showStored(key);
        return false;
    }
    return true;
}

bool DocumentWindow::createDocument()
{
    // Refused while an edit is open. hooks.created runs only after the new document opened.
    if (edit_->isOpen() || !openNew())
        return false;
    if (hooks.created)
        hooks.created();
    return true;
}

bool DocumentWindow::modifyShown()
{
    // Editing needs a shown key; the edit is opened on that key.
    if (edit_->isOpen() || !shown_.isValid())
        return false;
    return openDocument(shown_);
}

bool DocumentWindow::removeShown()
{
    if (edit_->isOpen() || !view_ || !hooks.remove)
        return false;
    // The number for the question is read from the view's header before the view is dropped.
    const QString number =
        view_->header->fieldByName(QString::fromLatin1(spec_.kind->numberField))->asString();
    if (!asked(text("strstrSuppression", "Suppression"),
               text("strmsgConfirmDeleteItem", "Confirmez-vous la suppression de ") + QStringLiteral("  ") +
                   number + QStringLiteral(" ?"),
               tdv::ui::Icon::Question))
        return false;
    const QVariant key = shown_;
    // The view holds no lock, but it goes before the rows it reads.
    dropView();
    // A failed removal shows the same document again; a successful one moves to its neighbour.
    if (!tdv::ui::guarded([&] { hooks.remove(key); })) {
        showStored(key);
        return false;
    }
    showAfterRemoval(key);
    return true;
}

void DocumentWindow::print(int mode)
{
    // mode 1 previews and needs access level 1; mode 2 prints and needs level 2.
    if (!inConsultation() || !view_ || !hooks.reportSources)
        return;
    CheckAccessLevel(mode == 1 ? 1 : 2);
    TDataModule1::ReportComponent document;
    // The hook fills the report's sources for the shown key. A null result cancels printing; a
    // non-null one is held in `sources` until LoadReport returns.
    const std::shared_ptr<void> sources = hooks.reportSources(shown_, document.sources);
    if (!sources)
        return;
    std::optional<PreviewExtras> extras;
    if (spec_.queueFromPreview && mode == 1)
        extras.emplace([this](TPrevi &preview) {
            preview.addToolButton(QStringLiteral("tlbSpooler"),
                                  text("strstrSendToQueud", "Mettre en file d'attente"), QIcon(),
                                  [this] { tdv::ui::guarded([this] { queue(); }); });
        });
    dm_.LoadReport(document, mode, QString::fromLatin1(spec_.kind->reportModule));
}

void DocumentWindow::queue()
{
    // Refused while an edit is open or when nothing is shown.
    if (edit_->isOpen() || !view_ || !hooks.reportSources)
        return;
    CheckAccessLevel(2);
    TDataModule1::ReportComponent document;
    const std::shared_ptr<void> sources = hooks.reportSources(shown_, document.sources);
    if (!sources)
        return;
    // The queue names the document (number, date, party) from the current
    // row of the data module's dataset of the kind.
    const QString moduleTable = QString::fromLatin1(spec_.kind->moduleTable);
    tdv::db::Table *head = nullptr;
    // The data module's table is found by its object name; if several match, the last one is used.
    for (tdv::db::Table *t : dm_.tables())
        if (t->objectName() == moduleTable)
            head = t;
    if (!head)
        return;
    // The table is reread, or opened, so the document just saved can be located by its key.
    if (head->isActive())
        head->refresh();
    else
        head->open();
    if (!head->locate(QString::fromLatin1(spec_.kind->headerKey), shown_))
        return;
    const QString number = head->fieldByName(QString::fromLatin1(spec_.kind->numberField))->asString();
    // The entry is titled by the kind's print title and the document number, and keyed by the
    // shown key as an integer.
    dm_.SaveReportToSpooler(
        document, QString::fromLatin1(spec_.kind->printType), QString::fromLatin1(spec_.kind->reportModule),
        spec_.printTitle + QStringLiteral(" ") + number, AliasName, {}, {}, UserId, shown_.toInt());
}

void DocumentWindow::lineFieldChanged()
{
    // One recalculation per burst of field changes; none when there is no recalculate hook and no
    // total to show.
    if (recalculationQueued_ || (!hooks.recalculate && figures_.isEmpty()))
        return;
    recalculationQueued_ = true;
    // Queued so it runs after the current field change has finished being handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            recalculationQueued_ = false;
            if (!edit_->isOpen() || !spec_.kind->hasLines())
                return;
            tdv::db::Table &lines = edit_->lines();
            // A new line not typed in yet (Enter appended it, its article
            // cell open) stays for the user: posting it would drop it.
            if (lines.state() == tdv::db::DataSetState::Insert &&
                lines.fieldByName(spec_.articleField)->asString().isEmpty())
                return;
            // Posting fires afterPost, which recalculates. A line that is not being edited is
            // recalculated directly.
            if (lines.isEditing())
                tdv::ui::guarded([&lines] { lines.post(); }); // the post recomputes
            else
                tdv::ui::guarded([this] { afterLineChange(); });
        },
        Qt::QueuedConnection);
}

bool DocumentWindow::nextLine()
{
    // Refused in consultation, for kinds without lines and while line entry is locked.
    if (!edit_->isOpen() || !spec_.kind->hasLines() || grid_->isReadOnly())
        return false;
    tdv::db::Table &lines = edit_->lines();
    // The totals first (posting recomputes them): reading the lines for
    // the totals would drop a new line not typed in yet.
    if (!tdv::ui::guarded([this, &lines] {
            if (lines.isEditing())
                lines.post();
            else
                afterLineChange();
            // The current line is posted or recalculated before the new line is appended.
            lines.append();
        }))
        return false;
    // Focus goes to the article column, or -1 when the columns have none.
    int column = 0;
    while (column < spec_.lineColumns.size() &&
           spec_.lineColumns[column].field.compare(spec_.articleField, Qt::CaseInsensitive) != 0)
        ++column;
    grid_->focusEditor(column < spec_.lineColumns.size() ? column : -1);
    return true;
}

bool DocumentWindow::openNew()
{
    // bind() runs even when opening failed, so the display matches whatever state the edit is left
    // in.
    dropView();
    const bool ok = tdv::ui::guarded([this] { startNew(); });
    bind();
    return ok;
}

bool DocumentWindow::openDocument(const QVariant &key)
{
    dropView();
    const bool ok = tdv::ui::guarded([this, &key] { startEdit(key); });
    bind();
    return ok;
}

bool DocumentWindow::pickArticle()
{
    // A cancelled picker returns false.
    if (!edit_->isOpen() || !spec_.kind->hasLines() || !articlePicker)
        return false;
    const std::optional<QString> code = articlePicker();
    if (!code)
        return false;
    // When set, the articleChosen hook takes over writing the line.
    if (hooks.articleChosen)
        return tdv::ui::guarded([this, &code] { hooks.articleChosen(*code); });
    return tdv::ui::guarded([this, &code] {
        tdv::db::Table &lines = edit_->lines();
        // The code goes into the current line. When no line is being edited, an empty grid gets a
        // first line appended, and otherwise the current line is put into edit.
        if (!lines.isEditing()) {
            if (lines.isEmpty())
                lines.append();
            else
                lines.edit();
        }
        lines.fieldByName(spec_.articleField)->setAsString(*code);
    });
}

bool DocumentWindow::deleteLine()
{
    if (!edit_->isOpen() || !spec_.kind->hasLines() || edit_->lines().isEmpty())
        return false;
    return tdv::ui::guarded([this] {
        tdv::db::Table &lines = edit_->lines();
        // A pending edit is cancelled first; an appended line that was never posted is dropped by
        // this and nothing else is deleted.
        if (lines.isEditing())
            lines.cancel();
        if (!lines.isEmpty())
            lines.deleteRecord();
    });
}

bool DocumentWindow::save()
{
    if (!edit_->isOpen())
        return false;
    QString number;
    const bool ok = tdv::ui::guarded([this, &number] {
        // Values still in the editors are pushed into the datasets before the hook and the commit
        // read them.
        headerSource_->updateRecord();
        linesSource_->updateRecord();
        if (hooks.beforeSave)
            hooks.beforeSave(*edit_);
        number = commit();
    });
    // bind() and hooks.saved run only after a successful commit; a failure leaves the edit open.
    if (ok)
        bind();
    if (ok && hooks.saved)
        hooks.saved(number);
    return ok;
}

void DocumentWindow::cancel()
{
    // Read before rollback, which may change it.
    const bool wasNew = edit_->isNew();
    tdv::ui::guarded([this] { rollback(); });
    bind();
    cancelled(wasNew);
}

void DocumentWindow::cancelled(bool wasNew)
{
    // A browsing window shows the stored document again, or the last one when it is gone.
    // Otherwise cancelling a new document closes the window.
    if (commands_) {
        if (!showStored(shown_))
            step(2);
    } else if (wasNew) {
        reject();
    }
}

bool DocumentWindow::canClose()
{
    // The question is asked only while editing and when the spec gives it a key; a No keeps the
    // window open.
    if (edit_->isOpen() && !spec_.leaveQuestion.key.isEmpty()) {
        tdv::ui::warningBeep();
        if (!asked(text("strstrWarning", "Attention"), text(spec_.leaveQuestion), tdv::ui::Icon::Warning))
            return false;
    }
    // Closing ends the edit: what is unsaved is dropped and the locks go.
    dropView();
    tdv::ui::guarded([this] { finish(); });
    return true;
}
