// The catalogue window: one family or all articles through the delivered
// template, and the design command's level on both of its paths.
#include "MainFormFixture.h"
#include "platform/report/PreparedReport.h"
#include "shell/ShellReportHooks.h"
#include "shell/TPrevi.h"
#include "shell/TfmExportMail.h"
#include "shell/TfrmEditionCatalogue.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// Fixture that replaces the report hooks so previews and designs are recorded rather than shown.
// It also adds family F1 with two articles, plus one article in F2.
class CatalogueWindowTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // The preview hook keeps each prepared report in order. The design hook keeps the module
        // name it was asked to design.
        TDataModule1::ReportHooks &hooks = TDataModule1::reportHooks();
        hooks.preview = [this](TDataModule1::ReportComponent &r) { shown.push_back(r.prepared); };
        hooks.design = [this](TDataModule1::ReportComponent &, const QString &module) { designed << module; };
        company().exec(QStringLiteral("INSERT INTO Famille (Code_famille, Libelle) VALUES (?, ?)"),
                       {QStringLiteral("F1"), QStringLiteral("Outils")});
        // `n` numbers the articles' `Num_Ligne` 1, 2 and 3 in insertion order.
        int n = 0;
        // VERNIS is in F2, which has no `Famille` row. It can only show up in the all-articles
        // preview.
        for (const auto &[code, family] :
             {std::pair{"MARTEAU", "F1"}, std::pair{"PINCE", "F1"}, std::pair{"VERNIS", "F2"}})
            company().exec(
                QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Nom_Article, "
                               "Type_Calcul, Pu_Vente_HT, Taux_Taxe) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {++n, QString::fromLatin1(code), QString::fromLatin1(family),
                 QStringLiteral("Article ") + QLatin1String(code), 1, 10.0, 19});
    }
    void TearDown() override
    {
        // The hooks capture this fixture's members, so they are cleared before the fixture goes
        // away and no later test writes into freed members.
        TDataModule1::reportHooks() = {};
        MainFormTest::TearDown();
    }
    std::vector<tdv::report::PreparedReport> shown;
    QStringList designed;
};

// Previews once through the button for family F1, then through the menu for all articles, so both
// paths are covered.
TEST_F(CatalogueWindowTest, PreviewsOneFamilyOrEveryArticle)
{
    UserLevel = 1;
    TfrmEditionCatalogue window(form.get());
    window.rbFamille->setChecked(true);
    window.edFamille->setText(QStringLiteral("F1"));
    window.cmdApercu->click();
    window.rbTous->setChecked(true);
    // Choosing all articles disables the family field.
    EXPECT_FALSE(window.edFamille->isEnabled());
    window.mnApercu->trigger();
    // Two previews, in the order of the clicks. The first holds only F1's articles and the second
    // includes VERNIS.
    ASSERT_EQ(shown.size(), 2u);
    const QString family = shown[0].pageText(0);
    EXPECT_TRUE(family.contains(QStringLiteral("Article MARTEAU")));
    EXPECT_TRUE(family.contains(QStringLiteral("Article PINCE")));
    EXPECT_FALSE(family.contains(QStringLiteral("Article VERNIS")));
    EXPECT_TRUE(shown[1].pageText(0).contains(QStringLiteral("Article VERNIS")));
}

// At level 3 both the button and the menu item are refused, one box each. At level 4 the menu
// opens the design.
TEST_F(CatalogueWindowTest, DesignNeedsLevelFourFromTheButtonAndFromTheMenu)
{
    TfrmEditionCatalogue window(form.get());
    UserLevel = 3;
    window.cmdModifier->click();
    window.mnModifier->trigger();
    // The design hook was never reached at level 3.
    EXPECT_TRUE(designed.isEmpty());
    EXPECT_EQ(boxes.size(), 2);
    UserLevel = 4;
    window.mnModifier->trigger();
    // The design is asked for the template module `catalogue_article`.
    EXPECT_EQ(designed, QStringList{QStringLiteral("catalogue_article")});
}

TEST_F(CatalogueWindowTest, TheCataloguePreviewOffersMailAndCalculator)
{
    // The shell's own hooks replace the recording ones set in `SetUp`, so the preview opens as a
    // `TPrevi` window the script can catch.
    InstallShellReportHooks();
    UserLevel = 4;
    QStringList actions;
    ModalScript script;
    script.then([&](QWidget *w) {
        auto *preview = qobject_cast<TPrevi *>(w);
        if (!preview)
            return false;
        // Records which of the two toolbar actions the preview carries. Their order in the result
        // follows this loop.
        for (const char *name : {"tlbEmail", "tlbCalc"})
            if (preview->findChild<QAction *>(QString::fromLatin1(name)))
                actions << QString::fromLatin1(name);
        // The preview's own e-mail button is the catalogue's mail export:
        // level 3 is enough there, and the attachment is the catalogue.
        UserLevel = 3;
        // Deferred to the event loop, so this step returns first and the mail window that the
        // action opens is taken by the second step.
        QTimer::singleShot(0, preview, [preview] {
            preview->findChild<QAction *>(QStringLiteral("tlbMail"))->trigger();
            preview->close();
        });
        return true;
    });
    QString attachmentName;
    script.then([&](QWidget *w) {
        auto *mail = qobject_cast<TfmExportMail *>(w);
        if (!mail)
            return false;
        attachmentName = mail->edNomPieceJointe->text();
        mail->close();
        return true;
    });
    TfrmEditionCatalogue window(form.get());
    // Both script steps run inside this call, since `done()` is checked right after it.
    window.RunCatalogue(1);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_EQ(actions, (QStringList{QStringLiteral("tlbEmail"), QStringLiteral("tlbCalc")}));
    // The mail attachment is named after the catalogue's template module.
    EXPECT_EQ(attachmentName, QStringLiteral("catalogue_article"));
}

} // namespace
