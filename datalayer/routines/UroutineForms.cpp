// Routines acting on windows, grids, stored pictures, the bar-code type list
// and report templates.
#include "datalayer/routines/Uroutine.h"

#include "platform/db/dataset/Field.h"
#include "platform/report/Expression.h"
#include "platform/report/ReportModel.h"
#include "platform/ui/DBImage.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/NumericEdit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <iterator>
#include <utility>
#include <vector>

using tdv::ui::PictureKind;

// ---- grids -------------------------------------------------------------------------

void ApplyGridFontSize(tdv::ui::DataGrid *grid)
{
    if (grid)
        grid->setFontSize(GridFontSize); // a size below 1 leaves the font alone
}

void ZoomGridFont(QChar sign, tdv::ui::DataGrid *grid)
{
    if (grid)
        grid->zoomFont(sign, RowHeight);
}

void ClearGridTitles(tdv::ui::DataGrid *grid)
{
    if (grid)
        grid->clearTitles();
}

void FocusGridEditor(tdv::ui::DataGrid *grid)
{
    if (grid)
        grid->focusEditor();
}

// ---- windows -----------------------------------------------------------------------

void ScaleFormToScreen(QWidget *form, int designWidth, int designHeight)
{
    if (!form)
        return;
    QScreen *screen = form->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Windows here never get scroll bars of their own, and their fonts keep
    // their point sizes: layouts and the platform's device-pixel ratio already
    // fit the contents to the screen, so only the window's size follows the
    // ratio of the screen to the size the window was designed for.
    const QRect whole = screen->geometry();
    if (designWidth > 0 && designHeight > 0 && whole.width() != designWidth) {
        const int width = int(qint64(whole.width()) * form->width() / designWidth);
        const int height = int(qint64(whole.height()) * form->height() / designHeight);
        form->resize(width, height);
    }
    QRect frame = form->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form->move(frame.topLeft());
}

namespace {

template <class Edit> void formatEdits(QWidget *form)
{
    for (Edit *edit : form->findChildren<Edit *>()) {
        const bool quantity = edit->tag() == 10;
        edit->setDisplayFormat(quantity ? QuantityFormat : MoneyFormat);
        edit->setDecimals(quantity ? DecimalQuantity : DecimalCurrency);
    }
}

} // namespace

void FormatNumericEdits(QWidget *form)
{
    if (!form)
        return;
    formatEdits<tdv::ui::NumericEdit>(form);
    formatEdits<tdv::ui::DBNumericEdit>(form);
}

void InstallFormShowHook(std::function<void(tdv::ui::Form *)> next)
{
    tdv::ui::Form::setShowHook([next = std::move(next)](tdv::ui::Form *form) {
        FormatNumericEdits(form);
        if (next)
            next(form);
    });
}

// ---- pictures ----------------------------------------------------------------------

namespace {

// The stored picture of `field` applied to `picture` by the shared rule;
// true when it changed.
bool loadFieldPicture(const tdv::db::Field &field, QPixmap *picture, tdv::ui::PictureKinds accepted)
{
    return tdv::ui::loadStoredPicture(field.isNull() ? QByteArray() : field.asBytes(), picture, accepted);
}

bool loadIntoLabel(const tdv::db::Field &field, QLabel *label, tdv::ui::PictureKinds accepted)
{
    if (!label)
        return false;
    QPixmap picture = label->pixmap();
    if (!loadFieldPicture(field, &picture, accepted))
        return false;
    if (picture.isNull())
        label->clear();
    else
        label->setPixmap(picture);
    return true;
}

} // namespace

bool LoadBlobPicture(const tdv::db::Field &field, QLabel *picture)
{
    return loadIntoLabel(field, picture, PictureKind::Jpeg | PictureKind::Gif);
}

bool LoadBlobImage(const tdv::db::Field &field, QLabel *image)
{
    return loadIntoLabel(field, image, PictureKind::Jpeg);
}

bool LoadReportImage(const tdv::db::Field &field, tdv::report::PictureObject &image)
{
    // The template keeps the bytes; decoding them here only checks that the
    // engine will be able to draw them.
    QPixmap decoded;
    if (!loadFieldPicture(field, &decoded, PictureKind::Jpeg))
        return false;
    image.setImageData(decoded.isNull() ? QByteArray() : field.asBytes());
    return true;
}

bool LoadBlobGlyph(const tdv::db::Field &field, QAbstractButton *button)
{
    if (!button)
        return false;
    QPixmap glyph;
    if (!loadFieldPicture(field, &glyph, PictureKind::Jpeg))
        return false;
    button->setIcon(glyph.isNull() ? QIcon() : QIcon(glyph));
    return true;
}

// ---- bar codes ---------------------------------------------------------------------

namespace {

// Shows the Code 128 entry followed by its note as the list's text.
void showCode128Note(QComboBox *combo, int index)
{
    const QString note = QString::fromUtf8(Code128LengthNote);
    QString entry = combo->itemText(index);
    if (entry.endsWith(note))
        entry.chop(note.size());
    if (combo->isEditable())
        combo->setEditText(entry + note);
    else
        combo->setItemText(index, entry + note);
}

} // namespace

int SetBarcodeTypeFromCombo(QComboBox *combo, BarcodeKind &kind)
{
    if (!combo)
        return 0;
    const int index = combo->currentIndex();
    struct Entry {
        BarcodeKind kind;
        int maxLength;
    };
    // By list position; 0 "<<aucun>>" and 9 "Code11" have no symbology of
    // their own and keep the current one. Code 128 and Codabar codes have
    // variable lengths: the bar-code box is left without a limit.
    static constexpr Entry entries[] = {
        {BarcodeKind::Code128, 0}, {BarcodeKind::EAN13, 13},  {BarcodeKind::UPCE, 6},
        {BarcodeKind::EAN8, 8},    {BarcodeKind::UPCA, 13},   {BarcodeKind::Code39, 8},
        {BarcodeKind::Code93, 8},  {BarcodeKind::Codabar, 0},
    };
    if (index < 1 || index > int(std::size(entries)))
        return 0;
    const Entry &e = entries[index - 1];
    kind = e.kind;
    if (e.kind == BarcodeKind::Code128)
        showCode128Note(combo, index);
    return e.maxLength;
}

// ---- report templates --------------------------------------------------------------

namespace {

enum class TextKind { Label, Expression, Unreadable };

TextKind textKind(const tdv::report::TextObject &text)
{
    if (!text.allowExpressions())
        return TextKind::Label;
    std::vector<std::pair<QString, bool>> pieces;
    if (!tdv::report::TextTemplate::split(text.text(), &pieces))
        return TextKind::Unreadable;
    for (const auto &piece : pieces)
        if (piece.second)
            return TextKind::Expression;
    return TextKind::Label;
}

void setTaggedFormat(tdv::report::Report &report, const QString &tag, int decimals)
{
    const auto format = tdv::report::DisplayFormat::number(QStringLiteral("%2.%1n").arg(decimals));
    for (tdv::report::TextObject *memo : report.textObjectsByTag(tag))
        memo->setDisplayFormat(format);
}

void setTaggedText(tdv::report::Report &report, const QString &tag, const QString &text)
{
    for (tdv::report::TextObject *memo : report.textObjectsByTag(tag))
        memo->setText(text);
}

} // namespace

void SetReportExprMasks(tdv::report::Band &band)
{
    const auto format = tdv::report::DisplayFormat::number(MoneyFormat);
    for (const auto &object : band.objects()) {
        if (object->type() != tdv::report::ObjectType::Text)
            continue;
        auto *text = static_cast<tdv::report::TextObject *>(object.get());
        if (textKind(*text) == TextKind::Expression)
            text->setDisplayFormat(format);
    }
}

void ApplyReportNumberFormats(tdv::report::Report &report)
{
    setTaggedFormat(report, QStringLiteral("CURRENCY"), DecimalCurrency);
    setTaggedFormat(report, QStringLiteral("CURRENCY_BOTTOM"), DecimalCurrency);
    setTaggedFormat(report, QStringLiteral("QUANTITY"), DecimalQuantity);
}

void ApplyReportTitles(tdv::report::Report &report)
{
    // Setting a text cannot fail in this model, so one memo never stops the
    // others.
    setTaggedText(report, QStringLiteral("TITLE"), ReportTitle);
    setTaggedText(report, QStringLiteral("SUB_TITLE1"), ReportSubTitle1);
    setTaggedText(report, QStringLiteral("SUB_TITLE2"), ReportSubTitle2);
    setTaggedText(report, QStringLiteral("TITLE_PERIOD"), ReportPeriodTitle);
}

void ClearReportLabels(tdv::report::Report &report)
{
    for (tdv::report::TextObject *text : report.textObjects())
        if (textKind(*text) == TextKind::Label)
            text->setText(QString());
}
