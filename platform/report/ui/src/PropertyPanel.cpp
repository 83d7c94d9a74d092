/*
 * Implements the report designer's property panel: one form whose rows edit the selected band or
 * report object. setTarget picks the target, showRows shows only the rows for its kind, and reload
 * copies its values into the widgets with loading_ set, so that the change handlers don't write
 * them back. Each handler goes through apply, bandApply or applyName, which write to the target
 * and emit changed(structure); structure is true where a name, a data set or a condition changes.
 * setDataNames fills the data-set and field lists, and setGridStep sets the step of the millimetre
 * spin boxes.
 */
#include "PropertyPanel.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tdv::report::detail {

using tdv::ui::named;

namespace {

const QString Module = QStringLiteral("DesignerWindow");

// Looks up a translated string under the given key in this module, falling back to the French text
// given with it.
QString message(const char *key, const char *french)
{
    return i18n::message(Module, QString::fromLatin1(key), QString::fromUtf8(french));
}

// Spin box for lengths in millimetres, from -10000 to 10000 in steps of 2.5 mm. With keyboard
// tracking off, valueChanged fires only when an edit is committed, so typing "12.5" doesn't write
// 1, 12 and 12.5 to the object in turn.
QDoubleSpinBox *millimetres(QWidget *parent, const char *name)
{
    auto *s = named(new QDoubleSpinBox(parent), QString::fromLatin1(name));
    s->setDecimals(1);
    s->setRange(-10000, 10000);
    s->setSingleStep(2.5);
    s->setSuffix(QStringLiteral(" mm"));
    s->setKeyboardTracking(false);
    s->setAccelerated(true);
    return s;
}

QComboBox *choices(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = named(new QComboBox(parent), QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

// Lays widgets side by side with no margins. The trailing stretch keeps them packed to the left
// instead of spread across the row.
QWidget *hbox(QWidget *parent, std::initializer_list<QWidget *> widgets, bool stretch = true)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    for (QWidget *c : widgets)
        l->addWidget(c);
    if (stretch)
        l->addStretch(1);
    return w;
}

// Stacks widgets vertically with no margins and a tight spacing of two pixels.
QWidget *vbox(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    for (QWidget *c : widgets)
        l->addWidget(c);
    return w;
}

// Preset formats offered in cbFormat, indexed like the items of cbFormatKind. Index 0 ("Aucun")
// has no presets, and fillFormatPresets disables the format box for it.
const QStringList formatPresets[] = {
    {},
    {QStringLiteral("%2.2n"), QStringLiteral("%2.2f"), QStringLiteral("%g"), QStringLiteral("# ##0.00"),
     QStringLiteral("# ##0")},
    {QStringLiteral("dd/mm/yyyy"), QStringLiteral("dd/mm/yy"), QStringLiteral("hh:nn"),
     QStringLiteral("dd/mm/yyyy hh:nn"), QStringLiteral("dddd d mmmm yyyy")},
    {QStringLiteral("Oui;Non"), QStringLiteral("Vrai;Faux"), QStringLiteral("X;")},
    {QStringLiteral("%s")},
};

// Order of the items in cbSymbology. Each item also stores the enum's integer as its data, and
// reload finds the item by that data, not by position.
const Symbology symbologies[] = {Symbology::Code128, Symbology::Ean13,  Symbology::UpcE,   Symbology::Ean8,
                                 Symbology::UpcA,    Symbology::Code39, Symbology::Code93, Symbology::Codabar,
                                 Symbology::Code11,  Symbology::QrCode};

} // namespace

// Adds a labelled row to the form and returns the field so the caller can keep a typed pointer to
// it. The minimum width is capped at 120: a field asking for 200 gets 120, while one asking for 0
// keeps 0.
template <class W> W *PropertyPanel::row(const char *labelName, const QString &label, W *field)
{
    auto *l = named(new QLabel(label, this), QString::fromLatin1(labelName));
    field->setMinimumWidth(std::min(field->minimumWidth(), 120));
    l->setBuddy(field);
    form_->addRow(l, field);
    return field;
}

// Builds every row once and then wires each widget back to the model. The final setTarget(nullptr,
// nullptr) hides all rows until something is selected.
PropertyPanel::PropertyPanel(QWidget *parent) : QWidget(parent)
{
    // The rows keep their height; the space left goes below them.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *rows = new QWidget(this);
    outer->addWidget(rows);
    outer->addStretch(1);
    form_ = new QFormLayout(rows);
    form_->setContentsMargins(6, 6, 6, 6);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form_->setRowWrapPolicy(QFormLayout::DontWrapRows);

    kind_ = named(new QLabel(this), QStringLiteral("txtKind"));
    QFont bold = kind_->font();
    bold.setBold(true);
    kind_->setFont(bold);
    form_->addRow(kind_);

    name_ = row("lblName", QStringLiteral("Nom"), named(new QLineEdit(this), QStringLiteral("edName")));
    left_ = row("lblLeft", QStringLiteral("Gauche"), millimetres(this, "spLeft"));
    top_ = row("lblTop", QStringLiteral("Haut"), millimetres(this, "spTop"));
    width_ = row("lblWidth", QStringLiteral("Largeur"), millimetres(this, "spWidth"));
    height_ = row("lblHeight", QStringLiteral("Hauteur"), millimetres(this, "spHeight"));
    visible_ = row("lblVisible", QString(),
                   named(new QCheckBox(QStringLiteral("Visible"), this), QStringLiteral("chkVisible")));

    bandHeight_ = row("lblBandHeight", QStringLiteral("Hauteur"), millimetres(this, "spBandHeight"));
    // Band heights can't be negative, unlike object positions, which share the same millimetre
    // range.
    bandHeight_->setMinimum(0);
    dataSet_ =
        row("lblDataSet", QStringLiteral("Données"), named(new QComboBox(this), QStringLiteral("cbDataSet")));
    // Editable, so a data-set name that isn't in the list given to setDataNames can still be
    // typed.
    dataSet_->setEditable(true);
    rowCount_ = row("lblRowCount", QStringLiteral("Nombre de lignes"),
                    named(new QSpinBox(this), QStringLiteral("spRowCount")));
    rowCount_->setRange(0, 1000000);
    rowCount_->setKeyboardTracking(false);
    condition_ = row("lblCondition", QStringLiteral("Condition"),
                     named(new QLineEdit(this), QStringLiteral("edCondition")));
    condition_->setPlaceholderText(QStringLiteral("<Source.\"Champ\">"));
    group_ = row("lblGroup", QStringLiteral("En-tête de groupe"),
                 named(new QLineEdit(this), QStringLiteral("edGroup")));
    keepTogether_ =
        named(new QCheckBox(QStringLiteral("Garder ensemble"), this), QStringLiteral("chkKeepTogether"));
    startNewPage_ = named(new QCheckBox(QStringLiteral("Commencer une nouvelle page"), this),
                          QStringLiteral("chkStartNewPage"));
    stretch_ =
        named(new QCheckBox(QStringLiteral("Agrandir selon le contenu"), this), QStringLiteral("chkStretch"));
    onFirstPage_ =
        named(new QCheckBox(QStringLiteral("Sur la première page"), this), QStringLiteral("chkOnFirstPage"));
    onLastPage_ =
        named(new QCheckBox(QStringLiteral("Sur la dernière page"), this), QStringLiteral("chkOnLastPage"));
    reprint_ =
        named(new QCheckBox(QStringLiteral("Répéter sur chaque page"), this), QStringLiteral("chkReprint"));
    bandOptions_ =
        row("lblBandOptions", QStringLiteral("Options"),
            vbox(this, {keepTogether_, startNewPage_, stretch_, onFirstPage_, onLastPage_, reprint_}));

    text_ =
        row("lblText", QStringLiteral("Texte"), named(new QPlainTextEdit(this), QStringLiteral("edText")));
    text_->setTabChangesFocus(true);
    // Fixed at five text lines plus 10 pixels of frame. With a line spacing of 16 px that makes 90
    // px.
    text_->setFixedHeight(text_->fontMetrics().lineSpacing() * 5 + 10);

    fontFamily_ = named(new QFontComboBox(this), QStringLiteral("cbFontFamily"));
    fontFamily_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fontFamily_->setMinimumContentsLength(8);
    fontSize_ = named(new QDoubleSpinBox(this), QStringLiteral("spFontSize"));
    fontSize_->setRange(1, 200);
    fontSize_->setDecimals(1);
    fontSize_->setKeyboardTracking(false);
    // Makes a checkable tool button whose own font shows the style it toggles, such as bold for
    // the bold button.
    auto toggle = [this](const char *name, const QString &text, auto style) {
        auto *b = named(new QToolButton(this), QString::fromLatin1(name));
        b->setText(text);
        b->setCheckable(true);
        QFont f = b->font();
        style(f);
        b->setFont(f);
        return b;
    };
    bold_ = toggle("btnBold", QStringLiteral("G"), [](QFont &f) { f.setBold(true); });
    italic_ = toggle("btnItalic", QStringLiteral("I"), [](QFont &f) { f.setItalic(true); });
    underline_ = toggle("btnUnderline", QStringLiteral("S"), [](QFont &f) { f.setUnderline(true); });
    fontColor_ = colorButton("btnFontColor");
    fontRow_ =
        row("lblFont", QStringLiteral("Police"),
            vbox(this, {fontFamily_, hbox(this, {fontSize_, bold_, italic_, underline_, fontColor_})}));

    hAlign_ = choices(this, "cbHAlign",
                      {QStringLiteral("Gauche"), QStringLiteral("Centre"), QStringLiteral("Droite"),
                       QStringLiteral("Justifié")});
    vAlign_ =
        choices(this, "cbVAlign", {QStringLiteral("Haut"), QStringLiteral("Milieu"), QStringLiteral("Bas")});
    alignRow_ = row("lblAlign", QStringLiteral("Alignement"), hbox(this, {hAlign_, vAlign_}));

    wordWrap_ =
        named(new QCheckBox(QStringLiteral("Retour à la ligne"), this), QStringLiteral("chkWordWrap"));
    expressions_ =
        named(new QCheckBox(QStringLiteral("Expressions entre [ ]"), this), QStringLiteral("chkExpressions"));
    hideZeros_ =
        named(new QCheckBox(QStringLiteral("Masquer les zéros"), this), QStringLiteral("chkHideZeros"));
    textOptions_ =
        row("lblTextOptions", QStringLiteral("Options"), vbox(this, {wordWrap_, expressions_, hideZeros_}));

    frameLeft_ = named(new QCheckBox(QStringLiteral("Gauche"), this), QStringLiteral("chkFrameLeft"));
    frameTop_ = named(new QCheckBox(QStringLiteral("Haut"), this), QStringLiteral("chkFrameTop"));
    frameRight_ = named(new QCheckBox(QStringLiteral("Droite"), this), QStringLiteral("chkFrameRight"));
    frameBottom_ = named(new QCheckBox(QStringLiteral("Bas"), this), QStringLiteral("chkFrameBottom"));
    frameWidth_ = named(new QDoubleSpinBox(this), QStringLiteral("spFrameWidth"));
    frameWidth_->setRange(0, 100);
    frameWidth_->setDecimals(2);
    frameWidth_->setSingleStep(0.25);
    frameWidth_->setSuffix(QStringLiteral(" pt"));
    frameWidth_->setKeyboardTracking(false);
    frameColor_ = colorButton("btnFrameColor");
    frameRow_ = row("lblFrame", QStringLiteral("Cadre"),
                    vbox(this, {hbox(this, {frameLeft_, frameTop_}), hbox(this, {frameRight_, frameBottom_}),
                                hbox(this, {frameWidth_, frameColor_})}));

    fillColor_ = colorButton("btnFillColor");
    fillRow_ = row("lblFill", QStringLiteral("Fond"), hbox(this, {fillColor_}));

    formatKind_ = choices(this, "cbFormatKind",
                          {QStringLiteral("Aucun"), QStringLiteral("Nombre"), QStringLiteral("Date et heure"),
                           QStringLiteral("Booléen"), QStringLiteral("Texte")});
    format_ = named(new QComboBox(this), QStringLiteral("cbFormat"));
    format_->setEditable(true);
    formatRow_ = row("lblFormat", QStringLiteral("Format"), vbox(this, {formatKind_, format_}));

    tag_ = row("lblTag", QStringLiteral("Étiquette"), named(new QLineEdit(this), QStringLiteral("edTag")));

    dataField_ = row("lblDataField", QStringLiteral("Champ"),
                     named(new QComboBox(this), QStringLiteral("cbDataField")));
    dataField_->setEditable(true);
    scale_ = choices(this, "cbScale",
                     {QStringLiteral("Étirer"), QStringLiteral("Ajuster"), QStringLiteral("Taille réelle")});
    center_ = named(new QCheckBox(QStringLiteral("Centrer"), this), QStringLiteral("chkCenter"));
    pictureRow_ = row("lblScale", QStringLiteral("Mise à l'échelle"), hbox(this, {scale_, center_}));

    symbology_ = named(new QComboBox(this), QStringLiteral("cbSymbology"));
    for (const Symbology s : symbologies) {
        static const char *const labels[] = {"Code 128", "EAN-13",  "UPC-E",   "EAN-8",   "UPC-A",
                                             "Code 39",  "Code 93", "Codabar", "Code 11", "QR Code"};
        symbology_->addItem(QString::fromLatin1(labels[int(s)]), int(s));
    }
    showText_ =
        named(new QCheckBox(QStringLiteral("Afficher le texte"), this), QStringLiteral("chkShowText"));
    barcodeRow_ = row("lblSymbology", QStringLiteral("Type"), vbox(this, {symbology_, showText_}));

    penWidth_ = named(new QDoubleSpinBox(this), QStringLiteral("spPenWidth"));
    penWidth_->setRange(0, 100);
    penWidth_->setDecimals(2);
    penWidth_->setSingleStep(0.25);
    penWidth_->setSuffix(QStringLiteral(" pt"));
    penWidth_->setKeyboardTracking(false);
    penStyle_ = choices(this, "cbPenStyle",
                        {QStringLiteral("Plein"), QStringLiteral("Tirets"), QStringLiteral("Points"),
                         QStringLiteral("Tiret-point")});
    penColor_ = colorButton("btnPenColor");
    penRow_ =
        row("lblPen", QStringLiteral("Trait"), vbox(this, {hbox(this, {penWidth_, penColor_}), penStyle_}));
    shape_ = row("lblShape", QStringLiteral("Forme"),
                 choices(this, "cbShape",
                         {QStringLiteral("Rectangle"), QStringLiteral("Rectangle arrondi"),
                          QStringLiteral("Ellipse")}));

    // ---- writing back ----------------------------------------------------------
    connect(name_, &QLineEdit::editingFinished, this, &PropertyPanel::applyName);
    // Connects a position or size spin box to the ReportObject setter named by the member pointer.
    // apply drops the value while loading or when no object is selected.
    auto geometry = [this](QDoubleSpinBox *spin, void (ReportObject::*set)(double)) {
        connect(spin, &QDoubleSpinBox::valueChanged, this,
                [this, set](double v) { apply([&] { (object_->*set)(v); }); });
    };
    geometry(left_, &ReportObject::setLeft);
    geometry(top_, &ReportObject::setTop);
    geometry(width_, &ReportObject::setWidth);
    geometry(height_, &ReportObject::setHeight);
    connect(visible_, &QCheckBox::toggled, this,
            [this](bool on) { apply([&] { object_->setVisible(on); }); });

    // Band height is written only when a band is the target. If an object is selected, band_ holds
    // its band too, and that band's height must not change.
    connect(bandHeight_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!loading_ && band_ && !object_) {
            band_->setHeight(v);
            Q_EMIT changed(false);
        }
    });
    // Band counterpart of apply. It is skipped while loading, without a band, or when an object is
    // the target. Handlers capture it by copy, and its structure argument is true only for the
    // data set and the condition.
    auto bandApply = [this](const std::function<void(Band &)> &fn, bool structure = false) {
        if (loading_ || !band_ || object_)
            return;
        fn(*band_);
        Q_EMIT changed(structure);
    };
    connect(dataSet_, &QComboBox::currentTextChanged, this,
            [bandApply](const QString &t) { bandApply([&](Band &b) { b.setDataSet(t.trimmed()); }, true); });
    connect(rowCount_, &QSpinBox::valueChanged, this,
            [bandApply](int n) { bandApply([&](Band &b) { b.setRowCount(n); }); });
    connect(condition_, &QLineEdit::textEdited, this, [bandApply](const QString &t) {
        bandApply([&](Band &b) { b.setCondition(t.trimmed()); }, true);
    });
    connect(group_, &QLineEdit::textEdited, this,
            [bandApply](const QString &t) { bandApply([&](Band &b) { b.setGroup(t.trimmed()); }); });
    // Each option check box paired with the Band setter it drives. One loop connects all six.
    const std::pair<QCheckBox *, void (Band::*)(bool)> bandFlags[] = {
        {keepTogether_, &Band::setKeepTogether},
        {startNewPage_, &Band::setStartNewPage},
        {stretch_, &Band::setStretch},
        {onFirstPage_, &Band::setPrintOnFirstPage},
        {onLastPage_, &Band::setPrintOnLastPage},
        {reprint_, &Band::setReprintOnNewPage}};
    for (const auto &[box, set] : bandFlags) {
        connect(box, &QCheckBox::toggled, this,
                [bandApply, set](bool on) { bandApply([&](Band &b) { (b.*set)(on); }); });
    }

    // Text and barcode objects share the text box. Any other object type ignores the edit.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        apply([&] {
            if (auto *t = dynamic_cast<TextObject *>(object_))
                t->setText(text_->toPlainText());
            else if (auto *bc = dynamic_cast<BarcodeObject *>(object_))
                bc->setText(text_->toPlainText());
        });
    });
    // Reads the object's current FontSpec, lets fn change one field, and writes the whole spec
    // back, so the other font settings are kept.
    auto fontApply = [this](const std::function<void(FontSpec &)> &fn) {
        apply([&] {
            if (auto *t = dynamic_cast<TextObject *>(object_)) {
                FontSpec f = t->font();
                fn(f);
                t->setFont(f);
            } else if (auto *bc = dynamic_cast<BarcodeObject *>(object_)) {
                FontSpec f = bc->font();
                fn(f);
                bc->setFont(f);
            }
        });
    };
    connect(fontFamily_, &QFontComboBox::currentFontChanged, this,
            [fontApply](const QFont &font) { fontApply([&](FontSpec &f) { f.family = font.family(); }); });
    connect(fontSize_, &QDoubleSpinBox::valueChanged, this,
            [fontApply](double v) { fontApply([&](FontSpec &f) { f.size = v; }); });
    connect(bold_, &QToolButton::toggled, this,
            [fontApply](bool on) { fontApply([&](FontSpec &f) { f.bold = on; }); });
    connect(italic_, &QToolButton::toggled, this,
            [fontApply](bool on) { fontApply([&](FontSpec &f) { f.italic = on; }); });
    connect(underline_, &QToolButton::toggled, this,
            [fontApply](bool on) { fontApply([&](FontSpec &f) { f.underline = on; }); });
    // The font colour is picked only for text objects. With any other target the click does
    // nothing.
    connect(fontColor_, &QToolButton::clicked, this, [this, fontApply] {
        auto *t = dynamic_cast<TextObject *>(object_);
        if (!t)
            return;
        pickColor(
            fontColor_, [t] { return t->font().color; },
            [fontApply](const QColor &c) { fontApply([&](FontSpec &f) { f.color = c; }); }, false);
    });

    connect(hAlign_, &QComboBox::currentIndexChanged, this, [this](int i) {
        apply([&] {
            if (auto *t = dynamic_cast<TextObject *>(object_))
                t->setHAlign(HAlign(i));
        });
    });
    connect(vAlign_, &QComboBox::currentIndexChanged, this, [this](int i) {
        apply([&] {
            if (auto *t = dynamic_cast<TextObject *>(object_))
                t->setVAlign(VAlign(i));
        });
    });
    const std::pair<QCheckBox *, void (TextObject::*)(bool)> textFlags[] = {
        {wordWrap_, &TextObject::setWordWrap},
        {expressions_, &TextObject::setAllowExpressions},
        {hideZeros_, &TextObject::setHideZeros}};
    for (const auto &[box, set] : textFlags) {
        connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
            apply([&] {
                if (auto *t = dynamic_cast<TextObject *>(object_))
                    (t->*set)(on);
            });
        });
    }

    // Rebuilds the frame sides from all four check boxes and takes the width from the spin box,
    // keeping the object's frame colour. With only Gauche and Bas checked, sides becomes Left |
    // Bottom.
    auto frameApply = [this] {
        apply([&] {
            FrameSpec f = object_->frame();
            f.sides = (frameLeft_->isChecked() ? FrameSpec::Left : 0) |
                      (frameTop_->isChecked() ? FrameSpec::Top : 0) |
                      (frameRight_->isChecked() ? FrameSpec::Right : 0) |
                      (frameBottom_->isChecked() ? FrameSpec::Bottom : 0);
            f.width = frameWidth_->value();
            object_->setFrame(f);
        });
    };
    for (QCheckBox *box : {frameLeft_, frameTop_, frameRight_, frameBottom_})
        connect(box, &QCheckBox::toggled, this, frameApply);
    connect(frameWidth_, &QDoubleSpinBox::valueChanged, this, frameApply);
    // Frame colours offer no "none" choice (allowNone is false). Fill colours, below, do.
    connect(frameColor_, &QToolButton::clicked, this, [this] {
        if (!object_)
            return;
        pickColor(
            frameColor_, [this] { return object_->frame().color; },
            [this](const QColor &c) {
                apply([&] {
                    FrameSpec f = object_->frame();
                    f.color = c;
                    object_->setFrame(f);
                });
            },
            false);
    });
    connect(fillColor_, &QToolButton::clicked, this, [this] {
        if (!object_)
            return;
        pickColor(
            fillColor_, [this] { return object_->fillColor(); },
            [this](const QColor &c) { apply([&] { object_->setFillColor(c); }); }, true);
    });

    // Ignored during reload, which refills the presets itself. Otherwise the presets for the new
    // kind are loaded and applied at once. Adding items to the empty list makes the first preset
    // current, so choosing "Nombre" gives the object a number format using its first preset.
    connect(formatKind_, &QComboBox::currentIndexChanged, this, [this](int kind) {
        if (loading_)
            return;
        fillFormatPresets(kind);
        applyFormat();
    });
    connect(format_, &QComboBox::currentTextChanged, this, [this] { applyFormat(); });
    connect(tag_, &QLineEdit::textEdited, this, [this](const QString &t) {
        apply([&] {
            if (auto *to = dynamic_cast<TextObject *>(object_))
                to->setTag(t);
        });
    });

    connect(dataField_, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        apply([&] {
            if (auto *p = dynamic_cast<PictureObject *>(object_))
                p->setDataField(t.trimmed());
        });
    });
    connect(scale_, &QComboBox::currentIndexChanged, this, [this](int i) {
        apply([&] {
            if (auto *p = dynamic_cast<PictureObject *>(object_))
                p->setScale(PictureObject::Scale(i));
        });
    });
    connect(center_, &QCheckBox::toggled, this, [this](bool on) {
        apply([&] {
            if (auto *p = dynamic_cast<PictureObject *>(object_))
                p->setCentered(on);
        });
    });
    // Reads the symbology from the item's data, not from the index i, because the items follow the
    // order of symbologies.
    connect(symbology_, &QComboBox::currentIndexChanged, this, [this](int i) {
        apply([&] {
            if (auto *bc = dynamic_cast<BarcodeObject *>(object_))
                bc->setSymbology(Symbology(symbology_->itemData(i).toInt()));
        });
    });
    connect(showText_, &QCheckBox::toggled, this, [this](bool on) {
        apply([&] {
            if (auto *bc = dynamic_cast<BarcodeObject *>(object_))
                bc->setShowText(on);
        });
    });

    connect(penWidth_, &QDoubleSpinBox::valueChanged, this, [this](double w) {
        apply([&] {
            if (auto *l = dynamic_cast<LineObject *>(object_))
                l->setPenWidth(w);
            else if (auto *s = dynamic_cast<ShapeObject *>(object_))
                s->setPenWidth(w);
        });
    });
    connect(penStyle_, &QComboBox::currentIndexChanged, this, [this](int i) {
        apply([&] {
            if (auto *l = dynamic_cast<LineObject *>(object_))
                l->setPenStyle(PenStyle(i));
            else if (auto *s = dynamic_cast<ShapeObject *>(object_))
                s->setPenStyle(PenStyle(i));
        });
    });
    // A line's colour is picked with no "none" option, while a shape's pen colour may be set to
    // none.
    connect(penColor_, &QToolButton::clicked, this, [this] {
        if (auto *l = dynamic_cast<LineObject *>(object_)) {
            pickColor(
                penColor_, [l] { return l->color(); },
                [this, l](const QColor &c) { apply([&] { l->setColor(c); }); }, false);
        } else if (auto *s = dynamic_cast<ShapeObject *>(object_)) {
            pickColor(
                penColor_, [s] { return s->penColor(); },
                [this, s](const QColor &c) { apply([&] { s->setPenColor(c); }); }, true);
        }
    });
    connect(shape_, &QComboBox::currentIndexChanged, this, [this](int i) {
        apply([&] {
            if (auto *s = dynamic_cast<ShapeObject *>(object_))
                s->setShape(ShapeObject::Shape(i));
        });
    });

    // Starts with no target, so showRows hides every row except the kind label.
    setTarget(nullptr, nullptr);
}

// ---- helpers ---------------------------------------------------------------------------

QToolButton *PropertyPanel::colorButton(const char *name)
{
    // The icon size matches the 28 x 14 swatch that setButtonColor paints.
    auto *b = named(new QToolButton(this), QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(28, 14));
    return b;
}

// Paints the button's colour swatch. An invalid colour, meaning "no colour", is drawn as a grey
// diagonal inside the outline instead of a fill.
void PropertyPanel::setButtonColor(QToolButton *button, const QColor &c)
{
    QPixmap swatch(28, 14);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    if (c.isValid()) {
        p.fillRect(swatch.rect(), c);
    } else {
        // No colour: a crossed box.
        p.setPen(QColor(120, 120, 120));
        p.drawLine(0, 13, 27, 0);
    }
    p.setPen(QColor(90, 90, 90));
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    button->setIcon(QIcon(swatch));
}

// Lets the user pick a colour for button. get supplies the current colour and set stores the
// choice. With allowNone, a menu first offers "none", which stores an invalid QColor. Cancelling
// the menu or the dialog leaves the object and the swatch unchanged.
void PropertyPanel::pickColor(QToolButton *button, const std::function<QColor()> &get,
                              const std::function<void(const QColor &)> &set, bool allowNone)
{
    QColor chosen;
    if (allowNone) {
        // A short menu: a colour, or none at all.
        QMenu menu(this);
        QAction *pick = menu.addAction(message("strstrChooseColor", "Choisir une couleur..."));
        QAction *none = menu.addAction(message("strstrNoColor", "Aucune couleur"));
        // The menu opens just below the button. exec returns null when it is dismissed.
        QAction *taken = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        if (!taken)
            return;
        if (taken == none) {
            set(QColor());
            setButtonColor(button, QColor());
            return;
        }
        Q_UNUSED(pick);
    }
    // The dialog starts from the current colour, or from white when there is none. getColor
    // returns an invalid colour on cancel, which the next check turns into a plain return.
    chosen = QColorDialog::getColor(get().isValid() ? get() : QColor(Qt::white), this, QString(),
                                    QColorDialog::ShowAlphaChannel);
    if (!chosen.isValid())
        return;
    set(chosen);
    setButtonColor(button, chosen);
}

// Common guard for object edits: nothing is written while reload is filling the widgets or when no
// object is selected. Each write that gets through is reported through changed.
void PropertyPanel::apply(const std::function<void()> &fn, bool structure)
{
    if (loading_ || !object_)
        return;
    fn();
    Q_EMIT changed(structure);
}

// The grid step becomes the arrow-key step of the position, size and band-height boxes, replacing
// the 2.5 mm set by millimetres.
void PropertyPanel::setGridStep(double mm)
{
    for (QDoubleSpinBox *s : {left_, top_, width_, height_, bandHeight_})
        s->setSingleStep(mm);
}

// Clearing and refilling the lists emits currentTextChanged, so loading_ is raised to keep those
// signals from being written to the target. The empty first item stands for "none", and reload
// then reselects the target's own values.
void PropertyPanel::setDataNames(const QStringList &sources, const QStringList &fieldExpressions)
{
    const bool wasLoading = loading_;
    loading_ = true;
    dataSet_->clear();
    dataSet_->addItem(QString());
    dataSet_->addItems(sources);
    dataField_->clear();
    dataField_->addItem(QString());
    dataField_->addItems(fieldExpressions);
    loading_ = wasLoading;
    reload();
}

// Saves and restores loading_, because it runs both inside reload and from the cbFormatKind
// handler. Clearing format_ must not write an empty format in either case. A kind outside the
// table leaves the list empty.
void PropertyPanel::fillFormatPresets(int kind)
{
    const bool wasLoading = loading_;
    loading_ = true;
    format_->clear();
    if (kind >= 0 && kind < int(std::size(formatPresets)))
        format_->addItems(formatPresets[kind]);
    format_->setEnabled(kind > 0);
    loading_ = wasLoading;
}

// The kind comes from the index of cbFormatKind. Kind None stores a default DisplayFormat,
// whatever text the format box holds.
void PropertyPanel::applyFormat()
{
    apply([&] {
        auto *t = dynamic_cast<TextObject *>(object_);
        if (!t)
            return;
        const auto kind = DisplayFormat::Kind(formatKind_->currentIndex());
        t->setDisplayFormat(kind == DisplayFormat::Kind::None
                                ? DisplayFormat{}
                                : DisplayFormat{kind, format_->currentText().trimmed()});
    });
}

// Runs when editing of the name field ends, and checks the name before storing it. checkingName_
// makes a nested call return at once while a check is running, for instance if editingFinished
// fires again while the warning box has focus.
void PropertyPanel::applyName()
{
    if (loading_ || checkingName_ || (!object_ && !band_))
        return;
    const QString current = object_ ? object_->name() : band_->name();
    const QString wanted = name_->text().trimmed();
    if (wanted == current)
        return;
    checkingName_ = true;
    // Names are used in expressions (SUM(..., MasterData1)): identifiers only,
    // and unique in the template without regard to case.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString refusal;
    if (!identifier.match(wanted).hasMatch()) {
        refusal = message("strmsgBadName", "Un nom commence par une lettre et ne contient que des lettres, "
                                           "des chiffres et « _ ».");
    } else if (report_) {
        bool used = false;
        for (const auto &p : report_->pages()) {
            for (const auto &b : p->bands()) {
                // When a band is the target, its own name is skipped. When an object is the
                // target, every band name counts.
                if (b.get() != band_ || object_)
                    used = used || b->name().compare(wanted, Qt::CaseInsensitive) == 0;
                for (const auto &o : b->objects()) {
                    if (o.get() != object_)
                        used = used || o->name().compare(wanted, Qt::CaseInsensitive) == 0;
                }
            }
        }
        if (used)
            refusal = message("strmsgNameUsed", "Ce nom est déjà utilisé dans le modèle : %1").arg(wanted);
    }
    // A refused name is reset in the field before the warning appears, and the target keeps its
    // name.
    if (!refusal.isEmpty()) {
        name_->setText(current);
        tdv::ui::messageBox(message("strstrWarning", "Attention"), refusal, tdv::ui::Icon::Warning);
        checkingName_ = false;
        return;
    }
    if (object_)
        object_->setName(wanted);
    else
        band_->setName(wanted);
    checkingName_ = false;
    Q_EMIT changed(true);
}

// ---- loading ------------------------------------------------------------------------------

void PropertyPanel::setTarget(Band *band, ReportObject *object)
{
    // An object's band is always taken from the object, so band_ is the band that holds object_
    // whenever an object is selected.
    if (object)
        band = object->band();
    band_ = band;
    object_ = object;
    showRows();
    reload();
}

// Shows or hides a field together with its form label, if it has one.
void PropertyPanel::showRow(QWidget *field, bool visible)
{
    // The widgets themselves: a form lays out rows of hidden widgets as
    // nothing (its own row visibility keeps stale heights).
    field->setVisible(visible);
    if (QWidget *label = form_->labelForField(field))
        label->setVisible(visible);
}

// Decides which rows the current target shows. With no object, t defaults to Text, but every
// object flag also needs isObject, so none is set. bt defaults to MasterData, and dataBand also
// needs isBand.
void PropertyPanel::showRows()
{
    const bool isObject = object_ != nullptr;
    const bool isBand = band_ && !object_;
    const ObjectType t = object_ ? object_->type() : ObjectType::Text;
    auto is = [&](ObjectType type) { return isObject && t == type; };
    const bool text = is(ObjectType::Text), line = is(ObjectType::Line), shape = is(ObjectType::Shape),
               picture = is(ObjectType::Picture), barcode = is(ObjectType::Barcode);
    const BandType bt = band_ ? band_->type() : BandType::MasterData;
    const bool dataBand = isBand && (bt == BandType::MasterData || bt == BandType::DetailData);

    showRow(name_, isObject || isBand);
    for (QWidget *w :
         {static_cast<QWidget *>(left_), static_cast<QWidget *>(top_), static_cast<QWidget *>(width_),
          static_cast<QWidget *>(height_), static_cast<QWidget *>(visible_)})
        showRow(w, isObject);
    showRow(bandHeight_, isBand);
    showRow(dataSet_, dataBand);
    showRow(rowCount_, isBand && bt == BandType::MasterData);
    showRow(condition_, isBand && bt == BandType::GroupHeader);
    showRow(group_, isBand && bt == BandType::GroupFooter);
    showRow(bandOptions_, isBand);
    // These check boxes follow the band type. The options box that holds them is shown only when a
    // band is the target.
    keepTogether_->setVisible(dataBand || bt == BandType::GroupHeader);
    startNewPage_->setVisible(dataBand || bt == BandType::GroupHeader);
    stretch_->setVisible(isBand);
    onFirstPage_->setVisible(bt == BandType::PageHeader || bt == BandType::PageFooter);
    onLastPage_->setVisible(bt == BandType::PageHeader || bt == BandType::PageFooter);
    reprint_->setVisible(bt == BandType::Header || bt == BandType::GroupHeader);

    showRow(text_, text || barcode);
    showRow(fontRow_, text);
    showRow(alignRow_, text);
    showRow(textOptions_, text);
    showRow(frameRow_, text || picture || barcode);
    showRow(fillRow_, text || shape || picture || barcode);
    showRow(formatRow_, text);
    showRow(tag_, text);
    showRow(dataField_, picture);
    showRow(pictureRow_, picture);
    showRow(barcodeRow_, barcode);
    showRow(penRow_, line || shape);
    showRow(shape_, shape);

    // The new rows take their place at once, not at the next layout pass.
    form_->activate();
    layout()->activate();

    // Lines run either way; boxes have a size.
    const double minSize = line ? -10000 : 0;
    width_->setMinimum(minSize);
    height_->setMinimum(minSize);
}

// Copies the target's values into the widgets. loading_ stays set for the whole pass so that every
// signal this raises is dropped by apply, bandApply and the other handlers, and it is cleared at
// the end.
void PropertyPanel::reload()
{
    loading_ = true;
    // kindText_ is an optional callback that writes the heading. Without it the heading is blank.
    kind_->setText(kindText_ ? kindText_(band_, object_) : QString());
    if (object_) {
        name_->setText(object_->name());
        left_->setValue(object_->left());
        top_->setValue(object_->top());
        width_->setValue(object_->width());
        height_->setValue(object_->height());
        visible_->setChecked(object_->isVisible());
        const FrameSpec f = object_->frame();
        frameLeft_->setChecked(f.sides & FrameSpec::Left);
        frameTop_->setChecked(f.sides & FrameSpec::Top);
        frameRight_->setChecked(f.sides & FrameSpec::Right);
        frameBottom_->setChecked(f.sides & FrameSpec::Bottom);
        frameWidth_->setValue(f.width);
        setButtonColor(frameColor_, f.color);
        setButtonColor(fillColor_, object_->fillColor());
    } else if (band_) {
        name_->setText(band_->name());
        bandHeight_->setValue(band_->height());
        const QString ds = band_->dataSet();
        // A data-set name missing from the list is added, so setCurrentText can show it.
        if (dataSet_->findText(ds) < 0)
            dataSet_->addItem(ds);
        dataSet_->setCurrentText(ds);
        rowCount_->setValue(band_->rowCount());
        condition_->setText(band_->condition());
        group_->setText(band_->group());
        keepTogether_->setChecked(band_->keepTogether());
        startNewPage_->setChecked(band_->startNewPage());
        stretch_->setChecked(band_->stretch());
        onFirstPage_->setChecked(band_->printOnFirstPage());
        onLastPage_->setChecked(band_->printOnLastPage());
        reprint_->setChecked(band_->reprintOnNewPage());
    }

    if (auto *t = dynamic_cast<TextObject *>(object_)) {
        // The text is replaced only when it differs, because setPlainText would clear the undo
        // history and move the cursor while the user is typing.
        if (text_->toPlainText() != t->text())
            text_->setPlainText(t->text());
        const FontSpec f = t->font();
        fontFamily_->setCurrentFont(QFont(f.family));
        fontSize_->setValue(f.size);
        bold_->setChecked(f.bold);
        italic_->setChecked(f.italic);
        underline_->setChecked(f.underline);
        setButtonColor(fontColor_, f.color);
        hAlign_->setCurrentIndex(int(t->hAlign()));
        vAlign_->setCurrentIndex(int(t->vAlign()));
        wordWrap_->setChecked(t->wordWrap());
        expressions_->setChecked(t->allowExpressions());
        hideZeros_->setChecked(t->hideZeros());
        const DisplayFormat df = t->displayFormat();
        // The kind is set first, and its handler returns while loading. The presets for that kind
        // are then filled, and the stored format text is shown on top of them.
        formatKind_->setCurrentIndex(int(df.kind));
        fillFormatPresets(int(df.kind));
        format_->setCurrentText(df.format);
        tag_->setText(t->tag());
    } else if (auto *bc = dynamic_cast<BarcodeObject *>(object_)) {
        if (text_->toPlainText() != bc->text())
            text_->setPlainText(bc->text());
        // findData returns -1 for an unknown symbology, which leaves the box with no selection.
        symbology_->setCurrentIndex(symbology_->findData(int(bc->symbology())));
        showText_->setChecked(bc->showText());
    } else if (auto *l = dynamic_cast<LineObject *>(object_)) {
        penWidth_->setValue(l->penWidth());
        penStyle_->setCurrentIndex(int(l->penStyle()));
        setButtonColor(penColor_, l->color());
    } else if (auto *s = dynamic_cast<ShapeObject *>(object_)) {
        penWidth_->setValue(s->penWidth());
        penStyle_->setCurrentIndex(int(s->penStyle()));
        setButtonColor(penColor_, s->penColor());
        shape_->setCurrentIndex(int(s->shape()));
    } else if (auto *p = dynamic_cast<PictureObject *>(object_)) {
        // As for data sets, a field expression missing from the list is added so it can be shown.
        if (dataField_->findText(p->dataField()) < 0)
            dataField_->addItem(p->dataField());
        dataField_->setCurrentText(p->dataField());
        scale_->setCurrentIndex(int(p->scale()));
        center_->setChecked(p->isCentered());
    }
    loading_ = false;
}

// Inserts at the cursor in the text box and gives it focus.
void PropertyPanel::insertIntoText(const QString &s)
{
    text_->insertPlainText(s); // textChanged writes it back
    text_->setFocus();
}

} // namespace tdv::report::detail
