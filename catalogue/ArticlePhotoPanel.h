#pragma once
// The article card's photo: the annex row's GIF picture in a zoom picture
// control under the title "Photo de l'article", managed from its popup menu
// ("Insérer image...", "Supprimer", "Zoom (+)", "Zoom (-)", "Ajuster"); a
// double click opens the photo window.
//
// In consultation an inserted picture is stored at once (access level 3,
// then the annex table's lock, one transaction); during creation or
// modification it goes into the annex row the card is editing and the save
// writes it, the cancel drops it.

#include "catalogue/ArticlePanel.h"

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QStackedLayout;

namespace tdv::catalogue {

class ImageZoom;

class ArticlePhotoPanel : public ArticlePanel {
    Q_OBJECT
public:
    explicit ArticlePhotoPanel(QWidget *parent);

    void refreshArticle() override;
    void setMode(ArticleMode mode) override;

    // The commands of the popup menu.
    void insertPicture();
    void deletePicture();
    void zoomBy(int percent);
    void fit();
    void showPhotoWindow();

    // Chooses the picture file (empty: cancelled). The default opens the
    // open-picture dialog for GIF files; tests answer instead.
    using FileChooser = std::function<QString(QWidget *owner)>;
    static void setFileChooser(FileChooser chooser);
    // Shows the photo window; the default runs TfrmZoomPhoto modally.
    using PhotoWindow = std::function<void(QWidget *owner, const QString &caption)>;
    static void setPhotoWindow(PhotoWindow window);

    ImageZoom *ImageZoom1 = nullptr;
    QLabel *pnlTitle = nullptr;
    QLabel *pnlPhoto = nullptr; // the placeholder shown without a photo
    QMenu *popPhoto = nullptr;
    QAction *cmnOpenImage = nullptr;
    QAction *cmnDeleteImage = nullptr;
    QAction *cmnZoomIn = nullptr;
    QAction *cmnZoomOut = nullptr;
    QAction *cmnZoomFit = nullptr;

private:
    void showPicture(const QByteArray &bytes);

    ArticleMode mode_ = ArticleMode::Consultation;
    QStackedLayout *stack_ = nullptr;
};

} // namespace tdv::catalogue
