/*
 * A record card: a dialog whose mode (consultation, creation, modification) follows its data set's
 * state, with table locks taken on entering editing. Controls go in rows or tabbed pages placed
 * first in the main layout, above the OK and Cancel buttons. Controls registered with enableIn or
 * writableIn are switched on or off by enterMode for each mode. beginCreation and
 * beginModification take the locks and then put the data set into insert or edit, while endEditing
 * cancels and releases them. ok() validates, stores, writes any pending control text and posts,
 * then applies and closes with mrOk. Controls registered with bind are filled by showRecord and
 * read back by boundValues as a map keyed by field name.
 */
#include "platform/ui/kit/CardWindow.h"

#include "platform/db/Errors.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/TableBusy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tdv::ui::kit {

CardWindow::CardWindow(QWidget *owner, const QString &systemName, DataSource *source)
    : Form(owner, systemName), source_(source), layout_(new QVBoxLayout(this))
{
}

CardWindow::~CardWindow() = default;

// Null when the card has no data source; every caller below tests for it, so a card without data
// runs the mode machine on mode_ alone.
db::DataSet *CardWindow::dataSet() const
{
    return source_ ? source_->dataSet() : nullptr;
}

FormRows &CardWindow::rows()
{
    // Built on the first call only; the page takes position 0 and stretch 1, so it comes first in
    // layout_ and takes the spare height.
    if (!rows_) {
        auto *page = new QWidget(this);
        layout_->insertWidget(0, page, 1);
        rows_.emplace(page);
        rows_->layout()->setContentsMargins(0, 0, 0, 0);
    }
    return *rows_;
}

QTabWidget *CardWindow::pages(const QString &objectName)
{
    // objectName is used only on the first call; later calls return the existing tab widget
    // whatever name they pass.
    if (!pages_) {
        pages_ = named(new QTabWidget(this), objectName);
        layout_->insertWidget(0, pages_, 1);
    }
    return pages_;
}

FormRows CardWindow::addPage(const QString &pageName, const QString &title)
{
    return FormRows::tab(pages(), pageName, title);
}

void CardWindow::addStandardButtons(std::function<void()> help)
{
    // An empty help function adds no help button.
    if (help) {
        QPushButton *cmdHelp = addButton(QStringLiteral("cmdHelp"), QStringLiteral("&Aide"));
        // The help button sits at the left, before the row's stretch.
        buttonRow()->removeWidget(cmdHelp);
        buttonRow()->insertWidget(0, cmdHelp);
        connectAction(cmdHelp, &QPushButton::clicked, this, [help] { help(); });
    }
    // OK and Cancel carry no modal result, so a click alone never closes the window: ok() and
    // cancel() decide, and connectAction turns their refusals and errors into boxes while the
    // window stays open.
    ok_ = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    ok_->setDefault(true);
    cancel_ = addButton(QStringLiteral("cmdCancel"), QStringLiteral("A&nnuler"));
    connectAction(ok_, &QPushButton::clicked, this, [this] { ok(); });
    connectAction(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
}

void CardWindow::ok()
{
    // A false from validate returns before anything is stored or posted.
    if (!validate())
        return;
    storeValues();
    if (db::DataSet *ds = dataSet(); ds && ds->isEditing()) {
        // A control still holding a typed value writes it first.
        source_->updateRecord();
        // apply runs only after the post succeeds, because a throwing post ends ok() before it.
        ds->post();
    }
    apply();
    setModalResult(mrOk);
}

void CardWindow::cancel()
{
    reject();
}

void CardWindow::reject()
{
    // With a leave question set, the edit is left as it is here, so canClose can ask first and end
    // editing only on Yes.
    if (db::DataSet *ds = dataSet(); ds && ds->isEditing() && leaveQuestion_.isEmpty())
        ds->cancel();
    Form::reject();
}

// ---- the mode machine ------------------------------------------------------------------------

CardMode CardWindow::mode() const
{
    // The data set's state wins: insert reads as Creation and edit as Modification; any other
    // state falls back to mode_, as last set by enterMode.
    if (const db::DataSet *ds = dataSet()) {
        if (ds->state() == db::DataSetState::Insert)
            return CardMode::Creation;
        if (ds->state() == db::DataSetState::Edit)
            return CardMode::Modification;
    }
    return mode_;
}

void CardWindow::translateCard(std::function<void()> retranslate)
{
    // translate keeps retranslate for later language changes; calling it now, then refreshMode,
    // fills the computed texts and the mode caption at once.
    translate({}, retranslate);
    if (retranslate)
        retranslate();
    refreshMode();
}

void CardWindow::setModeCaptions(const QString &consultation, const QString &creation,
                                 const QString &modification)
{
    // Indexed by the mode's int value; an empty caption leaves the title or label unchanged in
    // enterMode.
    captions_[int(CardMode::Consultation)] = consultation;
    captions_[int(CardMode::Creation)] = creation;
    captions_[int(CardMode::Modification)] = modification;
}

void CardWindow::enableIn(QWidget *control, unsigned modes, std::function<bool()> also)
{
    modeControls_.push_back({control, modes, false, std::move(also)});
}

// Read-only mode affects only QLineEdit and QPlainTextEdit; any other widget registered here is
// enabled or disabled instead.
void CardWindow::writableIn(QWidget *control, unsigned modes, std::function<bool()> also)
{
    modeControls_.push_back({control, modes, true, std::move(also)});
}

void CardWindow::applyModeControls()
{
    // modes is a bit mask with bit 1 << int(mode) for each mode it covers; a control is on when
    // the bit of the current mode is set and its also() check, if any, returns true.
    const unsigned current = 1u << int(mode());
    for (const ModeControl &c : modeControls_) {
        const bool on = (c.modes & current) != 0 && (!c.also || c.also());
        if (auto *e = qobject_cast<QLineEdit *>(c.control); e && c.readOnly)
            e->setReadOnly(!on);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(c.control); m && c.readOnly)
            m->setReadOnly(!on);
        else
            c.control->setEnabled(on);
    }
}

void CardWindow::requireConsultation(const QString &caption)
{
    // refuseBox never returns: it throws the silent abort, so the caller's command stops here.
    // consultationWording_ replaces only the French fallback, and a stored text for the key still
    // wins.
    if (isEditing())
        refuseBox(caption.isEmpty() ? text("strstrInformation", QStringLiteral("Information")) : caption,
                  text("strmsgMustExecuteOnBrowseMode",
                       consultationWording_.isEmpty()
                           ? QStringLiteral("Vous devez effectuer cette opération en mode consultation.")
                           : consultationWording_));
}

void CardWindow::requireEditing(const QString &caption)
{
    if (!isEditing())
        refuseBox(caption.isEmpty() ? text("strstrInformation", QStringLiteral("Information")) : caption,
                  text("strmsgMustExecuteOnEDitInsertMode",
                       QStringLiteral("Vous devez effectuer cette opération en mode edition.")));
}

void CardWindow::lockWhileEditing(db::Database *database, const QString &table, const QString &display,
                                  std::function<bool()> when)
{
    lockedTables_.push_back({database, table, display, std::move(when)});
}

void CardWindow::takeLocks()
{
    // Releasing first keeps repeated beginCreation or beginModification calls from stacking locks.
    releaseLocks();
    for (const LockedTable &t : lockedTables_) {
        // Entries without a database, or whose when() returns false, take no lock.
        if (!t.database || (t.when && !t.when()))
            continue;
        try {
            // Each held lock keeps the server connection it was taken on, so that interrupted()
            // can compare later.
            held_.push_back({db::TableLockGuard(*t.database, t.table), t.database, t.table, t.display,
                             serverConnection(*t.database)});
        } catch (const db::EngineError &e) {
            // Every lock already taken is given back before any report, so a failure leaves none
            // held; engine errors other than a busy table are rethrown after this release.
            releaseLocks();
            if (e.code() != db::ErrorCode::TableBusy)
                throw;
            showTableBusy(t.display);
            // The refusal ends the command, so beginCreation or beginModification never reaches
            // insert or edit.
            abortSilently();
        }
    }
}

void CardWindow::releaseLocks()
{
    held_.clear(); // each guard gives its lock back, never throwing
}

QSqlDatabase CardWindow::serverConnection(db::Database &database)
{
    // A lock on a file ends only with this process; a lock on the server
    // ends with the connection, which the next call makes again.
    return database.engine() == db::Engine::PostgreSQL ? database.connection() : QSqlDatabase();
}

bool CardWindow::interrupted(const HeldLock &lock)
{
    // A guard that is no longer held, or a database that no longer reports the write lock, counts
    // as interrupted.
    if (!lock.guard.held() || !lock.database->holdsWriteLock(lock.table))
        return true;
    if (!lock.connection.isValid())
        return false;
    try {
        // Taken back after a loss, the lock was free for a while: another
        // workstation may have changed the record meanwhile.
        return lock.database->connection().driver() != lock.connection.driver();
    } catch (const db::EngineError &) {
        return true; // the server does not answer yet
    }
}

void CardWindow::checkLocksHeld()
{
    // The first interrupted lock ends the check in refuseBox after one attempt to retake it; later
    // locks are not examined in this call.
    for (HeldLock &h : held_) {
        if (!interrupted(h))
            continue;
        // Interrupted: nobody may write on the strength of this lock. Take it
        // afresh; either way this save writes nothing.
        h.guard.release();
        // taken chooses the message: retaken (the record may have changed meanwhile) or now held
        // by another workstation. A failed retake leaves the guard released and the old connection
        // stored.
        bool taken = false;
        try {
            h.guard = db::TableLockGuard(*h.database, h.table);
            h.connection = serverConnection(*h.database);
            taken = true;
        } catch (const db::EngineError &) {
        }
        // The frame's own texts, the same in every card.
        const Texts frame(QStringLiteral("CardWindow"));
        refuseBox(frame("strstrAttention", QStringLiteral("Attention")),
                  taken
                      ? frame("strmsgLockLostAndTaken",
                              QStringLiteral("La connexion à la base de données a été perdue pendant la "
                                             "modification (table : %1).\rLa table est de nouveau réservée, "
                                             "mais un autre poste a pu modifier la fiche entre-temps.\rRien "
                                             "n'a été enregistré ; votre saisie est conservée : vérifiez-la "
                                             "puis sauvegardez de nouveau."))
                            .arg(h.display.trimmed())
                      : frame("strmsgLockLostToOther",
                              QStringLiteral("La réservation de la table %1 a été perdue et un autre poste "
                                             "l'utilise maintenant.\rRien n'a été enregistré ; votre saisie "
                                             "est conservée : sauvegardez plus tard ou annulez."))
                            .arg(h.display.trimmed()),
                  Icon::Warning);
    }
}

void CardWindow::enterMode(CardMode mode)
{
    // mode_ is set before the controls are updated, because mode() falls back to it when the data
    // set is neither inserting nor editing.
    mode_ = mode;
    const QString &caption = captions_[int(mode)];
    if (!caption.isEmpty()) {
        if (captionLabel_)
            captionLabel_->setText(caption);
        else
            setWindowTitle(caption);
    }
    applyModeControls();
    modeChanged(mode);
}

void CardWindow::beginCreation()
{
    // Locks come before insert, so a busy table refuses before the data set changes state.
    takeLocks();
    if (db::DataSet *ds = dataSet())
        ds->insert();
    enterMode(CardMode::Creation);
}

void CardWindow::beginModification()
{
    takeLocks();
    if (db::DataSet *ds = dataSet())
        ds->edit();
    enterMode(CardMode::Modification);
}

void CardWindow::endEditing()
{
    // The edit is cancelled before the locks are given back, then mode_ returns to Consultation.
    if (db::DataSet *ds = dataSet(); ds && ds->isEditing())
        ds->cancel();
    releaseLocks();
    enterMode(CardMode::Consultation);
}

void CardWindow::setLeaveQuestion(const QString &caption, const QString &question, Icon icon)
{
    leaveCaption_ = caption;
    leaveQuestion_ = question;
    leaveIcon_ = icon;
}

bool CardWindow::canClose()
{
    // With no question set, or when not editing, the window closes without asking.
    if (leaveQuestion_.isEmpty() || !isEditing())
        return true;
    warningBeep();
    // Any answer but Yes keeps the window open and the edit intact. On Yes, onCancelEditing, when
    // set, runs instead of endEditing.
    if (messageBox(leaveCaption_, leaveQuestion_, leaveIcon_, Buttons::YesNo) != mrYes)
        return false;
    if (onCancelEditing)
        onCancelEditing();
    else
        endEditing();
    return true;
}

// ---- bound controls -------------------------------------------------------------------------

void CardWindow::bind(QWidget *control, const QString &field, BoundAs as)
{
    bindings_.push_back({control, field, as});
}

void CardWindow::clearBound()
{
    // Each type has its own default: empty text, unchecked, the first combo item, today, or zero.
    // Other widget types are left untouched.
    for (const Binding &b : bindings_) {
        if (auto *e = qobject_cast<QLineEdit *>(b.control))
            e->clear();
        else if (auto *m = qobject_cast<QPlainTextEdit *>(b.control))
            m->clear();
        else if (auto *c = qobject_cast<QCheckBox *>(b.control))
            c->setChecked(false);
        else if (auto *box = qobject_cast<QComboBox *>(b.control))
            box->setCurrentIndex(0);
        else if (auto *d = qobject_cast<QDateEdit *>(b.control))
            d->setDate(QDate::currentDate());
        else if (auto *n = qobject_cast<QDoubleSpinBox *>(b.control))
            n->setValue(0);
        else if (auto *i = qobject_cast<QSpinBox *>(b.control))
            i->setValue(0);
    }
}

void CardWindow::showRecord(const db::DataSet &record)
{
    clearBound();
    // An inactive or empty record leaves every control at the defaults above, as does a field
    // missing from the record for its own control.
    if (!record.isActive() || record.isEmpty())
        return;
    for (const Binding &b : bindings_) {
        const db::Field *f = record.findField(b.field);
        if (!f)
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(b.control))
            e->setText(f->asString());
        else if (auto *m = qobject_cast<QPlainTextEdit *>(b.control))
            m->setPlainText(f->asString());
        else if (auto *c = qobject_cast<QCheckBox *>(b.control))
            c->setChecked(f->asBoolean());
        else if (auto *box = qobject_cast<QComboBox *>(b.control)) {
            // Combo items are matched on their item data against the field's text. For example,
            // data "3" at index 2 selects index 2, while an absent "9" selects index 0.
            const int i = box->findData(f->asString());
            box->setCurrentIndex(i < 0 ? 0 : i);
        } else if (auto *d = qobject_cast<QDateEdit *>(b.control))
            d->setDate(f->asDate());
        else if (auto *n = qobject_cast<QDoubleSpinBox *>(b.control))
            n->setValue(f->asFloat());
        else if (auto *i = qobject_cast<QSpinBox *>(b.control))
            i->setValue(f->asInteger());
    }
}

QVariantMap CardWindow::boundValues() const
{
    QVariantMap out;
    for (const Binding &b : bindings_) {
        QVariant v;
        if (auto *e = qobject_cast<QLineEdit *>(b.control))
            v = b.as == BoundAs::Trimmed ? e->text().trimmed() : e->text();
        else if (auto *m = qobject_cast<QPlainTextEdit *>(b.control))
            v = b.as == BoundAs::Trimmed ? m->toPlainText().trimmed() : m->toPlainText();
        else if (auto *c = qobject_cast<QCheckBox *>(b.control))
            v = c->isChecked();
        else if (auto *box = qobject_cast<QComboBox *>(b.control)) {
            const QString data = box->currentData().toString();
            // With BoundAs::Code the data becomes an int, so "12" gives 12, and both an empty text
            // and a non-numeric one give 0; otherwise the string is kept as it is.
            v = b.as == BoundAs::Code ? QVariant(data.isEmpty() ? 0 : data.toInt()) : QVariant(data);
        } else if (auto *d = qobject_cast<QDateEdit *>(b.control))
            v = d->date();
        else if (auto *n = qobject_cast<QDoubleSpinBox *>(b.control))
            v = n->value();
        else if (auto *i = qobject_cast<QSpinBox *>(b.control))
            v = i->value();
        // A control of an unhandled type still adds its field with an invalid QVariant; a field
        // bound twice keeps the value of the last control, since insert replaces.
        out.insert(b.field, v);
    }
    return out;
}

} // namespace tdv::ui::kit
