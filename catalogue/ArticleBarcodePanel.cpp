/*
 * Shows and edits an article's bar code. A line edit holds the code, a mouse-only list picks the
 * symbology and a BarcodeView draws the result. Each redraw goes through drawCode, which swaps in
 * a ten-zero Code128 placeholder for an empty code. The mode set by setMode decides what typing
 * and Enter do. In consultation, Enter looks the code up or assigns it to the shown article
 * through the data layer. In creation and modification, the code is checked against other articles
 * and written into the annex row being edited. The symbology_ and noType_ fields are shared by the
 * list handlers, typeName and setAnnexBarcode.
 */
#include "catalogue/ArticleBarcodePanel.h"

#include "catalogue/ArticleLabels.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/articles/Labels.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/Barcode.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace tdv::catalogue {

namespace {

using tdv::report::Symbology;

// Placeholder drawn when an article has no code; drawCode always pairs it with Code128.
const QString kNoCode = QStringLiteral("0000000000");

// Translated texts looked up under the panel's name, with the French text as fallback.
const tdv::ui::Texts text(QStringLiteral("ArticleBarcodePanel"));

// The type list: position, text, stored name (empty: no symbology of its
// own), the hint shown under the list.
struct TypeEntry {
    // Text shown in the list; the list is filled in array order, so a list index is also an index
    // into kTypes.
    const char *item;
    // Name stored in CODE_BARRE_TYPE and matched by selectType; an empty one can never be chosen
    // by name.
    const char *stored;
    // Translation key of the hint; an empty key leaves the hint label blank.
    const char *hintKey;
    const char *hint;
};
// Eleven entries: index 0 means no type, and indices 1 to 8 are handled by SetBarcodeTypeFromCombo
// in typeChosen.
constexpr TypeEntry kTypes[] = {
    {"<<aucun>>", "", "strstrHintAlpha", "Caractères alphanumériques"},
    {"Code128", "bcCode128", "strstrHintAlphaSpecial", "Caractères alphanumériques et spéciaux"},
    {"EAN-13", "bcEAN_13", "strstrHint13Digits", "13 caractères numériques"},
    {"UPC-E", "bcUPC_E", "strstrHint06Digits", "06 caractères numériques"},
    {"EAN-8", "bcEAN_8", "strstrHint08Digits", "08 caractères numériques"},
    {"UPC-A", "bcUPC_A", "", ""},
    {"Code39", "bcCode39", "strstrHintAlphaSpecial", "Caractères alphanumériques et spéciaux"},
    {"Code93", "bcCode93", "strstrHintAlphaSpecial", "Caractères alphanumériques et spéciaux"},
    {"codabar", "bccodabar", "", ""},
    {"Code11", "", "", ""},
    {"QRCode", "bcQRCode", "strstrHintAlphaSpecial", "Caractères alphanumériques et spéciaux"},
};
// Index of "QRCode" in kTypes; typeChosen sets its symbology directly instead of going through the
// combo helper.
constexpr int kQrPosition = 10;

// The article annex table of the data module, holding Code_barre and CODE_BARRE_TYPE.
tdv::db::Table &annex()
{
    return DataModule1->Art_Anx;
}

// A row being inserted counts: a new article's code goes into it.
bool hasRow(tdv::db::Table &t)
{
    // True for a non-empty active table or one in Insert state; false when DataModule1 is null.
    return DataModule1 && t.isActive() && (t.state() == tdv::db::DataSetState::Insert || !t.isEmpty());
}

// The list's choice is made with the mouse: keys typed in it do nothing.
class MouseOnly : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the event, so key presses, key releases and the wheel never change
    // the selection.
    bool eventFilter(QObject *, QEvent *e) override
    {
        return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease || e->type() == QEvent::Wheel;
    }
};

// Never returns: after the beep and the warning box, abortSilently ends the current action, so
// code after a call to refuse is not reached.
[[noreturn]] void refuse(const QString &caption, const QString &message)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(caption, message, tdv::ui::Icon::Warning);
    tdv::abortSilently();
}

} // namespace

// ---- the drawn bar code ----------------------------------------------------------

BarcodeView::BarcodeView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    // Leaves room for the bars or for the code text with its reason below.
    setMinimumSize(120, 60);
}

// problem_ is recomputed on every change of code or symbology, so it always matches the pair that
// paintEvent draws.
void BarcodeView::setCode(const QString &code)
{
    code_ = code;
    problem_ = tdv::report::barcodeProblem(symbology_, code_);
    update();
}

void BarcodeView::setSymbology(Symbology symbology)
{
    symbology_ = symbology;
    problem_ = tdv::report::barcodeProblem(symbology_, code_);
    update();
}

void BarcodeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Inset of 6 px left and right and 4 px top and bottom inside the widget.
    const QRectF area = QRectF(rect()).adjusted(6, 4, -6, -4);
    // Bars are drawn only when barcodeProblem reported nothing and drawBarcode itself succeeds;
    // either failure falls through to the text.
    if (problem_.isEmpty() && tdv::report::drawBarcode(p, area, symbology_, code_))
        return;
    // A code the symbology cannot draw: its text and the reason, never bars
    // that would scan as something else.
    p.drawText(area, Qt::AlignHCenter | Qt::AlignTop, code_);
    QFont small = font();
    // One point smaller with a floor of 6, so 9 pt becomes 8 pt and 6.5 pt becomes 6 pt.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
    p.setFont(small);
    p.setPen(QColor(170, 0, 0));
    // Offset by one line of the normal font plus 2 px, so the reason sits under the code text
    // drawn above.
    p.drawText(area.adjusted(0, QFontMetricsF(font()).height() + 2, 0, 0),
               Qt::AlignHCenter | Qt::TextWordWrap, problem_);
}

// ---- the panel ------------------------------------------------------------------------

ArticleBarcodePanel::ArticleBarcodePanel(QWidget *parent) : ArticlePanel(parent)
{
    setObjectName(QStringLiteral("ArticleBarcodePanel"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    lblCodeBarre = tdv::ui::named(new QLabel(text("lblCodeBarre.Caption", "Code à barre "), this),
                                  QStringLiteral("lblCodeBarre"));
    edCodeBarre = tdv::ui::named(new QLineEdit(this), QStringLiteral("edCodeBarre"));
    // Starts at the overall limit; typeChosen narrows it to the chosen symbology's length.
    edCodeBarre->setMaxLength(tdv::data::MaxBarcodeLength);
    QPalette yellow = edCodeBarre->palette();
    yellow.setColor(QPalette::Base, QColor(255, 255, 160));
    yellow.setColor(QPalette::Text, Qt::black);
    edCodeBarre->setPalette(yellow);
    btnClear = tdv::ui::named(new QToolButton(this), QStringLiteral("btnClear"));
    btnClear->setText(QStringLiteral("X"));
    btnClear->setToolTip(text("btnClear.Hint", "Effacer le code à barre"));
    lblType = tdv::ui::named(new QLabel(text("lblType.Caption", "Type code barre "), this),
                             QStringLiteral("lblType"));
    cbTypeCodeBarre = tdv::ui::named(new QComboBox(this), QStringLiteral("cbTypeCodeBarre"));
    // Fills the list in kTypes order, which keeps list index and kTypes index equal.
    for (const TypeEntry &t : kTypes)
        cbTypeCodeBarre->addItem(QString::fromLatin1(t.item));
    // The filter is parented to the list, so it is deleted with it.
    cbTypeCodeBarre->installEventFilter(new MouseOnly(cbTypeCodeBarre));
    cbTypeCodeBarre->setFocusPolicy(Qt::ClickFocus);
    lblHint = tdv::ui::named(new QLabel(this), QStringLiteral("lblHint"));
    QFont hintFont = lblHint->font();
    hintFont.setItalic(true);
    lblHint->setFont(hintFont);
    Barcode1 = tdv::ui::named(new BarcodeView(this), QStringLiteral("Barcode1"));

    grid->addWidget(lblCodeBarre, 0, 0);
    grid->addWidget(edCodeBarre, 0, 1);
    grid->addWidget(btnClear, 0, 2);
    grid->addWidget(lblType, 1, 0);
    grid->addWidget(cbTypeCodeBarre, 1, 1, 1, 2);
    grid->addWidget(lblHint, 2, 1, 1, 2);
    // The drawn code spans all three rows in the rightmost column, which gets twice the stretch of
    // the edit column.
    grid->addWidget(Barcode1, 0, 3, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);

    // One menu serves both the right-click on the drawn code and the "Outils" entry below.
    popBarcode = new QMenu(this);
    QAction *print = popBarcode->addAction(text("cmnImprimer.Caption", "Imprimer..."));
    QAction *save = popBarcode->addAction(text("cmnSauvegarder.Caption", "Sauvegarder..."));
    print->setObjectName(QStringLiteral("cmnImprimerCodeBarre"));
    save->setObjectName(QStringLiteral("cmnSauvegarderCodeBarre"));
    tdv::ui::connectAction(print, &QAction::triggered, this, [this] { printLabels(); });
    tdv::ui::connectAction(save, &QAction::triggered, this, [this] { saveBarcodePicture(); });
    Barcode1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Barcode1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popBarcode->popup(Barcode1->mapToGlobal(at)); });
    // The same two commands under "O&utils" > "Code à barre".
    mnBarcode_ = new QAction(text("mnCodeBarre.Caption", "Code à barre"), this);
    mnBarcode_->setObjectName(QStringLiteral("mnCodeBarre"));
    mnBarcode_->setMenu(popBarcode);

    tdv::ui::connectAction(btnClear, &QToolButton::clicked, this, [this] {
        // Clearing fires textChanged, which redraws the placeholder; in modification it does not
        // fire textEdited.
        edCodeBarre->clear();
        edCodeBarre->setFocus();
    });
    tdv::ui::connectAction(cbTypeCodeBarre, &QComboBox::activated, this,
                           [this](int index) { typeChosen(index); });
    tdv::ui::connectAction(edCodeBarre, &QLineEdit::returnPressed, this, [this] { enterPressed(); });
    tdv::ui::connectAction(edCodeBarre, &QLineEdit::textChanged, this,
                           [this](const QString &t) { textChanged(t); });
    tdv::ui::connectAction(edCodeBarre, &QLineEdit::textEdited, this,
                           [this](const QString &t) { textEdited(t); });
    // Starts with the placeholder until an article is loaded.
    drawCode({});
}

// Prefers the annex row's article and falls back to the Article table; returns empty when neither
// has a row.
QString ArticleBarcodePanel::currentArticle() const
{
    if (hasRow(annex()))
        return annex().fieldByName(QStringLiteral("Code_article"))->asString();
    if (DataModule1 && hasRow(DataModule1->Article))
        return DataModule1->Article.fieldByName(QStringLiteral("Code_article"))->asString();
    return {};
}

QString ArticleBarcodePanel::typeName() const
{
    if (noType_)
        return {};
    // Returns the stored name of symbology_, as written to CODE_BARRE_TYPE.
    return tdv::report::symbologyName(symbology_);
}

void ArticleBarcodePanel::selectType(const QString &name)
{
    Symbology s;
    // An empty or unknown name selects "<<aucun>>" and leaves symbology_ as it was, only re-sent
    // to the view.
    if (!tdv::report::symbologyFromName(name.trimmed(), &s)) {
        cbTypeCodeBarre->setCurrentIndex(0);
        noType_ = true;
        Barcode1->setSymbology(symbology_);
        return;
    }
    symbology_ = s;
    noType_ = false;
    // Starts at 1 because entry 0 has no stored name; for example, "bcEAN_13" selects index 2. A
    // name that parses but matches no entry leaves the list where it was.
    for (int i = 1; i < int(std::size(kTypes)); ++i)
        if (name.trimmed() == QLatin1String(kTypes[i].stored))
            cbTypeCodeBarre->setCurrentIndex(i);
    Barcode1->setSymbology(symbology_);
}

void ArticleBarcodePanel::drawCode(const QString &code)
{
    // The placeholder of an article without a code is drawn whatever the
    // type: ten zeros are no EAN-13, and an empty box is no mistake.
    Barcode1->setSymbology(code.isEmpty() ? Symbology::Code128 : symbology_);
    Barcode1->setCode(code.isEmpty() ? kNoCode : code);
}

void ArticleBarcodePanel::refreshArticle()
{
    // Cleared because the hint belongs to a list choice, not to the loaded article.
    lblHint->clear();
    QString code, type;
    if (hasRow(annex())) {
        code = annex().fieldByName(QStringLiteral("Code_barre"))->asString().trimmed();
        type = annex().fieldByName(QStringLiteral("CODE_BARRE_TYPE"))->asString().trimmed();
    }
    // Blocks textChanged while the box is filled, so loading draws once through drawCode below.
    const QSignalBlocker block(edCodeBarre);
    // A code without a stored type, or a type without a code, is shown as no bar code at all.
    if (!code.isEmpty() && !type.isEmpty()) {
        selectType(type);
        edCodeBarre->setText(code);
        // textEdited compares typed codes with this, so re-typing the article's own code skips the
        // ownership lookup.
        loaded_ = code.left(25);
        drawCode(code);
    } else {
        edCodeBarre->clear();
        loaded_.clear();
        cbTypeCodeBarre->setCurrentIndex(0);
        noType_ = true;
        drawCode({});
    }
}

void ArticleBarcodePanel::setMode(ArticleMode mode)
{
    // Only creation resets the box; the other modes keep what refreshArticle loaded.
    mode_ = mode;
    if (mode != ArticleMode::Creation)
        return;
    // A new article starts from the folder's default symbology ("Code11",
    // which has none of its own, draws as Codabar).
    const QSignalBlocker block(edCodeBarre);
    edCodeBarre->clear();
    loaded_.clear();
    const QString def = DefaultBarcodeType.trimmed();
    if (def.isEmpty()) {
        cbTypeCodeBarre->setCurrentIndex(0);
        noType_ = true;
    } else {
        selectType(def == QLatin1String("Code11") ? QStringLiteral("bccodabar") : def);
    }
    // A new article has no code yet, so the placeholder is drawn.
    drawCode({});
}

void ArticleBarcodePanel::typeChosen(int index)
{
    lblHint->clear();
    // Guards against the -1 that a cleared list can report.
    if (index < 0 || index >= int(std::size(kTypes)))
        return;
    int maxLength = 0;
    if (index == kQrPosition) {
        symbology_ = Symbology::QrCode;
        noType_ = false;
    } else if (index >= 1 && index <= 8) {
        BarcodeKind kind = BarcodeKind::Code128;
        // The helper reads the list's current entry and returns the length limit of that
        // symbology, or 0 for none.
        maxLength = SetBarcodeTypeFromCombo(cbTypeCodeBarre, kind);
        tdv::report::symbologyFromName(BarcodeTypeName(kind), &symbology_);
        noType_ = false;
    }
    // "<<aucun>>" and "Code11" keep the symbology drawn.
    edCodeBarre->setMaxLength(maxLength > 0 ? std::min(maxLength, tdv::data::MaxBarcodeLength)
                                            : tdv::data::MaxBarcodeLength);
    const TypeEntry &t = kTypes[index];
    // UPC-A, codabar and Code11 have no hint, so the label stays blank for them.
    if (*t.hintKey)
        lblHint->setText(text(t.hintKey, t.hint));
    // Redraws the code already typed in the new symbology, so an invalid pairing shows its reason
    // at once.
    drawCode(edCodeBarre->text().trimmed());
}

void ArticleBarcodePanel::textChanged(const QString &typed)
{
    // In consultation the typed text is a code to look up, so the drawn code of the shown article
    // stays until Enter.
    if (mode_ == ArticleMode::Consultation)
        return;
    drawCode(typed.trimmed());
}

void ArticleBarcodePanel::setAnnexBarcode(const QString &code)
{
    // Writes only while the annex row is being inserted or edited; in Browse the field is left
    // untouched.
    if (!hasRow(annex()) || annex().state() == tdv::db::DataSetState::Browse)
        return;
    annex().fieldByName(QStringLiteral("Code_barre"))->setAsString(code);
    // Without a chosen type, the stored type is left as it was.
    if (!noType_)
        annex().fieldByName(QStringLiteral("CODE_BARRE_TYPE"))->setAsString(typeName());
}

void ArticleBarcodePanel::textEdited(const QString &typed)
{
    // Runs only on user edits in modification; clearing the box writes nothing here, and
    // checkBeforeSave handles an empty box.
    if (mode_ != ArticleMode::Modification || typed.trimmed().isEmpty())
        return;
    const QString code = typed.trimmed();
    if (code != loaded_) {
        // Asks which other article, if any, already has this code; the current article is
        // excluded.
        const QString owner = tdv::data::barcodeOwner(DataModule1->mydb, code, currentArticle());
        if (!owner.isEmpty())
            refuse(text("strstrCodeBarre", "Code barre"),
                   text("strmsgBarcodeTaken", "Ce code barre est déjà affecté à l'article") +
                       QStringLiteral(" : ") + owner);
    }
    // Not reached after a refusal, so a code owned by another article never gets into the row.
    setAnnexBarcode(code);
}

void ArticleBarcodePanel::enterPressed()
{
    const QString code = edCodeBarre->text().trimmed();
    if (code.isEmpty() || !DataModule1)
        return;
    const QString caption = text("strstrCodeBarre", "Code barre");
    // Creation checks ownership and writes into the new annex row, the same steps textEdited takes
    // in modification.
    if (mode_ == ArticleMode::Creation) {
        const QString owner = tdv::data::barcodeOwner(DataModule1->mydb, code, currentArticle());
        if (!owner.isEmpty())
            refuse(caption, text("strmsgBarcodeTaken", "Ce code barre est déjà affecté à l'article") +
                                QStringLiteral(" : ") + owner);
        setAnnexBarcode(code);
        return;
    }
    if (mode_ == ArticleMode::Modification) {
        textEdited(code);
        return;
    }

    QString found;
    {
        tdv::ui::WaitCursor wait;
        found = DataModule1->GetCodeArticleByBarcode(code);
    }
    if (!found.isEmpty()) {
        // Both tables are moved to the found article so that refreshArticle and currentArticle
        // read its rows.
        DataModule1->Article.locate(QStringLiteral("Code_article"), found);
        annex().locate(QStringLiteral("Code_article"), found);
        refreshArticle();
        Q_EMIT articleFound(found);
        return;
    }
    // With no article shown there is nothing to assign the unknown code to.
    const QString article = currentArticle();
    if (article.isEmpty())
        return;
    tdv::ui::defaultBeep();
    if (tdv::ui::messageBox(caption,
                            text("strmsgAssignBarcode",
                                 "Ce code barre n'est affecté à aucun article. Souhaitez-vous "
                                 "l'affecter à l'article en cours ? "),
                            tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
        return;
    QString type = typeName();
    // With no list choice, the folder default is used, with Code11 mapped to bccodabar as in
    // setMode.
    if (cbTypeCodeBarre->currentIndex() < 1 || type.isEmpty()) {
        type = DefaultBarcodeType.trimmed() == QLatin1String("Code11") ? QStringLiteral("bccodabar")
                                                                       : DefaultBarcodeType.trimmed();
        if (type.isEmpty()) {
            tdv::ui::warningBeep();
            tdv::ui::messageBox(caption,
                                text("strmsgChooseBarcodeType",
                                     "Vous devez sélectionner un type de code à barre depuis la liste."),
                                tdv::ui::Icon::Warning);
            // Opens the list so that a type can be picked before pressing Enter again.
            cbTypeCodeBarre->showPopup();
            return;
        }
    }
    // The level first: the write takes the annex table's lock.
    CheckAccessLevel(3);
    tdv::data::BarcodeAssignment done;
    {
        tdv::ui::WaitCursor wait;
        done = tdv::data::assignBarcode(DataModule1->mydb, article, code, type);
    }
    // Every refusal case ends through refuse, so no case falls through into the next.
    switch (done.outcome) {
    case tdv::data::BarcodeAssignment::Assigned:
        break;
    case tdv::data::BarcodeAssignment::UsedBy:
        refuse(caption, text("strmsgBarcodeTaken", "Ce code barre est déjà affecté à l'article") +
                            QStringLiteral(" : ") + done.otherArticle);
    case tdv::data::BarcodeAssignment::TooLong:
        refuse(caption, text("strmsgBarcodeTooLong", "Un code à barre compte au plus 20 caractères."));
    case tdv::data::BarcodeAssignment::Empty:
    case tdv::data::BarcodeAssignment::NoType:
    case tdv::data::BarcodeAssignment::NoArticle:
        refuse(caption, text("strmsgNoAnnexRow", "L'article n'existe plus."));
    }
    // The annex is read again and repositioned on the article, so the panel shows the written code
    // and type.
    annex().refresh();
    annex().locate(QStringLiteral("Code_article"), article);
    refreshArticle();
    Q_EMIT annexChanged();
}

void ArticleBarcodePanel::checkBeforeSave()
{
    // Consultation edits nothing, so there is nothing to check.
    if (!DataModule1 || mode_ == ArticleMode::Consultation)
        return;
    const QString code = edCodeBarre->text().trimmed();
    if (code.isEmpty()) {
        // An empty box empties the stored code when the row is editable; the stored type is kept.
        if (hasRow(annex()) && annex().state() != tdv::db::DataSetState::Browse)
            annex().fieldByName(QStringLiteral("Code_barre"))->clear();
        drawCode({});
        return;
    }
    const QString owner = tdv::data::barcodeOwner(DataModule1->mydb, code, currentArticle());
    if (!owner.isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"),
                            text("strmsgBarcodeUsedBy", "Le code à barre est déjà affecté à l'article ") +
                                QStringLiteral(" : ") + owner,
                            tdv::ui::Icon::Error);
        // Ends the save here, so setAnnexBarcode is not reached and the row keeps its former code.
        tdv::abortSilently();
    }
    setAnnexBarcode(code);
}

QList<PanelCommand> ArticleBarcodePanel::commands()
{
    // One entry: the "Code à barre" submenu placed under "mnOutils".
    return {{QStringLiteral("mnOutils"), mnBarcode_}};
}

void ArticleBarcodePanel::printLabels()
{
    // Uses the same article lookup as Enter: the annex row first, then the Article table.
    printArticleLabels(this, currentArticle());
}

void ArticleBarcodePanel::saveBarcodePicture()
{
    const QString suggested =
        cbTypeCodeBarre->currentText().section(QLatin1Char(' '), 0, 0) + QStringLiteral(".png");
    const QString file = QFileDialog::getSaveFileName(this, QString(), suggested,
                                                      QStringLiteral("PNG (*.png);;Bitmap (*.bmp)"));
    if (file.isEmpty())
        return;
    // A 220×90 view gives a 440×180 image; the pixel ratio of 2 makes render draw at logical size,
    // so the picture has twice the resolution.
    QImage image(Barcode1->size() * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    Barcode1->render(&image);
    // QImage::save picks PNG or BMP from the file's suffix; a failed write shows the file name and
    // ends the action.
    if (!image.save(file))
        refuse(text("strstrImpossible", "Impossible"),
               text("strmsgCannotSavePicture", "L'image ne peut pas être enregistrée.") +
                   QStringLiteral("\r") + file);
}

} // namespace tdv::catalogue
