#pragma once
// Creating and changing an article as one unit of work.
//
//   tdv::data::ArticleEdit edit(*DataModule1);
//   edit.beginCreate();                 // level 3, then the card's six write locks, new rows
//   dm.Article.fieldByName("Nom_Article")->setAsString("Vis 4x40");   // the card's controls
//   ArticleEntry entry{.prefix = "AR", .number = "0005", ...};
//   if (Refusal r = edit.save(entry, ask); !r.ok()) show(articleRefusalCaption(r), r.text());   // nothing
//   written edit.cancel();                      // or: the entries dropped, the locks released
//
// While an article is being created or modified the card's write locks
// (Article, Mvt_Stk, Depot, det_dep, Art_anx, Stocks) are held, so another
// workstation cannot change articles meanwhile (TableBusy at once). The
// entries stay in the data module's Article, Art_Anx and Stocks records
// (insert or edit state) until the save: it checks them in order, then in
// one transaction writes the three rows, the main warehouse row, the
// initial-stock movement, the new code in every table that names the
// article and the family's charges, or nothing. A refused or failed save
// leaves the records in their state with every entry, and the locks held,
// so the user corrects and saves again or cancels.

#include "datalayer/routines/Refusal.h"
#include "platform/db/Database.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TDataModule1;

namespace tdv::data {

// The refusals of the article's units of work are `Refusal`s of section
// "TfmArticle": the text says the actual cause (an empty number is
// "strmsgCodeArticleNumberMissing", not "code already used"). A question
// answered No is the refusal kArticleDeclined, which has no text to show.
inline constexpr char kArticleDeclined[] = "Declined";
// The caption of the box that shows `refused` ("Famille", "Péremption", …;
// "Erreur" for the others), in the interface language.
QString articleRefusalCaption(const Refusal &refused);

// What the card holds outside the article's fields.
struct ArticleEntry {
    QString prefix;      // letter prefix box (at most two capitals)
    QString number;      // number box
    QString barcode;     // bar-code box (empty: none)
    QString barcodeType; // symbology name
    int guarantee = 0;   // days
    QString supplier;    // supplier box
    bool packagingEmpty = false, brandEmpty = false, unitEmpty = false;
};

// A Yes/No question: true for Yes.
using ArticleQuestion = std::function<bool(const QString &caption, const QString &text)>;

// The code a card shows split in two boxes: a prefix of one or two capitals
// A-Z and the digits that follow.
struct ArticleCodeParts {
    QString prefix;
    QString number;
};
ArticleCodeParts splitArticleCode(const QString &code);

// Every column that names an article by its code, as {table, field}: the
// bills of materials' composed and element columns and the lines of every
// document included.
const QList<std::pair<QString, QString>> &articleCodeColumns();

// Rewrites `from` to `to` in every column of articleCodeColumns(), under
// their write locks, inside the caller's transaction when one is open.
void cascadeArticleCode(tdv::db::Database &db, const QString &from, const QString &to);
// Tests stop the cascade after a table is rewritten by throwing here.
std::function<void(const QString &table)> &articleCascadeStepHook();

// A bar code already given to another article than `articleId`: the refusal.
Refusal checkBarcodeUnique(tdv::db::Database &db, const QString &barcode, int articleId);

// A charge of the article distributed by volume or gross weight while that
// value is not above 0: the refusal.
Refusal checkChargeDistribution(TDataModule1 &dm, int articleId, double volume, double grossWeight);

// Adds to the article the charges of its top family that it lacks; returns
// how many. Inside the caller's transaction when one is open.
int importChargeFromFamille(TDataModule1 &dm, int articleId, const QString &codeFamille);

// What the card shows of the article's family and takes from it.
struct FamilyDetails {
    bool found = false;
    QString libelle;
    int codeTaxe = 0;
    double tauxTaxe = 0; // the rate of the family's tax
    QString compteVente, compteAchat;
};
FamilyDetails familyDetails(TDataModule1 &dm, const QString &codeFamille);

// The eco-tax line of an article (common database); empty for 0 or unknown.
struct EcoTaxLine {
    double puht = 0;
    QString libelle;
    double tauxTaxe = 0; // percent
    bool found = false;
};
EcoTaxLine ecoTaxLine(TDataModule1 &dm, int ecotaxeId);

// A sale price including tax split into the price before tax and the tax:
// the tax is the rounded difference, never a rounded rate.
struct IncludingTaxSplit {
    double ht = 0;
    double tax = 0;
};
IncludingTaxSplit splitIncludingTax(double ttc, double ratePercent);
// The margin percentage of a price before tax over the cost price (0 without a cost).
double marginOnCost(double ht, double cost);

// ---- price grid ---------------------------------------------------------------------------

struct PriceRow {
    int numLigne = 0;
    int indice = 0;
    double valeur = 0;
    double qteMin = 0;
    double qteMax = 0;
};
constexpr int kMaxPriceRows = 6;

// The article's rows in the order of their index.
QList<PriceRow> priceRows(tdv::db::Database &db, const QString &codeArticle);

// What the range check found.
struct PriceRangeCheck {
    enum class Result { NoRows, Correct, Inverted, Overlapping };
    Result result = Result::NoRows;
    int indice = 0; // the first row at fault
    QString text;   // the message for the user
};
// Each range must have its minimum at most its maximum and begin above the
// end of the range before it.
PriceRangeCheck checkPriceRanges(const QList<PriceRow> &rows);

// Appends a row to the article's grid (level 3 first, then the write locks of
// Article and Tarif, one transaction): the next index, the quantity after the
// last row's maximum, price and maximum 0; the article's grid is switched on.
// A seventh row is refused. Returns the new row's Num_Ligne.
int addPriceRow(TDataModule1 &dm, const QString &codeArticle, Refusal *refusal);
// Stores a row typed in the grid: a price of 0 or a minimum above the
// maximum is refused; a price below the purchase price asks first.
Refusal savePriceRow(TDataModule1 &dm, const PriceRow &row, double puAchat, const ArticleQuestion &ask);
// Deletes a row; the last one switches the article's grid off.
void deletePriceRow(TDataModule1 &dm, const QString &codeArticle, int numLigne);
// Stores the grid switch of the article.
void setPriceGridEnabled(TDataModule1 &dm, const QString &codeArticle, bool enabled);

// ---- the card's unit of work -------------------------------------------------------------

class ArticleEdit {
public:
    explicit ArticleEdit(TDataModule1 &dm);
    ~ArticleEdit(); // drops what is unsaved and releases the locks
    ArticleEdit(const ArticleEdit &) = delete;
    ArticleEdit &operator=(const ArticleEdit &) = delete;

    enum class Mode { None, Creation, Modification };
    Mode mode() const { return mode_; }

    // The common database the connected users are counted in; by default the
    // data module session's "quelsor".
    tdv::db::Database *common = nullptr;

    // Level 3, then the locks (a busy table: EngineError TableBusy with none
    // held), then a new article row with its annex and summary rows in
    // insert state: next id and code, the first warehouse, zero quantities.
    void beginCreate();
    // Level 3, then the locks; the current article with its annex and summary
    // rows in edit state; what the save compares is remembered.
    void beginModify();
    // Checks in order, then writes everything in one transaction. A refusal
    // or a question answered No: the refusal, nothing written. An engine
    // error: rolled back and thrown; the entries stay.
    Refusal save(const ArticleEntry &entry, const ArticleQuestion &ask);
    // Drops the entries and releases the locks.
    void cancel();
    bool holdsLocks() const { return locks_ != nullptr; }

    // The tables the card locks while it edits.
    static const QStringList &lockedTables();

private:
    Refusal check(const ArticleEntry &entry, const ArticleQuestion &ask, const QString &code);
    void write(const QString &code);
    void finish();

    TDataModule1 &dm_;
    Mode mode_ = Mode::None;
    std::unique_ptr<tdv::db::TableLocks> locks_;
    // Remembered when the modification began.
    QString oldCode_, oldName_, oldReference_;
    double oldInitialStock_ = 0, oldPuAchat_ = 0;
    int articleId_ = 0;
    // Entries of the save under way.
    QString supplier_, barcodeType_;
    int guarantee_ = 0;
    bool packagingEmpty_ = false, brandEmpty_ = false, unitEmpty_ = false;
};

} // namespace tdv::data
