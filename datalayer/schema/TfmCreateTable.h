#pragma once
// The creation object of a new company folder: a form that is never shown.
// It creates every table of the folder from the schema definitions, in a
// fixed order, showing each one in the wait window, and writes the first rows
// the program needs: the creating user's settings, the document
// counters at 0, the code prefixes, the warehouse "DP0001" "Central" and one
// company-parameters row.
//
//   TfmCreateTable creator(folderList);
//   creator.SetDossierAlias("Societe2");
//   creator.CreateDossierTables();       // EngineError on refusal or failure
//
// It works in the session "MaSession" on the company database "database",
// which it binds to the folder's alias. A folder whose database already holds
// tables is refused: nothing of it is replaced. The whole creation is one
// transaction, so a failure leaves the folder empty and a new attempt can run.
//
// Each table is made by tdv::data::createCompanyTable (SchemaCatalog.h), which
// the folder upgrade also uses for the tables an older folder lacks.

#include "platform/ui/Form.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace tdv::db {
class Database;
class Table;
} // namespace tdv::db

namespace tdv::data {

// What the creation shows of its progress. The shell binds it to its wait
// window (caption, Label1, PbProgress); without a binding nothing is shown.
class CreationProgress {
public:
    virtual ~CreationProgress() = default;
    // Window caption, bar from 0 to `maximum` at 0 and visible, window shown.
    virtual void begin(const QString &caption, int maximum) = 0;
    virtual void setText(const QString &text) = 0;
    virtual void setPosition(int position) = 0;
};

using CreationProgressFactory = std::function<std::unique_ptr<CreationProgress>(QWidget *owner)>;
// Installs the factory of the progress display (empty: none).
void setCreationProgressFactory(CreationProgressFactory factory);

} // namespace tdv::data

class TfmCreateTable : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmCreateTable(QWidget *owner = nullptr);
    ~TfmCreateTable() override;

    // The alias of the folder to work on; called before any other operation.
    void SetDossierAlias(const QString &alias);
    QString DossierAlias() const { return alias_; }

    // Creates and seeds the whole folder. Refused with EngineError(InvalidState)
    // and the text strmsgDossierNotEmpty when the folder's database already
    // holds a table; other engine errors propagate after the transaction has
    // been rolled back.
    void CreateDossierTables();

    // The name of a folder whose creation was interrupted (the program
    // stopped after the alias was written, before the tables were committed)
    // is made free again: an alias whose folder holds no database, or an
    // empty one, is removed and true returned. An alias naming a database
    // with tables is kept (false). Call it before refusing a new folder's
    // name because its alias exists.
    static bool ForgetIncompleteFolder(const QString &alias);
    // Creates one table of the company schema ("Art_Four.db", "emplacement")
    // with its first layout and indexes on the folder's database, and gives
    // it the table password when its definition says so. Refuses a table
    // that already exists (EngineError(InvalidState)) and an unknown one
    // (EngineError(NotFound)).
    void CreateDossierTable(const QString &table);

    // Puts the table password on a table open exclusively; raises "Table must
    // be opened in exclusive mode to add passwords" otherwise. The table is
    // left closed. This engine keeps no per-table password: the session holds
    // the setting, so the call only checks that the table can be had alone.
    void AddTablePassword(tdv::db::Table &table, const QString &password);

    // Reloads the texts from the translation store (also run at every
    // language change).
    void UpdateStrings();
    // The text of a key of the section [TfmCreateTable] in the interface
    // language, as last loaded by UpdateStrings.
    QString Text(const QString &key) const;

    // The table password in use: empty until CreateDossierTables starts.
    QString TablePassword() const { return tablePassword_; }

    // Pause after some steps so that the wait window can be read (four in a
    // run); tests set 0.
    int StepPauseMs = 500;

private:
    tdv::db::Database &folderDatabase();
    void createTableOn(tdv::db::Database &db, const QString &table);
    void refuseFolderWithTables() const;
    void pause() const;

    QString alias_;
    QString tablePassword_;
    QHash<QString, QString> texts_;
};
