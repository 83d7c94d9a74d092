#pragma once
// The photo window: the current article's photo (the annex row's "photo" of
// the data module) in a zoom picture control with scroll bars, three zoom
// buttons and "&Fermer". The card captions it with the article's name and
// shows it modally.
//
//   TfrmZoomPhoto window(card);
//   window.setWindowTitle(name);
//   window.execute();

#include "platform/ui/Form.h"

class QPushButton;

namespace tdv::catalogue {

class ImageZoom;

class TfrmZoomPhoto : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmZoomPhoto(QWidget *owner = nullptr);

    // Zoom + 10, zoom − 10, fit; the zoom stays within ImageZoom's bounds.
    void zoomIn();
    void zoomOut();
    void zoomFit();

    ImageZoom *ImageZoom1 = nullptr;
    QPushButton *cmdZoomIn = nullptr;
    QPushButton *cmdZoomOut = nullptr;
    QPushButton *cmdZoomFit = nullptr;
    QPushButton *cmdClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool loaded_ = false;
};

} // namespace tdv::catalogue
