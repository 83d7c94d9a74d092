#pragma once
// The client accounts: the list TfmListeClient (the data module's client
// cursor, searches by name, town, province and postal code), the card
// TfmClient (one client, consultation or edition, with its billing and
// delivery addresses) and the address dialog TfrmAdresseClient. The windows
// read the data module's client cursor and write through
// datalayer/clients/Clients.h; a user below level 3 only reads.

#include "datalayer/clients/Clients.h"
#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tdv::ui {
class DataSource;
class DBNavigator;
} // namespace tdv::ui

// One postal address of a client: add (Tag 1) or modify (Tag 2).
class TfrmAdresseClient : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfrmAdresseClient(QWidget *owner = nullptr);
    int Execute();
    int Tag = 1;
    // Before showing: the client's addresses (the same-address box and its
    // copy follow them) and, for a modification, the row edited.
    void prepare(int tag, const QList<tdv::data::ClientAddress> &existing, int editedIndex = -1);

    QLineEdit *edLigne1 = nullptr, *edLigne2 = nullptr, *edLigne3 = nullptr;
    QLineEdit *edCp = nullptr, *edVille = nullptr, *edSite = nullptr;
    QComboBox *cboWilaya = nullptr, *cboPays = nullptr;
    QRadioButton *rbFacturation = nullptr, *rbLivraison = nullptr;
    QCheckBox *chkMemeAdresse = nullptr;

    QString CodeWilaya() const;
    QString CodePays() const;
    QString type() const; // "F", "L" or empty
    // The address as typed (id and client left to the caller).
    tdv::data::ClientAddress address() const;

protected:
    bool validate() override;

private:
    void ClearAdresse();
    QList<tdv::data::ClientAddress> existing_;
};

class TfmListeClient;
class TfmStatus;

class TfmClient : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmClient(QWidget *owner = nullptr, TfmListeClient *list = nullptr);
    ~TfmClient() override;
    int Execute();

    void mnCreerClick();
    void mnModifierClick();
    void mnPostClick();
    void mnCancelClick();
    void mnSupprimerClick();
    void RefreshClientCard();
    void LoadAdresses();
    void AddAdresse();
    void ModifyAdresse();
    void DeleteAdresse();

    // Runs the address dialog (tests fill it here); default: shown modally.
    std::function<int(TfrmAdresseClient &)> onAddressDialog;
    // Runs the status picker (tests choose here); default: shown modally.
    std::function<int(TfmStatus &)> onStatusDialog;

    QLineEdit *edCodeBase = nullptr, *edNumeroClient = nullptr, *edNomClient = nullptr;
    QComboBox *EdCboStatus = nullptr, *edCboBanque = nullptr;
    QCheckBox *chkBloque = nullptr, *chkAllowCredit = nullptr, *chkExoneration = nullptr,
              *chkRegime = nullptr;
    QDateEdit *edDateOuvert = nullptr;
    QLineEdit *edTel = nullptr, *edFax = nullptr, *cboEdMail = nullptr;
    QPushButton *cmdMail = nullptr, *cmdStatus = nullptr;
    QDoubleSpinBox *edMontantCredit = nullptr, *edTotalDu = nullptr;
    QLabel *lblDisponible = nullptr, *lblAdresse = nullptr, *lblTitre = nullptr;
    QLabel *lblRegCom = nullptr, *lblMatFis = nullptr, *lblArtImp = nullptr, *lblNumAutorisation = nullptr;
    QLineEdit *edRegCom = nullptr, *edMatFis = nullptr, *edArtImp = nullptr, *edNumAutorisation = nullptr;
    QLineEdit *edCompteCompta = nullptr, *edCodeAgence = nullptr, *edAdresseBanque = nullptr,
              *edNoCompte = nullptr;
    QPlainTextEdit *mmContact = nullptr, *mmNote = nullptr;
    QTableWidget *dbgAdresse = nullptr;
    QPushButton *tblCreate = nullptr, *tblDelete = nullptr, *tblModify = nullptr, *tblPost = nullptr,
                *tblCancel = nullptr;
    tdv::ui::DBNavigator *navigator = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void modeChanged(tdv::ui::kit::CardMode mode) override;

private:
    void retranslateModes();
    void fillFromCurrent();
    void clearControls();
    void updateVatBoxes();
    void updateAvailable();
    void editCaption(int which);
    void sendMail();
    void pickStatus();
    void addressWritten(const tdv::data::Refusal &r, const QString &caption);

    QString OldCode;
    TfmListeClient *list_ = nullptr;
    tdv::ui::DataSource *source_ = nullptr;
    QList<tdv::data::ClientAddress> addresses_;
    QHash<QString, QString> provinceNames_, countryNames_;
};

class TfmListeClient : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmListeClient(QWidget *owner = nullptr);
    ~TfmListeClient() override;
    int Execute();

    // The card the list keeps for its lifetime.
    TfmClient *fmClient = nullptr;
    // Runs the card (tests drive it here); default: shown modally.
    std::function<int(TfmClient &)> onCard;

    void mnCreerClick();
    void mnVoirFicheClick();
    // Deletes the current client after its checks and a question; true when
    // it is gone.
    bool mnSupprimerClick();

    enum class SearchBy { Name, Town, Province, PostalCode };
    void setSearchBy(SearchBy by);
    void applySearch();

    QLineEdit *edSearch = nullptr;
    QComboBox *edCboWilaya = nullptr;
    QPushButton *cmdFiltrer = nullptr;
    QPushButton *cmdCreate = nullptr, *cmdView = nullptr, *cmdDelete = nullptr;
    QRadioButton *rbNom = nullptr, *rbVille = nullptr, *rbWilaya = nullptr, *rbCodePostal = nullptr;

private:
    void updateCommands();
    SearchBy searchBy_ = SearchBy::Name;
};
