#pragma once
// The filter-and-locate dialog ("Recherche"): filters or positions any open
// dataset on a value typed for a column the user chooses. The main window
// creates one instance (fmDlgSearch) that every caller reuses:
//
//   fmDlgSearch->SetDataSet(&tblClient);
//   fmDlgSearch->Execute();        // the dataset stays filtered or positioned
//
// Filters and searches are structured conditions: what is typed is always a
// value, never part of a filter expression.

#include "platform/ui/Form.h"

#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace tdv::db {
class DataSet;
}

class TfmDlgSearch : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmDlgSearch(QWidget *owner = nullptr);
    ~TfmDlgSearch() override;

    // The dataset the next showing works on; it must outlive the showing (the
    // dialog forgets a dataset that is destroyed).
    void SetDataSet(tdv::db::DataSet *dataSet);
    tdv::db::DataSet *dataSet() const;
    int Execute() { return execute(); }

    // "&Filtrer": switches off a filter in place; otherwise filters on the
    // chosen column by the value typed (text: begins with, any case; whole
    // numbers, decimals and dates: equal; logical: the words for yes and no).
    // A value that does not convert keeps the previous filter; an empty value
    // removes it.
    void Filter();
    // "&Atteindre": moves to the first record whose chosen column equals the
    // value (text in any case; whole numbers and dates); "Enregistrement
    // introuvable !" when none. Values that do not convert are ignored.
    void Locate();

    // Run after each filter or locate with the dataset (a card showing it
    // refreshes its unbound controls). Process-wide; empty: nothing.
    static void setAfterActionHook(std::function<void(tdv::db::DataSet &)> hook);

    QLabel *lblColumn = nullptr;     // "Colonne de recherche"
    QComboBox *cboColumns = nullptr; // display labels of the visible fields
    QStringList FieldNames;          // their field names, in the same order
    QLabel *lblValue = nullptr;      // "Valeur à rechercher"
    QLineEdit *edValue = nullptr;
    QPushButton *cmdFilter = nullptr;
    QPushButton *cmdLocate = nullptr;
    QPushButton *cmdClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Watch;
    void rebuildLists();
    void afterAction();
    QString chosenField() const;

    std::unique_ptr<Watch> watch_;
};

inline TfmDlgSearch *fmDlgSearch = nullptr;
