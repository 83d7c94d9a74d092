#pragma once
// What the stock entry and exit lists share on the document list frame:
// the documents' text keys behind the grid's rows, the card they keep and
// show (creation, consultation), the questions and boxes of their commands,
// and the voucher commands: "Aperçu" and "Imprimer" of the current document
// on its module's active template, "Modifier le document" (the user's
// password typed again and level 5, both checked by the data layer, then
// the designer) and "Modèles de documents".
//
//   class TfmListeSortieStock : public StockDocumentList { ... };
//   row.id = listed(exit.id);                   // "00000007" behind row 7
//   openCard(*card_, [&] { return card_->createNew(); }, [&] { showCard(*card_); });
//   mnPrintClick(1);                            // the current voucher previewed

#include "datalayer/routines/Refusal.h"
#include "datalayer/stock/StockVoucherPrint.h"
#include "shell/kit/DocumentList.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class StockDocumentCard;

class StockDocumentList : public DocumentListFrame {
    Q_OBJECT
public:
    // The key of the current document (empty: none), of a listed row.
    QString currentKey() const { return keys_.value(currentId()); }
    QString keyOf(int id) const { return keys_.value(id); }

    // "Aperçu" (1) and "Imprimer" (2) of the current voucher ("Aucune
    // sélection effectuée." without one); "Modifier le document".
    void mnPrintClick(int mode);
    void mnEditDocClick();
    // The user's password typed again (empty: cancelled); tests replace it.
    std::function<std::optional<QString>(const QString &caption)> askPassword;

protected:
    using VoucherSources = std::function<std::unique_ptr<tdv::data::StockVoucherSources>(const QString &key)>;
    StockDocumentList(QWidget *owner, const QString &systemName, const QString &caption,
                      const QList<DocumentListColumn> &columns, const DocumentFilterFields &fields,
                      const QString &module, VoucherSources sources);

    // Whether the filter keeps a document of this state, party and date.
    static bool kept(const DocumentListFilter &f, bool validated, const QString &party, const QDate &date);
    // The filter's refusal: a party to give (`partyMissing`), a period upside down.
    QString filterRefusal(const DocumentListFilter &f, const QString &partyMissing) const;
    // The name of a party (picker `entry`), read once per code while the rows are read.
    QString partyName(const QString &entry, const QString &code);
    // The current document for a command of `level` (the list read again
    // first); empty: none, nothing to do.
    QString currentFor(int level);

    // A row's id for a document key (the keys are read again with the rows).
    int listed(const QString &key);
    void forgetKeys()
    {
        keys_.clear();
        names_.clear();
    }

    // The card's new document (create() false: nothing) shown by `show`;
    // however the card ends (closed, refused, thrown), a new document left
    // unsaved is dropped and its locks given back. The saved one is current.
    void openCard(StockDocumentCard &card, const std::function<bool()> &create,
                  const std::function<void()> &show);
    // The current document in the card (`showStored` false: nothing).
    void viewCard(const std::function<bool(const QString &)> &showStored, const std::function<void()> &show);

    // The voucher commands, then "&Aide" on `helpPage` and "&Fermer".
    void addClosingCommands(const QString &helpPage);

    bool question(const QString &title, const QString &text, bool warning = false);
    // A question whose No cancels the command, told so.
    bool confirmed(const QString &title, const QString &text, bool warning = false);
    void tell(const QString &title, const QString &text, bool warning = false);
    // A data-layer refusal told ("Impossible"); true when done.
    bool tellRefusal(const tdv::data::Refusal &out, const QString &title = {});
    QString done() const;                     // "Traitement bien effectué !"
    QString processQuestion(int count) const; // "Confirmez-vous le traitement de  2  pièce(s) ?"

private:
    QString module_;
    VoucherSources sources_;
    QHash<int, QString> keys_;
    QHash<QString, QString> names_;
};
