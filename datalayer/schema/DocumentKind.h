#pragma once
// What the data layer knows about each kind of commercial document, in one
// row per kind: its tables and keys, its counter, the way it moves stock, the
// stage at which its lines wait as pending stock, its party, the fields that
// carry its number, date and party, and its report module.
//
//   const DocumentKind *fc = documentKind(u"FC");
//   fc->headerTable;          // "Facture"
//   fc->linesTable;           // "facture_ligne", lines name their header by fc->linesKey
//   fc->taxTable;             // "facturecli_taxe", rows name their document by fc->taxKey
//
// Table and field names are the program's own and are the only names ever
// spliced into statements. An empty text ("") means the kind has none.

#include <QList>
#include <QString>
#include <QStringList>

#include <span>

namespace tdv::data {

enum class StockDirection { None, In, Out };

struct DocumentKind {
    const char *code;  // the document type code ("FC"): pending stock, other taxes, counters
    const char *title; // French name shown to the user

    const char *headerTable;
    const char *headerKey; // the header's identifier
    const char *linesTable;
    const char *linesKey;       // field of a line naming its header (holds the header's headerKey)
    const char *taxTable;       // the document's other-tax rows
    const char *taxKey;         // field of a tax row naming the document
    const char *taxHeaderField; // the header field whose value the tax rows carry
    bool integerTaxKey;

    const char *counterName; // row of the counters table (table_name), numbering the kind
    const char *counterCode; // its code_table

    StockDirection stock;
    const char *pendingStage;  // stage word of the company settings at which lines wait as pending stock
    const char *quantityField; // quantity of a line that moves stock

    const char *partyTable; // Client or Four
    const char *partyKey;   // its code field

    const char *numberField; // header fields
    const char *dateField;
    const char *partyField;
    const char *linesNumberField; // a line's copy of the document number

    const char *reportModule; // the module of its templates in the report store
    const char *printType;    // its piece type in the print queue
    const char *moduleTable;  // the data module's dataset of its headers
    const char *nameTable;    // the data module's dataset holding the party's name (empty: moduleTable)

    // Declared after the rest, with defaults, so that a kind a test declares
    // need not name them.
    const char *moduleLines = "";    // the data module's dataset of its lines (numbered by the module)
    const char *articleUseKey = "";  // how an article's deletion names the kind's lines: translation key
    const char *articleUseText = ""; // and its French text ("Factures clients")

    bool hasLines() const { return *linesTable; }
    bool hasTaxes() const { return *taxTable; }
    bool hasCounter() const { return *counterCode; }
    bool queuesPendingStock() const { return *pendingStage && stock != StockDirection::None; }
    bool isSales() const { return QLatin1String(partyTable) == QLatin1String("Client"); }
    // "S" for an exit, "E" for an entry, as stock movements and pending rows write it.
    QString typeMvt() const;
    // The tables an edit of the document writes: header, lines, taxes.
    QStringList ownTables() const;
};

// Every kind, counter kinds first in the order their counters are created.
std::span<const DocumentKind> documentKinds();
// The kind of a document type code; null when unknown.
const DocumentKind *documentKind(QStringView code);
// The kind whose lines queue pending stock under `code`; null for another.
const DocumentKind *pendingStockKind(QStringView code);
// The kind whose other taxes are kept under `code`; null for another.
const DocumentKind *taxKind(QStringView code);
// The kind printed under the print queue's piece type `printType`.
const DocumentKind *printKind(QStringView printType);

// A row of the counters table: every kind that is numbered by a counter.
struct DocumentCounter {
    QString tableName;
    QString code;
};
QList<DocumentCounter> documentCounters();

// A table and field holding an article or a client code.
struct CodeColumn {
    QString table;
    QString field;
};
// The lines tables of the kinds, each with the field naming its article
// ("Code_article"), in the order of the kinds.
QList<CodeColumn> kindArticleColumns();
// The tables of the client kinds that hold the client's code: their headers,
// and the lines tables that repeat it (read from the company schema), each
// in the order of the kinds.
struct KindCodeTables {
    QStringList headers;
    QStringList lines;
};
KindCodeTables kindClientCodeTables();

} // namespace tdv::data
