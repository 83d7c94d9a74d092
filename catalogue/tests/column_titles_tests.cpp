// Grid column titles come from the delivered translation store, each column
// under its own number, in the language shown.

#include "catalogue/Representatives.h"
#include "reference_fixture.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"

namespace {

// Swaps the translation store for the delivered lang.sib for each test. TearDown resets language 1
// and restores the saved store, so later tests see the store they had before.
class ColumnTitles : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        saved_ = tdv::i18n::Translator::instance().store();
        tdv::i18n::Translator::instance().loadStore(QStringLiteral(TRADIVO_SOURCE_DIR "/base/lang.sib"));
    }
    void TearDown() override
    {
        tdv::i18n::setLanguage(1);
        tdv::i18n::Translator::instance().setStore(saved_);
        ReferenceWindowTest::TearDown();
    }
    // Reads the horizontal header of each column of the named grid's model, in column order. It
    // returns an empty list when no grid of that name exists, so the comparison fails instead of
    // dereferencing null.
    static QStringList titles(QWidget &window, const char *gridName)
    {
        auto *grid = window.findChild<tdv::ui::DataGrid *>(QString::fromLatin1(gridName));
        QStringList result;
        if (!grid)
            return result;
        for (int n = 0; n < grid->model()->columnCount(); ++n)
            result << grid->model()->headerData(n, Qt::Horizontal).toString();
        return result;
    }

private:
    tdv::i18n::TranslationStore saved_;
};

TEST_F(ColumnTitles, RepresentativesGridsShowTheirOwnTitlesInEachLanguage)
{
    struct Case {
        int language;
        QStringList people;
        QStringList orders;
    };
    // Each case pairs a language number with the expected titles of both grids. Both grids end
    // with the same rate column, so each column must take its own entry rather than a shared one.
    const QList<Case> cases = {
        {1,
         {"Id", "Nom", "Prénoms", "Adresse", "CP", "Ville", "Pays", "Tél", "Fax", "Email", "Taux (%)"},
         {"Cde N°", "Date", "Client", "Code", "Total HT", "Commission", "Taux (%)"}},
        {2,
         {"Id", "Name", "First names", "Address", "Post code", "Town", "Country", "Phone", "Fax", "Email",
          "Rate (%)"},
         {"Order No", "Date", "Client", "Code", "Total excl. tax", "Commission", "Rate (%)"}},
    };
    for (const Case &c : cases) {
        tdv::i18n::setLanguage(c.language);
        // The window is built after setLanguage, inside the loop, so its headers are read in the
        // language just set.
        TfmListeCommerciaux window;
        EXPECT_EQ(titles(window, "dbgCommerciaux"), c.people) << "language " << c.language;
        EXPECT_EQ(titles(window, "dbgCommande"), c.orders) << "language " << c.language;
    }
}

} // namespace
