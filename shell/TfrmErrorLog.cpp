/*
 * Shows the error log in a fixed-font, unwrapped text with both scroll bars always on. The file is
 * read again each time the window is shown, so showing the window again includes lines written
 * since the last showing.
 */
#include "shell/TfrmErrorLog.h"

#include "datalayer/routines/Uroutine.h"

#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

using tdv::ui::named;

TfrmErrorLog::TfrmErrorLog(QWidget *owner) : Form(owner, QStringLiteral("TfrmErrorLog"))
{
    setWindowTitle(QStringLiteral("Journal des erreurs"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    Memo1 = named(new QPlainTextEdit(this), QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(Memo1, 1);

    cmdClose = addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), tdv::ui::mrCancel);
    cmdClose->setDefault(true);
    resize(720, 480);

    translate();
}

TfrmErrorLog::~TfrmErrorLog() = default;

void TfrmErrorLog::showEvent(QShowEvent *event)
{
    loadLog();
    Form::showEvent(event);
}

void TfrmErrorLog::loadLog()
{
    Memo1->clear();
    QFile file(AppDir + QStringLiteral("ErrorLog.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return; // no log yet: nothing to show
    const QByteArray bytes = file.readAll();
    // The log is written in UTF-8; blocks copied from older installations
    // may be in Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // A file that is not valid UTF-8 anywhere is decoded whole as Latin-1, which accepts any byte;
    // a file mixing both encodings is therefore shown as Latin-1 throughout.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // CR LF pairs become single newlines, so the text holds no stray carriage returns.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->setPlainText(text);
    // The view opens at the top of the file rather than where setPlainText left the cursor.
    Memo1->moveCursor(QTextCursor::Start);
}
