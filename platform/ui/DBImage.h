#pragma once
// Pictures stored in blob fields, and a data-aware picture control.
//
// Stored pictures are recognised by their first bytes: FF D8 FF is a JPEG
// picture, "GIF" a GIF picture. Showing a field: an empty field clears the
// picture; a JPEG or GIF is shown; anything else leaves the picture shown as
// it was.

#include "platform/ui/DataSource.h"

#include <QFlags>
#include <QPixmap>
#include <QWidget>

namespace tdv::ui {

enum class PictureKind { None = 0x0, Jpeg = 0x1, Gif = 0x2, Other = 0x4 };
Q_DECLARE_FLAGS(PictureKinds, PictureKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(PictureKinds)

// None for empty data.
PictureKind pictureKind(const QByteArray &data);

// Applies stored data to a picture by the rule above, for the kinds
// accepted: true when *picture changed (cleared or loaded), false when it was
// left as it was (another kind, or data that does not decode).
bool loadStoredPicture(const QByteArray &data, QPixmap *picture,
                       PictureKinds accepted = PictureKind::Jpeg | PictureKind::Gif);

class DBImage : public QWidget {
    Q_OBJECT
public:
    explicit DBImage(QWidget *parent = nullptr);
    DBImage(DataSource *source, const QString &fieldName, QWidget *parent = nullptr,
            const QString &objectName = {});

    DataSource *dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource *source) { link_.setDataSource(source); }
    QString dataField() const { return link_.fieldName(); }
    void setDataField(const QString &name) { link_.setFieldName(name); }
    db::Field *field() const { return link_.field(); }
    bool isReadOnly() const { return link_.controlReadOnly(); }
    void setReadOnly(bool readOnly) { link_.setControlReadOnly(readOnly); }

    // The picture shown (null when none).
    QPixmap picture() const { return picture_; }
    // Kinds shown from the field (default JPEG and GIF).
    void setAcceptedKinds(PictureKinds kinds);

    // Writes a picture's bytes (JPEG or GIF) into the field, putting the
    // dataset in edit state; false when refused (reported).
    bool setPictureData(const QByteArray &data);
    bool loadFromFile(const QString &path);
    // Empties the field.
    bool clearPicture();

    QSize sizeHint() const override { return {160, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    FieldDataLink link_;
    QPixmap picture_;
    PictureKinds accepted_ = PictureKind::Jpeg | PictureKind::Gif;
};

} // namespace tdv::ui
