#pragma once
// The stock movement journal of the stock library: the rows of Mvt_Stk as
// the journal window lists them, its filter, and the manual movements a user
// of level 4 enters there. A manual movement is first an unvalidated row
// (Operation "M", valider false) that can be edited or deleted; validating
// it posts it through the program's posting (postStockGroup: the same locks,
// movement counter, stock and PAMP rules), the movement taking the row's
// number. Rows are validated in journal order (by number): a row whose
// predecessor is still unvalidated is refused. An exit of a composite whose
// components are exploded (Mode_gestion_Nomen "v") posts one exit per
// component, each with its own before and after values; otherwise the
// composite itself is posted.
//
//   tdv::data::StockJournal journal(*DataModule1);
//   QString number;
//   journal.addManual({"A1", "D1", "E", 5, 8, "Entrée manuelle de stocks"}, &number);
//   if (Refusal r = journal.validate(number); !r.ok()) messageBox(title, r.text());
//   journal.discard(createdHere);        // closing: only this window's unvalidated rows
//
// Every unit of work answers a Refusal (nothing written when refused); a
// table held by another workstation comes back as the refusal
// "strmsgTableBusy". Other engine errors: rolled back, logged, shown,
// SilentAbort.

#include "datalayer/routines/Refusal.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TDataModule1;

namespace tdv::data {

// One row of the journal as the window shows it.
struct JournalRow {
    QString numMvt;
    QDate dateMvt;
    QString typeMvt; // "E" / "S"
    bool valider = false;
    QString libelle;
    QString codeArticle;
    double quantite = 0;
    double puHt = 0;
    QString operation; // "M" manual, "A" posted from documents
    QString codeDepot;
    double quantiteAvant = 0;
    double quantiteApres = 0;
    double pampAvant = 0;
    double pampApres = 0;
};

// The filter panel: kind, one article or all, a period or all dates.
struct JournalFilter {
    enum class Kind { Both, Entry, Exit };
    Kind kind = Kind::Both;
    QString article;           // empty: every article
    std::optional<QDate> from; // set with `to`: a period
    std::optional<QDate> to;
};

// The journal's orders, chosen by a click on a column title.
enum class JournalOrder { Number, Date, Type, Article };

// A manual movement as the dialog gives it.
struct ManualMovement {
    QString codeArticle;
    QString codeDepot;
    QString typeMvt; // "E" / "S"
    double quantite = 0;
    double pu = 0;
    QString libelle;
};

class StockJournal {
public:
    explicit StockJournal(TDataModule1 &module);

    // The rows the filter selects, in the order asked (movement number
    // unless told). The filter must have passed checkFilter.
    std::vector<JournalRow> rows(const JournalFilter &filter = {},
                                 JournalOrder order = JournalOrder::Number) const;
    // Refused: an unknown article, a period without a start or an end, an
    // end before the start, a period outside the company's fiscal year
    // (years of Debut_exercice / Fin_exercice; no fiscal year set: no check).
    Refusal checkFilter(const JournalFilter &filter) const;
    // The dialog's checks in its order: label, article, price, quantity,
    // warehouse (in the editions that keep stock per warehouse).
    static Refusal checkManual(const ManualMovement &m);

    // What the grid's keys say of a row before any command: Enter (edit)
    // and Delete refuse a row that is not manual or already validated;
    // nothing is written.
    static Refusal checkEditable(const JournalRow &row);
    static Refusal checkDeletable(const JournalRow &row);

    // Level 4; a new unvalidated manual row dated today, numbered from the
    // movement counter (*number gets it).
    Refusal addManual(const ManualMovement &m, QString *number);
    // Level 4; only an unvalidated manual row.
    Refusal editManual(const QString &number, const ManualMovement &m);
    // Level 4; only an unvalidated manual row.
    Refusal deleteManual(const QString &number);
    // Level 4; posts the unvalidated manual row `number` (see above) and
    // writes the company journal's line. *numbers gets the movements written.
    Refusal validate(const QString &number, QStringList *numbers = nullptr);
    // Deletes those of `numbers` that are still unvalidated manual rows
    // (the rows one window created); gives how many went.
    int discard(const QStringList &numbers);

private:
    TDataModule1 &module_;
};

} // namespace tdv::data
