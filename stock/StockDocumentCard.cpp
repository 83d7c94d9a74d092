/*
 * Stock document windows built on DocumentWindow: a quantity field name is turned into line-field
 * setup used both for the viewed lines and for the edited lines, and the header gets a two-letter
 * prefix box and a numeric box on one row. showNumber splits a stored number into those boxes and
 * typedPrefix/typedDigits read them back. Work on lines goes through eachLine and appendLine,
 * which post any pending line edit first. createNew and modifyCurrent act only from Consultation
 * and after an access check. openStored records the saved line numbers that savedLineKey later
 * matches against.
 */
#include "stock/StockDocumentCard.h"

#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockDocumentLines.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

StockDocumentCard::StockDocumentCard(QWidget *owner, TDataModule1 &dm, DocumentWindowSpec spec,
                                     const char *quantityField, const QString &numberLabelName,
                                     const QString &numberLabel)
    : DocumentWindow(owner, dm, [&] {
          const QString quantity = QString::fromLatin1(quantityField);
          // The callback holds its own copy of the name because it may run after the constructor
          // returns.
          spec.viewLines = [quantity](tdv::db::Table &lines) {
              tdv::data::addStockLineFields(lines, quantity.toLatin1().constData());
          };
          return spec;
      }())
{
    const QByteArray quantity(quantityField);
    // The edited lines get the same quantity field as the viewed ones.
    edit().prepareLines = [quantity](tdv::db::Table &lines) {
        tdv::data::addStockLineFields(lines, quantity.constData());
    };
    prefix_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edCodeBase"));
    prefix_->setMaxLength(2);
    prefix_->setMaximumWidth(40);
    prefix_->setToolTip(text("edCodeBase.Hint", "préfixe du numéro de la pièce"));
    // Accepts 0 to 2 ASCII letters; the handler below upper-cases them, so "ab" becomes "AB".
    // textEdited fires only on user edits, so its own setText does not fire it again.
    prefix_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{0,2}")), prefix_));
    connect(prefix_, &QLineEdit::textEdited, prefix_, [this](const QString &t) {
        if (t != t.toUpper())
            prefix_->setText(t.toUpper());
    });
    number_ = tdv::ui::named(new QLineEdit(headerPanel()), QStringLiteral("edNumero"));
    number_->setMaxLength(8);
    number_->setMaximumWidth(90);
    number_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,8}")), number_));
    headerRows().add(numberLabelName, numberLabel, QList<QWidget *>{prefix_, number_});
}

StockDocumentCard::~StockDocumentCard()
{
    // Detaches both sources from their data sets before the base destructor runs.
    headerSource()->setDataSet(nullptr);
    linesSource()->setDataSet(nullptr);
}

void StockDocumentCard::showNumber(const QString &stored)
{
    // The trimmed stored number is split into its prefix and digits.
    const auto [prefix, digits] = tdv::data::splitInvoiceNumber(stored.trimmed());
    prefix_->setText(prefix);
    number_->setText(digits);
    const Mode m = mode();
    prefix_->setReadOnly(m == Mode::Consultation);
    // In Creation with AllowInputCode off, the prefix stays editable but the digits are locked.
    number_->setReadOnly(m == Mode::Consultation || (m == Mode::Creation && !AllowInputCode));
}

QString StockDocumentCard::typedPrefix() const
{
    return prefix_->text().trimmed();
}

QString StockDocumentCard::typedDigits() const
{
    return number_->text().trimmed();
}

QVariant StockDocumentCard::headerValue(const char *field) const
{
    tdv::db::DataSet *h = headerSource()->dataSet();
    // Gives a null value with no header, an inactive one or an empty one, so headerText then
    // returns an empty string.
    if (!h || !h->isActive() || h->isEmpty())
        return {};
    return h->fieldByName(QString::fromLatin1(field))->value();
}

QString StockDocumentCard::headerText(const char *field) const
{
    return headerValue(field).toString();
}

// Calls run on every line from first to last; does nothing when editing is not open.
void StockDocumentCard::eachLine(const std::function<void(tdv::db::DataSet &)> &run)
{
    if (!edit().isOpen())
        return;
    tdv::db::Table &lines = edit().lines();
    // A line being edited is posted first, so run sees its values.
    if (lines.isEditing())
        lines.post();
    const auto mark = lines.bookmark();
    lines.disableControls();
    // The destructor returns to the saved line if it still exists and re-enables controls, even
    // when run throws.
    struct Restore {
        tdv::db::Table &lines;
        tdv::db::Bookmark mark;
        ~Restore()
        {
            if (lines.bookmarkValid(mark))
                lines.gotoBookmark(mark);
            lines.enableControls();
        }
    } restore{lines, mark};
    for (lines.first(); !lines.eof(); lines.next())
        run(lines);
}

void StockDocumentCard::appendLine(const QVariantMap &values)
{
    // A line still being edited is posted before the new one is appended; totals are refreshed
    // after the post.
    tdv::db::Table &lines = edit().lines();
    if (lines.isEditing())
        lines.post();
    lines.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        lines.fieldByName(it.key())->setValue(it.value());
    lines.post();
    refreshTotals();
}

bool StockDocumentCard::createNew()
{
    if (mode() != Mode::Consultation)
        return false;
    // Access level 3 is checked only after the mode test passes.
    CheckAccessLevel(3);
    return createDocument();
}

bool StockDocumentCard::modifyCurrent()
{
    // Also refuses when no document is shown.
    if (mode() != Mode::Consultation || shownId().isEmpty())
        return false;
    CheckAccessLevel(3);
    return modifyShown();
}

void StockDocumentCard::startNew()
{
    DocumentWindow::startNew();
    // With no stored lines, savedLineKey gives 0 for every line of the new document.
    storedLines_.clear();
}

void StockDocumentCard::openStored(const QVariant &key, const tdv::data::Refusal &refusal,
                                   const QList<int> &lines)
{
    // The refusal is checked before editing starts; the stored line numbers are kept only after
    // startEdit.
    check(refusal);
    DocumentWindow::startEdit(key);
    storedLines_ = lines;
}

int StockDocumentCard::savedLineKey(tdv::db::DataSet &line) const
{
    const int n = line.fieldByName(QStringLiteral("num_ligne"))->asInteger();
    return storedLines_.contains(n) ? n : 0;
}

bool StockDocumentCard::chooseParty(const char *field, const QString &entry)
{
    if (!inEdition())
        return false;
    // No code picked or an empty code leaves the header untouched and returns false.
    const std::optional<QString> code = codePicker(entry);
    if (!code || code->isEmpty())
        return false;
    setHeaderField(QString::fromLatin1(field), *code);
    rebound();
    return true;
}

bool StockDocumentCard::addArticleLine(const char *required,
                                       const std::function<tdv::data::Refusal(QVariantMap &values)> &line)
{
    if (!inEdition())
        return false;
    // An empty required header field beeps and moves focus to the box named "ed" plus the field,
    // e.g. "edCode_client" for "Code_client".
    if (headerText(required).trimmed().isEmpty()) {
        tdv::ui::warningBeep();
        if (auto *box = findChild<QWidget *>(QStringLiteral("ed") + QString::fromLatin1(required)))
            box->setFocus();
        return false;
    }
    QVariantMap values;
    tdv::data::Refusal out;
    // A failed callback returns false at once; a refusal is shown through refuse and nothing is
    // appended.
    if (!tdv::ui::guarded([&] { out = line(values); }))
        return false;
    if (!out.ok()) {
        tdv::ui::guarded([&] { refuse(out.text()); });
        return false;
    }
    return tdv::ui::guarded([&] { appendLine(values); });
}
