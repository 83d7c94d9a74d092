#pragma once
// The small reference lists of the catalogue: units of measure, packaging,
// brands (also pickers: Execute gives 1 on a choice, 7 on "&Annuler", the
// chosen row is the current row of the data module's table) and shipping
// modes with their entry dialog. The writes are the data layer's
// (datalayer/ReferenceTables.h); the windows ask, check and show.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <memory>

class QLineEdit;
class QSpinBox;

namespace tdv::ui {
class DataSource;
}
namespace tdv::db {
class Database;
class Table;
} // namespace tdv::db
namespace tdv::data {
struct ReferenceTable;
}

// Units, packaging and brands: one label per row, typed in an input box.
class TLabelListWindow : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    int Execute();

protected:
    // `common`: the table is shared by every company (level 5 to write, and
    // its rows are detached in every company folder of the folder list).
    TLabelListWindow(QWidget *owner, const QString &systemName, tdv::ui::DataSource *source,
                     const tdv::data::ReferenceTable &table, bool common = false);
    tdv::db::Database &database() const;
    // The column list and the window's translated texts.
    virtual void Add() = 0;
    virtual void Modify() = 0;
    void Remove();
    // The current row's code and label (0 and empty on an empty list).
    int currentCode() const;
    QString currentLabel() const;
    void locate(int code);

    const tdv::data::ReferenceTable &table_;
    const bool common_;
    QString logWord_; // the journal's name of the list
};

// Legal statuses and civilities of clients and suppliers (common table
// status): deleting one leaves its clients and suppliers, in every company
// folder, without status. Also the status picker of the client card: on 1
// the chosen status is the current row of tblStatus.
class TfmStatus : public TLabelListWindow {
    Q_OBJECT
public:
    explicit TfmStatus(QWidget *owner = nullptr);
    ~TfmStatus() override;
    tdv::db::Table &tblStatus;

private:
    void Add() override;
    void Modify() override;
    std::unique_ptr<tdv::db::Table> ownTable_;
    std::unique_ptr<tdv::ui::DataSource> ownSource_;
};

class TfmUniteMesure : public TLabelListWindow {
    Q_OBJECT
public:
    explicit TfmUniteMesure(QWidget *owner = nullptr);

private:
    void Add() override;
    void Modify() override;
};

class TfmConditionnement : public TLabelListWindow {
    Q_OBJECT
public:
    explicit TfmConditionnement(QWidget *owner = nullptr);

private:
    void Add() override;
    void Modify() override;
};

class TfmMarque : public TLabelListWindow {
    Q_OBJECT
public:
    explicit TfmMarque(QWidget *owner = nullptr);
    ~TfmMarque() override;
    // A click on a column title: while a search is typed, every brand shows
    // again; otherwise a click on the first title (with two brands or more)
    // turns the order between key order and name order.
    void TitleClick(int section);

private:
    void Add() override;
    void Modify() override;
};

// The shipping-mode entry: label and delay; Tag 1 creates, 2 edits.
class TfrmSaisieModeLivraison : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfrmSaisieModeLivraison(QWidget *owner = nullptr);
    int Execute();
    int Tag = 1;
    QLineEdit *edMode = nullptr;
    QSpinBox *edDelai = nullptr;

protected:
    bool validate() override;
};

class TfrmModeExpedition : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfrmModeExpedition(QWidget *owner = nullptr);
    ~TfrmModeExpedition() override;
    int Execute();

    // Answers the entry dialog in tests: fills it and returns its result.
    std::function<int(TfrmSaisieModeLivraison &)> onEntry;

private:
    void Add();
    void Modify();
    void Remove();
    int runEntry(TfrmSaisieModeLivraison &entry);
    std::unique_ptr<tdv::ui::DataSource> source_;
};
