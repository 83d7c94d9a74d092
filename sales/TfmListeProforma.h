#pragma once
// The pro-forma list "Liste des pré-commandes (devis et facture proforma)":
// every pro-forma of the company, transferred ones on aqua, sorted by any
// column. Its commands open the pro-forma card, delete (after a question),
// duplicate, transfer the current pro-forma to a client order or a client
// invoice, transfer the ticked pro-formas to orders (in list order, each its
// own order; one already transferred converts none), print, preview (with
// "E-Mail" and "Mettre en file d'attente" in the preview's tool bar) and
// queue the pro-forma's pages.
//
//   TfmListeProforma list(owner);
//   list.Execute();
//
// Every command is a unit of work of the data layer
// (datalayer/documents/Proformas.h, ProformaList.h); the list asks its
// questions first and shows the refusals.

#include "shell/kit/DocumentList.h"

#include "datalayer/documents/ProformaList.h"

#include <QHash>

#include <functional>
#include <memory>

class TfmProforma;

class TfmListeProforma : public DocumentListFrame {
    Q_OBJECT
public:
    explicit TfmListeProforma(QWidget *owner = nullptr);
    ~TfmListeProforma() override;
    int Execute();

    // The id (Id_Proforma) of the current pro-forma; empty: none.
    QString currentProforma() const;
    void selectProforma(const QString &id);
    QString currentNumber() const; // its NUM_PROFORMA

    void mnCreerClick();
    void mnConsulterClick();
    void mnSupprimerClick();
    void mnDupliquerClick();
    void mnTransfertCdeClick();
    void mnTransfertFactureClick();
    void mnTRansfertGroupeClick();
    void mnImprimerClick(int mode); // 1 preview (its tool bar also queues), 2 print, 3 queue

    TfmProforma &card() { return *card_; }
    std::function<void(TfmProforma &)> showCard;
    // Yes/No questions (tests answer them); default: a box.
    std::function<bool(const QString &caption, const QString &text)> confirm;
    // The last command's closing information (tests read it).
    QString lastInformation;

private:
    bool tell(const tdv::data::Refusal &out);
    // A unit of work of the data layer: the list read again, the refusal
    // told; true when done.
    bool run(const std::function<tdv::data::Refusal()> &work);
    void done(const QString &what);

    std::shared_ptr<QHash<int, QString>> ids_; // row id -> Id_Proforma
    TfmProforma *card_ = nullptr;
};
