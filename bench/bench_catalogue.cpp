// bench_catalogue [articles] [photo-megabytes]
// Prints the delivered article catalogue the way the program does (the
// catalogue's data from CatalogueArticles over a company database, the
// delivered template, the pages prepared and written as a PDF) for 500
// articles (by default), each with its own camera photo of about 2 MB stored
// in the database. Prints the time of each stage and the process's peak
// resident memory. Target: under 300 MB for 500 articles of 2 MB photos.
#include "BenchCompany.h"
#include "datalayer/articles/Catalogue.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/TableAdmin.h"
#include "platform/report/DataSource.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportModel.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using tdv::db::Database;
using tdv::db::Transaction;

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// A noisy photo, so that JPEG cannot squeeze it: about `megabytes` MB.
QByteArray cameraPhoto(double megabytes)
{
    QImage img(2000, 1500, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb(int((x / 8) % 256), int(rng.bounded(256)), int((y / 6) % 256));
    }
    QByteArray out;
    for (int quality = 95; quality >= 40; quality -= 5) {
        out.clear();
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPEG", quality);
        if (out.size() <= megabytes * 1024 * 1024)
            break;
    }
    // Pad up to the size asked for: decoders stop at the end-of-image mark.
    if (out.size() < megabytes * 1024 * 1024)
        out.append(QByteArray(qsizetype(megabytes * 1024 * 1024) - out.size(), '\0'));
    return out;
}

void fill(Database &db, int articles, const QByteArray &photo)
{
    tdv::bench::createCompanyAtCurrentLayout(db);
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO Famille (Code_famille, Libelle) VALUES ('F1', 'Outillage')"));
    for (int i = 1; i <= articles; ++i) {
        const QString code = QStringLiteral("AR%1").arg(i, 4, 10, QLatin1Char('0'));
        db.exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Nom_Article, "
                               "Type_Calcul, Pu_Vente_HT, Taux_Taxe) VALUES (?, ?, 'F1', ?, 1, 12.5, 19)"),
                {i, code, QStringLiteral("Article photographié n° %1").arg(i)});
        // Each article its own picture (equal pictures are kept once).
        QByteArray own = photo;
        const QByteArray mark = QByteArray::number(i);
        std::copy(mark.begin(), mark.end(), own.end() - mark.size());
        db.exec(QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article, photo) VALUES (?, ?, ?)"),
                {i, code, own});
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int articles = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500;
    const double megabytes = argc > 2 ? std::max(0.1, QString::fromLocal8Bit(argv[2]).toDouble()) : 2.0;
    QTemporaryDir dir;
    Database db(nullptr, QStringLiteral("bench-catalogue"));
    db.setDirectory(dir.path());
    db.open();
    QElapsedTimer t;
    t.start();
    {
        const QByteArray photo = cameraPhoto(megabytes);
        fill(db, articles, photo);
    }
    const double fillTime = t.nsecsElapsed() / 1e9;
    const double afterFill = peakMegabytes();

    QFile file(QStringLiteral(":/seed/templates/catalogue_article.xml"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no delivered catalogue template");
    tdv::report::Report report;
    report.load(file.readAll());
    tdv::report::MemoryDataSource societe(QStringLiteral("ParametreSociete"),
                                          {QStringLiteral("Denomination")});
    societe.addRow({QStringLiteral("Quincaillerie du banc d'essai")});
    tdv::report::MemoryDataSource globaux(QStringLiteral("ParametreGlobaux"),
                                          {QStringLiteral("Email expediteur")});
    globaux.addRow({QString()});

    t.restart();
    auto source = CatalogueArticles(db, false, {});
    const double gatherTime = t.nsecsElapsed() / 1e9;
    t.restart();
    tdv::report::ReportEngine engine(report);
    engine.addDataSource(source.get());
    engine.addDataSource(&societe);
    engine.addDataSource(&globaux);
    const tdv::report::PreparedReport pages = engine.prepare();
    const double prepareTime = t.nsecsElapsed() / 1e9;
    t.restart();
    const QString pdf = dir.filePath(QStringLiteral("catalogue.pdf"));
    tdv::report::exportPdf(pages, pdf);
    const double pdfTime = t.nsecsElapsed() / 1e9;

    std::printf("catalogue of %d articles, photos of %.1f MB each (%.0f MB in the database)\n", articles,
                megabytes, articles * megabytes);
    std::printf("  filling the database   %8.2f s   (peak so far %.0f MB)\n", fillTime, afterFill);
    std::printf("  gathering the articles %8.2f s\n", gatherTime);
    std::printf("  preparing %4d pages   %8.2f s\n", pages.pageCount(), prepareTime);
    std::printf("  writing the PDF        %8.2f s   (%.1f MB)\n", pdfTime,
                QFileInfo(pdf).size() / 1024.0 / 1024.0);
    std::printf("  peak resident memory   %8.0f MB   (target: under 300 MB)\n", peakMegabytes());
    return 0;
}
