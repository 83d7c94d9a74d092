/*
 * Edits the current article's designation in a larger box bound to the Nom_Article field of the
 * article dataset. Typed text is cut to MaxLength characters. "&Fermer" commits the text before
 * closing. Each time the window shows, the box is read-only unless the article record is being
 * edited.
 */
#include "catalogue/TfmSaisieArticle.h"

#include "catalogue/ArticleTabSupport.h"
#include "datalayer/TDataModule1.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/Guard.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace tdv::ui;

TfmSaisieArticle::TfmSaisieArticle(QWidget *owner) : Form(owner, QStringLiteral("TfmSaisieArticle"))
{
    setWindowTitle(QStringLiteral("Désignation article"));
    auto *layout = new QVBoxLayout(this);
    DBMemo1 =
        new DBMemo(&DataModule1->dsArticle, QStringLiteral("Nom_Article"), this, QStringLiteral("DBMemo1"));
    DBMemo1->setMinimumSize(420, 110);
    tdv::catalogue::swallowCtrlDelete(DBMemo1);
    layout->addWidget(DBMemo1);
    // The designation is one field of at most 80 characters.
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString typed = DBMemo1->toPlainText();
        if (typed.size() <= MaxLength)
            return;
        // Cutting the text replaces the cursor, so its position is kept first and clamped to the
        // new length. For example, pasting up to 95 characters with the cursor at 95 leaves 80
        // characters and the cursor at 80. The second textChanged fired by setPlainText then finds
        // 80 characters and returns.
        QTextCursor cursor = DBMemo1->textCursor();
        const int position = std::min(cursor.position(), int(MaxLength));
        DBMemo1->setPlainText(typed.left(MaxLength));
        cursor = DBMemo1->textCursor();
        cursor.setPosition(position);
        DBMemo1->setTextCursor(cursor);
    });
    QPushButton *close = addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"));
    close->setAutoDefault(false);
    // What was typed reaches the record before the window goes.
    connect(close, &QPushButton::clicked, this, [this] {
        // A failed commit leaves the window open with what was typed.
        if (DBMemo1->commit())
            setModalResult(mrOk);
    });
    translate();
}

int TfmSaisieArticle::Execute()
{
    return execute();
}

void TfmSaisieArticle::showEvent(QShowEvent *event)
{
    // Only a record the card is editing takes the text.
    DBMemo1->setReadOnly(!DataModule1->Article.isEditing());
    Form::showEvent(event);
    DBMemo1->setFocus();
}
