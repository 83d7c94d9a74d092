/*
 * Classifies stored picture bytes by their first bytes, decodes the accepted kinds into a pixmap,
 * and binds a picture widget to a byte field of a data source. On every data change, refresh reads
 * the field's bytes and keeps the decoded pixmap, which paintEvent fits into the widget.
 * setPictureData, loadFromFile and clearPicture write into the field after starting an edit, and
 * return what guarded returns.
 */
#include "platform/ui/DBImage.h"

#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"

#include <QFile>
#include <QPainter>

namespace tdv::ui {

// Only the first bytes are examined, so data that merely starts like a JPEG or GIF is classed as
// one, and decoding can still fail later.
PictureKind pictureKind(const QByteArray &data)
{
    if (data.isEmpty())
        return PictureKind::None;
    if (data.size() >= 3 && quint8(data[0]) == 0xFF && quint8(data[1]) == 0xD8 && quint8(data[2]) == 0xFF)
        return PictureKind::Jpeg;
    if (data.startsWith("GIF"))
        return PictureKind::Gif;
    return PictureKind::Other;
}

// Empty data clears the picture and counts as success. Unknown or unaccepted kinds, and failed
// decoding, return false and leave *picture as it was.
bool loadStoredPicture(const QByteArray &data, QPixmap *picture, PictureKinds accepted)
{
    const PictureKind kind = pictureKind(data);
    if (kind == PictureKind::None) {
        *picture = QPixmap();
        return true;
    }
    if (kind == PictureKind::Other || !accepted.testFlag(kind))
        return false;
    QPixmap loaded;
    if (!loaded.loadFromData(data, kind == PictureKind::Jpeg ? "JPEG" : "GIF"))
        return false;
    *picture = loaded;
    return true;
}

DBImage::DBImage(QWidget *parent) : QWidget(parent)
{
    link_.onDataChange = [this] { refresh(); };
    setMinimumSize(32, 32);
}

DBImage::DBImage(DataSource *source, const QString &fieldName, QWidget *parent, const QString &objectName)
    : DBImage(parent)
{
    setObjectName(objectName);
    link_.setFieldName(fieldName);
    link_.setDataSource(source);
}

// Re-reads the field so the new filter applies to the current picture at once.
void DBImage::setAcceptedKinds(PictureKinds kinds)
{
    accepted_ = kinds;
    refresh();
}

void DBImage::refresh()
{
    db::Field *f = field();
    if (!f) {
        picture_ = QPixmap();
    } else {
        QByteArray data;
        try {
            data = f->asBytes();
        } catch (...) {
            return;
        }
        loadStoredPicture(data, &picture_, accepted_);
    }
    update();
}

// Only unrecognised non-empty data is refused here, with an InvalidValue error raised before any
// edit starts. Empty data clears the field.
bool DBImage::setPictureData(const QByteArray &data)
{
    return guarded([&] {
        db::Field *f = field();
        // Without a field or edit rights, nothing is written.
        if (!f || !link_.canStartEdit())
            return;
        const PictureKind kind = pictureKind(data);
        if (kind == PictureKind::Other)
            throw db::EngineError(
                db::ErrorCode::InvalidValue,
                i18n::byLanguage(QStringLiteral("Format d'image non reconnu (JPEG ou GIF)."),
                                 QStringLiteral("Unknown picture format (JPEG or GIF).")),
                f->name());
        if (!link_.edit())
            return;
        f->setAsBytes(data.isEmpty() ? QByteArray() : data);
    });
}

// A file that cannot be opened becomes a NotFound error raised inside guarded, so it is reported
// like the other failures.
bool DBImage::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return guarded([&] {
            throw db::EngineError(db::ErrorCode::NotFound, file.errorString() + QStringLiteral(" : ") + path);
        });
    }
    return setPictureData(file.readAll());
}

bool DBImage::clearPicture()
{
    return setPictureData(QByteArray());
}

void DBImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (picture_.isNull())
        return;
    // Fitted inside, aspect kept, never enlarged, centred.
    QSize size = picture_.size();
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, picture_);
}

} // namespace tdv::ui
