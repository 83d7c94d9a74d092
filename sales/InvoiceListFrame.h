#pragma once
// The frame the client and the supplier invoice lists share, parameterised
// by party (as the payment lists share TfmListeReglement): the questions,
// the "well processed" and refusal boxes, the posting choice of
// "Comptabiliser", the check that the folder holds an article and a party
// before "Créer", the help and close commands, the double click that opens
// the card, and the stamp column shown only with stamp duty.
//
//   InvoiceListParty suppliers;
//   suppliers.systemName = "TfmListeFactureFour"; suppliers.partyTable = "Four.db"; …
//   class TfmListeFactureFour : public InvoiceListFrame { … };
//   // its constructor: loadRows, checkFilter, its own commands and legends, then
//   finish();      // help, close, double click, stamp column, texts and rows

#include "shell/kit/DocumentList.h"

#include <QDate>

#include <functional>
#include <optional>

struct InvoiceListParty {
    QString systemName, caption;
    // "Créer" needs a row of this table and an article; else this text.
    QString partyTable;
    const char *needKey = nullptr, *needText = nullptr;
    // The caption and the text of the box that ends a successful command.
    const char *confirmKey = nullptr, *doneKey = nullptr;
    QString helpPage;  // of "&Aide"
    QString closeName; // the close command's system name
    int stampColumn = -1;
};

class InvoiceListFrame : public DocumentListFrame {
public:
    // What "Comptabiliser" marks: the current invoice, or every invoice of
    // a period.
    struct PostingChoice {
        bool period = false;
        QDate from, to;
    };
    // Asks it (the choice dialog by default); nothing when cancelled.
    std::function<std::optional<PostingChoice>()> askPosting;

protected:
    InvoiceListFrame(QWidget *owner, InvoiceListParty party, QList<DocumentListColumn> columns,
                     DocumentFilterFields filterFields);
    // After the list's own commands and legends: "&Aide" and "&Fermer", the
    // double click running `consult`, the stamp column, then the texts and
    // the rows.
    void finish(std::function<void()> consult);

    bool ask(const QString &caption, const QString &question);
    // Refreshes, then "Traitement bien effectué !" and the detail.
    void done(const QString &detail = {});
    // Refreshes, then the refusal.
    void refuse(const QString &caption, const QString &message);
    // False (told) when the folder has no article or no party yet.
    bool canCreate();

private:
    InvoiceListParty party_;
};
