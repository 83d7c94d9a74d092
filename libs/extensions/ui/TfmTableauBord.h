#pragma once
// The statistics dashboard of the extensions library (entry fmTabBord): the
// counts of the company folder, the year's payments and open credit notes,
// the articles out of their stock limits and the statistics grid, with its
// spreadsheet export. Every figure comes from datalayer/DashboardStatistics.h.
//
//   TfmTableauBord w(owner, dm, 2026);        // counts, stock check, empty grid
//   w.edAnne->setText("2026"); w.generate();   // grid, payments, caption
//   w.exportToSpreadsheet("/tmp/t.xlsx");      // false (and a box) when it fails
//
// The article lists ("Voir....", the article button) are the element list
// (annexa::TfmListeElement), created with the window.

#include "datalayer/DashboardStatistics.h"
#include "platform/ui/Form.h"

#include <functional>
#include <memory>

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDM1;

namespace annexa {

class TfmListeElement;

class TfmTableauBord : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmTableauBord(QWidget *owner, TDM1 &dm, int captionNumber);
    ~TfmTableauBord() override;

    // "&Générer": checks, grid, payments and credit notes, caption. False
    // when a check refused (its box shown, the grid left as it was).
    bool generate();
    // "Recalculer les statistiques": the grid alone, without the year check.
    bool recalculate();
    // Writes the grid into `fileName` (sheet "Statistiques"); a failure is
    // reported in a box and gives false.
    bool exportToSpreadsheet(const QString &fileName);
    // Writes the window's caption and the grid as a table into a
    // word-processor document (`fileName`, rich text); a failure is reported
    // in a box and gives false.
    bool exportToDocument(const QString &fileName);
    // The export commands: ask for the file (chooseFile, replaceable by
    // tests), then export; the document is then opened in the desktop's
    // word processor.
    void exportCommand();
    void exportDocumentCommand();
    std::function<QString()> chooseFile;

    // The three "Voir...." lists and the article picker.
    void showArticles(tdv::data::dashboard::ElementFilter filter);
    void pickArticle();

    // The grid's texts as shown.
    QList<QStringList> gridTexts() const;
    tdv::data::dashboard::StatRequest request() const;

    QRadioButton *rbMensuelle = nullptr, *rbTrimestre = nullptr, *rbJour = nullptr;
    QRadioButton *rbVente = nullptr, *rbProduction = nullptr, *rbAchat = nullptr;
    QRadioButton *rbAll = nullptr, *rbArticle = nullptr;
    QLineEdit *edAnne = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateTo = nullptr;
    QLineEdit *edCodeArticle = nullptr;
    QPushButton *cmdCode = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *spdCalculer = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QLabel *lblNbClient = nullptr, *lblNbCommandeClient = nullptr, *lblNbFactureClient = nullptr;
    QLabel *lblTotalAvoirVente = nullptr;
    QLabel *lblRegEspeceClient = nullptr, *lblRegChequeClient = nullptr, *lblRegVirementClient = nullptr,
           *lblReglementAvoirClient = nullptr;
    QLabel *lblNbFour = nullptr, *lblNbCommandeFour = nullptr, *lblNbFactureFour = nullptr;
    QLabel *lblTotalAvoirAchat = nullptr;
    QLabel *lblRegEspeceFour = nullptr, *lblRegChequeFour = nullptr, *lblRegVirementFour = nullptr,
           *lblReglementAvoirFour = nullptr;
    QLabel *lblNbArticle = nullptr, *lblNbArticleGere = nullptr, *lblNbArticleNonGere = nullptr,
           *lblNbArticleCompose = nullptr, *lblNbArticleRupture = nullptr, *lblNbArticleSurplus = nullptr;
    std::unique_ptr<TfmListeElement> elementList;

private:
    // Runs an export's writing; a failure is told in a box and gives false.
    bool exportWith(const std::function<void()> &write);
    // The file the user names (chooseFile in tests), ending in `extension`;
    // empty when cancelled.
    QString chosenFile(const QString &title, const QString &filter, const QString &extension);
    bool run(bool withYear);
    void showTable(const tdv::data::dashboard::StatTable &table);
    void fillCounts();
    void fillPayments(int year);
    void scopeChanged();
    QString text(const char *key, const char *french) const;

    TDM1 &dm_;
    int captionNumber_;
};

} // namespace annexa
