#pragma once
// Shared pieces of the report engine tests: a sales statement template over
// a generated dataset, and the poppler tools that read PDF files back.

#include "platform/report/DataSource.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportModel.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace tdv::report::testing {

// Rows "A001".."Annn", family F1.. by blocks of perFamily, amount i * 1.25.
inline std::unique_ptr<MemoryDataSource> salesSource(int rows, int perFamily = 50)
{
    auto src = std::make_unique<MemoryDataSource>(
        QStringLiteral("Ventes"), QStringList{QStringLiteral("Code"), QStringLiteral("Libelle"),
                                              QStringLiteral("Famille"), QStringLiteral("Montant")});
    for (int i = 1; i <= rows; ++i) {
        src->addRow({QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')),
                     QStringLiteral("Article %1").arg(i), QStringLiteral("F%1").arg((i - 1) / perFamily + 1),
                     i * 1.25});
    }
    return src;
}

inline double salesAmount(int row)
{
    return row * 1.25;
}

// A statement of sales by family: page header with page numbers, column
// titles, a group per family with its total, page totals and a grand total.
// Heights (mm): page header 15, column header 6, group header 7, row 5,
// group footer 7, page footer 8, summary 8; A4 with 10 mm margins.
inline Report salesReport()
{
    Report r;
    r.setName(QStringLiteral("Ventes par famille"));
    r.setDataSetNames({QStringLiteral("Ventes")});
    ReportPage *p = r.addPage(QStringLiteral("Page1"));

    Band *ph = p->addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 15);
    TextObject *title = ph->addText(QStringLiteral("Titre"), 0, 0, 120, 8, QString());
    title->setTag(QStringLiteral("TITLE"));
    FontSpec big;
    big.size = 14;
    big.bold = true;
    title->setFont(big);
    TextObject *pageNo =
        ph->addText(QStringLiteral("NumPage"), 140, 0, 50, 6, QStringLiteral("Page [Page#] / [TotalPages#]"));
    pageNo->setHAlign(HAlign::Right);
    ph->addLine(QStringLiteral("LigneTitre"), 0, 14, 190, 14);

    Band *ch = p->addBand(BandType::ColumnHeader, QStringLiteral("ColumnHeader1"), 6);
    FontSpec bold;
    bold.bold = true;
    for (auto [name, left, width, text] :
         {std::tuple{"TCode", 0.0, 25.0, "Code"}, std::tuple{"TLib", 25.0, 100.0, "Désignation"},
          std::tuple{"TMontant", 150.0, 40.0, "Montant"}}) {
        TextObject *t = ch->addText(QString::fromUtf8(name), left, 0, width, 6, QString::fromUtf8(text));
        t->setFont(bold);
        FrameSpec f;
        f.sides = FrameSpec::Bottom;
        t->setFrame(f);
        if (QString::fromUtf8(name) == QLatin1String("TMontant"))
            t->setHAlign(HAlign::Right);
    }

    Band *gh = p->addBand(BandType::GroupHeader, QStringLiteral("GroupeFamille"), 7);
    gh->setCondition(QStringLiteral("<Ventes.\"Famille\">"));
    gh->addText(QStringLiteral("TFamille"), 0, 1, 100, 6, QStringLiteral("Famille : [Ventes.Famille]"))
        ->setFont(bold);

    Band *md = p->addBand(BandType::MasterData, QStringLiteral("MasterData1"), 5);
    md->setDataSet(QStringLiteral("Ventes"));
    md->addText(QStringLiteral("Code"), 0, 0, 25, 5, QStringLiteral("[Ventes.\"Code\"]"));
    md->addText(QStringLiteral("Libelle"), 25, 0, 100, 5, QStringLiteral("[<Ventes.\"Libelle\">]"));
    TextObject *amount =
        md->addText(QStringLiteral("Montant"), 150, 0, 40, 5, QStringLiteral("[Ventes.Montant]"));
    amount->setHAlign(HAlign::Right);
    amount->setTag(QStringLiteral("CURRENCY"));
    amount->setDisplayFormat(DisplayFormat::number(QStringLiteral("%2.2n")));

    Band *gf = p->addBand(BandType::GroupFooter, QStringLiteral("PiedFamille"), 7);
    TextObject *gt = gf->addText(QStringLiteral("TotalFamille"), 60, 1, 130, 6,
                                 QStringLiteral("Total [Ventes.Famille] : [FormatFloat('# ##0.00', "
                                                "SUM(<Ventes.\"Montant\">, MasterData1))]"));
    gt->setHAlign(HAlign::Right);
    gt->setFont(bold);

    Band *pf = p->addBand(BandType::PageFooter, QStringLiteral("PageFooter1"), 8);
    TextObject *pt =
        pf->addText(QStringLiteral("TotalPage"), 60, 1, 130, 6,
                    QStringLiteral("Total page : [FormatFloat('# ##0.00', SUM(<Ventes.\"Montant\">))]"));
    pt->setHAlign(HAlign::Right);

    Band *sum = p->addBand(BandType::ReportSummary, QStringLiteral("Summary1"), 8);
    TextObject *st =
        sum->addText(QStringLiteral("TotalGeneral"), 60, 1, 130, 6,
                     QStringLiteral("Total général : [FormatFloat('# ##0.00', SUM(<Ventes.\"Montant\">))]"));
    st->setHAlign(HAlign::Right);
    st->setFont(bold);
    return r;
}

// A plain JPEG picture of `size` in `color`, as a camera photo's bytes.
inline QByteArray jpegPicture(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Runs a poppler tool on a file; skips the test when the tool is missing.
inline QString runTool(const QString &tool, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return QString();
    QProcess p;
    p.start(exe, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdfPageCount(const QString &file)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {file});
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

inline QString pdfText(const QString &file)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
}

// Texts of the runs of a prepared page whose object text starts with prefix.
inline QStringList runsStartingWith(const PreparedReport &doc, int page, const QString &prefix)
{
    QStringList out;
    for (const PageItem &item : doc.page(page).items) {
        if (const auto *t = std::get_if<TextRun>(&item)) {
            const QString text = t->lines.join(QLatin1Char('\n'));
            if (text.startsWith(prefix))
                out << text;
        }
    }
    return out;
}

} // namespace tdv::report::testing
