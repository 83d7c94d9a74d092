/*
 * Shows the current article's annex photo in a zoomable picture control, or a placeholder text
 * when there is none, and edits it from a popup menu on either. The card drives the panel through
 * refreshArticle, which reads the photo field of the data module's annex table, and setMode, which
 * only records the mode deletePicture checks. An inserted picture is stored at once when the annex
 * row is browsed and goes into the edited row otherwise. Every command that changes the photo ends
 * in showPicture, which switches the stacked layout between picture and placeholder. The file
 * dialog and photo window can be replaced process-wide through static hooks.
 */
#include "catalogue/ArticlePhotoPanel.h"

#include "catalogue/ImageZoom.h"
#include "catalogue/TfrmZoomPhoto.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticlePhoto.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DBImage.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tdv::catalogue {

namespace {

const tdv::ui::Texts text(QStringLiteral("ArticlePhotoPanel"));

// One chooser shared by every panel; it stays empty until setFileChooser installs one, and
// insertPicture then falls back to the GIF open dialog.
ArticlePhotoPanel::FileChooser &fileChooser()
{
    static ArticlePhotoPanel::FileChooser chooser;
    return chooser;
}

// Shared the same way; while empty, showPhotoWindow runs TfrmZoomPhoto modally.
ArticlePhotoPanel::PhotoWindow &photoWindow()
{
    static ArticlePhotoPanel::PhotoWindow window;
    return window;
}

tdv::db::Table &annex()
{
    return DataModule1->Art_Anx;
}

// A row being inserted counts: a new article's photo goes into it.
bool annexHasRow()
{
    // DataModule1 is tested first because annex() dereferences it; an active table that is empty
    // and not inserting gives false.
    return DataModule1 && annex().isActive() &&
           (annex().state() == tdv::db::DataSetState::Insert || !annex().isEmpty());
}

} // namespace

void ArticlePhotoPanel::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void ArticlePhotoPanel::setPhotoWindow(PhotoWindow window)
{
    photoWindow() = std::move(window);
}

ArticlePhotoPanel::ArticlePhotoPanel(QWidget *parent) : ArticlePanel(parent)
{
    setObjectName(QStringLiteral("ArticlePhotoPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    pnlTitle = tdv::ui::named(new QLabel(text("pnlTitle.Caption", "Photo de l'article"), this),
                              QStringLiteral("pnlTitle"));
    pnlTitle->setAlignment(Qt::AlignCenter);
    pnlTitle->setFrameShape(QFrame::Panel);
    pnlTitle->setFrameShadow(QFrame::Raised);
    layout->addWidget(pnlTitle);

    auto *area = new QWidget(this);
    stack_ = new QStackedLayout(area);
    // StackAll leaves both children visible together, so showPicture also hides and shows them
    // itself.
    stack_->setStackingMode(QStackedLayout::StackAll);
    pnlPhoto = tdv::ui::named(new QLabel(text("pnlPhoto.Caption", "Insérez la photo de l'article"), area),
                              QStringLiteral("pnlPhoto"));
    pnlPhoto->setAlignment(Qt::AlignCenter);
    pnlPhoto->setWordWrap(true);
    pnlPhoto->setFrameShape(QFrame::StyledPanel);
    ImageZoom1 = tdv::ui::named(new ImageZoom(area), QStringLiteral("ImageZoom1"));
    ImageZoom1->setToolTip(text("ImageZoom1.Hint", "Cliquez avec le bouton droit"));
    stack_->addWidget(ImageZoom1);
    stack_->addWidget(pnlPhoto);
    layout->addWidget(area, 1);

    popPhoto = new QMenu(this);
    cmnOpenImage = popPhoto->addAction(text("cmnOpenImage.Caption", "Insérer image..."));
    cmnDeleteImage = popPhoto->addAction(text("cmnDeleteImage.Caption", "Supprimer"));
    popPhoto->addSeparator();
    cmnZoomIn = popPhoto->addAction(text("cmnZoomIn.Caption", "Zoom (+)"));
    cmnZoomOut = popPhoto->addAction(text("cmnZoomOut.Caption", "Zoom (-)"));
    cmnZoomFit = popPhoto->addAction(text("cmnZoomFit.Caption", "Ajuster"));
    cmnOpenImage->setObjectName(QStringLiteral("cmnOpenImage"));
    cmnDeleteImage->setObjectName(QStringLiteral("cmnDeleteImage"));
    cmnZoomIn->setObjectName(QStringLiteral("cmnZoomIn"));
    cmnZoomOut->setObjectName(QStringLiteral("cmnZoomOut"));
    cmnZoomFit->setObjectName(QStringLiteral("cmnZoomFit"));
    tdv::ui::connectAction(cmnOpenImage, &QAction::triggered, this, [this] { insertPicture(); });
    tdv::ui::connectAction(cmnDeleteImage, &QAction::triggered, this, [this] { deletePicture(); });
    tdv::ui::connectAction(cmnZoomIn, &QAction::triggered, this, [this] { zoomBy(10); });
    tdv::ui::connectAction(cmnZoomOut, &QAction::triggered, this, [this] { zoomBy(-10); });
    tdv::ui::connectAction(cmnZoomFit, &QAction::triggered, this, [this] { fit(); });
    // The picture and the placeholder open the same popup at the clicked point, so an article
    // without a photo can still get one.
    for (QWidget *w : {static_cast<QWidget *>(ImageZoom1), static_cast<QWidget *>(pnlPhoto)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &at) { popPhoto->popup(w->mapToGlobal(at)); });
    }
    tdv::ui::connectAction(ImageZoom1, &ImageZoom::doubleClicked, this, [this] { showPhotoWindow(); });
    // Starts on the placeholder until the card calls refreshArticle.
    showPicture({});
}

void ArticlePhotoPanel::showPicture(const QByteArray &bytes)
{
    QPixmap picture;
    // An empty array leaves the pixmap null, which the hasPicture test turns into the placeholder.
    if (!bytes.isEmpty())
        tdv::ui::loadStoredPicture(bytes, &picture);
    ImageZoom1->setPicture(picture);
    if (ImageZoom1->hasPicture()) {
        // Every new picture is fitted again, so the zoom chosen for the previous article is not
        // kept.
        ImageZoom1->zoomToFit();
        stack_->setCurrentWidget(ImageZoom1);
        pnlPhoto->hide();
        ImageZoom1->show();
    } else {
        pnlPhoto->setText(text("strstrClickToInsert", "Clic droit pour insérer la photo."));
        ImageZoom1->hide();
        pnlPhoto->show();
        stack_->setCurrentWidget(pnlPhoto);
    }
}

void ArticlePhotoPanel::refreshArticle()
{
    // Without an annex row (no data module, inactive or empty table) the field is not read and the
    // placeholder is shown.
    showPicture(annexHasRow() ? annex().fieldByName(QStringLiteral("photo"))->asBytes() : QByteArray());
}

void ArticlePhotoPanel::setMode(ArticleMode mode)
{
    mode_ = mode;
}

void ArticlePhotoPanel::insertPicture()
{
    if (!annexHasRow())
        return;
    // An installed chooser replaces the dialog; an empty name from either means cancelled.
    const QString file = fileChooser()
                             ? fileChooser()(this)
                             : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                            QStringLiteral("GIF Image File (*.gif)"));
    if (file.isEmpty())
        return;
    const tdv::data::PhotoFile photo = tdv::data::readPhotoFile(file);
    // A non-empty refusal from readPhotoFile is shown and the command stops before the annex row
    // is touched.
    if (!photo.refusal.isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrImpossible", "Impossible"), photo.refusal, tdv::ui::Icon::Warning);
        tdv::abortSilently();
    }
    tdv::db::Table &row = annex();
    // Browse state means the card is consulting, so the photo is written to the database now; in
    // insert or edit state the card owns the row.
    if (row.state() == tdv::db::DataSetState::Browse) {
        // Stored at once: the level is asked before the annex table is locked.
        CheckAccessLevel(3);
        const QString code = row.fieldByName(QStringLiteral("Code_article"))->asString();
        try {
            tdv::ui::WaitCursor wait;
            // A false result is turned into a NotFound engine error so it takes the same log and
            // message path as a database failure.
            if (!tdv::data::storeArticlePhoto(DataModule1->mydb, code, photo.bytes))
                throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                           text("strmsgNoAnnexRow", "L'article n'existe plus."));
            // The table is re-read to pick up the stored photo, then set back on the same article
            // by its code.
            row.refresh();
            row.locate(QStringLiteral("Code_article"), code);
        } catch (const tdv::db::EngineError &e) {
            WriteErrorLog(text("strmsgCannotInsertImage", "Impossible d'insérer l'image ") + e.message(),
                          QStringLiteral("TfmArticle.cmnOpenImageClick"));
            tdv::ui::warningBeep();
            tdv::ui::messageBox(text("strstrError", "Erreur"),
                                text("strmsgCannotStoreStream", "Impossible de stocker le stream ") +
                                    QStringLiteral("\r") + e.message(),
                                tdv::ui::Icon::Error);
            tdv::abortSilently();
        }
    } else {
        // The save writes it with the rest of the annex row.
        row.fieldByName(QStringLiteral("photo"))->setAsBytes(photo.bytes);
    }
    // Both branches show the bytes just read from the file.
    showPicture(photo.bytes);
}

void ArticlePhotoPanel::deletePicture()
{
    // Deleting needs the card in creation or modification with the annex row in edit or insert;
    // otherwise the information message is shown and the command stops.
    if (mode_ == ArticleMode::Consultation || !annexHasRow() ||
        annex().state() == tdv::db::DataSetState::Browse) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            text("strstrInformation", "Information"),
            text("strmsgModeEdition", "Vous devez effectuer cette opération en mode edition."),
            tdv::ui::Icon::Information);
        tdv::abortSilently();
    }
    // Only the field is cleared here; nothing is written to the database by this call.
    annex().fieldByName(QStringLiteral("photo"))->clear();
    showPicture({});
}

void ArticlePhotoPanel::zoomBy(int percent)
{
    // Steps of 10 from the current zoom: 100 becomes 110 with Zoom (+) and 90 with Zoom (-).
    ImageZoom1->setZoom(ImageZoom1->zoom() + percent);
}

void ArticlePhotoPanel::fit()
{
    ImageZoom1->zoomToFit();
}

void ArticlePhotoPanel::showPhotoWindow()
{
    // A null or empty photo field opens nothing, so a double click without a photo has no effect.
    if (!annexHasRow() || annex().fieldByName(QStringLiteral("photo"))->isNull() ||
        annex().fieldByName(QStringLiteral("photo"))->asBytes().isEmpty())
        return;
    QString caption;
    // The title is the article's designation, left empty when the Article table has no current
    // row.
    if (DataModule1->Article.isActive() && !DataModule1->Article.isEmpty())
        caption = DataModule1->Article.fieldByName(QStringLiteral("Nom_Article"))->asString();
    // An installed hook replaces the modal window.
    if (photoWindow()) {
        photoWindow()(this, caption);
        return;
    }
    TfrmZoomPhoto window(this);
    window.setWindowTitle(caption);
    window.execute();
}

} // namespace tdv::catalogue
