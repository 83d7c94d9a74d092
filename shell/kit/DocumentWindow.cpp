#include "shell/kit/DocumentWindow.h"

#include "datalayer/TDataModule1.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/kit/Pickers.h"

#include <QHBoxLayout>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using tdv::ui::DataSource;

DocumentWindow::DocumentWindow(QWidget *owner, TDataModule1 &dm, DocumentWindowSpec spec)
    : Form(owner, spec.systemName), dm_(dm), spec_(std::move(spec))
{
    Q_ASSERT(spec_.kind);
    ownEdit_ = std::make_unique<tdv::data::DocumentEdit>(dm_, *spec_.kind);
    edit_ = ownEdit_.get();
    setWindowTitle(spec_.caption);
    headerSource_ = new DataSource(nullptr, this, QStringLiteral("dsHeader"));
    linesSource_ = new DataSource(nullptr, this, QStringLiteral("dsLines"));

    auto *layout = new QVBoxLayout(this);

    // Header panel: one labelled row per field, a lookup where the field
    // names a catalogue entry.
    headerPanel_ = tdv::ui::named(new QWidget(this), QStringLiteral("pnlHeader"));
    headerRows_ = std::make_unique<tdv::ui::kit::FormRows>(headerPanel_);
    for (const DocumentWindowSpec::Field &f : spec_.header) {
        const QString name = QStringLiteral("ed") + f.field;
        QWidget *control = nullptr;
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
    auto *lineBar = new QHBoxLayout;
    auto *pick = tdv::ui::named(new QToolButton(this), QStringLiteral("btnArticle"));
    pick->setText(QStringLiteral("Article…"));
    lineBar->addWidget(pick);
    auto *drop = tdv::ui::named(new QToolButton(this), QStringLiteral("btnDeleteLine"));
    drop->setText(QStringLiteral("Annuler ligne"));
    lineBar->addWidget(drop);
    lineBar->addStretch();
    layout->addLayout(lineBar);
    grid_ = new tdv::ui::DataGrid(linesSource_, this, QStringLiteral("gridLines"));
    tdv::ui::kit::setColumns(grid_, spec_.systemName, spec_.lineColumns);
    layout->addWidget(grid_, 1);
    articlePicker = [] { return pickCode(QStringLiteral("article")); };
    tdv::ui::connectAction(pick, &QToolButton::clicked, this, [this] { pickArticle(); });
    tdv::ui::connectAction(drop, &QToolButton::clicked, this, [this] { deleteLine(); });
    connect(linesSource_, &DataSource::dataChanged, this, [this](tdv::db::Field *f) {
        if (f)
            lineFieldChanged();
    });
    connect(grid_, &tdv::ui::DataGrid::enterPressed, this, [this] {
        const int column = grid_->currentColumn();
        if (!spec_.quantityField.isEmpty() && column >= 0 && column < spec_.lineColumns.size() &&
            spec_.lineColumns[column].field.compare(spec_.quantityField, Qt::CaseInsensitive) == 0)
            nextLine();
    });

    // Totals: header fields, read-only.
    totalsPanel_ = tdv::ui::named(new QWidget(this), QStringLiteral("pnlTotals"));
    tdv::ui::kit::FormRows totals(totalsPanel_);
    for (const DocumentWindowSpec::Field &f : spec_.totals)
        totals.add(
            f.labelName, f.text,
            new tdv::ui::DBText(headerSource_, f.field, totalsPanel_, QStringLiteral("txt") + f.field));
    layout->addWidget(totalsPanel_);

    QPushButton *saveButton = addButton(QStringLiteral("btnSave"), QStringLiteral("Enregistrer"));
    QPushButton *cancelButton = addButton(QStringLiteral("btnCancel"), QStringLiteral("Annuler"));
    tdv::ui::connectAction(saveButton, &QPushButton::clicked, this, [this] { save(); });
    tdv::ui::connectAction(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });

    translate();
}

DocumentWindow::~DocumentWindow()
{
    headerSource_->setDataSet(nullptr);
    linesSource_->setDataSet(nullptr);
}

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
    edit_->beforeCommit = hooks.insideSave;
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
    return tdv::i18n::message(spec_.systemName, QString::fromLatin1(key), QString::fromUtf8(french));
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

void DocumentWindow::showMode(QLabel *label)
{
    const bool browsing = mode() == Mode::Consultation;
    for (const QString &name : spec_.browseControls)
        if (auto *w = findChild<QWidget *>(name))
            w->setEnabled(browsing);
    for (const QString &name : spec_.editControls)
        if (auto *w = findChild<QWidget *>(name))
            w->setEnabled(!browsing);
    const DocumentWindowSpec::Caption &c = mode() == Mode::Consultation ? spec_.browseCaption
                                           : mode() == Mode::Creation   ? spec_.createCaption
                                                                        : spec_.modifyCaption;
    const QString caption =
        c.key.isEmpty() ? spec_.caption : text(c.key.toLatin1().constData(), c.text.toUtf8().constData());
    if (label)
        label->setText(caption);
    setWindowTitle(caption);
}

void DocumentWindow::dropView()
{
    headerSource_->setDataSet(nullptr);
    linesSource_->setDataSet(nullptr);
    view_.reset();
}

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

void DocumentWindow::step(int where)
{
    if (edit_->isOpen())
        return;
    QVariantList keys;
    if (!tdv::ui::guarded([&] { keys = tdv::data::documentKeys(edit_->database(), *spec_.kind); }))
        return;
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
    if (!showStored(next)) {
        dropView();
        bind();
    }
}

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
        rebound();
        return;
    }
    view_.reset();
    tdv::db::DataSet *header = &edit_->header();
    const bool lines = spec_.kind->hasLines();
    tdv::db::DataSet *lineSet = lines ? &edit_->lines() : nullptr;
    // The same datasets still open (a save or cancel that keeps the edit):
    // their hooks are in place already.
    if (header && headerSource_->dataSet() == header && linesSource_->dataSet() == lineSet) {
        rebound();
        return;
    }
    headerSource_->setDataSet(header);
    linesSource_->setDataSet(lineSet);
    if (!lines) {
        rebound();
        return;
    }
    tdv::db::Table &t = edit_->lines();
    // The service ties a new line to its document first; the window's own
    // values come after.
    const auto tie = t.afterInsert;
    t.afterInsert = [this, tie](tdv::db::DataSet &ds) {
        if (tie)
            tie(ds);
        if (hooks.lineAdded)
            hooks.lineAdded(ds);
    };
    t.afterPost = [this](tdv::db::DataSet &) { afterLineChange(); };
    t.afterDelete = [this](tdv::db::DataSet &) { afterLineChange(); };
    rebound();
}

void DocumentWindow::afterLineChange()
{
    if (hooks.recalculate)
        hooks.recalculate(*edit_);
}

void DocumentWindow::lineFieldChanged()
{
    if (recalculationQueued_ || !hooks.recalculate)
        return;
    recalculationQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            recalculationQueued_ = false;
            if (!edit_->isOpen() || !spec_.kind->hasLines())
                return;
            tdv::db::Table &lines = edit_->lines();
            if (lines.isEditing())
                tdv::ui::guarded([&lines] { lines.post(); }); // the post recomputes
            else
                tdv::ui::guarded([this] { afterLineChange(); });
        },
        Qt::QueuedConnection);
}

bool DocumentWindow::nextLine()
{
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
            lines.append();
        }))
        return false;
    int column = 0;
    while (column < spec_.lineColumns.size() &&
           spec_.lineColumns[column].field.compare(spec_.articleField, Qt::CaseInsensitive) != 0)
        ++column;
    grid_->focusEditor(column < spec_.lineColumns.size() ? column : -1);
    return true;
}

bool DocumentWindow::openNew()
{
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
    if (!edit_->isOpen() || !spec_.kind->hasLines() || !articlePicker)
        return false;
    const std::optional<QString> code = articlePicker();
    if (!code)
        return false;
    if (hooks.articleChosen)
        return tdv::ui::guarded([this, &code] { hooks.articleChosen(*code); });
    return tdv::ui::guarded([this, &code] {
        tdv::db::Table &lines = edit_->lines();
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
        headerSource_->updateRecord();
        linesSource_->updateRecord();
        if (hooks.beforeSave)
            hooks.beforeSave(*edit_);
        number = commit();
    });
    if (ok)
        bind();
    if (ok && hooks.saved)
        hooks.saved(number);
    return ok;
}

void DocumentWindow::cancel()
{
    const bool wasNew = edit_->isNew();
    tdv::ui::guarded([this] { rollback(); });
    bind();
    cancelled(wasNew);
}

void DocumentWindow::cancelled(bool wasNew)
{
    if (wasNew)
        reject();
}

bool DocumentWindow::canClose()
{
    // Closing ends the edit: what is unsaved is dropped and the locks go.
    dropView();
    tdv::ui::guarded([this] { finish(); });
    return true;
}
