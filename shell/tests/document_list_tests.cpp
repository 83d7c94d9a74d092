// The document-list frame's filter panel: docked beside the grid, dragged
// and snapped to either side or left floating, closed; the fields a list
// declares (its party, its states, a group of its own, the period), and the
// "recherche filtrée" button that switches an active filter off.

#include "DialogTestSupport.h"
#include "datalayer/routines/Uroutine.h"
#include "shell/kit/DocumentList.h"
#include "shell/kit/SidePanel.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct Doc {
    int id;
    QString party;
    bool validated;
    bool entry; // the list's own criterion: an entry or an exit
    QDate date;
};

// A list of five movements of two suppliers, with a group of its own.
class DocumentListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogtest::useDeliveredTexts();
        DocumentFilterFields fields;
        fields.allDocuments = QStringLiteral("tous les mouvements");
        fields.oneParty = QStringLiteral("du fournisseur");
        fields.partyPicker = QStringLiteral("fournisseur");
        fields.byNumber = QStringLiteral("du n°");
        fields.choices = {{QStringLiteral("grpSens"),
                           QStringLiteral("Sens"),
                           {QStringLiteral("entrée"), QStringLiteral("sortie"), QStringLiteral("les deux")},
                           2}};
        list = std::make_unique<DocumentListFrame>(
            nullptr, QStringLiteral("TfmListeEssai"), QStringLiteral("Mouvements"),
            QList<DocumentListColumn>{
                {QStringLiteral("Id"), QStringLiteral("ID"), 40, DocumentListColumn::Integer},
                {QStringLiteral("Party"), QStringLiteral("Fournisseur"), 80}},
            fields);
        list->loadRows = [this](const DocumentListFilter &f, int, bool) {
            seen = f;
            QList<DocumentListRow> out;
            for (const Doc &d : docs) {
                const bool state = f.state == DocumentListFilter::Both ||
                                   d.validated == (f.state == DocumentListFilter::Validated);
                const int sens = f.choices.value(0, 2);
                const bool kind = sens == 2 || d.entry == (sens == 0);
                const bool period = !f.from.isValid() || (d.date >= f.from && d.date <= f.to);
                if ((f.client.isEmpty() || d.party == f.client) && state && kind && period)
                    out << DocumentListRow{d.id, {d.id, d.party}, {}, {}};
            }
            return out;
        };
        list->checkFilter = [](const DocumentListFilter &f) {
            return f.client == QLatin1String("F9") ? QStringLiteral("inconnu") : QString();
        };
        list->resize(900, 500);
        list->show();
        list->refresh();
        QCoreApplication::processEvents();
    }
    void TearDown() override { list.reset(); }

    QWidget *area() const { return list->grid->parentWidget(); }
    QStringList ids() const
    {
        QStringList out;
        for (const DocumentListRow &r : list->rows())
            out << QString::number(r.id);
        return out;
    }

    QList<Doc> docs{{1, QStringLiteral("F1"), true, true, QDate(2026, 3, 2)},
                    {2, QStringLiteral("F2"), false, true, QDate(2026, 3, 9)},
                    {3, QStringLiteral("F1"), false, false, QDate(2026, 4, 1)},
                    {4, QStringLiteral("F2"), true, false, QDate(2026, 4, 15)},
                    {5, QStringLiteral("F1"), true, true, QDate(2026, 4, 30)}};
    DocumentListFilter seen;
    dialogtest::BoxRecorder recorder;
    std::unique_ptr<DocumentListFrame> list;
};

} // namespace

TEST_F(DocumentListTest, PanelDocksBesideTheGridSnapsToEitherSideOrFloats)
{
    SidePanel *panel = list->filterPanel;
    ASSERT_TRUE(panel->isHidden());
    EXPECT_EQ(list->grid->width(), area()->width());

    // The button shows it at its home, at the right of a narrowed grid.
    list->tlbShowFilter->click();
    ASSERT_FALSE(panel->isHidden());
    const int w = area()->width(), pw = panel->width();
    ASSERT_GT(pw, 0);
    EXPECT_EQ(panel->side(), SidePanel::Right);
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(w - pw, 1));
    EXPECT_EQ(list->grid->geometry(), QRect(0, 0, w - pw, area()->height()));

    // Dragged by its caption and dropped near the left edge: docked at the
    // left, the grid after it.
    QWidget *strip = panel->caption->parentWidget();
    const QPoint grab(10, 5);
    QTest::mousePress(strip, Qt::LeftButton, {}, grab);
    const QPoint target = area()->mapToGlobal(QPoint(40, 200));
    QMouseEvent move(QEvent::MouseMove, strip->mapFromGlobal(target), target, Qt::NoButton, Qt::LeftButton,
                     {});
    QCoreApplication::sendEvent(strip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, strip->mapFromGlobal(target), target, Qt::LeftButton,
                        Qt::NoButton, {});
    QCoreApplication::sendEvent(strip, &release);
    EXPECT_EQ(panel->side(), SidePanel::Left);
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(0, 1));
    EXPECT_EQ(list->grid->geometry(), QRect(pw, 0, w - pw, area()->height()));

    // Dropped 60 pixels from home it docks there again; farther away it
    // floats where it was dropped over the whole grid.
    panel->dropAt(QPoint(w - pw - 60, 300));
    EXPECT_EQ(panel->side(), SidePanel::Right);
    panel->dropAt(QPoint(61, 0));
    EXPECT_EQ(panel->side(), SidePanel::Floating);
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(61, 1));
    EXPECT_EQ(list->grid->geometry(), QRect(0, 0, w, area()->height()));
    panel->dropAt(QPoint(60, 0));
    EXPECT_EQ(panel->side(), SidePanel::Left);

    // Its close button gives the grid the whole width; the button shows it
    // at home again.
    panel->closeButton->click();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(list->grid->geometry(), QRect(0, 0, w, area()->height()));
    list->tlbShowFilter->click();
    EXPECT_EQ(panel->side(), SidePanel::Right);
    list->tlbShowFilter->click();
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(DocumentListTest, DeclaredFieldsFilterTheListAndTheButtonSwitchesTheFilterOff)
{
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Mouvements - (1/5)"));
    list->findChild<QToolButton *>(QStringLiteral("nbLast"))->click();
    list->findChild<QToolButton *>(QStringLiteral("nbPrior"))->click();
    EXPECT_EQ(list->currentId(), 4);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Mouvements - (4/5)"));
    list->tlbShowFilter->click();
    EXPECT_EQ(list->rbAllClients->text(), QStringLiteral("tous les mouvements"));
    EXPECT_EQ(list->rbClient->text(), QStringLiteral("du fournisseur"));

    // The party's picker fills the code box, which only "du fournisseur"
    // opens.
    EXPECT_FALSE(list->edClient->isEnabled());
    list->pickParty = [] { return std::optional<QString>(QStringLiteral("F1")); };
    list->rbClient->setChecked(true);
    ASSERT_TRUE(list->btnClient->isEnabled());
    list->btnClient->click();
    EXPECT_EQ(list->edClient->text(), QStringLiteral("F1"));

    // One supplier's entries, validated, over April: the list's own group
    // reaches the rows' routine.
    list->rbValider->setChecked(true);
    list->choiceGroups[0]->button(0)->setChecked(true);
    // The period proposes the fiscal year up to today.
    list->periodStart = QDate(2026, 1, 1);
    list->rbPeriod->click();
    EXPECT_TRUE(list->edFrom->isEnabled());
    EXPECT_EQ(list->edFrom->date(), QDate(2026, 1, 1));
    EXPECT_EQ(list->edTo->date(), QDate::currentDate());
    list->edFrom->setDate(QDate(2026, 4, 1));
    list->edTo->setDate(QDate(2026, 4, 30));
    ASSERT_TRUE(list->applyFilter());
    EXPECT_EQ(seen.choices, QList<int>{0});
    EXPECT_EQ(ids(), QStringList{"5"});
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Mouvements - (1/1)"));
    EXPECT_TRUE(list->filterActive());

    // A refused filter keeps the one in force; a filter keeping nothing
    // says so.
    list->edClient->setText(QStringLiteral("F9"));
    EXPECT_FALSE(list->applyFilter());
    EXPECT_EQ(recorder.boxes.last().text, QStringLiteral("inconnu"));
    EXPECT_EQ(ids(), QStringList{"5"});
    list->edClient->setText(QStringLiteral("F2"));
    ASSERT_TRUE(list->applyFilter());
    EXPECT_EQ(recorder.boxes.last().text, QStringLiteral("Aucun enregistrement ne répond à ces critères"));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Mouvements - (0/0)"));

    // With a filter on, the button switches it off and leaves the panel
    // and its choices as they are; then it hides the panel.
    list->tlbShowFilter->click();
    EXPECT_FALSE(list->filterActive());
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(seen.choices, QList<int>{2});
    EXPECT_FALSE(list->filterPanel->isHidden());
    EXPECT_TRUE(list->rbValider->isChecked());
    list->tlbShowFilter->click();
    EXPECT_TRUE(list->filterPanel->isHidden());

    // The search by number runs the list's search and goes back to every
    // document.
    int searched = 0;
    list->searchByNumber = [&searched] { ++searched; };
    list->rbNumber->click();
    EXPECT_EQ(searched, 1);
    EXPECT_TRUE(list->rbAllClients->isChecked());
}

TEST(DocumentListGrid, FollowsTheUsersGridFontSize)
{
    const int saved = GridFontSize;
    GridFontSize = 14;
    DocumentListFrame list(nullptr, QStringLiteral("TfmListeEssai"), QStringLiteral("Mouvements"),
                           {{QStringLiteral("Id"), QStringLiteral("ID"), 40}});
    GridFontSize = saved;
    EXPECT_EQ(list.grid->font().pointSize(), 14);
    EXPECT_EQ(list.grid->horizontalHeader()->font().pointSize(), 14);
    EXPECT_GE(list.grid->verticalHeader()->defaultSectionSize(), QFontMetrics(list.grid->font()).height());
}

TEST(DocumentListTexts, AListWithoutTextsOfItsOwnSharesThePanelsTexts)
{
    dialogtest::useDeliveredTexts(2);
    DocumentListFrame list(nullptr, QStringLiteral("TfmListeEssai"), QStringLiteral("Mouvements"),
                           {{QStringLiteral("Id"), QStringLiteral("ID"), 40}});
    EXPECT_EQ(list.filterPanel->caption->text(), QStringLiteral("Search"));
    EXPECT_EQ(list.rbAllDates->text(), QStringLiteral("all dates"));
    EXPECT_EQ(list.cmdFiltre->text(), QStringLiteral("&Run"));
    EXPECT_EQ(list.tlbShowFilter->text(), QStringLiteral("filtered search"));
    dialogtest::useDeliveredTexts(1);
}
