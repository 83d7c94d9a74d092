/*
 * Holds the in-memory report model: a Report owns its pages through unique_ptr, each ReportPage
 * owns its bands and each Band owns its report objects, while every child keeps a raw back-pointer
 * to its owner that the add, insert, take and move operations set or clear. Name tables map
 * barcode symbologies and band types to and from the strings stored in templates. Lookups by name
 * walk pages, bands and objects in stored order, compare case-insensitively and return the first
 * match. Object clone methods share the base-field copy in copyBaseTo, Report::clone instead
 * round-trips through XML, and mirror flips every page horizontally.
 */
#include "platform/report/ReportModel.h"

#include <algorithm>

namespace tdv::report {

// ---- symbologies ------------------------------------------------------------------

namespace {

// Pairs one symbology with the exact string used for it in templates.
struct SymbologyName {
    Symbology symbology;
    const char *name;
};

// Lookup in both directions scans this table linearly and the name comparison is exact and
// case-sensitive, so each string must appear here exactly as templates store it; a symbology
// missing from the table has no name and cannot be read back.
const SymbologyName symbologyNames[] = {
    {Symbology::Code128, "bcCode128"}, {Symbology::Ean13, "bcEAN_13"},    {Symbology::UpcE, "bcUPC_E"},
    {Symbology::Ean8, "bcEAN_8"},      {Symbology::UpcA, "bcUPC_A"},      {Symbology::Code39, "bcCode39"},
    {Symbology::Code93, "bcCode93"},   {Symbology::Codabar, "bccodabar"}, {Symbology::Code11, "bcCode11"},
    {Symbology::QrCode, "bcQRCode"},
};

// Pairs one band type with the string written as a band's type attribute.
struct BandTypeName {
    BandType type;
    const char *name;
};

// The reader requires a band type attribute that is one of these strings, so a band type absent
// here cannot be saved in a form that loads again.
const BandTypeName bandTypeNames[] = {
    {BandType::ReportTitle, "ReportTitle"},
    {BandType::ReportSummary, "ReportSummary"},
    {BandType::PageHeader, "PageHeader"},
    {BandType::PageFooter, "PageFooter"},
    {BandType::ColumnHeader, "ColumnHeader"},
    {BandType::Header, "Header"},
    {BandType::GroupHeader, "GroupHeader"},
    {BandType::MasterData, "MasterData"},
    {BandType::DetailData, "DetailData"},
    {BandType::GroupFooter, "GroupFooter"},
    {BandType::Footer, "Footer"},
};

} // namespace

// On a match writes the symbology to out and returns true; otherwise out is left untouched and
// false is returned, so callers must not read out after a false result.
bool symbologyFromName(const QString &name, Symbology *out)
{
    for (const SymbologyName &s : symbologyNames) {
        if (name == QLatin1String(s.name)) {
            *out = s.symbology;
            return true;
        }
    }
    return false;
}

// Returns an empty string for a symbology not in the table.
QString symbologyName(Symbology s)
{
    for (const SymbologyName &n : symbologyNames) {
        if (n.symbology == s)
            return QString::fromLatin1(n.name);
    }
    return {};
}

// Returns an empty string for a band type not in the table, which the reader would then refuse as
// an unknown type.
QString bandTypeName(BandType t)
{
    for (const BandTypeName &n : bandTypeNames) {
        if (n.type == t)
            return QString::fromLatin1(n.name);
    }
    return {};
}

// Same contract as symbologyFromName: out is written only when true is returned.
bool bandTypeFromName(const QString &name, BandType *out)
{
    for (const BandTypeName &n : bandTypeNames) {
        if (name == QLatin1String(n.name)) {
            *out = n.type;
            return true;
        }
    }
    return false;
}

// ---- objects ----------------------------------------------------------------------

ReportObject::~ReportObject() = default;

// Width and height are stored as given, with no sign or range check; a line object relies on this
// to hold a negative extent.
void ReportObject::setGeometry(double left, double top, double width, double height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

// Copies only the fields every object kind shares; each clone override calls it first and then
// copies its own fields. The band_ back-pointer is not copied, so a clone is unattached until a
// band adopts it.
void ReportObject::copyBaseTo(ReportObject &o) const
{
    o.name_ = name_;
    o.left_ = left_;
    o.top_ = top_;
    o.width_ = width_;
    o.height_ = height_;
    o.visible_ = visible_;
    o.stretch_ = stretch_;
    o.frame_ = frame_;
    o.fill_ = fill_;
}

// Builds a fresh object of the same kind so the result is independent of the band that owns the
// source.
std::unique_ptr<ReportObject> TextObject::clone() const
{
    auto o = std::make_unique<TextObject>();
    copyBaseTo(*o);
    o->text_ = text_;
    o->font_ = font_;
    o->hAlign_ = hAlign_;
    o->vAlign_ = vAlign_;
    o->wordWrap_ = wordWrap_;
    o->format_ = format_;
    o->tag_ = tag_;
    o->expressions_ = expressions_;
    o->hideZeros_ = hideZeros_;
    return o;
}

std::unique_ptr<ReportObject> LineObject::clone() const
{
    auto o = std::make_unique<LineObject>();
    copyBaseTo(*o);
    o->penWidth_ = penWidth_;
    o->color_ = color_;
    o->style_ = style_;
    return o;
}

std::unique_ptr<ReportObject> ShapeObject::clone() const
{
    auto o = std::make_unique<ShapeObject>();
    copyBaseTo(*o);
    o->shape_ = shape_;
    o->penWidth_ = penWidth_;
    o->penColor_ = penColor_;
    o->penStyle_ = penStyle_;
    o->gradient_ = gradient_;
    o->gradientEnd_ = gradientEnd_;
    o->radius_ = radius_;
    return o;
}

std::unique_ptr<ReportObject> PictureObject::clone() const
{
    auto o = std::make_unique<PictureObject>();
    copyBaseTo(*o);
    o->dataField_ = dataField_;
    o->image_ = image_;
    o->scale_ = scale_;
    o->center_ = center_;
    return o;
}

std::unique_ptr<ReportObject> BarcodeObject::clone() const
{
    auto o = std::make_unique<BarcodeObject>();
    copyBaseTo(*o);
    o->symbology_ = symbology_;
    o->text_ = text_;
    o->symbologyExpr_ = symbologyExpr_;
    o->showText_ = showText_;
    o->font_ = font_;
    o->color_ = color_;
    return o;
}

// ---- bands ------------------------------------------------------------------------

Band::Band(BandType type, const QString &name) : type_(type), name_(name) {}

// Defined here so that the destructor of the owned objects runs where the object types are
// complete.
Band::~Band() = default;

// Takes ownership and sets the object's band back-pointer before storing it; the returned raw
// pointer stays valid until the object is taken out or the band is destroyed.
ReportObject *Band::addObject(std::unique_ptr<ReportObject> object)
{
    object->band_ = this;
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

// Creates the text object through add and then applies geometry and text, so the caller gets a
// positioned object in one call.
TextObject *Band::addText(const QString &name, double left, double top, double width, double height,
                          const QString &text)
{
    auto *t = add<TextObject>(name);
    t->setGeometry(left, top, width, height);
    t->setText(text);
    return t;
}

// Stores the line as a start point plus a signed extent: from (50,0) to (10,0) gives left 50 and
// width -40, so the end point is always left plus width.
LineObject *Band::addLine(const QString &name, double x1, double y1, double x2, double y2)
{
    auto *l = add<LineObject>(name);
    l->setGeometry(x1, y1, x2 - x1, y2 - y1);
    return l;
}

// Returns nullptr when the object is not owned by this band; otherwise ownership passes to the
// caller and the band back-pointer is cleared so the detached object no longer refers to this
// band.
std::unique_ptr<ReportObject> Band::takeObject(ReportObject *object)
{
    auto it =
        std::find_if(objects_.begin(), objects_.end(), [&](const auto &p) { return p.get() == object; });
    if (it == objects_.end())
        return nullptr;
    std::unique_ptr<ReportObject> out = std::move(*it);
    objects_.erase(it);
    out->band_ = nullptr;
    return out;
}

// Case-insensitive and first match in insertion order; names are not unique by construction here,
// only the template reader enforces that.
ReportObject *Band::findObject(const QString &name) const
{
    for (const auto &o : objects_) {
        if (o->name().compare(name, Qt::CaseInsensitive) == 0)
            return o.get();
    }
    return nullptr;
}

// ---- pages ------------------------------------------------------------------------

ReportPage::ReportPage(const QString &name) : name_(name) {}

// Destroying the page destroys all its bands and, through them, their objects.
ReportPage::~ReportPage() = default;

void ReportPage::setPaperSize(double width, double height)
{
    paperWidth_ = width;
    paperHeight_ = height;
}

void ReportPage::setMargins(double left, double top, double right, double bottom)
{
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
}

// Creates, sizes and appends a band in one step; the band's page pointer is set by insertBand.
Band *ReportPage::addBand(BandType type, const QString &name, double height)
{
    auto b = std::make_unique<Band>(type, name);
    b->setHeight(height);
    return addBand(std::move(b));
}

// Appends by inserting at the current size.
Band *ReportPage::addBand(std::unique_ptr<Band> band)
{
    return insertBand(int(bands_.size()), std::move(band));
}

// The index is clamped rather than rejected: with 4 bands, -3 inserts at the front and 99 appends
// at position 4. The band's page back-pointer is set before it is stored.
Band *ReportPage::insertBand(int index, std::unique_ptr<Band> band)
{
    index = std::clamp(index, 0, int(bands_.size()));
    band->page_ = this;
    auto it = bands_.insert(bands_.begin() + index, std::move(band));
    return it->get();
}

// Mirrors Band::takeObject: nullptr for a band this page does not own, otherwise ownership moves
// out and the page pointer is cleared.
std::unique_ptr<Band> ReportPage::takeBand(Band *band)
{
    auto it = std::find_if(bands_.begin(), bands_.end(), [&](const auto &p) { return p.get() == band; });
    if (it == bands_.end())
        return nullptr;
    std::unique_ptr<Band> out = std::move(*it);
    bands_.erase(it);
    out->page_ = nullptr;
    return out;
}

// Case-insensitive, first match in band order.
Band *ReportPage::findBand(const QString &name) const
{
    for (const auto &b : bands_) {
        if (b->name().compare(name, Qt::CaseInsensitive) == 0)
            return b.get();
    }
    return nullptr;
}

// ---- report -----------------------------------------------------------------------

Report::Report() = default;
// Pages own their bands and objects, so clearing or destroying the report frees the whole tree.
Report::~Report() = default;

// Members start default-constructed and the move assignment below then takes over the other
// report's contents and repoints its pages.
Report::Report(Report &&other) noexcept
{
    *this = std::move(other);
}

// The self-move check keeps a report from emptying itself. Pages keep a pointer back to their
// report, so after taking the page list every page is repointed to this object; without that loop
// they would still point at the moved-from report.
Report &Report::operator=(Report &&other) noexcept
{
    if (this != &other) {
        name_ = std::move(other.name_);
        description_ = std::move(other.description_);
        pages_ = std::move(other.pages_);
        variables_ = std::move(other.variables_);
        dataSets_ = std::move(other.dataSets_);
        for (auto &p : pages_)
            p->report_ = this;
    }
    return *this;
}

// load throws on any refused template, so this either returns a complete report or propagates the
// error.
Report Report::fromXml(const QByteArray &xml)
{
    Report r;
    r.load(xml);
    return r;
}

// Copies through a save and load round trip instead of the per-object clone methods, so the copy
// holds exactly what the template format can express, and load applies its usual checks to the
// saved bytes.
Report Report::clone() const
{
    return fromXml(save());
}

// Resets every field that save writes, leaving an empty report with no pages.
void Report::clear()
{
    name_.clear();
    description_.clear();
    pages_.clear();
    variables_.clear();
    dataSets_.clear();
}

// New pages always go to the end and get their report back-pointer set here.
ReportPage *Report::addPage(const QString &name)
{
    auto p = std::make_unique<ReportPage>(name);
    p->report_ = this;
    pages_.push_back(std::move(p));
    return pages_.back().get();
}

// Out-of-range indexes, including negative ones, give nullptr rather than failing.
ReportPage *Report::page(int index) const
{
    if (index < 0 || index >= int(pages_.size()))
        return nullptr;
    return pages_[size_t(index)].get();
}

// Names match case-insensitively: setting "Total" after "TOTAL" replaces the expression but keeps
// the spelling "TOTAL". Only an unmatched name appends a new variable, so the list never holds two
// case-variants of one name.
void Report::setVariable(const QString &name, const QString &expression)
{
    for (ReportVariable &v : variables_) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
            v.expression = expression;
            return;
        }
    }
    variables_.append({name, expression});
}

// Removes every variable whose name matches case-insensitively; an unknown name is a no-op.
void Report::removeVariable(const QString &name)
{
    variables_.removeIf(
        [&](const ReportVariable &v) { return v.name.compare(name, Qt::CaseInsensitive) == 0; });
}

// Searches page by page and band by band and returns the first object whose name matches,
// case-insensitively.
ReportObject *Report::findObject(const QString &name) const
{
    for (const auto &p : pages_) {
        for (const auto &b : p->bands()) {
            if (ReportObject *o = b->findObject(name))
                return o;
        }
    }
    return nullptr;
}

// Returns nullptr both when no object has the name and when the first match is not a text object;
// it does not keep searching for a later text object of the same name.
TextObject *Report::findText(const QString &name) const
{
    ReportObject *o = findObject(name);
    return o && o->type() == ObjectType::Text ? static_cast<TextObject *>(o) : nullptr;
}

// First case-insensitive match in page order, then band order.
Band *Report::findBand(const QString &name) const
{
    for (const auto &p : pages_) {
        if (Band *b = p->findBand(name))
            return b;
    }
    return nullptr;
}

// Visits objects in page, band and insertion order; although the method is const, fn receives
// mutable references and may change the objects.
void Report::forEachObject(const std::function<void(ReportObject &)> &fn) const
{
    for (const auto &p : pages_) {
        for (const auto &b : p->bands()) {
            for (const auto &o : b->objects())
                fn(*o);
        }
    }
}

// The pointers stay valid only while the objects remain in their bands.
std::vector<ReportObject *> Report::objects() const
{
    std::vector<ReportObject *> out;
    forEachObject([&](ReportObject &o) { out.push_back(&o); });
    return out;
}

// Filters on the object type before the static_cast, so the cast is only applied to text objects.
std::vector<TextObject *> Report::textObjects() const
{
    std::vector<TextObject *> out;
    forEachObject([&](ReportObject &o) {
        if (o.type() == ObjectType::Text)
            out.push_back(static_cast<TextObject *>(&o));
    });
    return out;
}

// The tag comparison is exact and case-sensitive, unlike name lookups.
std::vector<TextObject *> Report::textObjectsByTag(const QString &tag) const
{
    std::vector<TextObject *> out;
    for (TextObject *t : textObjects()) {
        if (t->tag() == tag)
            out.push_back(t);
    }
    return out;
}

// Flips every page left to right inside its body width: positions, line directions, horizontal
// text alignment, left and right frame sides and left and right margins. Applying it twice
// restores the original layout.
void Report::mirror()
{
    for (const auto &p : pages_) {
        // Positions are mirrored within this page's body width, so pages of different widths each
        // mirror around their own width.
        const double width = p->bodyWidth();
        for (const auto &b : p->bands()) {
            for (const auto &o : b->objects()) {
                if (o->type() == ObjectType::Line) {
                    // A line keeps its direction vector mirrored: the start
                    // point moves to the mirrored start.
                    o->setLeft(width - o->left());
                    // With body width 100, a line at left 10 and width 30 runs from 10 to 40; it
                    // becomes left 90 and width -30, running from 90 to 60, the mirror of both end
                    // points.
                    o->setWidth(-o->width());
                } else {
                    // Boxes keep their width and move their far edge into the mirrored place: left
                    // 10 and width 30 in width 100 becomes left 60, covering 60 to 90.
                    o->setLeft(width - o->left() - o->width());
                }
                // Centre and justified alignments are symmetric and stay as they are.
                if (o->type() == ObjectType::Text) {
                    auto *t = static_cast<TextObject *>(o.get());
                    if (t->hAlign() == HAlign::Left)
                        t->setHAlign(HAlign::Right);
                    else if (t->hAlign() == HAlign::Right)
                        t->setHAlign(HAlign::Left);
                }
                FrameSpec f = o->frame();
                // Both sides are read before the bits are cleared, so a frame with only the left
                // side becomes right-only, and one with both keeps both.
                const bool l = f.sides & FrameSpec::Left, r = f.sides & FrameSpec::Right;
                f.sides &= ~(FrameSpec::Left | FrameSpec::Right);
                f.sides |= (l ? FrameSpec::Right : 0) | (r ? FrameSpec::Left : 0);
                o->setFrame(f);
            }
        }
        // Margins are swapped after the objects so that the body width read above is the one
        // before the swap.
        const double l = p->leftMargin(), r = p->rightMargin();
        p->setMargins(r, p->topMargin(), l, p->bottomMargin());
    }
}

} // namespace tdv::report
