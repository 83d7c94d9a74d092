#include "shell/app/CommandDispatch.h"
#include "shell/TfrmEditionCatalogue.h"

#include "catalogue/Banks.h"
#include "catalogue/EcoTax.h"
#include "catalogue/Manufacturers.h"
#include "catalogue/Provinces.h"
#include "catalogue/ReferenceLists.h"
#include "catalogue/Representatives.h"
#include "catalogue/Taxes.h"
#include "catalogue/TfmListeArticle.h"
#include "catalogue/TfmListeFamille.h"
#include "catalogue/TfmListeProduction.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/folders/CompanyParameters.h"
#include "datalayer/folders/ConnectionSettings.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/i18n/Translator.h"
#include "platform/report/ui/ReportDialogs.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"
#include "purchasing/Suppliers.h"
#include "purchasing/TfmCategorieCharge.h"
#include "purchasing/TfmFactureFour.h"
#include "purchasing/TfmListeAvoirFour.h"
#include "purchasing/TfmListeCommandeFour.h"
#include "purchasing/TfmListeFactureFour.h"
#include "purchasing/TfmListeReception.h"
#include "purchasing/TfmListeReglementFour.h"
#include "sales/Clients.h"
#include "sales/PaymentModes.h"
#include "sales/TfmAvoir.h"
#include "sales/TfmFacture.h"
#include "sales/TfmListeAvoir.h"
#include "sales/TfmListeBonLivraison.h"
#include "sales/TfmListeCommande.h"
#include "sales/TfmListeFacture.h"
#include "sales/TfmListeProforma.h"
#include "sales/TfmListeReglement.h"
#include "shell/HelpLinks.h"
#include "shell/LibraryCall.h"
#include "shell/TfrmDocument.h"
#include "shell/TfrmErrorLog.h"
#include "shell/TfrmSpooler.h"
#include "shell/app/TFrmRepairTablex.h"
#include "shell/app/TMainForm.h"
#include "shell/app/TfmInitialiser.h"
#include "shell/app/TfmParametre.h"
#include "shell/app/TfmParametreGlobaux.h"
#include "shell/app/TfmUsers.h"
#include "shell/app/TfrmConfigConnexion.h"
#include "shell/app/TfrmLanguage.h"
#include "stock/StockWindows.h"
#include "stock/StoragePlaceWindows.h"
#include "stock/TfmListeDepot.h"
#include "stock/TfmListeEntreeStock.h"
#include "stock/TfmListeSortieStock.h"

#include <QAction>
#include <QDate>
#include <QHash>
#include <QMenuBar>
#include <QPageSize>
#include <QPrinter>

#include <functional>
#include <vector>

namespace {

using RunFunction = std::function<void(TMainForm &)>;

// Where the access level is checked: before anything else, or by the command
// itself at its own step (after a login, a confirmation...).
enum class LevelCheck { First, InCommand };

struct Command {
    const char *item = nullptr;
    quint16 level = 0;
    LevelCheck check = LevelCheck::First;
    // Whether every dataset of the company database is closed when the
    // command ends. The folder commands of the main window and the help
    // pages leave the window's state to the window.
    bool closesAll = true;
    // A library command is wired when its library exports this entry.
    TradivoLibrary library = TradivoLibrary::Rapporta;
    const char *entry = nullptr;
    // Empty: the command's window or entry is not part of this build.
    RunFunction run;
};

// ---- the commands' own steps ------------------------------------------------

QString text(const char *key)
{
    return TMainForm::Text(QString::fromLatin1(key));
}

// The box of the commands that need a finished installation.
bool refusedBeforeFirstOpen()
{
    if (!FirstStart)
        return false;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text("strstrInformation"), text("strmsgMustFinishInstallation"),
                        tdv::ui::Icon::Information);
    return true;
}

// The central data module's session, active and holding the table password.
void activateSession()
{
    if (!DataModule1)
        return;
    DataModule1->Session1.setActive(true);
    DataModule1->Session1.addPassword(tdv::db::EngineConfig::instance().tablePassword());
}

// A window of the program, owned by the main window, shown modally and freed
// at once.
template <typename Window> int showWindow(TMainForm &main)
{
    Window window(&main);
    return window.execute();
}

// ---- library calls ------------------------------------------------------------

// The texts of the globals as the entry points take them: UTF-8, alive for
// the whole call.
struct CallTexts {
    QByteArray alias = AliasName.toUtf8();
    QByteArray userName = UserName.toUtf8();
    QByteArray edition = Edition.toUtf8();
};

// What an entry point's library receives: the text "gg" stands for the alias
// of the entries that open no folder.
const char *const kNoAlias = "gg";

enum class Closing { AllDataSets, Nothing };

// The library call: AppHandle, datasets closed, load by path, look-up (a
// missing entry skips), call, unload. True when the entry was called.
bool callLibrary(TMainForm &main, TradivoLibrary library, const char *entry, Closing closing,
                 const std::function<void(void *)> &invoke)
{
    AppHandle = reinterpret_cast<quintptr>(static_cast<QWidget *>(&main));
    // The library works through its own session on the same folder.
    if (closing == Closing::AllDataSets)
        CloseCompanyDataSets();
    return CallLibraryEntry(library, entry, invoke);
}

// The ten arguments of the statements and of the stock movements.
bool callStandardEntry(TMainForm &main, TradivoLibrary library, const char *entry)
{
    return callLibrary(main, library, entry, Closing::AllDataSets, [](void *address) {
        const CallTexts texts;
        reinterpret_cast<TStandardEntry>(address)(
            AppHandle, UserId, UserLevel, Language, texts.alias.constData(), texts.userName.constData(),
            texts.edition.constData(), CallerToken(), ImageModule, StringModule);
    });
}

// The eight arguments of the extensions' maintenance, mail settings, about
// box and system information.
bool callExtensionEntry(TMainForm &main, const char *entry, Closing closing, bool withAlias)
{
    return callLibrary(main, TradivoLibrary::Annexa, entry, closing, [withAlias](void *address) {
        const CallTexts texts;
        reinterpret_cast<TAnnexaEntry>(address)(
            AppHandle, UserId, Language, withAlias ? texts.alias.constData() : kNoAlias,
            texts.userName.constData(), CallerToken(), ImageModule, StringModule);
    });
}

// The stock library's entries of the serial list's shape: one unused text
// after the token.
void callSerialShaped(TMainForm &main, const char *entry)
{
    callLibrary(main, TradivoLibrary::Stocks, entry, Closing::AllDataSets, [](void *address) {
        const CallTexts texts;
        reinterpret_cast<TNumSerieEntry>(address)(
            AppHandle, UserId, UserLevel, Language, texts.alias.constData(), texts.userName.constData(),
            texts.edition.constData(), CallerToken(), "", ImageModule, StringModule);
    });
}

void serialNumbers(TMainForm &main)
{
    if (DataModule1 && DataModule1->TableRecordCount(QStringLiteral("Article.db")) == 0) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrImpossible"), text("strmsgAucunArticle"), tdv::ui::Icon::Warning);
        return;
    }
    callSerialShaped(main, "fmListeNumeroSerie");
}

// The register of numbered items: the serial list's entry shape.
void numberedItems(TMainForm &main)
{
    callSerialShaped(main, "fmInventaire");
}

void storagePlaces(TMainForm &main)
{
    callLibrary(main, TradivoLibrary::Stocks, "fmEmplacement", Closing::AllDataSets, [](void *address) {
        const CallTexts texts;
        reinterpret_cast<TEmplacementEntry>(address)(AppHandle, UserId, UserLevel, Language,
                                                     texts.alias.constData(), texts.userName.constData(),
                                                     ImageModule, StringModule);
    });
}

void dashboard(TMainForm &main)
{
    callLibrary(main, TradivoLibrary::Annexa, "fmTabBord", Closing::AllDataSets, [](void *address) {
        const CallTexts texts;
        // The dashboard shows this number after its period text: the year.
        const qint32 captionNumber = QDate::currentDate().year();
        reinterpret_cast<TTabBordEntry>(address)(
            AppHandle, UserId, Language, captionNumber, texts.alias.constData(), texts.userName.constData(),
            CallerToken(), texts.edition.constData(), ImageModule, StringModule);
    });
}

void mail(TMainForm &main)
{
    if (refusedBeforeFirstOpen())
        return;
    activateSession();
    if (!main.AskPassword(text("strstrMessagerie")))
        return;
    CheckAccessLevel(4);
    // The mail assistant works beside the open windows: nothing is closed.
    callLibrary(main, TradivoLibrary::Annexa, "fmMessagerie", Closing::Nothing, [](void *address) {
        const CallTexts texts;
        reinterpret_cast<TMessagerieEntry>(address)(
            AppHandle, UserId, Language, "", "", "", texts.alias.constData(), texts.userName.constData(),
            texts.edition.constData(), CallerToken(), ImageModule, StringModule);
    });
}

void mailSettings(TMainForm &main)
{
    if (!main.AskPassword(text("strstrConfigMail")))
        return;
    // The login may have brought in another user: the level holds for the
    // user now logged in.
    CheckAccessLevel(5);
    if (DataModule1) {
        DataModule1->parametre.close();
        DataModule1->ConfigApp.close();
    }
    callExtensionEntry(main, "fmConfigMail", Closing::Nothing, true);
}

// The folder menu drops down, as the keystroke Alt+D would open it.
void dropDownFolderMenu(TMainForm &main)
{
    QMenu *menu = main.topMenu(QStringLiteral("mnDossier"));
    if (!menu)
        return;
    if (QMenuBar *bar = main.menuBar())
        bar->setActiveAction(menu->menuAction());
}

void preferences(TMainForm &main)
{
    // The bank table is a common table: closing the company datasets leaves
    // it open, and the preferences read it through their own session.
    if (DataModule1)
        DataModule1->banque.close();
    const bool called =
        callLibrary(main, TradivoLibrary::Annexa, "fmPreference", Closing::AllDataSets, [](void *address) {
            const CallTexts texts;
            reinterpret_cast<TPreferenceEntry>(address)(AppHandle, UserId, Language, texts.alias.constData(),
                                                        texts.userName.constData(), CallerToken(),
                                                        texts.edition.constData(), ImageModule, StringModule);
        });
    if (!called)
        return;
    {
        tdv::ui::WaitCursor wait;
        LoadUserSettings(UserId);
    }
    // A date of the year 1899 (day 0) means never backed up.
    if (!LastBackupDate.isValid() || LastBackupDate <= QDate(1899, 12, 30))
        return;
    const qint64 days = LastBackupDate.daysTo(QDate::currentDate());
    const QString alert = text("strmsgAlertBckup") + QStringLiteral("  ") + QString::number(days) +
                          QStringLiteral("  ") + text("strstrDays").toLower();
    tdv::ui::warningBeep();
    if (days >= 7) {
        tdv::ui::messageBox(text("strstrWarning"), alert, tdv::ui::Icon::Warning);
        return;
    }
    if (tdv::ui::messageBox(text("strstrWarning"), alert, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) ==
        tdv::ui::mrYes)
        dropDownFolderMenu(main);
}

void globalParameters(TMainForm &main)
{
    if (refusedBeforeFirstOpen())
        return;
    // The login names what it guards.
    if (!main.AskPassword(text("strstrGlobalParameters")))
        return;
    CheckAccessLevel(5);
    showWindow<TfmParametreGlobaux>(main);
}

// The account windows write through the data layer, which takes the users
// table's write lock for each write; the caller's level is checked again
// there.
void userManagement(TMainForm &main)
{
    if (!main.AskPassword(text("strstrUserManagement")))
        return;
    CheckAccessLevel(5);
    activateSession();
    showWindow<TfmUsers>(main);
}

// The company parameters of the open folder. Parametre and Codification
// stay write-locked while the window is open, so that no other workstation
// changes them meanwhile.
void companyParameters(TMainForm &main)
{
    if (!DossierOpen || !DataModule1)
        return;
    if (!main.AskPassword(tdv::i18n::message(QStringLiteral("TfmParametre"), QStringLiteral("Caption"),
                                             QStringLiteral("Paramètres de la société"))))
        return;
    // The right is the data layer's: the window's save checks it again.
    if (!tdv::data::mayChangeCompanyParameters(*DataModule1->Session1.openDatabase(QStringLiteral("quelsor")),
                                               UserName)) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError"),
                            tdv::data::Refusal::refused("TfmParametre", "strmsgParametreNotAllowed").text(),
                            tdv::ui::Icon::Error);
        return;
    }
    activateSession();
    int result = tdv::ui::mrCancel;
    try {
        tdv::data::CompanyParametersLock locks(DataModule1->mydb);
        TfmParametre window(&main, DataModule1->mydb);
        result = window.execute();
    } catch (const tdv::db::EngineError &e) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError"), e.message(), tdv::ui::Icon::Error);
        return;
    }
    if (result == tdv::ui::mrOk)
        main.ReloadCompanySettings();
}

// The purge of the open folder: a login, then a reminder that on a network
// it belongs on the server; the wizard offers the backup library's dialog
// when the folder has not been backed up.
void purgeFolder(TMainForm &main)
{
    if (!DossierOpen || !DataModule1)
        return;
    if (!main.AskPassword(text("strstrPurgeTable")))
        return;
    CheckAccessLevel(5);
    tdv::ui::warningBeep();
    if (tdv::ui::messageBox(text("strstrWarning"), text("strmsgMustExecuteOnserver"), tdv::ui::Icon::Question,
                            tdv::ui::Buttons::YesNo, &main) != tdv::ui::mrYes)
        return;
    activateSession();
    TfmInitialiser wizard(&main, [&main] { return main.BackupOpenFolder(); });
    wizard.execute();
}

// Folder maintenance works on folders that are not open here.
void repairFolders(TMainForm &main)
{
    if (DossierOpen)
        return;
    activateSession();
    showWindow<TFrmRepairTablex>(main);
}

// Only the built-in administrator may change how the data is reached (the
// routine checks it again when applying).
void connectionSettings(TMainForm &main)
{
    if (DossierOpen || !DataModule1)
        return;
    activateSession();
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    tdv::data::UserRow acting;
    if (!tdv::data::UserAccounts(*common, DataModule1->Session1, AppDir).find(UserId, acting) ||
        !acting.builtinAdmin) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            text("strstrError"),
            tdv::data::Refusal::refused("TfrmConfigConnexion", "strmsgOnlyAdminConnection").text(),
            tdv::ui::Icon::Error);
        return;
    }
    showWindow<TfrmConfigConnexion>(main);
}

void changePassword(TMainForm &main)
{
    activateSession();
    showWindow<TfmChangePassWord>(main);
}

void interfaceLanguage(TMainForm &main)
{
    if (showWindow<TfrmLanguage>(main) != tdv::ui::mrOk)
        return;
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(text("strstrWarning"), text("strmsgLanguageAfterRestart"), tdv::ui::Icon::Warning);
}

// A reference list of the catalogue, shown from the menu (not as a picker).
template <typename Window> void referenceList(TMainForm &main)
{
    activateSession();
    Window window(&main);
    window.Execute();
}

// The article list, over the whole article table (not in the invoicing
// edition).
// The production orders, only where bills of materials are made in
// production (not expanded at sale).
void productionList(TMainForm &main)
{
    if (ModeGestionNomen == QLatin1String("v")) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            tdv::i18n::message(QStringLiteral("TMainForm"), QStringLiteral("strstrNomenclature"),
                               QStringLiteral("Nomenclature")),
            tdv::i18n::message(QStringLiteral("TMainForm"), QStringLiteral("strmsgModeNomenProduction"),
                               QStringLiteral("Pour accéder à cette commande, le mode de gestion des "
                                              "nomenclatures doit être paramétré en mode production")),
            tdv::ui::Icon::Warning);
        return;
    }
    activateSession();
    TfmListeProduction window(&main);
    window.Execute();
}

void articleList(TMainForm &main)
{
    if (Edition == QLatin1String("facturation"))
        return;
    if (AlerteStockDialogBox)
        main.CheckStockAlerts();
    activateSession();
    tdv::db::Table &article = DataModule1->Article;
    article.setDatabaseName(QStringLiteral("database"));
    article.setFiltered(false);
    if (!article.isActive())
        article.open();
    TfmListeArticle window(&main);
    window.Execute();
}

void familyList(TMainForm &main)
{
    activateSession();
    if (!DataModule1->famille.isActive())
        DataModule1->famille.open();
    TfmListeFamille window(&main);
    window.Execute();
}

// The printer set-up, on the settings an invoice starts from (the default
// printer, A4 portrait, one copy). Nothing is printed and nothing is kept:
// every document's later printing stays as it was.
void printerSetup(TMainForm &main)
{
    QPrinter printer;
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setCopyCount(1);
    tdv::report::PrintRequest request;
    request.kind = tdv::report::PrintRequest::Kind::Setup;
    tdv::report::askPrinter(&main, printer, request);
}

// The client invoice card, on the last invoice.
// The client invoice list; its commands open the invoice card on a stored
// invoice (or a new one) and print through the card's document model.
// The supplier invoices: the card on the latest one (the list of supplier
// invoices is not built yet).
void supplierInvoices(TMainForm &main)
{
    activateSession();
    TfmListeFactureFour list(&main);
    list.Execute();
}

void invoiceList(TMainForm &main)
{
    activateSession();
    TfmListeFacture::invoiceCardHook() = [](QWidget *owner, int id) {
        TfmFacture card(owner, *DataModule1);
        if (id == 0) {
            if (!card.createInvoice())
                return;
        } else if (!card.showInvoice(id)) {
            return;
        }
        card.execute();
    };
    TfmListeFacture::invoicePrintHook() = [](QWidget *owner, int id, int mode) {
        TfmFacture card(owner, *DataModule1);
        if (!card.showInvoice(id))
            return;
        if (mode == 3)
            card.queueShown();
        else
            card.printShown(mode);
    };
    TfmListeFacture::creditNoteCardHook() = [](QWidget *owner, const QString &number) {
        TfmAvoir card(owner, *DataModule1);
        if (card.showCreditNote(tdv::data::creditNoteIdByNumber(DataModule1->mydb, number)))
            card.execute();
    };
    TfmListeFacture::passwordHook() = [&main](const QString &caption) { return main.AskPassword(caption); };
    TfmListeFacture list(&main);
    list.Execute();
}

// The client credit notes: the list, its card and its printing.
void creditNoteList(TMainForm &main)
{
    activateSession();
    TfmListeAvoir::creditNoteCardHook() = [](QWidget *owner, int id) {
        TfmAvoir card(owner, *DataModule1);
        if (id == 0) {
            if (!card.createCreditNote())
                return;
        } else if (!card.showCreditNote(id)) {
            return;
        }
        card.execute();
    };
    TfmListeAvoir::creditNotePrintHook() = [](QWidget *owner, int id, int mode) {
        TfmAvoir card(owner, *DataModule1);
        if (!card.showCreditNote(id))
            return;
        if (mode == 3)
            card.queueShown();
        else
            card.printShown(mode);
    };
    TfmListeAvoir::passwordHook() = [&main](const QString &caption) { return main.AskPassword(caption); };
    TfmListeAvoir list(&main);
    list.Execute();
}

// The client delivery notes: the list, which opens and prints through their card.
void deliveryNoteList(TMainForm &main)
{
    activateSession();
    TfmListeBonLivraison list(&main);
    list.Execute();
}

// ---- the table ------------------------------------------------------------------

Command command(const char *item, quint16 level, LevelCheck check)
{
    Command c;
    c.item = item;
    c.level = level;
    c.check = check;
    return c;
}

Command method(const char *item, RunFunction run, quint16 level = 0, LevelCheck check = LevelCheck::First)
{
    Command c = command(item, level, check);
    c.closesAll = false;
    c.run = std::move(run);
    return c;
}

Command window(const char *item, RunFunction run, quint16 level = 0, LevelCheck check = LevelCheck::First)
{
    Command c = command(item, level, check);
    c.run = std::move(run);
    return c;
}

// A window of a later part of the program: listed, not wired.
Command later(const char *item, quint16 level = 0)
{
    return command(item, level, LevelCheck::First);
}

Command library(const char *item, TradivoLibrary lib, const char *entry, RunFunction run, quint16 level = 0,
                LevelCheck check = LevelCheck::First)
{
    Command c = command(item, level, check);
    c.library = lib;
    c.entry = entry;
    c.run = std::move(run);
    return c;
}

Command statement(const char *item, const char *entry)
{
    return library(item, TradivoLibrary::Rapporta, entry,
                   [entry](TMainForm &main) { callStandardEntry(main, TradivoLibrary::Rapporta, entry); });
}

Command stockJournal(const char *item, const char *entry, quint16 level)
{
    return library(
        item, TradivoLibrary::Stocks, entry,
        [entry](TMainForm &main) { callStandardEntry(main, TradivoLibrary::Stocks, entry); }, level);
}

const std::vector<Command> &commands()
{
    using LC = LevelCheck;
    static const std::vector<Command> table = {
        // ---- mnDossier ----
        method(
            "mnNewDossier", [](TMainForm &m) { m.mnNewDossierClick(); }, 5, LC::InCommand),
        method("mnOpenDossier", [](TMainForm &m) { m.mnOpenDossierClick(); }),
        method(
            "mnDeleteDossier", [](TMainForm &m) { m.mnDeleteDossierClick(); }, 5, LC::InCommand),
        method("mnCloseDossier", [](TMainForm &m) { m.mnCloseDossierClick(); }),
        window("mnParametre", companyParameters),
        window("mnParametreGlobale", globalParameters, 5, LC::InCommand),
        window("mnInitialiser", purgeFolder, 5, LC::InCommand),
        library("mnMessagerie", TradivoLibrary::Annexa, "fmMessagerie", mail, 4, LC::InCommand),
        window("mnRepair", repairFolders, 5),
        library(
            "mnSave", TradivoLibrary::Sauvegra, "fmBackupRestore", [](TMainForm &m) { m.mnSaveClick(); }, 4,
            LC::InCommand),
        library(
            "mnRestaurer", TradivoLibrary::Sauvegra, "fmBackupRestore",
            [](TMainForm &m) { m.mnRestaurerClick(); }, 4, LC::InCommand),
        window("mnConnectionParam", connectionSettings, 5),
        window("mnConfigPrinter", printerSetup),
        method("mnQuit", [](TMainForm &m) { m.close(); }),
        // ---- mnAdministration ----
        window("mnFamille", familyList),
        window("mnArticle", articleList),
        library("mnNumeroSerie", TradivoLibrary::Stocks, "fmListeNumeroSerie", serialNumbers),
        library("mnInventaireComptable", TradivoLibrary::Stocks, "fmInventaire", numberedItems),
        window("mnDepot",
               [](TMainForm &m) {
                   activateSession();
                   ShowWarehouses(&m);
               }),
        library("mnEmplacement", TradivoLibrary::Stocks, "fmEmplacement", storagePlaces, 4),
        window("mnNomenclature", productionList),
        window("mnClient", referenceList<TfmListeClient>),
        window("mnFournisseur", referenceList<TfmListeFour>),
        window("mnLaboratoire", referenceList<TfmListeLabo>),
        window("mnCommerciaux", referenceList<TfmListeCommerciaux>),
        window("mnModeReglement", referenceList<TfmReglement>, 4),
        window("mnTypeEmplacement",
               [](TMainForm &m) {
                   activateSession();
                   ShowPlaceTypes(&m);
               }),
        window("mnConditionnement", referenceList<TfmConditionnement>),
        window("mnUm", referenceList<TfmUniteMesure>),
        window("mnMarque", referenceList<TfmMarque>),
        window("mnModeExpedition", referenceList<TfrmModeExpedition>),
        window("mnBanque", referenceList<TfmListeBanque>, 5),
        window("mnTaxe", referenceList<TfmListeTaxe>, 5),
        window("mnWilaya", referenceList<TfmWilaya>, 5),
        window("mnStatus", referenceList<TfmStatus>),
        window("mnEcotaxe", referenceList<TfrmEcotaxe>),
        window("mnCharge", referenceList<TfmCategorieCharge>),
        // ---- mnAchat ----
        window("mnCommandeFour", referenceList<TfmListeCommandeFour>),
        window("mnBonReception", referenceList<TfmListeReception>),
        window("mnFactureAchat", supplierInvoices),
        window("mnAvoirFournisseur", referenceList<TfmListeAvoirFour>),
        window("mnListeReglementFour", referenceList<TfmListeReglementFour>),
        // ---- mnVente ----
        window("mnCommande", referenceList<TfmListeCommande>),
        window("mnLivraison", deliveryNoteList),
        window("mnFacture", invoiceList),
        window("mnProforma", referenceList<TfmListeProforma>),
        window("mnAvoir", creditNoteList),
        window("mnListeReglementClient", referenceList<TfmListeReglement>),
        // ---- mnStock ----
        window("mnEntreeStock", referenceList<TfmListeEntreeStock>),
        window("mnSortieStock", referenceList<TfmListeSortieStock>),
        stockJournal("mnMvtStock", "fmMvtStock", 4),
        stockJournal("mnRegulation", "fmRegulationStock", 4),
        window("mnEncoursStocks",
               [](TMainForm &m) {
                   activateSession();
                   ShowPendingStock(&m);
               }),
        // ---- mnEtat ----
        statement("mnEtatCommande", "fmEtatCommande"),
        statement("mnEtatReliquat", "fmEtatReliquat"),
        statement("Facturation1", "fmEtatFacturation"),
        statement("mnCreance", "fmEtatCreance"),
        statement("mnEtatReglement", "fmEtatReglement"),
        statement("mnEtatBordereau", "fmEtatBordereau"),
        statement("mnRecette", "fmEtatRecette"),
        statement("mnSuiviStock", "fmEtatStock"),
        statement("mnMouvement", "fmEtatMouvement"),
        statement("mnInventaire", "fmEtatInventaire"),
        statement("mnEtatNomenclature", "fmEtatNomenclature"),
        statement("mnNumSerie", "fmEtatNumSerie"),
        statement("mnEtatRapportProduction", "fmEtatRapportProduction"),
        statement("mnEtatProduction", "fmEtatCapaciteProduction"),
        statement("mnStatistique", "fmEtatStatistique"),
        statement("mnListeTiers", "fmListeTiers"),
        window("mnCatalogue", [](TMainForm &m) { showWindow<TfrmEditionCatalogue>(m); }),
        // ---- mnStat ----
        library("mnTabBord", TradivoLibrary::Annexa, "fmTabBord", dashboard),
        // ---- mnOutils ----
        window("mnUser", userManagement, 5, LC::InCommand),
        window("changePassword", changePassword),
        method("mnChangeLevel", [](TMainForm &m) { m.mnChangeLevelClick(); }),
        library("mnPreference", TradivoLibrary::Annexa, "fmPreference", preferences, 5),
        window("mnDocument", [](TMainForm &m) { showWindow<TfrmDocument>(m); }),
        window("mnFileAttente", [](TMainForm &m) { showWindow<TfrmSpooler>(m); }),
        window("mnErrorLog", [](TMainForm &m) { showWindow<TfrmErrorLog>(m); }),
        window("mnLang", interfaceLanguage, 5),
        library(
            "mnTraitement", TradivoLibrary::Annexa, "fmMaintenance",
            [](TMainForm &m) { callExtensionEntry(m, "fmMaintenance", Closing::AllDataSets, true); }, 5),
        library("mnConfigMail", TradivoLibrary::Annexa, "fmConfigMail", mailSettings, 5),
        library("mnInfoSysteme", TradivoLibrary::Annexa, "fmInfoSysteme",
                [](TMainForm &m) { callExtensionEntry(m, "fmInfoSysteme", Closing::AllDataSets, false); }),
        method("mnCalculatrice", [](TMainForm &m) { m.ShowCalculator(); }),
        // ---- mnInternet: the browser item has no command ----
        later("mnBrowser"),
        // ---- mnHelp ----
        method("mnAide", [](TMainForm &) { LocalHelp(); }),
        method("mnFrenchManual", [](TMainForm &) { OnlineManual(); }),
        window("mnTips", [](TMainForm &m) { m.ShowTipOfDay(); }),
        method("Accsausiteinternet1", [](TMainForm &) { VisitWebSite(); }),
        library("mnAbout", TradivoLibrary::Annexa, "fmAbout",
                [](TMainForm &m) { callExtensionEntry(m, "fmAbout", Closing::Nothing, false); }),
    };
    return table;
}

const Command *findCommand(const QString &item)
{
    for (const Command &command : commands())
        if (item == QLatin1String(command.item))
            return &command;
    return nullptr;
}

// Whether each library command's entry exists, looked up once.
QHash<QString, bool> &libraryEntries()
{
    static QHash<QString, bool> entries;
    return entries;
}

bool isWired(const Command &command)
{
    if (!command.run)
        return false;
    if (!command.entry)
        return true;
    const QString key =
        QString::number(int(command.library)) + QLatin1Char('/') + QLatin1String(command.entry);
    auto it = libraryEntries().constFind(key);
    if (it != libraryEntries().constEnd())
        return *it;
    const bool present = LibraryHasEntry(command.library, command.entry);
    libraryEntries().insert(key, present);
    return present;
}

// Closes the company database's datasets when the command ends, on every path.
class DataSetsClosedAtEnd {
public:
    explicit DataSetsClosedAtEnd(bool active) : active_(active) {}
    ~DataSetsClosedAtEnd()
    {
        if (!active_)
            return;
        try {
            CloseCompanyDataSets();
        } catch (...) {
        }
    }
    DataSetsClosedAtEnd(const DataSetsClosedAtEnd &) = delete;
    DataSetsClosedAtEnd &operator=(const DataSetsClosedAtEnd &) = delete;

private:
    bool active_;
};

} // namespace

void CloseCompanyDataSets()
{
    if (DataModule1)
        DataModule1->mydb.closeDataSets();
}

namespace CommandDispatch {

QStringList Items()
{
    QStringList items;
    for (const Command &command : commands())
        items << QString::fromLatin1(command.item);
    return items;
}

quint16 RequiredLevel(const QString &item)
{
    const Command *command = findCommand(item);
    return command ? command->level : 0;
}

bool IsWired(const QString &item)
{
    const Command *command = findCommand(item);
    return command && isWired(*command);
}

void Run(TMainForm &main, const QString &item)
{
    const Command *command = findCommand(item);
    if (!command || !isWired(*command))
        return;
    DataSetsClosedAtEnd closer(command->closesAll);
    if (command->level > 0 && command->check == LevelCheck::First)
        CheckAccessLevel(command->level);
    command->run(main);
}

void ForgetLibraryEntries()
{
    libraryEntries().clear();
}

} // namespace CommandDispatch
