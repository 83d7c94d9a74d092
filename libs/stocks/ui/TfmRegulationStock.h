#pragma once
// The stock regulation after a count ("Régulation de stocks", entry
// fmRegulationStock). The grid lists the warehouse rows (editions "expert"
// and "stock") or the articles ("commercial"); the user types the count in
// "Physique" (-1 for a count of zero); a row whose count differs from its
// stock is flagged and painted white on red. "&Lancer la régulation" asks
// three times, then runs tdv::data::StockRegulation::regulate.
//
//   TfmRegulationStock w(owner, dm);
//   w.typeCount(0, 12);              // the first row counted 12
//   w.runRegulation();               // the three questions, then the regulation

#include "datalayer/stock/StockRegulation.h"
#include "platform/ui/Form.h"

#include <vector>

class QPushButton;
class QTableWidget;

namespace stocks {

class StocksModule;

class TfmRegulationStock : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmRegulationStock(QWidget *owner, StocksModule &dm);

    // Re-reads the rows (the counts and flags stored with them).
    void reload();
    // The count typed on `row`; false when refused (box shown, value undone).
    bool typeCount(int row, double count);
    // "&Lancer la régulation": the three questions, then the regulation;
    // the number of rows regulated (-1 when stopped or refused).
    int runRegulation();
    // "&Raz stock" and "R&afraîchir la liste".
    void resetCounts();
    void clearCounts();
    // "&Générer l'etat": the rows the report prints (none flagged: the
    // question, then every row); empty when the user declined.
    std::vector<tdv::data::RegulationRow> previewRows();
    // "&Générer l'etat": previewRows, then the regulation report in the
    // print preview; false when the user declined.
    bool preview();
    const std::vector<tdv::data::RegulationRow> &rows() const { return rows_; }
    bool rowPaintedFlagged(int row) const;

    QTableWidget *dbgRegul = nullptr;
    QPushButton *cmdUpdateRegulation = nullptr;
    QPushButton *cmdRazStock = nullptr;
    QPushButton *cmdPreview = nullptr;
    QPushButton *cmdRefresh = nullptr;

private:
    void fill();
    int countColumn() const;

    StocksModule &dm_;
    tdv::data::StockRegulation regulation_;
    std::vector<tdv::data::RegulationRow> rows_;
    bool perWarehouse_ = true;
    bool filling_ = false;
};

} // namespace stocks
