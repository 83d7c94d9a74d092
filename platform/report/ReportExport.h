#pragma once
// Exports of prepared pages. Each throws ReportError (Code::Output) when the
// file cannot be written, and overwrites an existing file.
//
//   exportPdf(pages, "/tmp/facture.pdf", {.title = "Facture"});
//   exportHtml(pages, "/tmp/facture.html");
//   exportXlsx(pages, "/tmp/etat.xlsx");
//   exportRtf(pages, "/tmp/etat.rtf");
//   exportTextTableRtf("Statistiques", {{"Mois", "CA"}, {"Janvier", "90.00"}}, "/tmp/t.rtf");

#include "platform/report/PreparedReport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace tdv::report {

struct PdfOptions {
    QString title;   // empty: the report's name
    QString creator; // the producing program
    int resolution = 600;
};

// One PDF page per prepared page, each of the page's size, text as text.
void exportPdf(const PreparedReport &pages, const QString &fileName, const PdfOptions &options = {});
void exportPdf(const PreparedReport &pages, QIODevice *device, const PdfOptions &options = {});

// One HTML file: pages laid out as on paper, pictures inline (data: URIs).
void exportHtml(const PreparedReport &pages, const QString &fileName);
QByteArray htmlDocument(const PreparedReport &pages);

// One worksheet: a row per line of text of each band, texts placed in
// columns by their horizontal position; numbers stay numbers; page breaks
// where the pages break.
void exportXlsx(const PreparedReport &pages, const QString &fileName);
// One worksheet named `sheetName` holding `rows` as texts, row by row from A1
// (a grid copied as it is shown).
void exportTextTableXlsx(const QList<QStringList> &rows, const QString &sheetName, const QString &fileName);

// A word-processor document: `title` as its first paragraph, then `rows` as
// one bordered table, row by row (a grid copied as it is shown); numbers
// stay as the grid shows them, right-aligned outside the first column.
void exportTextTableRtf(const QString &title, const QList<QStringList> &rows, const QString &fileName);
QByteArray rtfTextTable(const QString &title, const QList<QStringList> &rows);

// Rich text: each band line as a table row with the same columns as the
// spreadsheet, a page break between pages.
void exportRtf(const PreparedReport &pages, const QString &fileName);
QByteArray rtfDocument(const PreparedReport &pages);

} // namespace tdv::report
