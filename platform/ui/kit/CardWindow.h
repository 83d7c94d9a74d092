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

#include "platform/ui/Form.h"
#include "platform/ui/kit/FormRows.h"

#include <optional>

class QTabWidget;
class QVBoxLayout;

namespace tdv::db {
class DataSet;
}
namespace tdv::ui {
class DataSource;
}

namespace tdv::ui::kit {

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

protected:
    // False keeps the card open (the card says why); nothing is written.
    virtual bool validate() { return true; }
    // Before the post: the values of unbound controls go into the record.
    virtual void storeValues() {}
    // After the record is posted: what the card writes beyond its bound
    // controls (cached updates, settings, unbound values).
    virtual void apply() {}

private:
    DataSource *source_ = nullptr;
    QVBoxLayout *layout_ = nullptr;
    std::optional<FormRows> rows_;
    QTabWidget *pages_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

} // namespace tdv::ui::kit
