/*
 * Holds what the stock entry and exit lists share. `listed` maps each grid row's integer id to the
 * document's text key in `keys_`, and every command reads the current document back through that
 * map. `openCard` and `viewCard` show the card and then read the list again. The voucher commands
 * pass the current key to `sources_` for printing, or check the password before opening the
 * designer. The question and message helpers add a beep before each box.
 */
#include "stock/StockDocumentList.h"

#include "stock/StockDocumentCard.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/OrderList.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"
#include "shell/kit/Pickers.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

StockDocumentList::StockDocumentList(QWidget *owner, const QString &systemName, const QString &caption,
                                     const QList<DocumentListColumn> &columns,
                                     const DocumentFilterFields &fields, const QString &module,
                                     VoucherSources sources)
    : DocumentListFrame(owner, systemName, caption, columns, fields), module_(module),
      sources_(std::move(sources))
{
    // Cancelling the dialog gives no value, so `mnEditDocClick` stops. OK with nothing typed gives
    // an empty password, which is still passed on to the data layer.
    askPassword = [this](const QString &title) -> std::optional<QString> {
        bool ok = false;
        const QString typed = QInputDialog::getText(
            this, title, text("strmsgTypePassword", "Tapez à nouveau votre mot de passe :"),
            QLineEdit::Password, QString(), &ok);
        return ok ? std::optional<QString>(typed) : std::nullopt;
    };
}

bool StockDocumentList::kept(const DocumentListFilter &f, bool validated, const QString &party,
                             const QDate &date)
{
    // A document is dropped as soon as any one test fails. The party match ignores case and
    // surrounding spaces in the filter. Both dates are inclusive, and an invalid date leaves that
    // side open: from 1 March to 31 March keeps a document dated 31 March.
    return !((f.state == DocumentListFilter::Validated && !validated) ||
             (f.state == DocumentListFilter::NotValidated && validated) ||
             (f.oneParty && party.compare(f.client.trimmed(), Qt::CaseInsensitive) != 0) ||
             (f.from.isValid() && date < f.from) || (f.to.isValid() && date > f.to));
}

QString StockDocumentList::filterRefusal(const DocumentListFilter &f, const QString &partyMissing) const
{
    // The party check comes before the interval check, so only the first refusal is returned. An
    // empty string means the filter is accepted.
    if (f.oneParty && f.client.trimmed().isEmpty())
        return partyMissing;
    if (f.from.isValid() && f.to.isValid() && f.to < f.from)
        return text("strmsgIncorrectInterval", "Intervalle incorrect !");
    return QString();
}

QString StockDocumentList::partyName(const QString &entry, const QString &code)
{
    if (code.isEmpty())
        return {};
    // The cache key includes the picker entry, so the same code under two pickers stays apart. A
    // code whose name comes back empty is still cached and looked up only once.
    const QString key = entry + QLatin1Char('|') + code;
    if (!names_.contains(key))
        names_.insert(key, pickerName(entry, code));
    return names_.value(key);
}

QString StockDocumentList::currentFor(int level)
{
    // The list is read first so the key comes from the current rows. The level is checked only
    // when there is a document, so an empty list never asks for it.
    refresh();
    const QString id = currentKey();
    if (!id.isEmpty())
        CheckAccessLevel(level);
    return id;
}

int StockDocumentList::listed(const QString &key)
{
    // The row id is the key read as a number: "00000007" gives 7, and `keys_` maps 7 back to
    // "00000007".
    const int id = key.toInt();
    keys_.insert(id, key);
    return id;
}

void StockDocumentList::openCard(StockDocumentCard &card, const std::function<bool()> &create,
                                 const std::function<void()> &show)
{
    if (!create())
        return;
    // This destructor runs on every way out after a successful creation, including a thrown
    // exception. A card left outside consultation still holds an unsaved document, so it is
    // cancelled.
    struct Release {
        StockDocumentCard &card;
        ~Release()
        {
            if (card.mode() != DocumentWindow::Mode::Consultation)
                card.cancel();
        }
    } release{card};
    show();
    refresh();
    // After the list is read again, the card's saved document becomes the current row. With no
    // shown key, the selection stays as it was.
    if (!card.shownId().isEmpty())
        setCurrentId(card.shownId().toInt());
}

void StockDocumentList::viewCard(const std::function<bool(const QString &)> &showStored,
                                 const std::function<void()> &show)
{
    const QString id = currentKey();
    // A false return from `showStored` means the card could not open the document, so nothing is
    // shown.
    if (id.isEmpty() || !showStored(id))
        return;
    show();
    refresh();
}

void StockDocumentList::addClosingCommands(const QString &helpPage)
{
    // Mode 1 previews and mode 2 prints, both through `mnPrintClick`.
    addCommand(QStringLiteral("cmdApercu"), QStringLiteral("Aperçu"), [this] { mnPrintClick(1); });
    addCommand(QStringLiteral("cmdImprimer"), QStringLiteral("Imprimer"), [this] {
        mnPrintClick(2);
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addCommand(QStringLiteral("cmdEditDoc"), QStringLiteral("Modifier le document"),
               [this] { mnEditDocClick(); });
    addCommand(QStringLiteral("cmdModele"), QStringLiteral("Modèles de documents"),
               [this] { DataModule1->ShowModeleDocument(module_); });
    addCommand(QStringLiteral("cmdAide"), QStringLiteral("&Aide"), [helpPage] {
        OpenHelpPage(helpPage);
    })->setShortcut(QKeySequence(Qt::Key_F1));
    addCommand(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
}

void StockDocumentList::mnPrintClick(int mode)
{
    refresh();
    const QString key = currentKey();
    // `sources_` is asked only for a real key. A null result is told the same way as no selection.
    std::unique_ptr<tdv::data::StockVoucherSources> sources = key.isEmpty() ? nullptr : sources_(key);
    if (!sources) {
        tell(text("strstrInformation", "Information"),
             text("strmsgThereIsNoSelection", "Aucune sélection effectuée."), true);
        return;
    }
    TDataModule1::ReportComponent report;
    report.sources = sources->list();
    // `module_` picks the module whose template the report loads.
    DataModule1->LoadReport(report, mode, module_);
}

void StockDocumentList::mnEditDocClick()
{
    // The template changes what every user prints: the user proves who they
    // are again, and the level is the designer's.
    const std::optional<QString> typed =
        askPassword ? askPassword(text("strstrEditReport", "Modifier document")) : std::nullopt;
    // A cancelled password ends the command without a message.
    if (!typed)
        return;
    // The data layer checks both the password and the level. A refusal is told and the designer
    // never opens.
    if (!tellRefusal(tdv::data::mayEditVoucherTemplate(
            *DataModule1->Session1.openDatabase(QStringLiteral("quelsor")), UserId, *typed)))
        return;
    TDataModule1::ReportComponent report;
    DataModule1->DesignReport(report, module_);
}

bool StockDocumentList::question(const QString &title, const QString &message, bool warning)
{
    // The beep comes before the box. A warning changes both the sound and the icon. Only Yes
    // returns true.
    warning ? tdv::ui::warningBeep() : tdv::ui::defaultBeep();
    return tdv::ui::messageBox(title, message, warning ? tdv::ui::Icon::Warning : tdv::ui::Icon::Question,
                               tdv::ui::Buttons::YesNo, this) == tdv::ui::mrYes;
}

bool StockDocumentList::confirmed(const QString &title, const QString &message, bool warning)
{
    // Answering No tells the user that the process was cancelled, with the warning beep.
    if (question(title, message, warning))
        return true;
    tell(text("strstrInformation", "Information"),
         text("strmsgProcessCanceled", "Traitement annulé par l'utilisateur..."), true);
    return false;
}

void StockDocumentList::tell(const QString &title, const QString &message, bool warning)
{
    warning ? tdv::ui::warningBeep() : tdv::ui::defaultBeep();
    tdv::ui::messageBox(title, message, warning ? tdv::ui::Icon::Warning : tdv::ui::Icon::Information,
                        tdv::ui::Buttons::Ok, this);
}

bool StockDocumentList::tellRefusal(const tdv::data::Refusal &out, const QString &title)
{
    if (out.ok())
        return true;
    // An empty title falls back to "Impossible". The message is the refusal's own text.
    tell(title.isEmpty() ? text("strstrImpossible", "Impossible") : title, out.text(), true);
    return false;
}

QString StockDocumentList::done() const
{
    return text("strmsgProcessSuccessfully", "Traitement bien effectué !");
}

QString StockDocumentList::processQuestion(int count) const
{
    // The count is padded with two spaces on each side: 2 gives "Confirmez-vous le traitement de
    // 2  pièce(s) ?".
    return text("strmsgDoYouConfirmProcess", "Confirmez-vous le traitement de") + QStringLiteral("  ") +
           QString::number(count) + QStringLiteral("  ") + text("strstrPart", "pièce(s) ?");
}
