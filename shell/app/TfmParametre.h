#pragma once
// The company parameters ("Paramètres de la société"): identity, address,
// fiscal identifiers, bank, fiscal year and logo, code prefixes, document
// counters, stock kinds and options of the open company folder. The window
// shows what tdv::data::CompanyParameters loads and hands back what is typed.

#include "datalayer/folders/CompanyParameters.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/ui/Form.h"

#include <QMap>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;

class TfmParametre : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmParametre(QWidget *owner, tdv::db::Database &company);
    ~TfmParametre() override;

    // The save button: true when everything was written.
    bool tblSaveClick();

    QTabWidget *pages = nullptr;
    QMap<QString, QLineEdit *> texts;    // Parametre text column -> box
    QMap<QString, QLineEdit *> prefixes; // Codification column -> box
    QMap<QString, QSpinBox *> counters;  // code_table -> box
    QMap<QString, QCheckBox *> options;  // Parametre logical column -> box
    QMap<QString, QSpinBox *> numbers;   // Parametre integer column -> box
    QDateEdit *edDebutExercice = nullptr;
    QDateEdit *edFinExercice = nullptr;
    QButtonGroup *rgVente = nullptr;
    QButtonGroup *rgAchat = nullptr;
    QLabel *imgLogo = nullptr;
    // Bar codes of the articles: the type, the country prefix and a sample.
    QComboBox *cbBarcodeType = nullptr;
    QLineEdit *edBarcodeCountry = nullptr;
    QLabel *lblBarcodeHint = nullptr;
    QLabel *imgBarcodeSample = nullptr;
    QByteArray logo;
    // "…" beside the bank name: the bank chosen in the bank list writes its
    // Initial there (stored with the other parameters).
    QToolButton *cmdBanque = nullptr;
    // The Initial of the bank the user chose; nothing when the list was
    // closed without a choice. Tests replace it; by default the bank list
    // opens as a picker.
    std::function<std::optional<QString>()> pickBank;

    // Loads a JPEG file as the logo (false when it cannot be read).
    bool loadLogo(const QString &path);
    void clearLogo();

private:
    void showValues();
    tdv::data::CompanyParametersValues gather() const;
    void chooseBarcodeType(int index);

    tdv::db::Database &company_;
    tdv::data::CompanyParameters params_;
    tdv::data::CompanyParametersValues loaded_;
    BarcodeKind barcodeKind_ = BarcodeKind::None;
};
