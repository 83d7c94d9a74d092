#pragma once
// Helpers shared by the report window tests: prepared pages made by hand,
// a small statement template with its data, the file and print dialogs
// answered by the test, and the delivered translation store.

#include "platform/i18n/Translator.h"
#include "platform/report/DataSource.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ui/ReportDialogs.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tdv::report::uitest {

// The texts as delivered, loaded once per process.
inline void useDeliveredTexts(int language = 1)
{
    static bool loaded = false;
    if (!loaded) {
        i18n::Translator::instance().loadStore(QStringLiteral(TRADIVO_SOURCE_DIR "/base/lang.sib"));
        loaded = true;
    }
    i18n::setLanguage(language);
}

// `count` A4 pages; page i (1-based) reads "Page i" and "Article Ai", and
// page 7 alone (when there is one) "Remise exceptionnelle".
inline PreparedReport numberedPages(int count, const QString &name = QStringLiteral("Relevé"))
{
    PreparedReport doc;
    doc.setName(name);
    const int font = doc.fontIndex(FontSpec{});
    auto run = [font](double top, const QString &text) {
        TextRun t;
        t.rect = QRectF(20, top, 120, 6);
        t.font = font;
        t.lines = QStringList{text};
        t.top = top;
        t.lineHeight = 4.5;
        t.ascent = 3.5;
        return t;
    };
    for (int i = 1; i <= count; ++i) {
        PreparedPage &p = doc.addPage(QSizeF(210, 297));
        p.items.push_back(run(20, QStringLiteral("Page %1").arg(i)));
        p.items.push_back(run(30, QStringLiteral("Article A%1").arg(i)));
        if (i == 7)
            p.items.push_back(run(40, QStringLiteral("Remise exceptionnelle")));
        LineItem line;
        line.from = QPointF(20, 28);
        line.to = QPointF(190, 28);
        line.color = QColor(0, 0, 0);
        p.items.push_back(line);
    }
    return doc;
}

// A statement of articles: a page header, a master band on "Articles"
// (Code, Libelle, Prix) and a summary.
inline Report articleTemplate()
{
    Report r;
    r.setName(QStringLiteral("Liste des articles"));
    r.setDataSetNames({QStringLiteral("Articles")});
    ReportPage *p = r.addPage(QStringLiteral("Page1"));
    Band *ph = p->addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 12);
    ph->addText(QStringLiteral("Titre"), 0, 0, 120, 8, QStringLiteral("Liste des articles"));
    Band *md = p->addBand(BandType::MasterData, QStringLiteral("MasterData1"), 6);
    md->setDataSet(QStringLiteral("Articles"));
    md->addText(QStringLiteral("Code"), 0, 0, 30, 6, QStringLiteral("[Articles.Code]"));
    md->addText(QStringLiteral("Libelle"), 30, 0, 100, 6, QStringLiteral("[Articles.Libelle]"));
    p->addBand(BandType::ReportSummary, QStringLiteral("Summary1"), 8);
    return r;
}

inline std::unique_ptr<MemoryDataSource> articleSource(int rows)
{
    auto src = std::make_unique<MemoryDataSource>(
        QStringLiteral("Articles"),
        QStringList{QStringLiteral("Code"), QStringLiteral("Libelle"), QStringLiteral("Prix")});
    for (int i = 1; i <= rows; ++i)
        src->addRow({QStringLiteral("A%1").arg(i), QStringLiteral("Article %1").arg(i), i * 2.5});
    return src;
}

// File dialogs answered with `answer` (the path as the user typed it)
// while it lives; the requests are kept.
class FileAnswer {
public:
    explicit FileAnswer(QString answer = {}) : answer(std::move(answer))
    {
        setFileDialogHook([this](QWidget *, const FileRequest &r) {
            requests.append(r);
            return this->answer;
        });
    }
    ~FileAnswer() { setFileDialogHook({}); }
    FileAnswer(const FileAnswer &) = delete;
    FileAnswer &operator=(const FileAnswer &) = delete;

    QString answer;
    QList<FileRequest> requests;
};

// The print dialog answered by `choose`, which sets the printer up (a PDF
// file, a range...) and says whether to print.
class PrintAnswer {
public:
    explicit PrintAnswer(std::function<bool(QPrinter &, const PrintRequest &)> choose)
    {
        setPrintDialogHook([this, choose](QWidget *, QPrinter &p, const PrintRequest &r) {
            requests.append(r);
            return choose(p, r);
        });
    }
    ~PrintAnswer() { setPrintDialogHook({}); }
    PrintAnswer(const PrintAnswer &) = delete;
    PrintAnswer &operator=(const PrintAnswer &) = delete;

    QList<PrintRequest> requests;
};

// Boxes captured instead of shown, answered with `answer`.
class Boxes {
public:
    explicit Boxes(int answer = ui::mrOk) : answer(answer)
    {
        ui::setMessageInterceptor([this](const ui::MessageRecord &m) {
            shown.append(m);
            return this->answer;
        });
    }
    ~Boxes() { ui::setMessageInterceptor({}); }
    Boxes(const Boxes &) = delete;
    Boxes &operator=(const Boxes &) = delete;

    int answer;
    QList<ui::MessageRecord> shown;
};

inline int pdfPageCount(const QString &file)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (exe.isEmpty())
        return -1;
    QProcess p;
    p.start(exe, {file});
    p.waitForFinished(60000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// Pictures of the windows for a person to look at: written to
// $TRADIVO_SCREENSHOT_DIR when it is set.
inline void keepPicture(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("TRADIVO_SCREENSHOT_DIR");
    // Pending layouts and paints first.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// How many distinct colours a picture holds (a blank window has one or two).
inline int colourCount(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            seen.insert(image.pixel(x, y));
            if (seen.size() > 50)
                return int(seen.size());
        }
    }
    return int(seen.size());
}

} // namespace tdv::report::uitest
