/*
 * Starts each panel test on one family, unit and brand and three articles with annex rows, both
 * tables positioned together on AR0001. SetUp routes report preview and design through static
 * hooks, so a test inspects the prepared report and the designed module names instead of opening
 * windows; TearDown empties those hooks and the default barcode type before the base teardown.
 * Helpers add articles, move both tables in step, read annex columns straight from the database,
 * and encode test pictures as GIF bytes for the photo column.
 */
#pragma once
// The article card's bar-code, photo and history panels over a data module
// bound to a fresh company folder: a few articles, the article and annex
// tables open on the first one, reports previewed into `shown`.

#include "reference_fixture.h"

#include "platform/report/PreparedReport.h"

#include <QByteArray>
#include <QImage>

#include <vector>

class ArticlePanelTest : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        TDataModule1::reportHooks().preview = [this](TDataModule1::ReportComponent &r) {
            shown.push_back(r.prepared);
        };
        TDataModule1::reportHooks().design = [this](TDataModule1::ReportComponent &, const QString &module) {
            designed << module;
        };
        // The folder upgrade adds the bar-code type to every folder it opens.
        company().exec("ALTER TABLE Art_anx ADD COLUMN CODE_BARRE_TYPE VARCHAR(10)");
        company().exec("INSERT INTO Famille (Code_famille, Libelle) VALUES ('OUT', 'Outillage')");
        company().exec("INSERT INTO Unite_Mesure (Code_UM, Unite_Mesure) VALUES (1, 'Pièce')");
        company().exec("INSERT INTO Marque (Code_Marque, NOM_MARQUE) VALUES (1, 'Stanley')");
        // AR0001 carries an EAN-13 code and price 1250, AR0002 a Code 128 text, AR0003 neither, so
        // its annex row has a null barcode and type.
        addArticle(1, "AR0001", "Marteau de menuisier 500 g", "5901234123457", "bcEAN_13", 1250);
        addArticle(2, "AR0002", "Pince multiprise", "PINCE-250", "bcCode128", 890.5);
        addArticle(3, "AR0003", "Tournevis plat 6 mm");
        module->Article.open();
        module->Art_Anx.open();
        moveTo("AR0001");
    }
    void TearDown() override
    {
        // An empty hooks object drops both lambdas, which capture this fixture and would otherwise
        // outlive it.
        TDataModule1::reportHooks() = {};
        DefaultBarcodeType.clear();
        ReferenceWindowTest::TearDown();
    }
    // Prices derive from the sale price with margin 25 and rate 19: 1250 gives purchase 1000 and
    // 1487.5 with tax; stock is 7 × id, and every article gets an annex row, with null barcode and
    // type when none is passed.
    void addArticle(int id, const char *code, const char *name, const char *barcode = nullptr,
                    const char *type = nullptr, double price = 100)
    {
        company().exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Nom_Article, Type_Calcul, "
            "Pu_achat_HT, Marge, Pu_Vente_HT, PU_VENTE_TTC, Taux_Taxe, Reference, Stock_actuel, "
            "Stock_Min, STOCK_GERE, Code_UM, Code_Marque, Code_depot) "
            "VALUES (?, ?, 'OUT', ?, 1, ?, 25, ?, ?, 19, ?, ?, 5, 1, 1, 1, 'DEP01')",
            {id, code, QString::fromUtf8(name), price / 1.25, price, price * 1.19,
             QStringLiteral("REF-%1").arg(id), id * 7});
        company().exec(
            "INSERT INTO Art_anx (Num_Ligne, Code_article, Code_barre, CODE_BARRE_TYPE) VALUES (?, ?, ?, ?)",
            {id, code, barcode ? QVariant(barcode) : QVariant(), type ? QVariant(type) : QVariant()});
    }
    // Positions the article and its annex row on the same code, so panels reading both see one
    // article.
    void moveTo(const QString &code)
    {
        ASSERT_TRUE(module->Article.locate(QStringLiteral("Code_article"), code));
        ASSERT_TRUE(module->Art_Anx.locate(QStringLiteral("Code_article"), code));
    }
    // The column name is spliced into the SQL text while the code is bound; this reads what
    // reached the database, not the open dataset.
    QVariant annex(const QString &code, const char *field)
    {
        return company().scalar(QStringLiteral("SELECT %1 FROM Art_anx WHERE Code_article = ?").arg(field),
                                {code});
    }
    // A GIF of the picture (colours rounded to a 6 × 6 × 6 cube), written
    // with literal codes only: a clear code before the code table would
    // need wider codes.
    static QByteArray gif(const QImage &source)
    {
        const QImage img = source.convertToFormat(QImage::Format_RGB32);
        QByteArray out("GIF89a");
        const auto word = [&](int v) {
            out.append(char(v & 0xff));
            out.append(char((v >> 8) & 0xff));
        };
        word(img.width());
        word(img.height());
        out.append(char(0xf7)); // global table of 256 colours
        out.append(char(0));
        out.append(char(0));
        // Entries 0–215 form the cube in steps of 51, index i splitting as r = i / 36, g = i / 6 %
        // 6, b = i % 6; entries 216–255 stay black and are never used.
        for (int i = 0; i < 256; ++i) {
            const int r = i / 36 % 6, g = i / 6 % 6, b = i % 6;
            out.append(char(i < 216 ? r * 51 : 0));
            out.append(char(i < 216 ? g * 51 : 0));
            out.append(char(i < 216 ? b * 51 : 0));
        }
        out.append(',');
        word(0);
        word(0);
        word(img.width());
        word(img.height());
        out.append(char(0));
        out.append(char(8)); // minimum code size
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        // Codes are 9 bits wide, packed least significant bit first, and whole bytes leave the
        // accumulator as soon as eight bits are pending.
        const auto code = [&](int c) {
            bits |= quint32(c) << count;
            count += 9;
            while (count >= 8) {
                data.append(char(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        };
        // With minimum code size 8, 256 is the clear code and 257 the end code; a clear every 250
        // pixels keeps the decoder's table at most 258 + 249 = 507 entries, below 512, so codes
        // stay 9 bits.
        int sinceClear = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (sinceClear == 0)
                    code(256);
                const QRgb p = img.pixel(x, y);
                // Each channel rounds to the nearest step: red 140 gives (140 + 25) / 51 = 3,
                // contributing 3 × 36, and the index never exceeds 215.
                code((qRed(p) + 25) / 51 * 36 + (qGreen(p) + 25) / 51 * 6 + (qBlue(p) + 25) / 51);
                sinceClear = (sinceClear + 1) % 250;
            }
        code(257);
        if (count > 0)
            data.append(char(bits & 0xff));
        // The code stream goes out in sub-blocks of at most 255 bytes, each led by its length,
        // closed by a zero-length block and the ';' trailer.
        for (int i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
        out.append(';');
        return out;
    }
    // Red runs from 40 toward 240 and blue from 200 toward 50 across, green from 90 toward 210
    // down; at x = 20 of 40, red is 140.
    static QImage sampleImage(int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, qRgb(40 + 200 * x / w, 90 + 120 * y / h, 200 - 150 * x / w));
        return img;
    }

    std::vector<tdv::report::PreparedReport> shown;
    QStringList designed;
};
