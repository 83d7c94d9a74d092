#pragma once
// What the stock entry and exit cards share on the document frame: the
// document's number as two boxes (a prefix of at most two capitals and the
// digits), the lines read into the data layer's values and a new line
// appended with its values.
//
//   class TfmEntreeStock : public StockDocumentCard { ... };
//   showNumber(headerText("Num_requete"));     // "BE0001" -> "BE" | "0001"
//   eachLine([&](tdv::db::DataSet &line) { ... });
//   appendLine({{"Code_article", "A1"}, {"Qte_entree", 1}});

#include "shell/kit/DocumentWindow.h"

#include "datalayer/routines/Refusal.h"

#include <QVariantMap>

#include <functional>
#include <optional>

class QLineEdit;

class StockDocumentCard : public DocumentWindow {
public:
    QLineEdit *prefixBox() const { return prefix_; }
    QLineEdit *numberBox() const { return number_; }
    // The shown document's key (consultation); empty: none.
    QString shownId() const { return shownKey().toString(); }

    // "Créer" (consultation, level 3): a new document with its proposed
    // number. "Modifier" the shown document (level 3): refused, told, when
    // it is validated or gone.
    bool createNew();
    bool modifyCurrent();

protected:
    // `quantityField` names the lines' quantity; the number boxes go in the
    // header's first rows under `numberLabel`.
    StockDocumentCard(QWidget *owner, TDataModule1 &dm, DocumentWindowSpec spec, const char *quantityField,
                      const QString &numberLabelName, const QString &numberLabel);
    ~StockDocumentCard() override;

    // The stored number split into the boxes; the boxes editable while the
    // document is edited (the digits only when manual numbers are allowed
    // for a new document).
    void showNumber(const QString &stored);
    QString typedPrefix() const;
    QString typedDigits() const;
    // A header field of the document edited, else of the one shown.
    QString headerText(const char *field) const;
    QVariant headerValue(const char *field) const;
    // Each line of the document being edited, in order (the line being
    // typed posted first).
    void eachLine(const std::function<void(tdv::db::DataSet &line)> &run);
    // A new line of the document being edited with these values, posted.
    void appendLine(const QVariantMap &values);
    // The party of the document (a header field) from the pick-list
    // `entry` (creation and modification).
    bool chooseParty(const char *field, const QString &entry);
    // A new line for an article (creation and modification): the header
    // field `required` given first (else a beep and its box takes the focus),
    // then `line` refuses (told) or gives the line's values.
    bool addArticleLine(const char *required,
                        const std::function<tdv::data::Refusal(QVariantMap &values)> &line);
    // A new document: no stored line.
    void startNew() override;
    // The stored document `key` opened for modification, unless it is gone
    // or validated (told, then the silent abort); `lines` are its stored
    // lines' keys.
    void openStored(const QVariant &key, const tdv::data::Refusal &refusal, const QList<int> &lines);
    // The same from the stored document as the data layer reads it (an
    // entry or an exit): `gone` when there is none, `validated` when it is.
    template <class Document>
    void openStoredDocument(const QVariant &key, const std::optional<Document> &stored,
                            const tdv::data::Refusal &gone, const tdv::data::Refusal &validated)
    {
        QList<int> lines;
        if (stored)
            for (const auto &line : stored->lines)
                lines << line.numLigne;
        openStored(key, !stored ? gone : stored->valider ? validated : tdv::data::Refusal{}, lines);
    }
    // The line key as the save takes it: a stored line's own, 0 for a new one.
    int savedLineKey(tdv::db::DataSet &line) const;

private:
    // The keys of the lines of the stored document (those the save keeps
    // under their numbers); empty for a new document.
    QList<int> storedLines_;
    QLineEdit *prefix_ = nullptr;
    QLineEdit *number_ = nullptr;
};
