/*
 * A catalogue of named pick-lists backs the search dialog and the name lookups of the shell:
 * picker() finds an entry by name, pickerSql() and pickCode() build its SQL through the data
 * layer's pickerSql, and pickerName() reads a code's name through the same entry. pickCode() runs
 * a search dialog and returns the chosen row's first column, and bindLookup() puts pickCode and
 * pickerName behind a lookup field. The session name is shared by every pick and lookup, so
 * setPickerSession() changes where all of them read from next.
 */
#include "shell/kit/Pickers.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Query.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/TfrmSearchDialog.h"

#include <QList>

#include <memory>

using tdv::data::PickerShape;
using tdv::data::PickerSource;

namespace {

// Entries given this as their last member are read from this database; the others keep
// PickerEntry's own databaseName.
const QString kCommonDatabase = QStringLiteral("quelsor");

// The translation section of the list titles: listText(key, french) gives the translated text, or
// the French one.
const tdv::ui::Texts listText(QStringLiteral("TfmListeElement"));

const QList<PickerEntry> &catalogue()
{
    // Built once, on the first call; the titles are lambdas, so each title is worked out again
    // whenever it is asked, and a later change of language or of TableCodePostaux shows in the
    // next dialog.
    static const QList<PickerEntry> entries = {
        {QStringLiteral("article"),
         {QStringLiteral("Article"), QStringLiteral("Code_article"), QStringLiteral("Nom_Article")},
         QStringLiteral("Désignation"),
         [] { return listText("strstrArticles", "Articles"); }},
        {QStringLiteral("famille"),
         {QStringLiteral("Famille"), QStringLiteral("Code_famille"), QStringLiteral("Libelle")},
         QStringLiteral("Famille"),
         [] { return QStringLiteral("Familles"); }},
        {QStringLiteral("depot"),
         {QStringLiteral("Depot"), QStringLiteral("Code_depot"), QStringLiteral("nom_depot")},
         QStringLiteral("Libellé"),
         [] { return CapitalizeWords(EntityWord); }},
        {QStringLiteral("client"),
         {QStringLiteral("Client"), QStringLiteral("Code_client"), QStringLiteral("nom")},
         QStringLiteral("Client"),
         [] { return QStringLiteral("Clients"); }},
        {QStringLiteral("fournisseur"),
         {QStringLiteral("Four"), QStringLiteral("Code_four"), QStringLiteral("nom")},
         QStringLiteral("Fournisseur"),
         [] { return QStringLiteral("Fournisseurs"); }},
        {QStringLiteral("CommandeClient"),
         {QStringLiteral("Commande_Client"), QStringLiteral("Num_Commande"), QStringLiteral("nom"),
          QStringLiteral("Client"), QStringLiteral("Code_client"), QStringLiteral("Code_client")},
         QStringLiteral("Client"),
         [] { return listText("strstrCustomersOrders", "Commandes clients"); }},
        {QStringLiteral("CommandeFour"),
         {QStringLiteral("Commande_Four"), QStringLiteral("Num_Commande"), QStringLiteral("nom"),
          QStringLiteral("Four"), QStringLiteral("Code_four"), QStringLiteral("Code_Four")},
         QStringLiteral("Fournisseur"),
         [] { return listText("strstrSuppliersOrders", "Commandes fournisseurs"); }},
        {QStringLiteral("emplacement"),
         {QStringLiteral("emplacement"),
          QStringLiteral("EMPL_ID"),
          QStringLiteral("EMPL_LIBELLE"),
          {},
          {},
          {},
          QStringLiteral("CODE_DEPOT")},
         QStringLiteral("Emplacement"),
         [] { return QStringLiteral("Emplacements de stockage"); }},
        {QStringLiteral("fabricant"),
         {QStringLiteral("Fab"), QStringLiteral("Code_Fab"), QStringLiteral("Nom_fab")},
         QStringLiteral("Fabricant"),
         [] { return QStringLiteral("Fabricants"); }},
        {QStringLiteral("ModeExpedition"),
         {QStringLiteral("mode_expedition"), QStringLiteral("EXP_ID"), QStringLiteral("LIBELLE")},
         QStringLiteral("Mode de livraison"),
         [] { return listText("strstrShippingModes", "Modes de livraison"); },
         kCommonDatabase},
        {QStringLiteral("status"),
         {QStringLiteral("status"), QStringLiteral("Code_status"), QStringLiteral("Libelle")},
         QStringLiteral("Status"),
         [] { return QStringLiteral("Status juridique"); },
         kCommonDatabase},
        {QStringLiteral("province"),
         {QStringLiteral("code_postaux"),
          QStringLiteral("CODE_WIL"),
          QStringLiteral("WILAYA"),
          {},
          {},
          {},
          QStringLiteral("CODE_PAYS")},
         QStringLiteral("Wilaya"),
         [] {
             // Blanks around the value and its case are ignored: " FR " gives "Département", any
             // other value "Wilaya".
             return TableCodePostaux.trimmed().compare(QLatin1String("fr"), Qt::CaseInsensitive) == 0
                        ? QStringLiteral("Département")
                        : QStringLiteral("Wilaya");
         },
         kCommonDatabase},
        {QStringLiteral("pays"),
         {QStringLiteral("pays"), QStringLiteral("CODE"), QStringLiteral("NOM_PAYS")},
         QStringLiteral("Pays"),
         [] { return QStringLiteral("Pays"); },
         kCommonDatabase},
        {QStringLiteral("banque"),
         {QStringLiteral("banque"), QStringLiteral("CODE_BANQUE"), QStringLiteral("NOM_BANQUE")},
         QStringLiteral("Banque"),
         [] { return QStringLiteral("Banques"); },
         kCommonDatabase},
        {QStringLiteral("ModeReglement"),
         {QStringLiteral("reglement"), QStringLiteral("num_code_reg"), QStringLiteral("Libelle")},
         QStringLiteral("Mode de règlement"),
         [] { return listText("strstrModeReglement", "Mode de réglement"); },
         kCommonDatabase},
        // The same modes by their code (a pro-forma stores CODE_REG).
        {QStringLiteral("CodeReglement"),
         {QStringLiteral("reglement"), QStringLiteral("code_reg"), QStringLiteral("Libelle")},
         QStringLiteral("Mode de règlement"),
         [] { return listText("strstrModeReglement", "Mode de réglement"); },
         kCommonDatabase},
    };
    // A reference to the static list, valid for the program's whole run, so picker() can hand out
    // references into it.
    return entries;
}

// A function-local static, so setPickerSession and every pick share one string whatever the order
// of initialisation; "MaSession" until it is set.
QString &pickerSession()
{
    static QString name = QStringLiteral("MaSession");
    return name;
}

tdv::db::Database &sessionDatabase(const QString &name)
{
    // The session is found again on each call, so a setPickerSession takes effect at the next name
    // lookup; with no session of that name an EngineError NotFound carrying the name is thrown.
    tdv::db::Session *session = tdv::db::Session::find(pickerSession());
    if (!session)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound, pickerSession());
    return *session->openDatabase(name);
}

} // namespace

void setPickerSession(const QString &sessionName)
{
    pickerSession() = sessionName;
}

// A linear search for the first entry whose name matches exactly, case included; an unknown name
// throws NotFound, so every function below throws for it too.
const PickerEntry &picker(const QString &name)
{
    for (const PickerEntry &e : catalogue())
        if (e.name == name)
            return e;
    throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                               QStringLiteral("No picker named '%1'.").arg(name));
}

QString pickerSql(const QString &entry, PickerShape shape)
{
    return tdv::data::pickerSql(picker(entry).source, shape);
}

std::optional<QString> pickCode(const QString &entry, const QString &filterValue)
{
    const PickerEntry &e = picker(entry);
    // The main window's dialog when there is one; else one for this pick.
    std::unique_ptr<TfrmSearchDialog> own;
    // The main window's shared dialog is reused; `own` only exists when there is none, and is
    // destroyed when this function returns.
    TfrmSearchDialog *dialog = frmSearchDialog;
    if (!dialog) {
        own = std::make_unique<TfrmSearchDialog>();
        dialog = own.get();
    }
    // Without a value the entry's filter is left out: every row is listed.
    PickerSource source = e.source;
    // Clearing the filter field on a copy both leaves the filter out of the SQL and makes the
    // value passed to OpenQuery empty; an entry with no filter field passes an empty value even
    // when one is given.
    if (filterValue.isEmpty())
        source.filterField.clear();
    dialog->setSessionName(pickerSession());
    dialog->OpenQuery(e.databaseName, tdv::data::pickerSql(source, PickerShape::Search), e.title(),
                      source.filterField.isEmpty() ? QString() : filterValue);
    // Titles the user reads instead of the fields' names.
    dialog->DBGrid1->dataModel()->setColumnTitle(0, tdv::i18n::message(QStringLiteral("TfrmSearchDialog"),
                                                                       QStringLiteral("Column0"),
                                                                       QStringLiteral("Code")));
    // The translation key is the entry's name plus ".Column1", so "client" looks up
    // "client.Column1" and falls back to its nameTitle "Client".
    dialog->DBGrid1->dataModel()->setColumnTitle(1, tdv::i18n::message(QStringLiteral("TfrmSearchDialog"),
                                                                       e.name + QStringLiteral(".Column1"),
                                                                       e.nameTitle));
    // No code when the dialog was not confirmed, has no query, or the query has no rows; otherwise
    // the first column of the query's current row, the one titled "Code".
    if (dialog->Execute() != tdv::ui::mrOk || !dialog->query() || dialog->query()->isEmpty())
        return std::nullopt;
    return dialog->query()->field(0)->asString();
}

QString pickerName(const QString &entry, const QString &code)
{
    const PickerEntry &e = picker(entry);
    // The name is read from the entry's own database in the picker session; a missing session
    // throws, as sessionDatabase does.
    return tdv::data::pickerName(sessionDatabase(e.databaseName), e.source, code);
}

void bindLookup(tdv::ui::kit::LookupField *field, const QString &entry)
{
    // The typed text handed to the picker is ignored: the dialog opens with pickCode's default
    // filter value.
    field->setPicker([entry](const QString &) { return pickCode(entry); });
    field->setNameLookup([entry](const QString &code) { return pickerName(entry, code); });
}
