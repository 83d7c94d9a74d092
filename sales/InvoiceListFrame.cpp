/*
 * The invoice-list frame's shared behaviour. The constructor sets the period start and a default
 * posting question built on the choice dialog. finish() must run last in a derived constructor: it
 * adds help and close, wires the double click, hides or shows the stamp column, then applies texts
 * and loads rows. ask, done, refuse and canCreate are the boxes that derived commands call around
 * their work.
 */
#include "sales/InvoiceListFrame.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"
#include "shell/TfmDlgChoice.h"

#include <QDateEdit>
#include <QRadioButton>
#include <QTableWidget>

using namespace tdv::ui;

InvoiceListFrame::InvoiceListFrame(QWidget *owner, InvoiceListParty party, QList<DocumentListColumn> columns,
                                   DocumentFilterFields filterFields)
    : DocumentListFrame(owner, party.systemName, party.caption, std::move(columns), std::move(filterFields)),
      party_(std::move(party))
{
    periodStart = DebutExercice;
    // The default posting question runs TfmDlgChoice modally. Anything but mrOk gives nullopt, so
    // the caller posts nothing. Otherwise, a checked rbPeriode selects every invoice from edFrom
    // to edTo; unchecked, only the current one.
    askPosting = [this]() -> std::optional<PostingChoice> {
        TfmDlgChoice dialog(this);
        if (dialog.Execute() != mrOk)
            return std::nullopt;
        return PostingChoice{dialog.rbPeriode->isChecked(), dialog.edFrom->date(), dialog.edTo->date()};
    };
}

void InvoiceListFrame::finish(std::function<void()> consult)
{
    // The page is copied, so the help lambda captures only a string and never reads the frame.
    const QString page = party_.helpPage;
    addCommand(QStringLiteral("cmdAide"), QStringLiteral("&Aide"), [page] {
        OpenHelpPage(page);
    })->setShortcut(QKeySequence(Qt::Key_F1));
    addCommand(party_.closeName, QStringLiteral("&Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Row and column of the click are ignored, so consult must work from the grid's current row.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [consult] { guarded(consult); });
    // Without stamp duty the stamp column says nothing.
    grid->setColumnHidden(party_.stampColumn, !StampDutyOn);
    // Texts are applied only after every command exists, and rows are loaded last.
    resize(1180, 560);
    translate();
    refresh();
}

bool InvoiceListFrame::ask(const QString &caption, const QString &question)
{
    warningBeep();
    // Only Yes counts as consent; No or closing the box both give false.
    return messageBox(caption, question, Icon::Question, Buttons::YesNo, this) == mrYes;
}

void InvoiceListFrame::done(const QString &detail)
{
    // The refresh comes first, so the list already shows the result behind the box. A detail of "3
    // factures" yields "Traitement bien effectué !  3 factures", with two spaces; an empty detail
    // adds nothing.
    refresh();
    defaultBeep();
    messageBox(text(party_.confirmKey, "Confirmation"),
               text(party_.doneKey, "Traitement bien effectué !") +
                   (detail.isEmpty() ? QString() : QStringLiteral("  ") + detail),
               Icon::Information, Buttons::Ok, this);
}

void InvoiceListFrame::refuse(const QString &caption, const QString &message)
{
    refresh();
    warningBeep();
    messageBox(caption, message, Icon::Information, Buttons::Ok, this);
}

bool InvoiceListFrame::canCreate()
{
    // Both tables need at least one row. If either is empty, the party's own needKey text explains
    // the refusal.
    if (DataModule1->TableRecordCount(QStringLiteral("Article.db")) > 0 &&
        DataModule1->TableRecordCount(party_.partyTable) > 0)
        return true;
    warningBeep();
    messageBox(text("strstrInformation", "Information"), text(party_.needKey, party_.needText),
               Icon::Information, Buttons::Ok, this);
    return false;
}
