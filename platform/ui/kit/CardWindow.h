#pragma once
// The frame of a card: data-aware controls (or plain ones) laid out in form
// rows, on tab pages when the card has several, and OK / Cancel mapped to the
// record: OK validates, stores the unbound values, posts the record being
// edited, applies, and closes with mrOk; Cancel (or Escape) cancels the edit
// and closes with mrCancel.
//
//   class TfmUnite : public tdv::ui::kit::CardWindow {
//   public:
//       TfmUnite(QWidget *owner, tdv::ui::DataSource *ds) : CardWindow(owner, "TfmUnite", ds) {
//           rows().add("lblCode", "Code :", new tdv::ui::DBEdit(ds, "Code_UM", this, "edCode"));
//           rows().add("lblNom", "Unité :", new tdv::ui::DBEdit(ds, "Unite_Mesure", this, "edNom"));
//           addStandardButtons();
//           translate();
//       }
//   protected:
//       bool validate() override { return !field("Unite_Mesure").isEmpty(); }
//   };
//
// A card whose controls are not bound writes its values in apply().
//
// A card that stays open on its record (consultation, creation,
// modification, with its own Create / Modify / Save / Cancel commands) uses
// the mode machine: it declares which controls work in which mode, the
// captions of the modes, the table its records live in (locked from Create
// or Modify to Save or Cancel) and, for plain controls, which field each
// one shows (bound controls). See docs/architecture.md, "The card's modes".

#include "platform/db/Database.h"
#include "platform/ui/Form.h"
#include "platform/ui/kit/FormRows.h"

#include <QSqlDatabase>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTabWidget;
class QVBoxLayout;

namespace tdv::db {
class DataSet;
}
namespace tdv::ui {
class DataSource;
}

namespace tdv::ui::kit {

// A card's mode: the state of its record. Consultation is browse,
// creation insert, modification edit.
enum class CardMode { Consultation, Creation, Modification };

// The modes in which a control works (or-ed).
enum CardModes : unsigned {
    InConsultation = 1,
    InCreation = 2,
    InModification = 4,
    InEditing = InCreation | InModification,
    InEveryMode = InConsultation | InEditing
};

// How a bound control holds its field's value.
enum class BoundAs {
    Value,   // as the control shows it
    Trimmed, // text without spaces around
    Code     // a combo box's item data as an integer code, 0 for none
};

class CardWindow : public Form {
    Q_OBJECT
public:
    CardWindow(QWidget *owner, const QString &systemName, DataSource *source = nullptr);
    ~CardWindow() override;

    DataSource *source() const { return source_; }
    void setDataSource(DataSource *source) { source_ = source; }
    db::DataSet *dataSet() const;

    // The rows of the card's single page (created on first use; a card with
    // pages uses addPage instead).
    FormRows &rows();
    // The tab pages ("PageControl1" unless named otherwise on first use).
    QTabWidget *pages(const QString &objectName = QStringLiteral("PageControl1"));
    // A new tab page laid out in rows.
    FormRows addPage(const QString &pageName, const QString &title);
    // The card's main layout: pages or rows go in it, then the button row.
    QVBoxLayout *mainLayout() const { return layout_; }

    // cmdHelp (left, when a help action is given), cmdOk and cmdCancel.
    void addStandardButtons(std::function<void()> help = {});
    QPushButton *okButton() const { return ok_; }
    QPushButton *cancelButton() const { return cancel_; }

    // What OK and Cancel run (the buttons call them).
    void ok();
    void cancel();
    // Escape and the close button cancel the edit too.
    void reject() override;

    // ---- the mode machine ---------------------------------------------------
    // The card's mode: the state of its data source's record while that one
    // is being edited, else the mode the card entered.
    CardMode mode() const;
    bool isEditing() const { return mode() != CardMode::Consultation; }

    // The caption of each mode: the title label's text when the card has
    // one, else the window's title; an empty caption leaves it as it is.
    void setModeCaptions(const QString &consultation, const QString &creation, const QString &modification);
    void setCaptionLabel(QLabel *label) { captionLabel_ = label; }

    // The modes in which `control` works; `also` adds a condition of the
    // card (rows to show, the user's level...). Editing controls (line
    // edits, memos) turn read-only outside their modes when `readOnly`,
    // every other control is disabled.
    void enableIn(QWidget *control, unsigned modes, std::function<bool()> also = {});
    void writableIn(QWidget *control, unsigned modes, std::function<bool()> also = {});
    // Applies the declarations again (after the record or a condition changed).
    void applyModeControls();
    // The caption, the controls and the card's own looks of the current
    // mode, applied again.
    void refreshMode() { enterMode(mode()); }
    // Takes the card's captions from the store now and at every language
    // change, runs `retranslate` (the texts the card computes: its mode
    // captions, its questions) now and at each change, and applies the
    // current mode.
    void translateCard(std::function<void()> retranslate);

    // The two wrong-mode refusals: warning beep, "Information" box (or
    // `caption`), silent abort. The card's wording of the consultation text
    // may differ ("Veuillez effectuer ..."); both are read from the card's
    // section of the translation store.
    void requireConsultation(const QString &caption = {});
    void requireEditing(const QString &caption = {});
    void setConsultationWording(const QString &french) { consultationWording_ = french; }

    // The table the card's records live in, write-locked from Create or
    // Modify to Save or Cancel (or the card's closing) so that no other
    // workstation changes it meanwhile; `display` names it in the refusal.
    // Several calls lock several tables; `when` leaves one out while false.
    void lockWhileEditing(db::Database *database, const QString &table, const QString &display,
                          std::function<bool()> when = {});

    // Enters creation or modification: takes the locks (a refusal shows the
    // busy-table box and ends the command, nothing changed), puts the data
    // source's record in insert or edit state when the card edits it, sets
    // the mode, its caption and its controls.
    void beginCreation();
    void beginModification();
    // Before a save: the locks are still the card's. A lock lost meanwhile
    // (the server connection broke, another workstation took the table)
    // gives one box saying so and ends the save with nothing written; the
    // card stays in its mode with what the user typed.
    void checkLocksHeld();
    // Back to consultation (after a save or a cancel): the locks released,
    // the data source's edit cancelled if still open.
    void endEditing();
    // The question asked before the card closes in creation or
    // modification; Yes cancels (onCancelEditing) and closes.
    void setLeaveQuestion(const QString &caption, const QString &question, Icon icon = Icon::Warning);
    // What cancelling an edit does beyond endEditing() (the card shows its
    // record again...): run by the closing of a card in edition.
    std::function<void()> onCancelEditing;

    // ---- bound controls ----------------------------------------------------------
    // `control` (line edit, memo, check box, combo box, date edit, spin box)
    // shows `field` of the card's record.
    void bind(QWidget *control, const QString &field, BoundAs as = BoundAs::Value);
    // Each bound control takes its field's value of the data source's
    // current record (empty or the data set empty: clearBound()).
    void showRecord(const db::DataSet &record);
    // Empties every bound control (combo boxes on their first item, dates
    // today).
    void clearBound();
    // The bound controls' values by field name, as the data layer stores them.
    QVariantMap boundValues() const;

protected:
    // False keeps the card open (the card says why); nothing is written.
    virtual bool validate() { return true; }
    // Before the post: the values of unbound controls go into the record.
    virtual void storeValues() {}
    // After the record is posted: what the card writes beyond its bound
    // controls (cached updates, settings, unbound values).
    virtual void apply() {}
    // After every change of mode (the card's own looks).
    virtual void modeChanged(CardMode) {}
    // The close query: a card in edition asks first.
    bool canClose() override;

private:
    struct ModeControl {
        QWidget *control = nullptr;
        unsigned modes = 0;
        bool readOnly = false;
        std::function<bool()> also;
    };
    struct LockedTable {
        db::Database *database = nullptr;
        QString table;
        QString display;
        std::function<bool()> when;
    };
    struct HeldLock {
        db::TableLockGuard guard;
        db::Database *database = nullptr;
        QString table;
        QString display;
        // On the server: the connection the lock was taken on, kept so that
        // a connection made again after a loss is told from it.
        QSqlDatabase connection;
    };
    static QSqlDatabase serverConnection(db::Database &database);
    static bool interrupted(const HeldLock &lock);
    struct Binding {
        QWidget *control = nullptr;
        QString field;
        BoundAs as = BoundAs::Value;
    };

    void enterMode(CardMode mode);
    void takeLocks();
    void releaseLocks();

    DataSource *source_ = nullptr;
    QVBoxLayout *layout_ = nullptr;
    std::optional<FormRows> rows_;
    QTabWidget *pages_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *cancel_ = nullptr;

    CardMode mode_ = CardMode::Consultation;
    QString captions_[3];
    QLabel *captionLabel_ = nullptr;
    std::vector<ModeControl> modeControls_;
    QString consultationWording_;
    std::vector<LockedTable> lockedTables_;
    std::vector<HeldLock> held_;
    QString leaveCaption_, leaveQuestion_;
    Icon leaveIcon_ = Icon::Warning;
    std::vector<Binding> bindings_;
};

} // namespace tdv::ui::kit
