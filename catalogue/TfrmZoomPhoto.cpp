/*
 * Shows the photo of the current Art_Anx record in an ImageZoom with scroll bars. Buttons change
 * the zoom by steps of 10 or fit the picture to the view. The picture is loaded on the first show
 * only, through loaded_.
 */
#include "catalogue/TfrmZoomPhoto.h"

#include "catalogue/ImageZoom.h"
#include "datalayer/TDataModule1.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DBImage.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tdv::catalogue {

namespace {

const tdv::ui::Texts text(QStringLiteral("TfrmZoomPhoto"));

} // namespace

TfrmZoomPhoto::TfrmZoomPhoto(QWidget *owner) : Form(owner, QStringLiteral("TfrmZoomPhoto"))
{
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    ImageZoom1 = tdv::ui::named(new ImageZoom(panel), QStringLiteral("ImageZoom1"));
    ImageZoom1->setScrollBar(true);
    inner->addWidget(ImageZoom1);
    layout->addWidget(panel, 1);

    buttonRow();
    cmdZoomIn = addButton(QStringLiteral("cmdZoomIn"), text("cmdZoomIn.Caption", "Zoom (+)"));
    cmdZoomOut = addButton(QStringLiteral("cmdZoomOut"), text("cmdZoomOut.Caption", "Zoom (-)"));
    cmdZoomFit = addButton(QStringLiteral("cmdZoomFit"), text("cmdZoomFit.Caption", "Ajuster"));
    cmdClose = addButton(QStringLiteral("cmdClose"), text("cmdClose.Caption", "&Fermer"), tdv::ui::mrCancel);
    tdv::ui::connectAction(cmdZoomIn, &QPushButton::clicked, this, [this] { zoomIn(); });
    tdv::ui::connectAction(cmdZoomOut, &QPushButton::clicked, this, [this] { zoomOut(); });
    tdv::ui::connectAction(cmdZoomFit, &QPushButton::clicked, this, [this] { zoomFit(); });
    resize(520, 440);
    translate();
}

void TfrmZoomPhoto::zoomIn()
{
    // No bound is checked here; for example, a zoom of 100 becomes 110, and ImageZoom receives
    // whatever results.
    ImageZoom1->setZoom(ImageZoom1->zoom() + 10);
}

void TfrmZoomPhoto::zoomOut()
{
    ImageZoom1->setZoom(ImageZoom1->zoom() - 10);
}

void TfrmZoomPhoto::zoomFit()
{
    ImageZoom1->zoomToFit();
}

void TfrmZoomPhoto::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // Later shows keep the first picture even if the Art_Anx record has changed since.
    if (loaded_)
        return;
    loaded_ = true;
    // The picture is read once, when the window first shows.
    QPixmap picture;
    // Without a data module or an active, non-empty Art_Anx, the picture stays a null QPixmap and
    // the view receives it as such.
    if (DataModule1 && DataModule1->Art_Anx.isActive() && !DataModule1->Art_Anx.isEmpty())
        tdv::ui::loadStoredPicture(DataModule1->Art_Anx.fieldByName(QStringLiteral("photo"))->asBytes(),
                                   &picture);
    ImageZoom1->setPicture(picture);
}

} // namespace tdv::catalogue
