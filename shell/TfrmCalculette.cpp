/*
 * A calculator that works from left to right, with press as the single entry point for both button
 * clicks and keys. It keeps a typed entry string, an accumulator and one pending operator. Digits
 * build entry_ while typing_ is set. An operator or '=' hands the pending operator, the
 * accumulator and the shown value to applyPending, which either shows the result or switches to
 * the error state. shown_ holds the number the display means, and value reads it.
 */
#include "shell/TfrmCalculette.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kModule = QStringLiteral("TfrmCalculette");
// Digits kept while typing: more than a double holds exactly is noise.
constexpr int MaxDigits = 15;

} // namespace

TfrmCalculette::TfrmCalculette(QWidget *owner) : Form(owner, kModule)
{
    setWindowTitle(QStringLiteral("Calculette"));
    auto *layout = new QVBoxLayout(this);
    display_ = tdv::ui::named(new QLineEdit(this), QStringLiteral("edDisplay"));
    display_->setReadOnly(true);
    display_->setFocusPolicy(Qt::NoFocus);
    display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = display_->font();
    big.setPointSize(big.pointSize() + 6);
    display_->setFont(big);
    display_->setMinimumHeight(display_->fontMetrics().height() + 14);
    layout->addWidget(display_);

    auto *keys = new QGridLayout;
    keys->setSpacing(4);
    layout->addLayout(keys);
    struct Key {
        const char *name;
        const char *text; // UTF-8
        QChar key;
        int row, column;
    };
    // clang-format off
    const Key layoutKeys[] = {
        {"btn7", "7", u'7', 0, 0}, {"btn8", "8", u'8', 0, 1}, {"btn9", "9", u'9', 0, 2}, {"btnDiv", "÷", u'/', 0, 3},
        {"btn4", "4", u'4', 1, 0}, {"btn5", "5", u'5', 1, 1}, {"btn6", "6", u'6', 1, 2}, {"btnMul", "×", u'*', 1, 3},
        {"btn1", "1", u'1', 2, 0}, {"btn2", "2", u'2', 2, 1}, {"btn3", "3", u'3', 2, 2}, {"btnSub", "−", u'-', 2, 3},
        {"btn0", "0", u'0', 3, 0}, {"btnPoint", ".", u'.', 3, 1}, {"btnEquals", "=", u'=', 3, 2}, {"btnAdd", "+", u'+', 3, 3},
        {"btnClear", "C", u'C', 4, 0},
    };
    // clang-format on
    for (const Key &k : layoutKeys) {
        auto *button =
            tdv::ui::named(new QPushButton(QString::fromUtf8(k.text), this), QString::fromLatin1(k.name));
        // The window keeps the keyboard: Enter must compute, not press a button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->setMinimumSize(48, 36);
        const QChar key = k.key;
        tdv::ui::connectAction(button, &QPushButton::clicked, this, [this, key] { press(key); });
        if (k.key == u'C')
            keys->addWidget(button, k.row, k.column, 1, 4);
        else
            keys->addWidget(button, k.row, k.column);
    }
    // The point button shows the locale's separator, but the key it sends stays '.', and entry_
    // keeps '.' internally.
    if (auto *point = findChild<QPushButton *>(QStringLiteral("btnPoint")))
        point->setText(QLocale().decimalPoint());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    translate();
    // clearAll needs display_ to exist, so it runs last.
    clearAll();
}

void TfrmCalculette::clearAll()
{
    accumulator_ = 0;
    pending_ = QChar();
    entry_.clear();
    typing_ = false;
    error_ = false;
    showNumber(0);
}

void TfrmCalculette::showNumber(double number)
{
    // The comparison is also true for -0.0, so a negative zero is stored and shown as plain 0.
    shown_ = number == 0 ? 0 : number; // no "-0"
    // Fifteen significant digits in 'g' format turn 0.1 + 0.2 into "0.3" rather than
    // "0.30000000000000004".
    QString text = QString::number(shown_, 'g', MaxDigits);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    display_->setText(text);
}

void TfrmCalculette::showEntry()
{
    // Partial entries still convert: "0." and "12." give 0 and 12.
    shown_ = entry_.isEmpty() ? 0 : entry_.toDouble();
    QString text = entry_.isEmpty() ? QStringLiteral("0") : entry_;
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    display_->setText(text);
}

double TfrmCalculette::value() const
{
    return error_ ? 0 : shown_;
}

QString TfrmCalculette::display() const
{
    return display_->text();
}

bool TfrmCalculette::applyPending(double operand)
{
    double result = operand;
    // With no pending operator, the result is the operand itself.
    if (pending_ == u'+')
        result = accumulator_ + operand;
    else if (pending_ == u'-')
        result = accumulator_ - operand;
    else if (pending_ == u'*')
        result = accumulator_ * operand;
    else if (pending_ == u'/')
        result = operand == 0 ? HUGE_VAL : accumulator_ / operand;
    if (!std::isfinite(result)) {
        error_ = true;
        pending_ = QChar();
        typing_ = false;
        // shown_ is zeroed so that value() also gives 0 in the error state.
        shown_ = 0;
        display_->setText(
            tdv::i18n::message(kModule, QStringLiteral("strstrError"), QStringLiteral("Erreur")));
        return false;
    }
    accumulator_ = result;
    showNumber(result);
    return true;
}

void TfrmCalculette::press(QChar key)
{
    if (key == u'C' || key == u'c') {
        clearAll();
        return;
    }
    if (error_) {
        // After an error only a new number starts again.
        if (!key.isDigit() && key != u'.' && key != u',')
            return;
        clearAll();
    }
    if (key.isDigit() || key == u'.' || key == u',') {
        if (!typing_) {
            entry_.clear();
            typing_ = true;
        }
        if (key.isDigit()) {
            // A lone "0" is replaced, so pressing 0 then 5 gives "5" rather than "05".
            if (entry_ == QStringLiteral("0"))
                entry_.clear();
            // Only digits are counted, so the point does not use up one of the 15 allowed digits.
            if (std::count_if(entry_.begin(), entry_.end(), [](QChar c) { return c.isDigit(); }) < MaxDigits)
                entry_ += key;
        } else if (!entry_.contains(u'.')) {
            // A point typed first becomes "0.", so pressing "." then 5 shows 0.5.
            entry_ += entry_.isEmpty() ? QStringLiteral("0.") : QStringLiteral(".");
        }
        showEntry();
        return;
    }
    if (key == u'\b') {
        // Backspace edits only a number being typed; a computed result cannot be erased. Removing
        // the last character leaves an empty entry, which shows 0.
        if (typing_) {
            entry_.chop(1);
            showEntry();
        }
        return;
    }
    if (key == u'+' || key == u'-' || key == u'*' || key == u'/') {
        // A second operator in a row only replaces the first.
        if (typing_ || pending_.isNull()) {
            if (!pending_.isNull()) {
                if (!applyPending(shown_))
                    return;
            } else {
                // On the first operator, the shown number becomes the left operand.
                accumulator_ = shown_;
            }
        }
        pending_ = key;
        typing_ = false;
        return;
    }
    if (key == u'=') {
        // pending_ is cleared only on success; on failure, applyPending has already cleared it. A
        // second = therefore does nothing, and clearing typing_ makes the next digit start a new
        // number.
        if (!pending_.isNull() && applyPending(shown_))
            pending_ = QChar();
        typing_ = false;
    }
}

void TfrmCalculette::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        press(u'=');
        return;
    case Qt::Key_Delete:
        press(u'C');
        return;
    case Qt::Key_Backspace:
        press(u'\b');
        return;
    default:
        break;
    }
    const QString text = event->text();
    // Keys are read from the typed text, so keypad and shifted characters work as well. Every
    // other key, Escape included, goes on to Form.
    if (text.size() == 1 && QStringLiteral("0123456789.,+-*/=Cc").contains(text.front())) {
        press(text.front());
        return;
    }
    Form::keyPressEvent(event);
}
