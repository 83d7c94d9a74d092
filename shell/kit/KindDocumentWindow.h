#pragma once
// A document card whose kind has an edit of its own (a
// tdv::data::DocumentKindEdit: openNew(), open(key), save(SaveInput) giving
// the number and the key, cancel()): the frame's steps are that edit's, so
// the card declares its spec and adds only its own rules. The key of the
// kind's stored documents is `Key` (int or QString); the save takes the
// number boxes (addNumberBoxes) unless the card gives its own input.
//
//   class TfmAvoir : public KindDocumentWindow<tdv::data::CreditNoteEdit, int> {
//       TfmAvoir(QWidget *owner, TDataModule1 &dm)
//           : KindDocumentWindow(owner, dm, creditNoteSpec()) { addNumberBoxes({"edNumAvoir"}); }
//   };
//   card.kindEdit().setClient("CL01");   // the kind's own rules

#include "shell/kit/DocumentWindow.h"

template <class Edit, class Key> class KindDocumentWindow : public DocumentWindow {
public:
    ~KindDocumentWindow() override
    {
        // The datasets go before the edit that owns them.
        headerSource()->setDataSet(nullptr);
        linesSource()->setDataSet(nullptr);
    }

    // "Aperçu" (1) or "Imprimer" (2), and the print queue, of the shown document.
    void printShown(int mode) { print(mode); }
    void queueShown() { queue(); }
    // The list's print commands: 1 preview, 2 print, 3 the print queue.
    void printOrQueue(int mode) { mode == 3 ? queue() : print(mode); }

protected:
    KindDocumentWindow(QWidget *owner, TDataModule1 &dm, DocumentWindowSpec spec)
        : DocumentWindow(owner, dm, std::move(spec)), edit_(dm)
    {
        useEdit(edit_.document());
    }

    Edit &kindEdit() { return edit_; }

    // The stored documents' deletion (`remove`, its refusal told) and their
    // report sources (`sources`), both data-layer routines of the kind
    // taking the data module and the document's key.
    template <class Remove, class Sources> void storedDocuments(Remove remove, Sources sources)
    {
        hooks.remove = [this, remove](const QVariant &key) { check(remove(dataModule(), key.value<Key>())); };
        printsFrom([this, sources](const QVariant &key) { return sources(dataModule(), key.value<Key>()); });
    }

    void startNew() override { check(edit_.openNew()); }
    void startEdit(const QVariant &key) override
    {
        if (const tdv::data::Refusal out = edit_.open(key.value<Key>()); !out.ok()) {
            showStored(key);
            refuse(out.text());
        }
    }
    QString commit() override
    {
        const auto saved = edit_.save(saveInput());
        check(saved);
        setShownKey(saved.id);
        return saved.number;
    }
    void rollback() override { edit_.cancel(); }
    // What the save takes: the number boxes' prefix and digits.
    virtual typename Edit::SaveInput saveInput()
    {
        typename Edit::SaveInput in;
        in.prefix = numberPrefixBox()->text();
        in.number = numberDigitsBox()->text();
        return in;
    }

private:
    Edit edit_;
};
