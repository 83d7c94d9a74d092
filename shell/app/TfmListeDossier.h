#pragma once
// The company folder list ("Liste des dossiers"): the rows of the common
// table als_db, in one of three modes.
//
//   TfmListeDossier list(mainWindow);
//   list.SetMode(TfmListeDossier::Create);      // or Open, Pick
//   DataModule1->table_alias.open();
//   if (list.Execute() != tdv::ui::mrNo)        // Cancel / Escape give No
//       ... AliasName (open, create) or the current row of table_alias (pick)
//
// Open: AliasName := the selected row's Nom_alias. Create: the name box
// names a new folder AppDir + name with "data" and "sigle", an engine alias
// on its "data" folder, its tables and first rows (TfmCreateTable), and a new
// als_db row; DataModule1->mydb is left on the new alias. Pick: the selected
// row is the answer; on a client installation the row's alias is defined on
// the network drive first.
//
// The window works on the central data module's table_alias (its current row
// is the selected one) and needs DataModule1. Callers may also set the mode
// the older way: the name box visible means create, the OK caption "&OK"
// means pick.

#include "platform/ui/kit/ListWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace tdv::ui {
class DataGrid;
} // namespace tdv::ui

class TfmListeDossier : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    enum Mode { Open, Create, Pick };

    explicit TfmListeDossier(QWidget *owner = nullptr);
    ~TfmListeDossier() override;

    // Sets the controls the mode shows (name label and box, OK caption);
    // the caller still sets the caption, picture and pick label it wants.
    void SetMode(Mode mode);
    // The mode the OK button acts in, decided from the controls: the OK
    // caption "&OK" means pick, a visible name box create, otherwise open.
    Mode mode() const;

    // Shows the window modally: 7 No when cancelled (button or Escape), 2
    // Cancel from the close box, 1 OK after the mode's action.
    int Execute() { return execute(); }

    // Sets the picture from the picture library ("NEW1", "FLOPPY2", "DELETE1").
    void SetPicture(const QString &pictureName);

    QLabel *Image1 = nullptr;          // the mode's picture
    QLabel *lblInfo = nullptr;         // pick mode: "Sélectionnez le dossier à sauvegarder"...
    QLabel *lblNomDossier = nullptr;   // "Liste des dossiers" (create mode only)
    QLineEdit *edNomDossier = nullptr; // the new folder's name (create mode only)
    tdv::ui::DataGrid *DBGrid1 = nullptr;
    QPushButton *cmdOk = nullptr;     // "&Ouvrir", "&Créer" or "&OK"
    QPushButton *cmdCancel = nullptr; // "&Annuler"
    QPushButton *cmdUpdate = nullptr; // "Mettre à jour le dossier": shown disabled
    QPushButton *cmdHelp = nullptr;

    // The OK action of the current mode.
    void cmdOkClick();

    // Whether `name` may become a new company (folder AppDir + name and
    // engine alias): checked against the name box's characters, the program
    // folder's own folders and files, the listed companies and the aliases,
    // all in any letter case, before anything is written. A refusal names
    // its message (key in [TfmListeDossier], French text, detail).
    struct NameCheck {
        bool accepted = false;
        QString messageKey;
        QString french;
        QString detail;
    };
    static NameCheck CheckNewFolderName(const QString &name);
    // A free name close to `name` (its stem followed by a number) that
    // CheckNewFolderName accepts; empty when none is found.
    static QString ProposeFolderName(const QString &name);

    // The folder list keeps paths under the program folder relative to it,
    // so that a copied or moved installation works on its own companies.
    // StoredFolderPath: the text to store for an absolute folder path;
    // FolderPathOf: the absolute folder a stored text names.
    static QString StoredFolderPath(const QString &folder);
    static QString FolderPathOf(const QString &stored);

    // Pause of the creation's wait window between steps (ms); tests set 0.
    int CreationStepPauseMs = 500;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openSelected();
    // "No folder available" (open and pick modes with an empty list).
    void showNoFolder();
    void createFolder();
    void pickSelected();
    // A refusal of create mode: beep, box, the name box keeps the focus.
    void refuse(const QString &messageKey, const QString &french, const QString &detail = {});
    // The listed company whose name is `name` in any letter case; empty when none.
    static QString listedName(const QString &name);
    void setColumns();
    void applyModeCaption();

    int explicitMode_ = -1; // a Mode once SetMode was called
};
