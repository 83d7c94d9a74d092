#pragma once
// The frame of every commercial document window: a header panel of labelled
// fields, the lines grid with the article picker, a totals panel bound to
// header fields, and Save / Cancel. The document is edited through the data
// layer's DocumentEdit: opening takes the kind's locks and closing the window
// releases them (one guard), Save writes number, header, lines, taxes and
// pending stock as one unit of work, Cancel drops every change.
//
//   DocumentWindowSpec spec;
//   spec.kind = tdv::data::documentKind(u"BL");
//   spec.systemName = "TfmLivraison";
//   spec.caption = "Bon de livraison";
//   spec.header = {{"lblClient", "Client :", "Code_Client", "client"},   // a lookup on the "client" picker
//                  {"lblDate", "Date :", "Date_Livraison"}};
//   spec.lineColumns = {{"Code_article", "Article", 110}, {"Qte_livree", "Quantité", 70, "0.00"}};
//   spec.totals = {{"lblTotal", "Total HT :", "Total_ht"}};
//   spec.numberPrefix = "BL";
//   auto *w = new DocumentWindow(owner, *DataModule1, spec);
//   w->hooks.lineAdded = [](tdv::db::DataSet &line) { line.fieldByName("Qte_livree")->setAsFloat(1); };
//   if (w->openNew()) w->execute();
//
// The hooks are where each document adds what is its own (prices of a new
// line, totals, checks before saving, work inside the save's transaction).
// The kind's line rules (tdv::data::lineRules) run on the lines the frame
// edits; the totals hook runs after each line change and after each typed
// value of a line.

#include "datalayer/documents/DocumentService.h"
#include "datalayer/schema/DocumentKind.h"
#include "platform/ui/Form.h"
#include "platform/ui/kit/Columns.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class TDataModule1;

namespace tdv::ui {
class DataGrid;
class DataSource;
namespace kit {
class FormRows;
}
} // namespace tdv::ui

struct DocumentWindowSpec {
    struct Field {
        QString labelName; // the label's system name (translation key "<name>.Caption")
        QString text;      // French label
        QString field;     // header field
        QString picker;    // catalogue entry of a lookup field ("client"); empty: a plain edit
    };
    const tdv::data::DocumentKind *kind = nullptr;
    QString systemName; // the window's system name and translation section
    QString caption;
    QList<Field> header;
    QList<tdv::ui::kit::Column> lineColumns;
    QString articleField = QStringLiteral("Code_article"); // filled by the article picker
    // Enter on this column of a line appends the next line (empty: Enter
    // does nothing of the frame's).
    QString quantityField;
    QList<Field> totals;  // header fields shown read-only
    QString numberPrefix; // prefix of numbers taken from the counter
    // The window's caption in each mode: its translation key (section
    // systemName) and French text.
    struct Caption {
        QString key, text;
    };
    Caption browseCaption, createCaption, modifyCaption;
    // Controls (object names) enabled only in consultation, only while the
    // document is created or modified.
    QStringList browseControls, editControls;
    // Calculated fields of the lines a stored document shows in consultation.
    std::function<void(tdv::db::Table &)> viewLines;
};

class DocumentWindow : public tdv::ui::Form {
public:
    DocumentWindow(QWidget *owner, TDataModule1 &dm, DocumentWindowSpec spec);
    ~DocumentWindow() override;

    // Consultation while no document is edited; creation of a new one;
    // modification of a stored one.
    enum class Mode { Consultation, Creation, Modification };
    Mode mode() const;

    // Consultation of the stored document `key` of the kind, read only, no
    // lock; false while a document is edited or when there is none.
    bool showStored(const QVariant &key);
    // Navigation over the stored documents in key order: -2 first, -1 prior,
    // 1 next, 2 last (consultation).
    void step(int where);
    QVariant shownKey() const { return shown_; }

    // Opening takes the kind's locks; a refusal (another workstation is
    // editing this kind, no such document) is reported and gives false.
    bool openNew();
    bool openDocument(const QVariant &key);

    // Saves as one unit of work; false when refused (reported, every change
    // kept for another try).
    bool save();
    // Drops every change; a new document never saved closes the window.
    void cancel();

    struct Hooks {
        std::function<void(tdv::db::DataSet &line)> lineAdded;      // a new line's own values
        std::function<void(tdv::data::DocumentEdit &)> recalculate; // after a line is posted or deleted
        std::function<void(tdv::data::DocumentEdit &)> beforeSave;  // checks; throw to refuse
        std::function<void(tdv::data::DocumentEdit &)> insideSave;  // inside the save's transaction
        std::function<void(const QString &number)> saved;
        // A chosen or scanned article; empty: the code goes into the current line.
        std::function<void(const QString &code)> articleChosen;
    } hooks;

    tdv::data::DocumentEdit &edit() const { return *edit_; }
    tdv::ui::DataSource *headerSource() const { return headerSource_; }
    tdv::ui::DataSource *linesSource() const { return linesSource_; }
    tdv::ui::DataGrid *linesGrid() const { return grid_; }
    tdv::ui::kit::FormRows &headerRows() const { return *headerRows_; }
    // The article picker: the chosen code goes into the current line (a new
    // line when there is none). False when the user cancelled.
    bool pickArticle();
    // "Annuler ligne": the current line leaves the document being edited
    // (nothing is written before the save). False when there is none.
    bool deleteLine();
    // Enter on the quantity column: the line is posted, a new line appended
    // with its article cell open, the totals recomputed. False when the
    // document is not being edited or the line was refused (told).
    bool nextLine();
    // The picker the article button uses (default: the catalogue's "article").
    std::function<std::optional<QString>()> articlePicker;

protected:
    bool canClose() override;

    // A document whose unit of work is its own (its checks, numbering and
    // payments) hands the frame its edit and overrides the steps below; each
    // step throws to refuse, after showing why (tdv::abortSilently).
    void useEdit(tdv::data::DocumentEdit &edit);
    virtual void startNew();
    virtual void startEdit(const QVariant &key);
    virtual QString commit(); // the document's number
    virtual void rollback();
    virtual void finish(); // ends the edit: unsaved changes dropped, locks released
    // The document's datasets were bound again (opened, saved, cancelled).
    virtual void rebound() {}
    // After a cancel; by default a new document never saved closes the window.
    virtual void cancelled(bool wasNew);

    // The stored document shown in consultation (null: none).
    tdv::data::DocumentView *view() const { return view_.get(); }
    // The document to show once the edit ends (a saved one).
    void setShownKey(const QVariant &key) { shown_ = key; }
    // Drops the view before a unit of work on its rows; rebinding (or
    // showStored) reads it again.
    void dropView();
    // After the shown document was deleted: the one before it, else the
    // first; none: the card is empty.
    void showAfterRemoval(const QVariant &removedKey);
    // The two wrong-mode refusals: told to the user, false.
    bool inConsultation();
    bool inEdition();
    // The mode's caption on the window (and on `label`), the declared
    // controls enabled for the mode.
    void showMode(QLabel *label = nullptr);
    // A text of the window's translation section.
    QString text(const char *key, const char *french) const;

    QWidget *headerPanel() const { return headerPanel_; }
    QWidget *totalsPanel() const { return totalsPanel_; }
    const DocumentWindowSpec &spec() const { return spec_; }
    TDataModule1 &dataModule() const { return dm_; }

private:
    void bind();
    void afterLineChange();
    // A typed value of a line: the totals follow once the edit in hand is
    // done (queued, so that a field's own rules finish first).
    void lineFieldChanged();

    TDataModule1 &dm_;
    DocumentWindowSpec spec_;
    std::unique_ptr<tdv::data::DocumentEdit> ownEdit_;
    tdv::data::DocumentEdit *edit_ = nullptr;
    std::unique_ptr<tdv::ui::kit::FormRows> headerRows_;
    tdv::ui::DataSource *headerSource_ = nullptr;
    tdv::ui::DataSource *linesSource_ = nullptr;
    tdv::ui::DataGrid *grid_ = nullptr;
    QWidget *headerPanel_ = nullptr;
    QWidget *totalsPanel_ = nullptr;
    bool recalculationQueued_ = false;
    std::unique_ptr<tdv::data::DocumentView> view_;
    QVariant shown_;
};
