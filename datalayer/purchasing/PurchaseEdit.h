#pragma once
// What the edits of the purchase documents share: the document's own
// DocumentEdit, the write locks of the neighbouring tables its save writes
// (held from opening to the end of the edit), and the edit's state.
//
//   class SupplierOrderEdit : public PurchaseEdit { ... };   // kind "CF"
//   edit.isOpen(); edit.header(); edit.lines(); edit.cancel();

#include "datalayer/documents/DocumentService.h"

#include <QStringList>

#include <memory>

class TDataModule1;

namespace tdv::data {

class PurchaseEdit {
public:
    PurchaseEdit(TDataModule1 &dm, QStringView kind, const QStringList &neighbours);
    virtual ~PurchaseEdit();
    PurchaseEdit(const PurchaseEdit &) = delete;
    PurchaseEdit &operator=(const PurchaseEdit &) = delete;

    bool isOpen() const;
    bool isNew() const;
    QString id() const;
    tdv::db::Table &header() const;
    tdv::db::Table &lines() const;
    DocumentEdit &document() { return *edit_; }
    // Whether a line of the document carries the article already (letter
    // case aside): the cards ask before adding it again.
    bool hasArticle(const QString &article);
    // Every change dropped, every lock released.
    void cancel();

protected:
    // Opens document `key` (an invalid key: a new one) under the kind's
    // locks, then the neighbours'; a busy table: EngineError TableBusy with
    // nothing locked.
    void openEdit(const QVariant &key);

    TDataModule1 &dm_;
    std::unique_ptr<DocumentEdit> edit_;

private:
    QStringList neighbours_;
    std::unique_ptr<tdv::db::TableLocks> neighbourLocks_;
};

} // namespace tdv::data
