// The loaders of the global settings, one per group.
#include "datalayer/routines/Globals.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/IniFile.h"
#include "platform/os/SecretStore.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace tdv::db;

namespace tdv::data {

// ---- installation ---------------------------------------------------------------

void loadInstallationGlobals(const tdv::os::IniFile &quelsor)
{
    // Each key of section NET_PARAM is read in turn. NetPassword and the InstallType default are
    // the only assignments that depend on what was read.
    const QString section = QStringLiteral("NET_PARAM");
    NetFileDir = quelsor.readString(section, QStringLiteral("NetFileDir"));
    InstallType = quelsor.readString(section, QStringLiteral("InstallType"));
    // Only the first 8 characters are kept, so a 10-character value loses its last 2.
    NetworkDrive = quelsor.readString(section, QStringLiteral("NetworkDrive")).left(8);
    AppPath = quelsor.readString(section, QStringLiteral("AppPath"));
    NetAppPath = quelsor.readString(section, QStringLiteral("NetAppPath"));
    Host = quelsor.readString(section, QStringLiteral("Host"));
    NetUserName = quelsor.readString(section, QStringLiteral("UserName"));
    const QString stored = quelsor.readString(section, QStringLiteral("PassWord"));
    // With an empty or absent PassWord, NetPassword is not assigned and keeps whatever value it
    // already held.
    if (!stored.isEmpty())
        NetPassword = tdv::os::SecretStore().unprotectOrPlain(stored);
    Shared = quelsor.readString(section, QStringLiteral("Shared"));
    // The default is applied after the read, so both a missing key and a blank value give "M".
    if (InstallType.isEmpty())
        InstallType = QStringLiteral("M");
}

namespace {

// Values of the current record as the field accessors give them; every
// column is optional (older tables lack the later ones), a missing one or a
// table without rows giving empty, false or 0.
class RowValues {
public:
    // Only a reference to the dataset is held, so a RowValues must not outlive it; readFirstRow's
    // temporary lives just for the call to `read`.
    RowValues(const DataSet &row, bool hasRow) : row_(row), hasRow_(hasRow) {}
    bool hasRow() const { return hasRow_; }
    QString text(const char *name) const
    {
        const Field *f = field(name);
        return f ? f->asString() : QString();
    }
    bool flag(const char *name) const
    {
        const Field *f = field(name);
        return f && f->asBoolean();
    }
    double number(const char *name) const
    {
        const Field *f = field(name);
        return f ? f->asFloat() : 0.0;
    }
    int integer(const char *name) const
    {
        const Field *f = field(name);
        return f ? f->asInteger() : 0;
    }
    QDate date(const char *name) const
    {
        const Field *f = field(name);
        return f ? f->asDate() : QDate();
    }

private:
    const Field *field(const char *name) const
    {
        // Without a row the dataset is not consulted at all, and every accessor falls back on its
        // zero value (empty text, false, 0, 0.0 or an invalid date).
        return hasRow_ ? row_.findField(QString::fromLatin1(name)) : nullptr;
    }
    const DataSet &row_;
    bool hasRow_;
};

// Opens `table` on the database, runs `read` on its first row, closes it.
template <typename Read> void readFirstRow(Database &db, const QString &table, Read read)
{
    Table t(&db, table);
    t.open();
    // first() positions the table on its first row before the values are taken, and isEmpty()
    // decides whether the accessors read at all.
    t.first();
    read(RowValues(t, !t.isEmpty()));
    t.close();
}

// What the global-parameters window changes at once: the entity word and
// the edition (with their defaults), the decimals and the currency's
// subdivision.
void loadEditionAndDecimals(const RowValues &r)
{
    // The defaults are applied after reading, so an empty stored value and a table without rows
    // both end up with "depot" and "expert".
    EntityWord = r.text("ENTITY");
    Edition = r.text("User_app");
    DecimalQuantity = quint16(r.integer("DECIMAL_QUANTITY"));
    DecimalCurrency = quint16(r.integer("DECIMAL_CURRENCY"));
    DecimalTaxe = quint16(r.integer("DECIMAL_TAXE"));
    // The space is prepended even to an empty word, giving " "; a stored "millimes" becomes "
    // millimes".
    SubCurrencyName = QLatin1Char(' ') + r.text("SUB_CURRENCY_NAME");
    if (EntityWord.isEmpty())
        EntityWord = QStringLiteral("depot");
    if (Edition.isEmpty())
        Edition = QStringLiteral("expert");
}

} // namespace

// ---- common configuration --------------------------------------------------------

void loadCommonConfigGlobals(Database &common, ConfigMoment moment)
{
    readFirstRow(common, QStringLiteral("config_db"), [moment](const RowValues &r) {
        switch (moment) {
        case ConfigMoment::ProgramStart:
            // StampMode is assigned whether or not a row exists, so at program start a missing row
            // empties it, unlike the NewFolder case.
            StampMode = r.text("calcul_timbre");
            FirstStart = r.flag("First_Start");
            TableCodePostaux = r.text("Table_code_postaux").left(30);
            ShowTips = r.flag("Tips");
            // Truncated toward zero by the int conversion: a stored 2.7 gives 2.
            TauxArrondi = int(r.number("TAUX_ARRONDI"));
            ReportLang = r.text("REPORT_LANG");
            ShowMessageUrl = r.flag("SHOW_MESSAGE_URL");
            loadEditionAndDecimals(r);
            break;
        case ConfigMoment::FolderOpening:
            // Read without checking the row, so it becomes false when config_db is empty, while
            // the three labels below keep their values.
            FirstStartAtOpen = r.flag("First_Start");
            if (r.hasRow()) {
                LabelMF = r.text("cli_label_mf");
                LabelRC = r.text("cli_label_rc");
                LabelArt = r.text("cli_label_art");
            }
            break;
        case ConfigMoment::SettingsSaved:
            loadEditionAndDecimals(r);
            break;
        case ConfigMoment::NewFolder:
            if (r.hasRow())
                StampMode = r.text("calcul_timbre");
            break;
        }
    });
}

// ---- company parameters ----------------------------------------------------------

void loadCompanyGlobals(const DataSet &row, bool hasRow, CompanyPart part)
{
    // All assigns every global unconditionally, resetting them when there is no row, Currency is
    // guarded by hasRow, and StockStages is not.
    const RowValues r(row, hasRow);
    switch (part) {
    case CompanyPart::All:
        ValidationStockVente = r.text("VALIDATION_STOCK_VENTE");
        ValidationStockAchat = r.text("VALIDATION_STOCK_ACHAT");
        AllowInputCode = r.flag("ALLOW_INPUT_CODE");
        CheckSequentialCode = r.flag("CHECK_SEQUENTIAL_CODE");
        // Here calcul_timbre of parametre is read as a flag, whereas the config_db column of the
        // same name feeds StampMode as text.
        StampDutyOn = r.flag("calcul_timbre");
        TauxTimbre = r.number("taux_timbre");
        DebutExercice = r.date("Debut_exercice");
        FinExercice = r.date("Fin_exercice");
        CurrencyName = r.text("currency_name");
        CurrencySymbol = r.text("currency_symbole");
        DefaultBarcodeType = r.text("DEFAULT_CODE_BARRE");
        BarcodeCountryCode = r.text("COUNTRY_CODE_BARRE");
        TypeValidationStock = r.text("TYPE_VALIDATION_STOCK");
        AllowDeleteReglement = r.flag("ALLOW_DELETE_REGLEMENT");
        MaxEcheanceAllowed = r.integer("MAX_ECHEANCE_ALLOWED");
        DelaiEcheance = r.integer("DELAI_ECHEANCE");
        CheckSpooler = r.flag("CHECK_SPOOLER");
        CheckEncoursStock = r.flag("CHECK_ENCOURS_STOCK");
        CheckEcheance = r.flag("CHECK_ECHEANCE");
        AlertJourEcheance = r.integer("ALERT_JOUR_ECHEANCE");
        TypePuCalculPamp = r.text("typepu_calcul_pamp");
        break;
    case CompanyPart::Currency:
        if (r.hasRow()) {
            CurrencyName = r.text("currency_name");
            CurrencySymbol = r.text("currency_symbole");
        }
        break;
    case CompanyPart::StockStages:
        ValidationStockVente = r.text("VALIDATION_STOCK_VENTE");
        ValidationStockAchat = r.text("VALIDATION_STOCK_ACHAT");
        break;
    }
}

void loadCompanyGlobals(Database &company, CompanyPart part)
{
    // The table is opened on its first row, the mapping is delegated to the DataSet overload, and
    // the table is closed again.
    Table t(&company, QStringLiteral("parametre"));
    t.open();
    t.first();
    loadCompanyGlobals(t, !t.isEmpty(), part);
    t.close();
}

// ---- user settings ---------------------------------------------------------------

namespace {

// Appends a copy of the first SysDb row (in key order) for `userId`: every
// field but auto-increment ones, as a duplicated record gets them.
void copyFirstSettingsRow(Database &db, int userId)
{
    // Column names and types come from the table's definitions. The INSERT therefore lists exactly
    // the kept fields, each bound through a "?" placeholder in the same order as `values`.
    const QList<FieldDef> fields = db.fieldDefs(QStringLiteral("SysDb"));
    // Ordering by UserId makes the copied row the one with the lowest UserId.
    QSqlQuery first = db.run(QStringLiteral("SELECT * FROM SysDb ORDER BY UserId"));
    const bool hasFirst = first.next();
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (const FieldDef &f : fields) {
        // Auto-increment fields are left out of the column list so the database assigns them for
        // the new row.
        if (f.type == FieldType::AutoInc)
            continue;
        QVariant v;
        // The UserId column is matched case-insensitively and always receives `userId`. Any other
        // field is copied from the first row when one exists, or skipped otherwise, leaving an
        // insert of UserId alone.
        if (f.name.compare(QLatin1String("UserId"), Qt::CaseInsensitive) == 0)
            v = userId;
        else if (hasFirst)
            v = first.value(f.name);
        else
            continue;
        // A text is cut to its field, as a record's field takes it: a row an
        // older release stored over-long is copied, not refused.
        if (f.type == FieldType::Alpha && f.size > 0 && v.typeId() == QMetaType::QString)
            v = v.toString().left(f.size);
        columns << Database::quote(f.name);
        marks << QStringLiteral("?");
        values << v;
    }
    // The SELECT is finished before the write so that its result set is no longer held while the
    // INSERT runs.
    first.finish();
    db.checkWritable(QStringLiteral("SysDb"));
    db.exec(QStringLiteral("INSERT INTO SysDb (") + columns.join(QLatin1Char(',')) +
                QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
            values);
}

// Values as the old field accessors gave them: NULL reads as 0, false or "".
class SqlRowReader {
public:
    // The query is held by reference and must outlive the reader. Its record is taken once so each
    // accessor can look a column up by name.
    explicit SqlRowReader(const QSqlQuery &q) : q_(q), rec_(q.record()) {}
    QVariant raw(const char *column) const
    {
        const int i = rec_.indexOf(QLatin1String(column));
        // A column the row lacks yields a null variant, which each accessor below turns into 0,
        // 0.0, false or an empty text.
        return i < 0 ? QVariant() : q_.value(i);
    }
    int integer(const char *column) const
    {
        const QVariant v = raw(column);
        // The value is rounded rather than truncated: 2.4 gives 2 and 2.6 gives 3.
        return v.isNull() ? 0 : qRound(v.toDouble());
    }
    double number(const char *column) const { return raw(column).toDouble(); }
    // Any value converting to integer 0, including null, reads as false.
    bool boolean(const char *column) const { return raw(column).toInt() != 0; }
    QString text(const char *column, int maxLength = -1) const
    {
        const QString s = raw(column).toString();
        // A negative maxLength keeps the whole text; Mode_gestion_Nomen, for instance, is cut to
        // its first character.
        return maxLength < 0 ? s : s.left(maxLength);
    }

private:
    const QSqlQuery &q_;
    QSqlRecord rec_;
};

void readLastBackupDate(Database &db)
{
    try {
        QSqlQuery q = db.run(QStringLiteral("SELECT LAST_BACKUP FROM Parametre"));
        // LastBackupDate is assigned only when Parametre returns a row.
        if (q.next())
            LastBackupDate = dateFromStorage(q.value(0));
    } catch (const std::exception &) {
        // The date of the last backup is a hint; a folder without it loads anyway.
    }
}

} // namespace

void loadUserGlobals(Database &db, int userId, bool applyHints)
{
    const QString select = QStringLiteral("SELECT * FROM SysDb WHERE UserId = ?");
    QSqlQuery q = db.run(select, {userId});
    if (!q.next()) {
        // The empty query is finished before the insert, then the same SELECT runs again. If it
        // still finds nothing, NotFound is thrown and no global is changed.
        q.finish();
        copyFirstSettingsRow(db, userId);
        q = db.run(select, {userId});
        if (!q.next())
            throw EngineError(ErrorCode::NotFound,
                              QStringLiteral("No settings row for user ") + QString::number(userId),
                              QStringLiteral("SysDb"));
    }
    // Runs while q stays positioned on the user's row; a failure here is swallowed and does not
    // stop the load.
    readLastBackupDate(db);

    // Each column is read through SqlRowReader, so a column missing from an older SysDb gives a
    // zero value instead of an error.
    const SqlRowReader r(q);
    TypeDocument = qint16(r.integer("Type_document"));
    NbCopy = qint16(r.integer("Nb_copy"));
    EntetePreimprime = r.boolean("Entete_Preimprime");
    HauteurEntete = r.integer("Hauteur_entete");
    ClientBloque = r.boolean("Client_Bloque");
    ArticleBloque = r.boolean("Article_Bloque");
    TailleFichierTrans = r.number("Taille_Fichier_Trans");
    ModeGestionNomen = r.text("Mode_gestion_Nomen", 1);
    PampEgalZero = r.boolean("Pamp_Egal_Zero");
    RowHeight = r.integer("Row_Height");
    GridFontSize = r.integer("Font_Size");
    ConcatArticle = r.text("Concat_Article", 30);
    AlerteStock = r.boolean("Alerte_Stock");
    AlerteLot = r.boolean("Alerte_Lot");
    AlerteTarif = r.boolean("Alerte_Tarif");
    AlerteStockDialogBox = r.boolean("Alerte_Stock_DialogBox");
    DisplayRemise = r.boolean("Display_Remise");
    HideNumSerie = r.boolean("HideNumSerie");
    HideReference = r.boolean("HideReference");
    FormatQuantite = qint16(r.integer("Format_quantite"));
    HideMontantComposant = r.boolean("Hide_Montant_Composant");
    HideQtyComposant = r.boolean("Hide_Qty_Composant");
    HideMontantComposer = r.boolean("Hide_montant_Composer");
    HideQtyComposer = r.boolean("Hide_Qty_Composer");
    HintFontName = r.text("HintFontName");
    HintFontSize = r.integer("HintFontSize");
    HintFontStyle = r.text("HintFontStyle", 5);
    // HintColor is replaced only when the stored text yields a valid colour; otherwise it keeps
    // its previous value.
    const QColor color = ColorFromSettingText(r.text("HintColor"));
    if (color.isValid())
        HintColor = color;
    HintHidePause = r.integer("HintHidePause");
    HintPause = r.integer("HintPause");
    ShowHints = r.boolean("ShowHint");
    NbDayForBackup = r.integer("Nb_Day_For_Backup");
    BackupPath = r.text("Backup_Path");
    EveryTimeBackup = r.boolean("Every_Time_BackUp");
    NoBackupFile = r.integer("No_BackupFile");
    LastBackupFile = r.text("FIle_BackEdUp");
    EnableNumericToString = r.boolean("Enable_NumericToString");
    AutoReindexOn = r.boolean("AutoReindex");
    StockNegatif = r.boolean("Stock_Negatif");
    // The query is finished only once every column has been read, since the reader holds a
    // reference to it.
    q.finish();

    // The hint globals are always set above; this step alone pushes them to the application.
    if (applyHints)
        ApplyHintSettings();
}

} // namespace tdv::data
