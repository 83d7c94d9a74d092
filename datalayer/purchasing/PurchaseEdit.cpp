/*
 * Implements the purchase edit state by forwarding to its DocumentEdit and adding the write locks
 * of the neighbouring tables. openEdit first drops any earlier edit, opens the document, then
 * takes the neighbour locks; if locking fails the document is closed again. cancel and the
 * destructor close the document and release those locks.
 */
#include "datalayer/purchasing/PurchaseEdit.h"

#include "datalayer/TDataModule1.h"
#include "platform/db/dataset/Field.h"

namespace tdv::data {

PurchaseEdit::PurchaseEdit(TDataModule1 &dm, QStringView kind, const QStringList &neighbours)
    : dm_(dm), edit_(std::make_unique<DocumentEdit>(dm, *documentKind(kind))), neighbours_(neighbours)
{
}

PurchaseEdit::~PurchaseEdit()
{
    cancel();
}

bool PurchaseEdit::isOpen() const
{
    return edit_->isOpen();
}

bool PurchaseEdit::isNew() const
{
    return edit_->isNew();
}

QString PurchaseEdit::id() const
{
    return edit_->key().toString();
}

tdv::db::Table &PurchaseEdit::header() const
{
    return edit_->header();
}

tdv::db::Table &PurchaseEdit::lines() const
{
    return edit_->lines();
}

bool PurchaseEdit::hasArticle(const QString &article)
{
    tdv::db::Table &l = lines();
    // A line still being typed is posted first, so its article counts in the scan; the scan leaves
    // the cursor on the match or past the end.
    if (l.isEditing())
        l.post();
    for (l.first(); !l.eof(); l.next())
        if (l.fieldByName(QStringLiteral("Code_article"))->asString().compare(article, Qt::CaseInsensitive) ==
            0)
            return true;
    return false;
}

void PurchaseEdit::cancel()
{
    edit_->close();
    neighbourLocks_.reset();
}

void PurchaseEdit::openEdit(const QVariant &key)
{
    // Closing first releases the earlier document and its neighbour locks before new ones are
    // taken.
    cancel();
    if (key.isValid())
        edit_->open(key);
    else
        edit_->openNew();
    try {
        neighbourLocks_ = std::make_unique<tdv::db::TableLocks>(dm_.mydb, neighbours_);
    } catch (...) {
        edit_->close();
        throw;
    }
}

} // namespace tdv::data
