#pragma once
// The general picker: a caller gives it a database, an SQL text and a title
// and gets back the row the user chose, with a live filter on the second
// column. The main window creates one instance (frmSearchDialog) that every
// caller reuses.
//
//   frmSearchDialog->OpenQuery("database", "SELECT Code_client, nom FROM Client", "Clients", "");
//   frmSearchDialog->setAlternateRowColor(QColor(255, 255, 215));
//   if (frmSearchDialog->Execute() == 1)
//       code = frmSearchDialog->query()->field(0)->asString();
//
// Typing in the filter box keeps the rows whose second field begins with the
// text, in any case; the text is compared literally (a quote or '*' is just a
// character).

#include "platform/ui/Form.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
namespace tdv::db {
class Query;
}
namespace tdv::ui {
class DataGrid;
class DataSource;
class DBNavigator;
} // namespace tdv::ui

class TfrmSearchDialog : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmSearchDialog(QWidget *owner = nullptr);
    ~TfrmSearchDialog() override;

    // The session the next OpenQuery reads from ("MaSession", the main
    // program's, unless a library names its own).
    void setSessionName(const QString &name) { sessionName_ = name; }

    // Opens `sql` in a new query of the session (setSessionName) on `databaseName`
    // (the previous query is released once the new one is open) and shows it
    // in the grid. A non-empty param1Value is bound to the parameter
    // ":param1". The caption becomes the window's title. Engine errors reach
    // the caller, the previous query left in place. The last argument is not
    // used.
    void OpenQuery(const QString &databaseName, const QString &sql, const QString &caption,
                   const QString &param1Value, const QString &unused = {});
    // 1 when a row was chosen (OK, double-click or Enter in the grid), 2 when
    // cancelled. The chosen row is the query's current record.
    int Execute() { return execute(); }

    // The open query (null before the first OpenQuery).
    tdv::db::Query *query() const { return query_.get(); }

    // Colour of the rows with an even record number (odd ones are white).
    QColor alternateRowColor() const;
    void setAlternateRowColor(const QColor &colour);

    // The live filter: the rows whose second field begins with `text`, any
    // case; empty shows every row.
    void applyFilter(const QString &text);

    QLabel *lblFilterBy = nullptr; // "Filtre par  <caption>", hidden
    QLineEdit *edFilter = nullptr;
    tdv::ui::DataSource *dsSearch = nullptr;
    tdv::ui::DataGrid *DBGrid1 = nullptr;
    tdv::ui::DBNavigator *DBNavigator1 = nullptr;
    QPushButton *cmdSearch = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void openSearchDialog();

    std::unique_ptr<tdv::db::Query> query_;
    QString caption_;
    QString sessionName_ = QStringLiteral("MaSession");
};

inline TfrmSearchDialog *frmSearchDialog = nullptr;
