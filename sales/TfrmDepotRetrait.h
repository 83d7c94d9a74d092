#pragma once
// The line warehouse dialog: the warehouse the current line of a sales
// document (or every line of it) is taken from. OK moves the lines and their
// pending-stock rows through tdv::data::changeLineWarehouse; the card reads
// its lines again afterwards.
//
//   TfrmDepotRetrait dlg(this);
//   dlg.SetLignes(&edit.lines());                    // the current line is the one changed
//   dlg.setDocument(*tdv::data::documentKind(u"FC"), invoiceId);
//   if (dlg.Execute() == tdv::ui::mrOk) reloadLines();

#include "platform/ui/kit/CardWindow.h"

#include <QVariant>

#include <functional>

class QCheckBox;
class QLabel;

namespace tdv::data {
struct DocumentKind;
}
namespace tdv::db {
class DataSet;
}
namespace tdv::ui::kit {
class LookupField;
}

class TfrmDepotRetrait : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfrmDepotRetrait(QWidget *owner = nullptr);
    void SetLignes(tdv::db::DataSet *lines) { lines_ = lines; }
    void setDocument(const tdv::data::DocumentKind &kind, const QVariant &key);
    int Execute();
    // The dialog on the current line of `lines` (document `key` of `kind`),
    // answered by `answer` when given (tests), else executed; true when OK
    // moved the line (the card then reads its lines again).
    static bool moveLine(QWidget *owner, tdv::db::DataSet *lines, const tdv::data::DocumentKind &kind,
                         const QVariant &key, const std::function<int(TfrmDepotRetrait &)> &answer);
    // Reads the current line: its article and its warehouse; nothing chosen yet.
    void FormShow();
    // The warehouse picked (empty until the user picks or types one).
    QString chosenDepot() const { return chosen_; }

    QLabel *Label1 = nullptr; // the article's name
    QLabel *Label5 = nullptr; // the line's warehouse when the dialog opened
    tdv::ui::kit::LookupField *cboDepot = nullptr;
    QCheckBox *chkApply = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool validate() override;

private:
    tdv::db::DataSet *lines_ = nullptr;
    const tdv::data::DocumentKind *kind_ = nullptr;
    QVariant key_;
    QString chosen_;
    bool loading_ = false;
};
