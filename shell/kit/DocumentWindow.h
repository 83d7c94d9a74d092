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
//   spec.totals = {{"lblTotalHT", "Total HT :", "Total_ht", "0.00", "edTotalHT"}};
//   spec.printTitle = "Bon de livraison";                                  // "Bon de livraison BL0007" in
//   the queue spec.numberPrefix = "BL"; auto *w = new DocumentWindow(owner, *DataModule1, spec);
//   w->hooks.lineAdded = [](tdv::db::DataSet &line) { line.fieldByName("Qte_livree")->setAsFloat(1); };
//   if (w->openNew()) w->execute();
//
// The hooks are where each document adds what is its own (prices of a new
// line, totals, checks before saving, work inside the save's transaction).
// The kind's line rules (tdv::data::lineRules) run on the lines the frame
// edits; the recalculate hook and the declared totals run after each line
// change, after each typed value of a line and after setHeaderField.
//
// A card declared on the frame gets its consultation commands from
// addCommands() (first, prior, next, last, create, modify, delete, preview,
// print): deleting is hooks.remove, printing and queueing go through the
// kind's report module with the sources of hooks.reportSources.

#include "datalayer/documents/DocumentService.h"
#include "datalayer/routines/Refusal.h"
#include "datalayer/schema/DocumentKind.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDataModule1;

namespace tdv::report {
class ReportDataSource;
}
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
    // Header fields chosen from a catalogue pick-list only: a read-only box
    // (editName) showing the choice's name and its "…" button (buttonName).
    // The field stores the chosen key, or its name when storesName.
    struct Choice {
        QString labelName, text, field, entry, editName, buttonName;
        bool storesName = false;
    };
    QList<Choice> choices;
    QList<tdv::ui::kit::Column> lineColumns;
    QString articleField = QStringLiteral("Code_article"); // filled by the article picker
    // Enter on this column of a line appends the next line (empty: Enter
    // does nothing of the frame's).
    QString quantityField;
    // The totals panel: read-only figures, refreshed by the frame after
    // each line change or recalculation (see refreshTotals).
    struct Total {
        QString labelName; // the caption label's system name
        QString text;      // French caption
        QString field;     // a key of hooks.totals' values, else a header field
        QString format;    // number pattern (kit::RowTable::display); empty: the value's text
        QString name;      // the value label's object name; empty: "txt" + field
        bool emphasised = false;
    };
    QList<Total> totals;
    // Figures of the same kind shown in the header (addHeaderTotals puts
    // them in its rows).
    QList<Total> headerTotals;
    QString numberPrefix; // prefix of numbers taken from the counter
    // The queue's title of a document: this text, a blank and its number.
    QString printTitle;
    // The window's caption in each mode: its translation key (section
    // systemName) and French text.
    struct Caption {
        QString key, text;
    };
    Caption browseCaption, createCaption, modifyCaption;
    // Controls (object names) enabled only in consultation, only while the
    // document is created or modified (Save and Cancel always are).
    QStringList browseControls, editControls;
    // Controls enabled only in consultation with a stored document shown.
    QStringList shownControls;
    // Asked before closing while a document is edited (empty: closes at once).
    Caption leaveQuestion;
    // Asked before a stored document is duplicated.
    Caption duplicateQuestion;
    // Calculated fields of the lines a stored document shows in consultation.
    std::function<void(tdv::db::Table &)> viewLines;
    // The preview of a document (print mode 1) also offers "Mettre en file
    // d'attente" in its tool bar (tlbSpooler): the shown document is queued.
    bool queueFromPreview = false;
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
        // The values of the declared totals by field (empty: header fields).
        std::function<QVariantMap()> totals;
        // A double click on the total of `field`.
        std::function<void(const QString &field)> totalOpened;
        // Whether the header may change now (false: refused, told).
        std::function<bool()> mayChange;
        // Whether the lines are locked while edited (a blocked document):
        // no line entry then.
        std::function<bool()> linesLocked;
        // A scanned or typed bar code (addBarcodeEntry).
        std::function<void(const QString &barcode)> barcode;
        // After "Créer" opened a new document (the party's pick-list).
        std::function<void()> created;
        // Deletes the stored document `key` as one unit of work; throw to
        // refuse (after telling why).
        std::function<void(const QVariant &key)> remove;
        // Copies the stored document `key` as one unit of work: the copy's
        // key (shown then); throw to refuse (after telling why).
        std::function<QVariant(const QVariant &key)> duplicate;
        // The report sources of the stored document `key` put in `sources`;
        // the object returned keeps them alive (null: nothing to print).
        std::function<std::shared_ptr<void>(const QVariant &key,
                                            std::vector<tdv::report::ReportDataSource *> &sources)>
            reportSources;
    } hooks;

    tdv::data::DocumentEdit &edit() const { return *edit_; }
    tdv::ui::DataSource *headerSource() const { return headerSource_; }
    tdv::ui::DataSource *linesSource() const { return linesSource_; }
    tdv::ui::DataGrid *linesGrid() const { return grid_; }
    // The rows of the header's current column; nextHeaderColumn() starts
    // another column beside it (the rows added after go there).
    tdv::ui::kit::FormRows &headerRows() const { return *headerRows_; }
    void nextHeaderColumn();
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

    // The pick-list of the declared choice of `field` (creation and
    // modification, hooks.mayChange asked first): the chosen key (or name)
    // into the field. False when refused or cancelled.
    bool choose(const QString &field);
    // The pick-lists of choose(): a catalogue entry's chosen key.
    std::function<std::optional<QString>(const QString &entry)> codePicker;

    // The declared choices, and the header's totals, added to the header's
    // rows (where the window wants them, after its own rows).
    void addChoices();
    void addHeaderTotals();
    // A bar-code box in the header rows (edCodeBarre, shown while the
    // document is edited): Enter hands the code to hooks.barcode.
    void addBarcodeEntry();
    // The mode's caption in the header rows (lblMode; see showMode).
    void addModeLabel();
    // The buttons of consultation: navigation, create, modify, delete,
    // preview, print (object names btnFirst … btnImprimer), enabled in
    // consultation (modify, delete and print with a document shown), and
    // "Fermer" (cmdClose). The menus "&Opération" (mnOperation: Créer F2,
    // Modifier F3, Sauvegarder F4, Annuler F5, Dupliquer F6, Supprimer,
    // Fermer Ctrl+F) and "&Impression" (mnImpression: Aperçu, Imprimer,
    // Mettre en file d'attente) run the same commands, each refused (told)
    // in the wrong mode.
    void addCommands();
    // Sets a header field of the document being edited and posts it; the
    // recalculation and the totals follow. False when no document is edited.
    bool setHeaderField(const QString &field, const QVariant &value);
    // The declared totals shown again (hooks.totals, else header fields).
    void refreshTotals();

    // The document's number as two boxes in the header rows (label
    // `boxes.labelName`): the prefix letters (edCodeBase, typed only in a
    // modification) and the digits (`numberName`, typed in a modification,
    // and in a creation when typed numbers are allowed). The frame fills
    // them from the kind's number field whenever the document is shown.
    struct NumberBoxes {
        QString labelName = QStringLiteral("lblNumero");
        QString labelText = QStringLiteral("Numéro :");
        QString prefixPattern = QStringLiteral("[A-Za-z]{0,2}");
        QString prefixHint; // translation key edCodeBase.Hint
    };
    void addNumberBoxes(const QString &numberName, const NumberBoxes &boxes);
    void addNumberBoxes(const QString &numberName) { addNumberBoxes(numberName, NumberBoxes()); }
    QLineEdit *numberPrefixBox() const { return prefixBox_; }
    QLineEdit *numberDigitsBox() const { return digitsBox_; }

    // The party's lookup of header field `field` (object name "ed" + field)
    // takes no typing: its button runs `pick` (the card's own pick-list).
    void pickPartyThrough(const QString &field, std::function<void()> pick);

    // Printing and queueing take the report sources that `make` gives for a
    // stored document's key (an object with list(); null: nothing to print).
    template <class Make> void printsFrom(Make make)
    {
        hooks.reportSources =
            [make](const QVariant &key,
                   std::vector<tdv::report::ReportDataSource *> &list) -> std::shared_ptr<void> {
            auto made = make(key);
            if (!made)
                return {};
            list = made->list();
            return std::shared_ptr<void>(std::move(made));
        };
    }

    // "Créer": a new document, then hooks.created. "Modifier": the shown
    // document under the locks. "Supprimer": after a question, hooks.remove
    // of the shown document; the one before it is shown then.
    bool createDocument();
    bool modifyShown();
    bool removeShown();
    // "Dupliquer" (consultation, after spec.duplicateQuestion): the copy
    // made by hooks.duplicate is shown. False when refused or declined.
    bool duplicateShown();
    // "Aperçu" (1) or "Imprimer" (2) of the shown document on the active
    // template of its kind's report module (consultation).
    void print(int mode);
    // The shown document's pages into the print queue under the kind's
    // piece type; a copy queued before is replaced after a question.
    void queue();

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
    // After a cancel: a card with the commands of consultation shows the
    // document shown before (else the last); another closes when the
    // document was new.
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
    // A unit of work on the shown document's stored rows (consultation):
    // the view is dropped, `work` runs inside the action boundary, the
    // document is shown again (the one before it when the work removed it)
    // and a refusal is told. True when it was done.
    bool changeShown(const std::function<tdv::data::Refusal(const QVariant &key)> &work);
    // "Annuler ligne" of a stored document (consultation, level 3): `ask`
    // reads the shown header and current line (it may refuse) and gives the
    // question; on Yes ("Confirmation") `work` runs as changeShown runs it.
    bool changeShownLine(const std::function<QString(tdv::db::DataSet &header, tdv::db::DataSet &line)> &ask,
                         const std::function<tdv::data::Refusal(const QVariant &key)> &work);
    // A unit of work inside the action boundary, its refusal told; true
    // when it was done.
    bool tellOutcome(const std::function<tdv::data::Refusal()> &work);
    // A command on the lines, beside "Article…" and "Annuler ligne".
    QToolButton *addLineCommand(const QString &name, const QString &caption);
    // "Changer le <warehouse word> de retrait de l'article": moves the current
    // line to another warehouse (cards whose lines take stock from one).
    QToolButton *addLineWarehouseCommand(std::function<void()> onClick);
    // A button of the window's own among the commands, before "Fermer".
    QPushButton *addCommand(const QString &name, const QString &caption);
    // The grid in a tab of a new tab widget (more pages can be added);
    // the column of the lines (room below the grid or tabs).
    QTabWidget *tabLines(const QString &name, const QString &titleKey, const QString &title);
    QBoxLayout *linesColumn() const { return linesColumn_; }
    // A box under the lines and totals (the payments of the document).
    void addBelowLines(QWidget *widget);
    QFormLayout *totalsRows() const;
    // A refusal: told ("Information", warning), then the silent abort.
    [[noreturn]] void refuse(const QString &why);
    // A data-layer outcome (ok(), text()): refused when it is not ok.
    template <class Outcome> void check(const Outcome &out)
    {
        if (!out.ok())
            refuse(out.text());
    }
    // The two wrong-mode refusals: told to the user, false.
    bool inConsultation();
    bool inEdition();
    // The mode's caption on the window (and on `label`, else the mode
    // label), the declared controls enabled for the mode, line entry
    // (article and line buttons, grid, bar code) while the document is
    // edited and its lines are not locked.
    void showMode(QLabel *label = nullptr);
    // A text of the window's translation section; "Oui" or "Non".
    QString text(const char *key, const char *french) const;
    QString yesNo(bool yes) const;
    QString text(const DocumentWindowSpec::Caption &c) const; // its French text when it has no key
    // A question answered Yes or No; true for Yes.
    bool asked(const QString &title, const QString &question, tdv::ui::Icon icon);

    QWidget *headerPanel() const { return headerPanel_; }
    QWidget *totalsPanel() const { return totalsPanel_; }
    const DocumentWindowSpec &spec() const { return spec_; }
    TDataModule1 &dataModule() const { return dm_; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();
    void shown(); // rebound, then the choices and the totals
    void showChoices();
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
    QBoxLayout *linesColumn_ = nullptr;
    // Every shown total (panel and header) with its value label.
    QList<std::pair<DocumentWindowSpec::Total, QLabel *>> figures_;
    QLabel *figure(const DocumentWindowSpec::Total &t, QWidget *parent);
    QList<QLineEdit *> choiceBoxes_;
    QLineEdit *barcode_ = nullptr;
    QLabel *barcodeLabel_ = nullptr, *modeLabel_ = nullptr;
    QLineEdit *prefixBox_ = nullptr, *digitsBox_ = nullptr;
    void showNumber();
    QHBoxLayout *lineBar_ = nullptr;
    bool commands_ = false;
    bool recalculationQueued_ = false;
    std::unique_ptr<tdv::data::DocumentView> view_;
    QVariant shown_;
};
