/*
 * Turns a report template into prepared pages. A Preparer first compiles the template against the
 * registered data sources: variables, band data sets, the blocks of each template page, group
 * conditions, object texts and aggregate slots. It then lays out each template page as a section:
 * report title, then each block (header, group headers, master rows, detail rows, group footers,
 * footer), then summary. Each band becomes an Instance that is placed on pages with page headers
 * and footers, reprinted headers, keep-together buffering and splitting of bands too tall for a
 * page. The Preparer is the expression scope while compiling and the expression runtime while
 * laying out. When any expression reads the total page count, the whole layout runs twice so the
 * second pass knows the count from the first.
 */
#include "platform/report/ReportEngine.h"

#include "BarcodeEncoder.h"
#include "TextLayout.h"
#include "platform/db/Currency.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/Expression.h"
#include "platform/report/ReportError.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tdv::report {

namespace {

// Tolerance in mm for comparing positions and heights, so rounding never opens a page, splits a
// band or moves an item by a hair.
constexpr double Eps = 1e-6;
constexpr double PadX = TextPadX;
constexpr double PadY = TextPadY;
// Pictures whose header reports a side above this many pixels are refused before any decoding;
// pictureIndex then gives -1 and nothing is drawn.
constexpr int MaxImageSide = 20000;

// Throws a Template error with the band-out-of-place text filled in with the band name and the
// reason, and names the band. It never returns, so callers need no code after it.
[[noreturn]] void templateError(const QString &band, const QString &why)
{
    throw ReportError(ReportError::Code::Template, engineText(EngineText::BandOutOfPlace).arg(band, why),
                      band);
}

// Name used in error messages and aggregate slots. An unnamed object in band "Data1" shows as
// "(Data1)", and an unnamed object with no band shows as "()".
QString displayName(const ReportObject &o)
{
    return o.name().isEmpty() ? QStringLiteral("(%1)").arg(o.band() ? o.band()->name() : QString())
                              : o.name();
}

// Picture bytes the engine accepts, by their first bytes.
const char *imageFormat(const QByteArray &b)
{
    // The size test keeps the three byte reads inside the array; the PNG and GIF tests use
    // startsWith, which needs no such test.
    if (b.size() >= 3 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8 && uchar(b[2]) == 0xFF)
        return "JPEG";
    if (b.startsWith("\x89PNG\r\n\x1A\n"))
        return "PNG";
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return "GIF";
    // Any other content, a text included, is not taken as a picture.
    return nullptr;
}

// A text that reads as one amount: digits with signs, group and decimal
// separators, a percent or currency sign.
bool looksLikeNumber(const QString &t)
{
    // At least one digit must appear, so a text made only of signs, such as "-" or "%", is not
    // read as an amount.
    bool digit = false;
    for (QChar c : t) {
        if (c.isDigit()) {
            digit = true;
            continue;
        }
        // The accepted spaces include the no-break and narrow no-break spaces, and the apostrophe
        // is accepted as well, so amounts written with those group separators still count.
        switch (c.unicode()) {
        case ' ':
        case 0x00A0:
        case 0x202F:
        case '.':
        case ',':
        case '-':
        case '+':
        case '%':
        case '(':
        case ')':
        case '\'':
            continue;
        default:
            // Any character in the Unicode currency-symbol category passes, wherever it stands in
            // the text.
            if (c.category() == QChar::Symbol_Currency)
                continue;
            return false;
        }
    }
    // Example: "(1 234,50 €)" gives true; "12 kg" gives false at the 'k'; "" gives false because
    // no digit was seen.
    return digit;
}

// Moves any page item by dx, dy. Lines move both ends, bar codes move their box and every bar,
// text runs move their box and the top of their first line, and other items move their box.
void translateItem(PageItem &item, double dx, double dy)
{
    std::visit(
        [&](auto &it) {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, LineItem>) {
                it.from += QPointF(dx, dy);
                it.to += QPointF(dx, dy);
            } else if constexpr (std::is_same_v<T, BarcodeItem>) {
                it.rect.translate(dx, dy);
                for (QRectF &b : it.bars)
                    b.translate(dx, dy);
            } else if constexpr (std::is_same_v<T, TextRun>) {
                it.rect.translate(dx, dy);
                it.top += dy;
            } else {
                it.rect.translate(dx, dy);
            }
        },
        item);
}

// Cuts the items of a band taller than the room left at `cut` (mm from the
// band's top): what lies above stays in *items, the rest is given back moved
// up to start at 0. A text crossing the cut is split between its lines,
// frames and vertical rules are split with it; a picture or a bar code
// crossing the cut stays whole above it.
std::vector<PageItem> splitItemsAt(std::vector<PageItem> &items, double cut)
{
    // Every item is moved into one of these two lists, and at the end *items becomes the upper
    // list.
    std::vector<PageItem> above, below;
    for (PageItem &item : items) {
        if (auto *t = std::get_if<TextRun>(&item)) {
            // A text wholly above the cut stays untouched.
            if (t->rect.bottom() <= cut + Eps) {
                above.push_back(std::move(item));
                continue;
            }
            // Number of lines that end at or above the cut, counted from the first line's top.
            // Example: top 2, line height 4, cut 11 gives floor(9/4) = 2 lines. A zero line height
            // gives 0, so that text goes below whole.
            const int fit = t->lineHeight > 0 ? int(std::floor((cut - t->top + Eps) / t->lineHeight)) : 0;
            if (t->rect.top() >= cut - Eps || fit <= 0) {
                // Not one line above the cut: the text starts the next page.
                const double dy = t->rect.top() >= cut - Eps ? -cut : -t->rect.top();
                translateItem(item, 0, dy);
                below.push_back(std::move(item));
                continue;
            }
            // Enough lines fit: only the box (padding or spare height) reaches below the cut, and
            // it is trimmed to the cut.
            if (fit >= t->lines.size()) {
                // The lines end above the cut; only the box crosses it.
                t->rect.setBottom(std::min(t->rect.bottom(), cut));
                above.push_back(std::move(item));
                continue;
            }
            // The lower part copies the run's style and takes the lines after the fitting ones, in
            // a box from 0 down to the old bottom minus the cut.
            TextRun rest = *t;
            rest.lines = t->lines.mid(fit);
            rest.rect = QRectF(t->rect.left(), 0, t->rect.width(), t->rect.bottom() - cut);
            // The first line of the lower part starts after the top padding, as a fresh text box
            // would.
            rest.top = PadY;
            // Each half's value becomes its own lines joined by spaces, and both lose the number,
            // because neither half shows the whole value any more.
            rest.value = rest.lines.join(QLatin1Char(' '));
            rest.number = QVariant();
            t->lines = t->lines.mid(0, fit);
            t->rect.setBottom(cut);
            t->value = t->lines.join(QLatin1Char(' '));
            t->number = QVariant();
            above.push_back(std::move(item));
            below.emplace_back(std::move(rest));
        } else if (auto *b = std::get_if<BoxItem>(&item)) {
            // Boxes: a box wholly above stays, a box wholly below moves up by the cut, and a box
            // that crosses the cut becomes two boxes of the same style, the lower one starting at
            // 0.
            if (b->rect.bottom() <= cut + Eps) {
                above.push_back(std::move(item));
            } else if (b->rect.top() >= cut - Eps) {
                b->rect.translate(0, -cut);
                below.push_back(std::move(item));
            } else {
                BoxItem rest = *b;
                rest.rect = QRectF(b->rect.left(), 0, b->rect.width(), b->rect.bottom() - cut);
                b->rect.setBottom(cut);
                above.push_back(std::move(item));
                below.emplace_back(std::move(rest));
            }
        } else if (auto *l = std::get_if<LineItem>(&item)) {
            // The vertical extent of the line, whatever direction it was drawn in.
            const double top = std::min(l->from.y(), l->to.y()), bottom = std::max(l->from.y(), l->to.y());
            if (bottom <= cut + Eps) {
                above.push_back(std::move(item));
            } else if (top >= cut - Eps) {
                translateItem(item, 0, -cut);
                below.push_back(std::move(item));
            } else if (l->from.x() == l->to.x()) {
                LineItem rest = *l;
                rest.from.setY(0);
                rest.to.setY(bottom - cut);
                // The upper part is written top-down from the line's top to the cut, and the lower
                // part runs from 0 to what was left below the cut.
                l->from.setY(top);
                l->to.setY(cut);
                above.push_back(std::move(item));
                below.emplace_back(std::move(rest));
            } else {
                above.push_back(std::move(item));
            }
        } else {
            // Pictures, bar codes and any other item are judged by their box: they move below only
            // if they start at or under the cut, and otherwise stay whole above it.
            const QRectF rect = std::visit(
                [](const auto &it) -> QRectF {
                    using T = std::decay_t<decltype(it)>;
                    if constexpr (std::is_same_v<T, LineItem>)
                        return QRectF(it.from, it.to);
                    else
                        return it.rect;
                },
                item);
            if (rect.top() >= cut - Eps) {
                translateItem(item, 0, -cut);
                below.push_back(std::move(item));
            } else {
                above.push_back(std::move(item));
            }
        }
    }
    items = std::move(above);
    return below;
}

} // namespace

// ---- the preparer ----------------------------------------------------------------

class Preparer : public ExpressionScope, public ExpressionRuntime {
public:
    // Holds only a reference to the engine; compile() builds everything else from it. check() and
    // prepare() each make a new preparer, so no state carries over between runs.
    explicit Preparer(ReportEngine &engine) : e_(engine) {}

    // With layout false only the sources are begun and the template compiled, which reports
    // template and expression errors; an empty report is returned.
    PreparedReport run(bool layout);

    // ExpressionScope
    bool hasDataSet(const QString &dataSet) const override { return sourceIndex(dataSet) >= 0; }
    // Resolves a data set by name (case-insensitive) and a field within it to indices. The outputs
    // are written only on success.
    bool findField(const QString &dataSet, const QString &field, int *source, int *index) const override
    {
        const int s = sourceIndex(dataSet);
        if (s < 0)
            return false;
        const int f = sources_[size_t(s)].src->fieldIndex(field);
        if (f < 0)
            return false;
        *source = s;
        *index = f;
        return true;
    }
    // Case-insensitive lookup; the first variable with a matching name wins, which is why host
    // values in compile() replace template variables of the same name.
    bool findVariable(const QString &name, int *index) const override
    {
        for (size_t i = 0; i < vars_.size(); ++i) {
            if (vars_[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                *index = int(i);
                return true;
            }
        }
        return false;
    }
    // Functions come from the engine; the preparer adds none of its own.
    const FunctionRegistry *functions() const override { return &e_.functions_; }

    // ExpressionRuntime
    QVariant field(int source, int index) override
    {
        // While the source's snapshot is on (for footers closing a group or block), fields kept
        // from the last record are returned instead of the current one, which has already moved to
        // the next group or to the end. Fields that were not kept read the live source.
        Source &s = sources_[size_t(source)];
        if (s.snapshotOn) {
            auto it = s.snapValues.constFind(index);
            if (it != s.snapValues.constEnd())
                return it.value();
        }
        return s.src->value(index);
    }
    QVariant variable(int index) override;
    QVariant system(SystemValue value) override;
    QVariant aggregate(int slot) override;
    const FormatSettings &formatSettings() const override { return e_.settings_; }

private:
    // Per-source state, held in the same order as the engine's sources so that expression source
    // indices index both.
    struct Source {
        ReportDataSource *src = nullptr;
        // Fields the template reads, kept from the last record of a block
        // for the footers printed after it.
        QSet<int> usedValues;
        // Fields shown through the source's display text by single-field text objects;
        // takeSnapshot keeps their texts.
        QSet<int> usedTexts;
        // Set only by setSnapshot around group and block footers; field() and evalText read the
        // snapshot only while this is on.
        bool snapshotOn = false;
        QHash<int, QVariant> snapValues;
        QHash<int, QString> snapTexts;
    };

    // A host value (hasValue) always wins over the template expression; evaluating guards against
    // a variable reading itself through others.
    struct Variable {
        QString name;
        std::optional<Expression> expr;
        QString exprText;
        bool hasValue = false;
        QVariant value;
        bool evaluating = false;
        // The value computed during the evaluation in progress (memoEpoch
        // equal to the preparer's): variables that reuse each other are
        // computed once each, not once per path that reaches them.
        quint64 memoEpoch = 0;
        QVariant memo;
    };

    // An object ready for layout: parsed expressions, how a single-field text is read, and caches
    // for font and text layout that run() clears each pass.
    struct CompiledObject {
        const ReportObject *obj = nullptr;
        TextTemplate text; // text objects and bar codes
        std::optional<Expression> picture;
        std::optional<Expression> symbology;
        // A text made of nothing but one field reference, with no display format, on a source that
        // has display texts: it is shown through the source's own display text rather than through
        // formatValue.
        bool singleField = false;
        int sfSource = -1, sfField = -1;
        // Index of the object's font in the pages being prepared.
        int font = -1;
        // Layout of the last text, reused while the text does not change.
        bool cached = false;
        QString lastText;
        QStringList lastLines;
        bool lastOverflow = false;
        double lastFontSize = 0;
    };

    // When a slot is reset: Group at each opening of its group, Page at each new page, Block at
    // the start of its block. Report and Running slots are reset only at the start of each pass.
    enum class Scope { Group, Page, Block, Report, Running };

    // One aggregate call's running state. The slot index is written back into the call so that
    // aggregate() can read it.
    struct AggSlot {
        AggregateKind kind = AggregateKind::Sum;
        // May be null; the band then feeds an invalid value, which only Count counts.
        const expr::Node *argument = nullptr;
        Scope scope = Scope::Report;
        // Only group slots compare this pointer in resetScope.
        const Band *group = nullptr; // Scope::Group: its header
        // Only block slots compare this index in resetScope.
        int block = -1;              // Scope::Block
        // Shown by a page header, footer or column header: a record counts
        // once it is placed on the page, not when it is laid out (a record
        // that does not fit opens the next page first).
        bool onPageBand = false;
        QString objectName;
        QString exprText;
        double sum = 0;
        // Amounts held exactly add up exactly while nothing else is summed.
        tdv::db::Currency exactSum;
        bool exactOnly = true;
        qint64 count = 0;
        QVariant min, max;
        void reset()
        {
            sum = 0;
            exactSum = {};
            exactOnly = true;
            count = 0;
            min = max = QVariant();
        }
    };

    // A template band with its compiled objects. A source of -1 means the band has no data set,
    // and a master without one repeats its band's row count instead.
    struct CompiledBand {
        const Band *band = nullptr;
        std::vector<CompiledObject> objects;
        std::optional<Expression> condition;
        int source = -1;
        // Indices into slots_ of the aggregates whose records come from this band; generate()
        // feeds them when it lays out a data row.
        std::vector<int> slots; // aggregates fed by this band's records
        // Index of the block in its section; -1 for bands outside any block, such as titles and
        // page headers.
        int block = -1;
    };

    // The bands around one master data band, in the order planSection found them.
    struct Block {
        CompiledBand *header = nullptr;
        std::vector<CompiledBand *> groupHeaders;
        std::vector<CompiledBand *> groupFooters; // aligned with groupHeaders, may be null
        CompiledBand *master = nullptr;
        std::vector<CompiledBand *> details;
        CompiledBand *footer = nullptr;
    };

    // One template page. Its bands are laid out on pages of that page's size and margins.
    struct Section {
        const ReportPage *page = nullptr;
        std::vector<CompiledBand *> titles, summaries, pageHeaders, pageFooters, columnHeaders;
        std::vector<Block> blocks;
    };

    // PushReprint keeps a placed instance to repeat at the top of each new page; PopReprint drops
    // every kept instance whose key is at least the marker's key.
    enum class Action { None, PushReprint, PopReprint };

    // A generated band ready to place. Its height is in mm and its items are relative to the
    // band's top-left corner; put() moves them onto the sheet.
    struct Instance {
        const CompiledBand *band = nullptr;
        double height = 0;
        std::vector<PageItem> items;
        // Values for page aggregates, added only when put() places the instance, so that a row
        // pushed onto the next page counts there.
        std::vector<std::pair<int, QVariant>> pageContribs;
        bool newPageBefore = false;
        Action action = Action::None;
        int reprintKey = 0;
        bool marker = false; // carries an action only
        // Objects left empty and why: reported for the page the band lands on.
        std::vector<std::pair<QString, QString>> problems;
    };

    // Key 0 belongs to the block header and key i + 1 to group level i, so a pop for a level also
    // drops every level inside it.
    struct Reprint {
        int key;
        Instance instance;
    };

    // ---- compilation ----
    int sourceIndex(const QString &name) const
    {
        // Case-insensitive; the first match is returned, and -1 when there is none.
        for (size_t i = 0; i < sources_.size(); ++i) {
            if (sources_[i].src->name().compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }
    // Must run before any layout; run() calls it once, and its results are reused by both passes.
    void compile();
    void compileBand(CompiledBand &cb);
    void planSection(Section &s, const ReportPage &page);
    void bindAggregates(Expression &expr, CompiledBand &owner, const ReportObject &obj);
    void noteFields(const Expression &expr);

    // ---- layout ----
    void runSection(Section &s);
    // Lays out one block: its records, group headers and footers, details and footer.
    void runBlock(Block &b, int blockIndex);
    // columnHeaders off: the caller puts them (under the report title).
    void newPage(bool columnHeaders = true);
    // Generates and places the section's column headers at the current position.
    void putColumnHeaders();
    void finishPage(bool last);
    void put(Instance &inst);
    // Places instances on the pages, opening pages as needed; keep asks that the whole chunk start
    // on a new page when that lets it fit.
    void placeChunk(std::vector<Instance> &chunk, bool keep);
    // Buffers the chunk while a kept group is open; otherwise places it at once.
    void emit(std::vector<Instance> &chunk, bool keep);
    // Body height a new page would leave, after every page header, column header and current
    // reprint, and above every page footer.
    double freshCapacity() const;
    // Room left in the current page's body.
    double remaining() const { return bodyBottom_ - y_; }
    // dataRow true feeds the band's aggregate slots from the current record; headers and footers
    // pass false.
    Instance generate(CompiledBand &cb, bool dataRow);
    QString evalText(CompiledObject &co, QVariant *number);
    int pictureIndex(const QByteArray &bytes, const ReportObject &o, QSize *size);
    void fitText(const TextObject &t, const QString &text, bool number, QStringList *lines, FontSpec *font,
                 bool *cut);
    QVariant evalExpr(const Expression &expr, const ReportObject &obj);
    void accumulate(AggSlot &slot, const QVariant &v);
    void resetScope(Scope scope, const Band *group, int block);
    void takeSnapshot(int source);
    void setSnapshot(int source, bool on);

    ReportEngine &e_;
    std::vector<Source> sources_;
    std::vector<Variable> vars_;
    std::vector<std::unique_ptr<CompiledBand>> bands_;
    std::vector<AggSlot> slots_;
    std::vector<Section> sections_;
    // Measures texts for fitting, wrapping and eliding; the same measurer is used for every band.
    TextMeasurer measurer_;
    // Set during compile when any text or variable expression reads TotalPages; run() then makes
    // two passes.
    bool usesTotalPages_ = false;

    // run state
    PreparedReport doc_;
    // The section being laid out; newPage, freshCapacity and put read its page and band lists.
    const Section *section_ = nullptr;
    PreparedPage *page_ = nullptr;
    // Page number within the whole pass, not within the section, so sections number on from each
    // other.
    int pageNo_ = 0;
    // Page count of the previous pass; 0 during the first.
    int totalPages_ = 0;
    // Top of the next band, in mm from the sheet's top; bodyBottom_ is where the page footers
    // begin.
    double y_ = 0;
    double bodyBottom_ = 0;
    // True while the body has had nothing placed since the last new page, apart from headers and
    // reprints. Page breaks are never taken on a fresh page, so a band too big for any page cannot
    // open pages without end.
    bool fresh_ = true;
    bool summaryPart_ = false; // the section's data is done
    std::vector<Reprint> reprints_;
    // Group level whose bands are buffered in keepBuffer_ until that group closes; -1 when none.
    int keepLevel_ = -1;
    std::vector<Instance> keepBuffer_;
    // Line counts the records of the current group, or of the current detail list while details
    // are laid out; lineThrough_ counts master records over the whole pass.
    qint64 line_ = 0;
    qint64 lineThrough_ = 0;
    // Master records seen, used only to ask the host about cancelling every 256 records.
    qint64 records_ = 0;
    // Variable evaluations: the outermost one opens a new epoch, nested ones
    // reuse what it already computed.
    quint64 varEpoch_ = 0;
    int varDepth_ = 0;
    // Variable evaluations counted, so that the cancel check runs every 64 of them.
    quint64 varSteps_ = 0;
    // Time taken once per run; Date, Time and Now all read it.
    QDateTime started_;
    QString currentObject_;
    // Pictures already taken: key (picture bytes and box) -> (index, size).
    QHash<QByteArray, std::pair<int, QSize>> pictures_;
};

// ---- compilation -----------------------------------------------------------------

void Preparer::noteFields(const Expression &expr)
{
    // Records each field the expression reads, so that takeSnapshot keeps it for footers.
    expr.forEachField([this](int s, int f) { sources_[size_t(s)].usedValues.insert(f); });
}

// For each aggregate call in the expression, finds the data band whose records feed it, picks the
// scope that resets it from the owner band's type, adds a slot and stores its index both in the
// call and in the feeding band.
void Preparer::bindAggregates(Expression &expr, CompiledBand &owner, const ReportObject &obj)
{
    for (AggregateCall *call : expr.aggregates()) {
        // The data band whose records feed the aggregate.
        CompiledBand *source = nullptr;
        if (!call->band.isEmpty()) {
            // The name must belong to a master or detail data band, on any page. There is no
            // break, so when names repeat the last such band wins.
            for (auto &cb : bands_) {
                if (cb->band->name().compare(call->band, Qt::CaseInsensitive) == 0 &&
                    (cb->band->type() == BandType::MasterData || cb->band->type() == BandType::DetailData))
                    source = cb.get();
            }
            if (!source)
                throwExpressionError(displayName(obj), expr.text(),
                                     engineText(EngineText::ExprUnknownBand).arg(call->band));
        } else {
            // With no band named, the records come from the owner's block master, or, for a band
            // outside any block, from the master of the first block on the owner's page; a page
            // with no blocks is an error.
            const Section *section = nullptr;
            // Sections are planned one per template page before compileBand runs, so the owner's
            // section is always found.
            for (const Section &s : sections_) {
                if (s.page == owner.band->page())
                    section = &s;
            }
            if (owner.block >= 0 && section)
                source = section->blocks[size_t(owner.block)].master;
            else if (section && !section->blocks.empty())
                source = section->blocks.front().master;
            if (!source)
                throwExpressionError(displayName(obj), expr.text(),
                                     engineText(EngineText::ExprNoDataBand).arg(expr.text()));
        }
        AggSlot slot;
        slot.kind = call->kind;
        slot.argument = call->argument;
        slot.objectName = displayName(obj);
        slot.exprText = expr.text();
        // Aggregates shown by page bands receive their values only when the record is placed (see
        // pageContribs).
        slot.onPageBand = owner.band->type() == BandType::PageHeader ||
                          owner.band->type() == BandType::PageFooter ||
                          owner.band->type() == BandType::ColumnHeader;
        switch (owner.band->type()) {
        case BandType::GroupHeader:
            slot.scope = Scope::Group;
            slot.group = owner.band;
            break;
        // A group footer's slot belongs to the header that planSection paired with this footer, so
        // it resets when that group opens again.
        case BandType::GroupFooter: {
            slot.scope = Scope::Group;
            const Section *section = nullptr;
            for (const Section &s : sections_) {
                if (s.page == owner.band->page())
                    section = &s;
            }
            const Block &blk = section->blocks[size_t(owner.block)];
            for (size_t i = 0; i < blk.groupFooters.size(); ++i) {
                if (blk.groupFooters[i] == &owner)
                    slot.group = blk.groupHeaders[i]->band;
            }
            break;
        }
        case BandType::PageHeader:
        case BandType::PageFooter:
        case BandType::ColumnHeader:
            slot.scope = Scope::Page;
            break;
        case BandType::Header:
        case BandType::Footer:
            slot.scope = Scope::Block;
            slot.block = owner.block;
            break;
        case BandType::ReportTitle:
        case BandType::ReportSummary:
            slot.scope = Scope::Report;
            break;
        // A data band shows a running value that is not reset within the pass.
        case BandType::MasterData:
        case BandType::DetailData:
            slot.scope = Scope::Running;
            break;
        }
        if (call->flags & 2)
            slot.scope = Scope::Running;
        // Slot indices follow the order of compileBand calls, which is the template's band and
        // object order.
        call->slot = int(slots_.size());
        slots_.push_back(slot);
        source->slots.push_back(call->slot);
    }
}

// Parses the band's group condition and each object's texts and expressions, noting the fields
// they read and binding aggregates in text objects.
void Preparer::compileBand(CompiledBand &cb)
{
    const Band &band = *cb.band;
    if (band.type() == BandType::GroupHeader) {
        // Brackets around the whole condition are dropped, so "[Orders.Country]" is parsed as
        // "Orders.Country". A blank condition is a template error.
        QString c = band.condition().trimmed();
        if (c.startsWith(QLatin1Char('[')) && c.endsWith(QLatin1Char(']')))
            c = c.mid(1, c.size() - 2);
        if (c.isEmpty())
            templateError(band.name(), QStringLiteral("condition"));
        try {
            cb.condition = Expression::parse(c, *this, {false});
        } catch (const ReportError &err) {
            throwExpressionError(band.name(), c, err.message());
        }
        // Condition fields are noted too, though conditions are evaluated on the live record in
        // runBlock.
        noteFields(*cb.condition);
    }
    for (const auto &o : band.objects()) {
        CompiledObject co;
        co.obj = o.get();
        const QString name = displayName(*o);
        // Same bracket stripping as for conditions; a parse error is thrown again with the
        // object's name and the expression text.
        auto parseExpr = [&](const QString &text) {
            QString t = text.trimmed();
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
                t = t.mid(1, t.size() - 2);
            try {
                Expression ex = Expression::parse(t, *this, {false});
                noteFields(ex);
                return ex;
            } catch (const ReportError &err) {
                throwExpressionError(name, t, err.message());
            }
        };
        switch (o->type()) {
        case ObjectType::Text: {
            const auto &t = static_cast<const TextObject &>(*o);
            // Literals and expressions are split here; allowExpressions on the object decides
            // whether bracketed parts are evaluated.
            co.text = TextTemplate::parse(t.text(), t.allowExpressions(), *this, name);
            for (Expression &ex : co.text.expressions()) {
                noteFields(ex);
                // Aggregates are bound only in text objects' expressions.
                bindAggregates(ex, cb, *o);
            }
            // Qualifies only when the template is exactly one expression segment and that
            // expression is a bare field reference.
            if (co.text.expressions().size() == 1 && co.text.segments().size() == 1 &&
                co.text.expressions()[0].isFieldReference(&co.sfSource, &co.sfField) &&
                t.displayFormat().isNone() && sources_[size_t(co.sfSource)].src->hasDisplayText()) {
                co.singleField = true;
                sources_[size_t(co.sfSource)].usedTexts.insert(co.sfField);
            }
            for (const Expression &ex : co.text.expressions())
                usesTotalPages_ = usesTotalPages_ || ex.uses(SystemValue::TotalPages);
            break;
        }
        case ObjectType::Picture: {
            const auto &p = static_cast<const PictureObject &>(*o);
            if (!p.dataField().trimmed().isEmpty())
                co.picture = parseExpr(p.dataField());
            break;
        }
        case ObjectType::Barcode: {
            const auto &b = static_cast<const BarcodeObject &>(*o);
            // Bar code data always allows expressions.
            co.text = TextTemplate::parse(b.text(), true, *this, name, {false});
            for (const Expression &ex : co.text.expressions())
                noteFields(ex);
            if (!b.symbologyExpression().trimmed().isEmpty())
                co.symbology = parseExpr(b.symbologyExpression());
            break;
        }
        case ObjectType::Line:
        case ObjectType::Shape:
            break;
        }
        // Every object gets an entry, lines and shapes included, in template order; generate()
        // walks this list.
        cb.objects.push_back(std::move(co));
    }
}

// Groups a page's bands, in template order, into page-level lists and blocks. A Header always
// opens a block; a GroupHeader or MasterData opens one when none is open or the open one already
// has a master; a Footer closes the block. Example: Header, GroupHeader, MasterData, DetailData,
// GroupFooter, Footer makes one block, while two MasterData bands in a row make two.
void Preparer::planSection(Section &s, const ReportPage &page)
{
    s.page = &page;
    Block *open = nullptr;
    // Only forgets the open block; the block stays in s.blocks.
    auto closeBlock = [&] { open = nullptr; };
    for (auto &cbp : bands_) {
        CompiledBand *cb = cbp.get();
        const Band &b = *cb->band;
        if (b.page() != &page)
            continue;
        auto newBlock = [&] {
            s.blocks.emplace_back();
            open = &s.blocks.back();
        };
        switch (b.type()) {
        case BandType::ReportTitle:
            s.titles.push_back(cb);
            break;
        case BandType::ReportSummary:
            s.summaries.push_back(cb);
            break;
        case BandType::PageHeader:
            s.pageHeaders.push_back(cb);
            break;
        case BandType::PageFooter:
            s.pageFooters.push_back(cb);
            break;
        case BandType::ColumnHeader:
            s.columnHeaders.push_back(cb);
            break;
        case BandType::Header:
            newBlock();
            open->header = cb;
            break;
        case BandType::GroupHeader:
            if (!open || open->master)
                newBlock();
            open->groupHeaders.push_back(cb);
            open->groupFooters.push_back(nullptr);
            break;
        case BandType::MasterData:
            if (!open || open->master)
                newBlock();
            open->master = cb;
            break;
        case BandType::DetailData:
            // Details need the open block's master, and both bands need data sets, since details
            // are read record by record beside the master.
            if (!open || !open->master)
                templateError(b.name(), QStringLiteral("DetailData without MasterData"));
            if (open->master->source < 0 || cb->source < 0)
                templateError(b.name(), QStringLiteral("DetailData without dataSet"));
            open->details.push_back(cb);
            break;
        case BandType::GroupFooter: {
            if (!open || !open->master)
                templateError(b.name(), QStringLiteral("GroupFooter without MasterData"));
            int index = -1;
            // A named footer pairs with the group header of that name (the last one if names
            // repeat). An unnamed footer takes the innermost header still without a footer: with
            // headers G1 and G2, the first unnamed footer goes to G2 and the next one to G1.
            if (!b.group().isEmpty()) {
                for (size_t i = 0; i < open->groupHeaders.size(); ++i) {
                    if (open->groupHeaders[i]->band->name().compare(b.group(), Qt::CaseInsensitive) == 0)
                        index = int(i);
                }
            } else {
                for (int i = int(open->groupHeaders.size()) - 1; i >= 0; --i) {
                    if (!open->groupFooters[size_t(i)]) {
                        index = i;
                        break;
                    }
                }
            }
            // A header that already has a footer, or no match at all, is an error.
            if (index < 0 || open->groupFooters[size_t(index)])
                templateError(b.name(), QStringLiteral("GroupFooter without GroupHeader"));
            open->groupFooters[size_t(index)] = cb;
            break;
        }
        case BandType::Footer:
            if (!open || !open->master)
                templateError(b.name(), QStringLiteral("Footer without MasterData"));
            open->footer = cb;
            // After a Footer, a following GroupHeader or MasterData opens a new block.
            closeBlock();
            break;
        }
    }
    // A block without a master was opened by a Header or a GroupHeader, so the band named in the
    // error always exists.
    for (Block &blk : s.blocks) {
        if (!blk.master) {
            const CompiledBand *first = blk.header ? blk.header : blk.groupHeaders.front();
            templateError(first->band->name(), QStringLiteral("no MasterData"));
        }
    }
    // Block indices are written back to every band of the block; aggregate scopes and
    // bindAggregates read them.
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        Block &blk = s.blocks[i];
        for (CompiledBand *cb : {blk.header, blk.master, blk.footer}) {
            if (cb)
                cb->block = int(i);
        }
        for (auto *v : {&blk.groupHeaders, &blk.groupFooters, &blk.details}) {
            for (CompiledBand *cb : *v) {
                if (cb)
                    cb->block = int(i);
            }
        }
    }
}

// Order matters: sources, then variables, then bands and their data sets, then the block plan, and
// only then objects, because binding aggregates reads the plan.
void Preparer::compile()
{
    sources_.clear();
    // Kept in the engine's order; expression source indices refer to this order.
    for (ReportDataSource *s : e_.sources_) {
        Source src;
        src.src = s;
        sources_.push_back(src);
    }
    // Variables: the template's, then the host's values.
    vars_.clear();
    // Template variables first; host values then replace a same-named variable
    // (case-insensitively) or are appended.
    for (const ReportVariable &v : e_.report_.variables()) {
        Variable var;
        var.name = v.name;
        var.exprText = v.expression;
        vars_.push_back(std::move(var));
    }
    for (const auto &[name, value] : e_.variables_) {
        int index = -1;
        if (!findVariable(name, &index)) {
            vars_.push_back(Variable{});
            vars_.back().name = name;
            index = int(vars_.size()) - 1;
        }
        vars_[size_t(index)].hasValue = true;
        vars_[size_t(index)].value = value;
    }
    // Only variables without a host value and with non-blank text are parsed; the rest give their
    // value or nothing.
    for (Variable &v : vars_) {
        if (v.hasValue || v.exprText.trimmed().isEmpty())
            continue;
        try {
            v.expr = Expression::parse(v.exprText, *this, {false});
        } catch (const ReportError &err) {
            throwExpressionError(v.name, v.exprText, err.message());
        }
        noteFields(*v.expr);
        usesTotalPages_ = usesTotalPages_ || v.expr->uses(SystemValue::TotalPages);
    }
    bands_.clear();
    // Every band of every page, in template order.
    for (const auto &p : e_.report_.pages()) {
        for (const auto &b : p->bands()) {
            auto cb = std::make_unique<CompiledBand>();
            cb->band = b.get();
            bands_.push_back(std::move(cb));
        }
    }
    // Band sources first: the block structure needs them.
    for (auto &cb : bands_) {
        if (!cb->band->dataSet().isEmpty()) {
            cb->source = sourceIndex(cb->band->dataSet());
            if (cb->source < 0)
                throw ReportError(ReportError::Code::Data,
                                  engineText(EngineText::ExprUnknownDataSet).arg(cb->band->dataSet()),
                                  cb->band->name());
        }
    }
    // One section per template page, in page order.
    sections_.clear();
    for (const auto &p : e_.report_.pages()) {
        sections_.emplace_back();
        planSection(sections_.back(), *p);
    }
    // Slots are rebuilt from scratch as compileBand binds each aggregate.
    slots_.clear();
    for (auto &cb : bands_)
        compileBand(*cb);
}

// ---- evaluation -------------------------------------------------------------------

QVariant Preparer::variable(int index)
{
    // A host value wins; a variable with neither a value nor an expression gives an invalid value.
    Variable &v = vars_[size_t(index)];
    if (v.hasValue)
        return v.value;
    if (!v.expr)
        return {};
    // Re-entering a variable still being evaluated is a cycle: A reading B reading A throws,
    // naming A.
    if (v.evaluating)
        throw ReportError(ReportError::Code::Expression,
                          engineText(EngineText::ExprVariableCycle).arg(v.name));
    // Nothing a variable reads (record, page, totals) changes while one
    // expression is evaluated: within the outermost variable, each variable
    // is computed once.
    if (varDepth_ == 0)
        ++varEpoch_;
    else if (v.memoEpoch == varEpoch_)
        return v.memo;
    // A long evaluation listens to Cancel too, not only the records.
    if (e_.cancelCheck_ && (++varSteps_ & 63) == 0 && e_.cancelCheck_())
        throw ReportError(ReportError::Code::Cancelled, engineText(EngineText::Cancelled));
    // Both flags are restored on success and on failure, so an error does not leave the variable
    // marked as evaluating for later evaluations.
    v.evaluating = true;
    ++varDepth_;
    try {
        QVariant r = v.expr->evaluate(*this);
        v.evaluating = false;
        --varDepth_;
        v.memo = r;
        v.memoEpoch = varEpoch_;
        return r;
    } catch (...) {
        v.evaluating = false;
        --varDepth_;
        throw;
    }
}

// Page is the page number within the whole pass. TotalPages is 0 during the first pass and the
// previous pass's count after it. Date, Time and Now come from the start of the run.
QVariant Preparer::system(SystemValue value)
{
    switch (value) {
    case SystemValue::Page:
        return qint64(pageNo_);
    case SystemValue::TotalPages:
        return qint64(totalPages_);
    case SystemValue::Line:
        return line_;
    case SystemValue::LineThrough:
        return lineThrough_;
    case SystemValue::Date:
        return started_.date();
    case SystemValue::Time:
        return started_.time();
    case SystemValue::Now:
        return started_;
    }
    return {};
}

// Sum is exact money when every summed value was a Currency and at least one was added. Otherwise
// it is an integer when whole and below 9e15 in size, for example 2.5 + 1.5 gives 4, and a double
// in any other case. Avg of nothing is 0.0; Min and Max of nothing are invalid.
QVariant Preparer::aggregate(int slot)
{
    if (slot < 0 || slot >= int(slots_.size()))
        return {};
    const AggSlot &s = slots_[size_t(slot)];
    switch (s.kind) {
    case AggregateKind::Sum:
        if (s.exactOnly && s.count > 0)
            return QVariant::fromValue(s.exactSum);
        return std::isfinite(s.sum) && s.sum == std::trunc(s.sum) && std::fabs(s.sum) < 9e15
                   ? QVariant(qint64(s.sum))
                   : QVariant(s.sum);
    case AggregateKind::Count:
        return s.count;
    case AggregateKind::Avg:
        return s.count ? QVariant(s.sum / double(s.count)) : QVariant(0.0);
    case AggregateKind::Min:
        return s.min;
    case AggregateKind::Max:
        return s.max;
    }
    return {};
}

// Count counts every call, null values included. The other kinds skip null or invalid values. Sum
// and Avg throw on a value that is not a number, quoting at most 40 characters of it.
void Preparer::accumulate(AggSlot &slot, const QVariant &v)
{
    if (slot.kind == AggregateKind::Count) {
        ++slot.count;
        return;
    }
    if (!v.isValid() || v.isNull())
        return;
    if (slot.kind == AggregateKind::Min || slot.kind == AggregateKind::Max) {
        // Numbers compare as numbers only when neither side is a string; otherwise their texts
        // compare, so the strings "10" and "9" give "10" as the smaller.
        auto less = [&](const QVariant &a, const QVariant &b) {
            double x = 0, y = 0;
            if (toNumber(a, &x, e_.settings_) && toNumber(b, &y, e_.settings_) &&
                a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
                return x < y;
            return valueText(a, e_.settings_) < valueText(b, e_.settings_);
        };
        if (!slot.min.isValid() || less(v, slot.min))
            slot.min = v;
        if (!slot.max.isValid() || less(slot.max, v))
            slot.max = v;
        ++slot.count;
        return;
    }
    double d = 0;
    if (!toNumber(v, &d, e_.settings_))
        throwExpressionError(slot.objectName, slot.exprText,
                             engineText(EngineText::ExprNotANumber).arg(valueText(v, e_.settings_).left(40)));
    // One value that is not a Currency makes the exact sum unusable until the slot is reset; the
    // double sum is always kept as well.
    if (v.metaType() == QMetaType::fromType<tdv::db::Currency>())
        slot.exactSum += v.value<tdv::db::Currency>();
    else
        slot.exactOnly = false;
    slot.sum += d;
    ++slot.count;
}

// Resets only the slots of the given scope; for groups only those of that header, and for blocks
// only those of that block.
void Preparer::resetScope(Scope scope, const Band *group, int block)
{
    for (AggSlot &s : slots_) {
        if (s.scope != scope)
            continue;
        if (scope == Scope::Group && s.group != group)
            continue;
        if (scope == Scope::Block && s.block != block)
            continue;
        s.reset();
    }
}

// An Expression error that carries no object name is thrown again with the object's name and the
// expression text; cancellation, data errors and already named errors pass through unchanged.
QVariant Preparer::evalExpr(const Expression &expr, const ReportObject &obj)
{
    try {
        return expr.evaluate(*this);
    } catch (const ReportError &err) {
        if (err.code() != ReportError::Code::Expression || !err.objectName().isEmpty())
            throw;
        throwExpressionError(displayName(obj), expr.text(), err.message());
    }
}

// Builds the text from literal segments and evaluated expressions, and sets *number when the text
// is one plain numeric value.
QString Preparer::evalText(CompiledObject &co, QVariant *number)
{
    const auto &t = static_cast<const TextObject &>(*co.obj);
    QString out;
    const auto &segments = co.text.segments();
    int shown = 0;
    for (const auto &seg : segments) {
        if (seg.expression < 0) {
            out += seg.literal;
            continue;
        }
        const Expression &ex = co.text.expressions()[size_t(seg.expression)];
        // A single-field text shows the source's display text, or the snapshot text while footers
        // are printed, and nothing at the end of data. A non-finite number shows the engine's
        // number-error text instead.
        if (co.singleField) {
            Source &s = sources_[size_t(co.sfSource)];
            const QVariant v = field(co.sfSource, co.sfField);
            if (isNumeric(v) && !std::isfinite(v.toDouble()))
                out += engineText(EngineText::NumberError);
            else if (s.snapshotOn && s.snapTexts.contains(co.sfField))
                out += s.snapTexts.value(co.sfField);
            else
                out += s.src->eof() ? QString() : s.src->displayText(co.sfField);
            // Money becomes a double so the spreadsheet cell holds a plain number; other numeric
            // values are kept as they are.
            if (isNumeric(v) && std::isfinite(v.toDouble()))
                *number =
                    v.metaType() == QMetaType::fromType<tdv::db::Currency>() ? QVariant(v.toDouble()) : v;
            continue;
        }
        const QVariant v = evalExpr(ex, t);
        ++shown;
        // With hideZeros, a numeric zero adds nothing to the text.
        if (t.hideZeros() && isNumeric(v) && v.toDouble() == 0)
            continue;
        out += formatValue(v, t.displayFormat(), e_.settings_);
        // The run keeps a plain number for the spreadsheet cell.
        if (isNumeric(v) && segments.size() == 1 && std::isfinite(v.toDouble()))
            *number = v.metaType() == QMetaType::fromType<tdv::db::Currency>() ? QVariant(v.toDouble()) : v;
    }
    return out;
}

// A text's lines within its object's width. An amount, and a single word in
// a box of one line, are never broken: they shrink to fit, down to
// MinShrink of their size; past that an amount gives way to a row of '#'
// (a number must never show only its first digits) and a word ends with an
// ellipsis. A line that is not wrapped and is too long ends with an
// ellipsis too. *cut tells that part of the text was left out.
void Preparer::fitText(const TextObject &t, const QString &text, bool number, QStringList *lines,
                       FontSpec *font, bool *cut)
{
    // A shrunk text goes no smaller than half its size; past that it gives way to '#' or to an
    // ellipsis.
    constexpr double MinShrink = 0.5;
    // Width inside the horizontal padding; a box narrower than its padding leaves 0.
    const double avail = std::max(0.0, t.width() - 2 * PadX);
    *cut = false;
    const QString trimmed = text.trimmed();
    // One line of non-blank text; only such a text can be an amount or a single word.
    const bool single =
        !trimmed.isEmpty() && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
    const bool numeric = single && (number || looksLikeNumber(trimmed));
    const double lineHeight = measurer_.metrics(*font).lineHeight;
    // Too short for two lines plus padding, and not set to grow.
    const bool oneLineBox = t.stretchMode() != StretchMode::Grow && t.height() < 2 * lineHeight + 2 * PadY;
    const bool word = single && oneLineBox && !trimmed.contains(QLatin1Char(' '));
    if (numeric || word) {
        // The text as given, spaces included, fits and is kept unchanged.
        if (measurer_.width(*font, text) <= avail + 0.01) {
            *lines = QStringList{text};
            return;
        }
        // When only surrounding spaces made it too wide, the trimmed text fits and falls through
        // to the last line of this branch.
        const double full = measurer_.width(*font, trimmed);
        if (full > avail + 0.01) {
            const double original = font->size;
            // The first size tried is proportional, rounded down to 0.1: size 10, room 40, width
            // 50 gives 8.0. It then steps down by 0.1 until the text fits or the size drops below
            // half of the original.
            double size = std::floor(original * avail / full * 10) / 10;
            while (size >= original * MinShrink) {
                FontSpec smaller = *font;
                smaller.size = size;
                if (measurer_.width(smaller, trimmed) <= avail + 0.01) {
                    *font = smaller;
                    break;
                }
                size -= 0.1;
            }
            // No size fitted and the font stayed unchanged. An amount becomes as many '#' as fit,
            // for example room 30 and '#' width 2 gives 15; *cut stays false for them. A word is
            // elided instead.
            if (font->size == original) {
                if (numeric) {
                    const double hash = std::max(0.01, measurer_.width(*font, QStringLiteral("#")));
                    *lines = QStringList{QString(std::max(1, int(avail / hash)), QLatin1Char('#'))};
                } else {
                    *lines = QStringList{measurer_.elide(*font, trimmed, avail)};
                    *cut = true;
                }
                return;
            }
        }
        *lines = QStringList{trimmed};
        return;
    }
    *lines = measurer_.wrap(*font, text, avail, t.wordWrap());
    if (!t.wordWrap()) {
        for (QString &line : *lines) {
            if (measurer_.width(*font, line) > avail + 0.05) {
                line = measurer_.elide(*font, line, avail);
                *cut = true;
            }
        }
    }
}

// The pages keep a picture at the size it is printed (PictureDpi over its
// box), not as it was given: a catalogue of camera photos then holds a few
// hundred kilobytes per page instead of megabytes per picture, and no photo
// is ever decoded whole. *size is the picture's own size, for its layout.
int Preparer::pictureIndex(const QByteArray &bytes, const ReportObject &o, QSize *size)
{
    constexpr double PictureDpi = 300;
    // Only JPEG, PNG and GIF, recognised by their first bytes, are taken; anything else gives -1.
    const char *format = imageFormat(bytes);
    if (!format)
        return -1;
    // The key joins a SHA-1 of the bytes with the box size, so the same picture in a box of
    // another size is scaled on its own.
    QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    key += QByteArray::number(o.width()) + '|' + QByteArray::number(o.height());
    if (auto it = pictures_.constFind(key); it != pictures_.constEnd()) {
        *size = it->second;
        return it->first;
    }
    // QBuffer needs a non-const array to read from.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    QImageReader reader(&buffer, format);
    // Only the header is read here to learn the size.
    const QSize natural = reader.size();
    if (!natural.isValid() || natural.width() > MaxImageSide || natural.height() > MaxImageSide)
        return -1;
    // Box in pixels at 300 dpi, rounded up, at least 1: a side of 50 mm gives ceil(590.55) = 591.
    const QSize box(std::max(1, int(std::ceil(std::fabs(o.width()) / 25.4 * PictureDpi))),
                    std::max(1, int(std::ceil(std::fabs(o.height()) / 25.4 * PictureDpi))));
    int index = -1;
    // A picture no more than a quarter larger than the box on both sides keeps its original bytes.
    // Example: box 591 x 591 and photo 4000 x 3000 gives k = max(0.148, 0.197) = 0.197, so it is
    // decoded at 788 x 591.
    if (natural.width() > box.width() * 5 / 4 || natural.height() > box.height() * 5 / 4) {
        // Big enough to cover the box whatever the scaling (a picture
        // stretched to the box needs each side; a fitted one less).
        const double k =
            std::max(double(box.width()) / natural.width(), double(box.height()) / natural.height());
        const QSize scaled(std::max(1, int(std::lround(natural.width() * k))),
                           std::max(1, int(std::lround(natural.height() * k))));
        reader.setScaledSize(scaled);
        reader.setQuality(100);
        const QImage image = reader.read();
        if (image.isNull())
            return -1;
        QByteArray encoded;
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        // Transparent pictures and every PNG or GIF are stored as PNG; an opaque JPEG is stored
        // again as JPEG at quality 90.
        if (image.hasAlphaChannel() || qstrcmp(format, "JPEG") != 0)
            image.save(&out, "PNG");
        else
            image.save(&out, "JPEG", 90);
        index = doc_.imageIndex(encoded);
    } else {
        index = doc_.imageIndex(bytes);
    }
    // The picture's own size is kept, not the scaled one, so layout in generate() does not depend
    // on whether the picture was scaled.
    pictures_.insert(key, {index, natural});
    *size = natural;
    return index;
}

// Keeps the current record's noted fields and display texts. At the end of data it keeps nothing,
// so footers then read the live source.
void Preparer::takeSnapshot(int source)
{
    Source &s = sources_[size_t(source)];
    s.snapValues.clear();
    s.snapTexts.clear();
    if (s.src->eof())
        return;
    for (int f : std::as_const(s.usedValues))
        s.snapValues.insert(f, s.src->value(f));
    for (int f : std::as_const(s.usedTexts))
        s.snapTexts.insert(f, s.src->displayText(f));
}

// A band with no data set passes -1, which is ignored.
void Preparer::setSnapshot(int source, bool on)
{
    if (source >= 0)
        sources_[size_t(source)].snapshotOn = on;
}

// ---- band layout ------------------------------------------------------------------

Preparer::Instance Preparer::generate(CompiledBand &cb, bool dataRow)
{
    // Builds one Instance of a band: it feeds aggregates, measures and fits each visible object,
    // lets growing texts push objects below them down, then converts everything into page items
    // relative to the band.
    Instance inst;
    inst.band = &cb;
    const Band &band = *cb.band;

    // Aggregates fed by this band's record.
    if (dataRow) {
        // Each slot's argument is evaluated on the current record. Page aggregates, and aggregates
        // shown in page bands, wait in pageContribs until put(); all others are added now.
        for (int slotIndex : cb.slots) {
            AggSlot &slot = slots_[size_t(slotIndex)];
            QVariant v;
            if (slot.argument) {
                try {
                    v = Expression::evaluate(slot.argument, *this);
                } catch (const ReportError &err) {
                    throwExpressionError(slot.objectName, slot.exprText, err.message());
                }
            }
            if (slot.scope == Scope::Page || slot.onPageBand)
                inst.pageContribs.emplace_back(slotIndex, v);
            else
                accumulate(slot, v);
        }
    }
    // An invisible band has already fed its aggregates and keeps its page contributions, but has
    // height 0 and no items.
    if (!band.isVisible())
        return inst;

    struct Laid {
        CompiledObject *co = nullptr;
        // designHeight is the template height; shift is how far growth above pushes the object
        // down.
        double top = 0, height = 0, designHeight = 0;
        double shift = 0;
        QStringList lines;
        bool overflow = false; // some of the text was left out for an ellipsis
        QVariant number;
        FontSpec font;
        QString value;
        // pictures
        int image = -1;
        QSize imageSize;
        // bar codes
        EncodedBarcode barcode;
        QString barcodeText;
    };
    std::vector<Laid> laid;
    laid.reserve(cb.objects.size());
    bool grew = false;
    for (CompiledObject &co : cb.objects) {
        const ReportObject &o = *co.obj;
        if (!o.isVisible())
            continue;
        Laid l;
        l.co = &co;
        l.top = o.top();
        l.height = o.height();
        l.designHeight = o.height();
        switch (o.type()) {
        case ObjectType::Text: {
            const auto &t = static_cast<const TextObject &>(o);
            // A constant text is evaluated once per pass and then read from the cache.
            const QString text = co.text.isConstant() && co.cached ? co.lastText : evalText(co, &l.number);
            l.font = t.font();
            // The same text as last time reuses the fitted lines, overflow flag and font size
            // without measuring again.
            if (co.cached && text == co.lastText) {
                l.lines = co.lastLines;
                l.overflow = co.lastOverflow;
                l.font.size = co.lastFontSize;
            } else {
                fitText(t, text, l.number.isValid(), &l.lines, &l.font, &l.overflow);
                co.cached = true;
                co.lastText = text;
                co.lastLines = l.lines;
                co.lastOverflow = l.overflow;
                co.lastFontSize = l.font.size;
            }
            l.value = text;
            // A growing text needs its lines plus padding. In a stretching band it takes all of
            // that; otherwise it stops at the band's bottom but never goes below its design
            // height. Example: top 5, height 6, band 20, needed 25 gives max(6, min(25, 15)) = 15.
            if (o.stretchMode() == StretchMode::Grow && !l.lines.isEmpty()) {
                const double natural = l.lines.size() * measurer_.metrics(l.font).lineHeight + 2 * PadY;
                if (natural > l.height + Eps) {
                    l.height = band.stretch() ? natural
                                              : std::max(l.height, std::min(natural, band.height() - l.top));
                    grew = grew || l.height > l.designHeight + Eps;
                }
            }
            break;
        }
        case ObjectType::Picture: {
            const auto &p = static_cast<const PictureObject &>(o);
            QByteArray bytes;
            // A picture expression must give bytes; without an expression the template's own
            // picture is used. Empty bytes leave image at -1, and only the background and frame
            // are drawn.
            if (co.picture) {
                const QVariant v = evalExpr(*co.picture, o);
                // Only picture bytes are taken: a text (a path, say) is never
                // opened.
                if (v.typeId() == QMetaType::QByteArray)
                    bytes = v.toByteArray();
            } else {
                bytes = p.imageData();
            }
            if (!bytes.isEmpty())
                l.image = pictureIndex(bytes, o, &l.imageSize);
            break;
        }
        case ObjectType::Barcode: {
            const auto &b = static_cast<const BarcodeObject &>(o);
            QString data;
            // Bar code data is the segments' texts joined; expressions are converted with
            // valueText, not with a display format.
            for (const auto &seg : co.text.segments()) {
                data +=
                    seg.expression < 0
                        ? seg.literal
                        : valueText(evalExpr(co.text.expressions()[size_t(seg.expression)], o), e_.settings_);
            }
            Symbology sym = b.symbology();
            // A symbology expression overrides the template's only when its text names a known
            // symbology.
            if (co.symbology) {
                Symbology s;
                if (symbologyFromName(valueText(evalExpr(*co.symbology, o), e_.settings_).trimmed(), &s))
                    sym = s;
            }
            l.barcodeText = data.trimmed();
            // Blank data is not encoded, so the box stays empty with no problem reported.
            if (!l.barcodeText.isEmpty())
                l.barcode = encodeBarcode(sym, l.barcodeText);
            break;
        }
        case ObjectType::Line:
        case ObjectType::Shape:
            break;
        }
        laid.push_back(std::move(l));
    }

    // Objects below an object that grew move down with it.
    if (grew) {
        std::vector<size_t> order(laid.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return laid[a].top < laid[b].top; });
        for (size_t oi = 0; oi < order.size(); ++oi) {
            Laid &l = laid[order[oi]];
            const ReportObject &o = *l.co->obj;
            // Negative widths are allowed, so the left and right edges are taken with min and max.
            const double left = std::min(o.left(), o.left() + o.width());
            const double right = std::max(o.left(), o.left() + o.width());
            for (size_t pi = 0; pi < oi; ++pi) {
                const Laid &above = laid[order[pi]];
                const ReportObject &a = *above.co->obj;
                const double growth = above.height - above.designHeight;
                const double aLeft = std::min(a.left(), a.left() + a.width());
                const double aRight = std::max(a.left(), a.left() + a.width());
                if (above.top + above.designHeight <= l.top + Eps && aLeft < right - Eps &&
                    aRight > left + Eps)
                    l.shift = std::max(l.shift, above.shift + std::max(0.0, growth));
            }
        }
    }
    // A band never shrinks below its design height; a stretching band grows to the lowest bottom
    // of its objects, apart from those that follow the band's height.
    double height = band.height();
    if (band.stretch()) {
        for (const Laid &l : laid) {
            if (l.co->obj->stretchMode() != StretchMode::BandHeight)
                height = std::max(height, l.top + l.shift + std::max(0.0, l.height));
        }
    }
    inst.height = height;

    for (Laid &l : laid) {
        const ReportObject &o = *l.co->obj;
        double top = l.top + l.shift;
        double h = l.height;
        // Objects that follow the band's height reach its bottom, which is known only now.
        if (o.stretchMode() == StretchMode::BandHeight)
            h = std::max(h, height - top);
        const QRectF rect(o.left(), top, o.width(), h);
        // The background is added before the content and the frame after it.
        auto background = [&] {
            if (o.fillColor().isValid()) {
                BoxItem b;
                b.rect = rect;
                b.fill = o.fillColor();
                inst.items.emplace_back(b);
            }
        };
        auto frame = [&] {
            const FrameSpec f = o.frame();
            if (f.sides) {
                BoxItem b;
                b.rect = rect;
                b.sides = f.sides;
                b.penWidth = f.width;
                b.penColor = f.color;
                b.penStyle = f.style;
                inst.items.emplace_back(b);
            }
        };
        switch (o.type()) {
        case ObjectType::Text: {
            const auto &t = static_cast<const TextObject &>(o);
            background();
            if (!l.lines.isEmpty()) {
                const TextMeasurer::Metrics m = measurer_.metrics(l.font);
                TextRun run;
                run.rect = rect;
                // The font index is looked up once per compiled object while its own font is used;
                // a shrunk font is looked up each time.
                if (l.font == t.font()) {
                    if (l.co->font < 0)
                        l.co->font = doc_.fontIndex(t.font());
                    run.font = l.co->font;
                } else {
                    run.font = doc_.fontIndex(l.font);
                }
                run.hAlign = t.hAlign();
                run.lineHeight = m.lineHeight;
                run.ascent = m.ascent;
                // Lines the box has no room for are left out; the last one
                // shown ends with an ellipsis, so that nothing is cut
                // silently and nothing hidden reaches the PDF text.
                const int room = int(std::floor((h - 2 * PadY + 0.05) / m.lineHeight));
                bool cut = l.overflow;
                if (l.lines.size() > std::max(1, room)) {
                    l.lines = l.lines.mid(0, std::max(1, room));
                    if (room >= 1) {
                        l.lines.back() =
                            measurer_.elide(l.font, l.lines.back(), std::max(0.0, o.width() - 2 * PadX));
                        cut = true;
                    }
                }
                run.lines = l.lines;
                // Height of the text's lines; the vertical alignment places this block inside the
                // box.
                const double block = l.lines.size() * m.lineHeight;
                switch (t.vAlign()) {
                case VAlign::Top:
                    run.top = top + PadY;
                    break;
                case VAlign::Center:
                    run.top = top + (h - block) / 2;
                    break;
                case VAlign::Bottom:
                    run.top = top + h - PadY - block;
                    break;
                }
                // A shrunk amount keeps the baseline of its neighbours.
                if (!(l.font == t.font()) && l.lines.size() == 1) {
                    const TextMeasurer::Metrics full = measurer_.metrics(t.font());
                    if (t.vAlign() == VAlign::Top)
                        run.top += full.ascent - m.ascent;
                    else if (t.vAlign() == VAlign::Bottom)
                        run.top -= (full.lineHeight - full.ascent) - (m.lineHeight - m.ascent);
                }
                // Clipped when lines and padding need more height than the box has.
                run.clipped = block + 2 * PadY > h + 0.05;
                run.number = l.number;
                // A cut text keeps only what is shown as its value, so that hidden words never
                // reach the PDF text.
                run.value = cut ? l.lines.join(QLatin1Char(' ')) : l.value;
                inst.items.emplace_back(std::move(run));
            }
            frame();
            break;
        }
        case ObjectType::Line: {
            const auto &ln = static_cast<const LineObject &>(o);
            LineItem li;
            li.from = QPointF(o.left(), top);
            double dy = o.height();
            // Only a vertical line (width 0) with a stretch mode reaches down to the object's laid
            // height; every other line keeps its template height.
            if (o.stretchMode() != StretchMode::None && o.width() == 0)
                dy = std::max(dy, h);
            li.to = QPointF(o.left() + o.width(), top + dy);
            li.width = ln.penWidth();
            li.color = ln.color();
            li.style = ln.penStyle();
            inst.items.emplace_back(li);
            break;
        }
        case ObjectType::Shape: {
            const auto &s = static_cast<const ShapeObject &>(o);
            BoxItem b;
            b.rect = rect;
            b.shape = s.shape();
            b.radius = s.cornerRadius();
            b.fill = s.fillColor();
            b.gradient = s.gradient();
            b.gradientEnd = s.gradientEndColor();
            // A shape gets a border on all sides only with a valid pen colour and a pen width
            // above 0.
            b.sides = s.penColor().isValid() && s.penWidth() > 0 ? FrameSpec::All : 0;
            b.penWidth = s.penWidth();
            b.penColor = s.penColor();
            b.penStyle = s.penStyle();
            inst.items.emplace_back(b);
            break;
        }
        case ObjectType::Picture: {
            const auto &p = static_cast<const PictureObject &>(o);
            background();
            if (l.image >= 0) {
                QRectF target = rect;
                // Except when stretched, the picture's own size is read at 96 dpi in mm, so 960 x
                // 480 pixels is 254 x 127 mm. Fit, or a picture larger than its box, is scaled to
                // the box keeping its aspect ratio; None keeps that size when it fits. The picture
                // is placed at the box's top-left, or at its centre when centred.
                if (p.scale() != PictureObject::Scale::Stretch && l.imageSize.width() > 0 &&
                    l.imageSize.height() > 0) {
                    QSizeF natural(l.imageSize.width() * 25.4 / 96, l.imageSize.height() * 25.4 / 96);
                    QSizeF size = natural;
                    if (p.scale() == PictureObject::Scale::Fit || natural.width() > rect.width() ||
                        natural.height() > rect.height())
                        size = natural.scaled(rect.size(), Qt::KeepAspectRatio);
                    if (p.scale() == PictureObject::Scale::None && natural.width() <= rect.width() &&
                        natural.height() <= rect.height())
                        size = natural;
                    target = QRectF(rect.topLeft(), size);
                    if (p.isCentered())
                        target.moveCenter(rect.center());
                }
                ImageItem img;
                img.rect = target;
                img.image = l.image;
                inst.items.emplace_back(img);
            }
            frame();
            break;
        }
        case ObjectType::Barcode: {
            const auto &b = static_cast<const BarcodeObject &>(o);
            background();
            const TextMeasurer::Metrics m = measurer_.metrics(b.font());
            const bool text = b.showText() && !l.barcodeText.isEmpty();
            // Encoder units become mm: the bars fill the box width and the height above the text
            // line, which is reserved when text is shown.
            if (l.barcode.ok) {
                const double barsHeight = std::max(1.0, h - (text ? m.lineHeight : 0));
                double sx = o.width() / l.barcode.width, sy = barsHeight / l.barcode.height;
                double left = o.left(), barsTop = top;
                if (l.barcode.matrix) {
                    // Square modules, the symbol centred above its text.
                    sx = sy = std::min(sx, sy);
                    left += (o.width() - l.barcode.width * sx) / 2;
                    barsTop += (barsHeight - l.barcode.height * sy) / 2;
                }
                BarcodeItem item;
                // The item's box covers the whole bar area, even where a matrix symbol is centred
                // inside it.
                item.rect = QRectF(o.left(), top, o.width(), barsHeight);
                item.color = b.color();
                item.bars.reserve(l.barcode.bars.size());
                for (const QRectF &bar : l.barcode.bars)
                    item.bars.emplace_back(left + bar.x() * sx, barsTop + bar.y() * sy, bar.width() * sx,
                                           bar.height() * sy);
                inst.items.emplace_back(std::move(item));
            }
            // Encoding failures are kept with the instance and reported by put() with the page
            // number where the band lands.
            if (!l.barcode.ok && !l.barcodeText.isEmpty()) {
                // The box stays empty: the data as plain text would pass for
                // a code and run out of the box. The pages say why.
                inst.problems.push_back(std::pair{o.name(), l.barcode.error});
            }
            // The text shown is the encoder's text, not the raw data, centred on the box's bottom
            // line.
            if (text && l.barcode.ok) {
                TextRun run;
                run.rect = rect;
                if (l.co->font < 0)
                    l.co->font = doc_.fontIndex(b.font());
                run.font = l.co->font;
                run.hAlign = HAlign::Center;
                run.lines = QStringList{l.barcode.text};
                run.lineHeight = m.lineHeight;
                run.ascent = m.ascent;
                run.top = top + h - m.lineHeight;
                inst.items.emplace_back(std::move(run));
            }
            frame();
            break;
        }
        }
    }
    return inst;
}

// ---- pages ------------------------------------------------------------------------

double Preparer::freshCapacity() const
{
    // Counts the design height of every page header, column header and page footer, whether or not
    // they print on the first page, plus the current reprints.
    const ReportPage &p = *section_->page;
    double top = p.topMargin();
    for (const CompiledBand *cb : section_->pageHeaders)
        top += cb->band->height();
    for (const CompiledBand *cb : section_->columnHeaders)
        top += cb->band->height();
    for (const Reprint &r : reprints_)
        top += r.instance.height;
    double bottom = p.pageHeight() - p.bottomMargin();
    for (const CompiledBand *cb : section_->pageFooters)
        bottom -= cb->band->height();
    return bottom - top;
}

// Places an instance at y_ on the current page and applies its actions. Markers and zero-height
// instances only apply a PopReprint; a zero-height instance that has items still places them.
void Preparer::put(Instance &inst)
{
    if (inst.marker || inst.height <= 0) {
        if (inst.action == Action::PopReprint) {
            // A pop with key 2 drops reprints of group level 1 and deeper, and keeps the block
            // header (key 0) and level 0 (key 1).
            reprints_.erase(std::remove_if(reprints_.begin(), reprints_.end(),
                                           [&](const Reprint &r) { return r.key >= inst.reprintKey; }),
                            reprints_.end());
        }
        if (inst.marker || inst.items.empty())
            return;
    }
    // Band rectangles and items move from band coordinates to the sheet by the left margin and y_.
    const double dx = section_->page->leftMargin();
    const int bandIndex = int(page_->bands.size());
    page_->bands.push_back(
        {inst.band->band->type(), QRectF(dx, y_, section_->page->bodyWidth(), inst.height)});
    for (const PageItem &item : inst.items) {
        PageItem copy = item;
        translateItem(copy, dx, y_);
        // Text runs record which placed band they belong to, by its index on the page.
        if (auto *t = std::get_if<TextRun>(&copy))
            t->band = bandIndex;
        page_->items.push_back(std::move(copy));
    }
    // Page aggregates count the record on the page where it actually lands.
    for (const auto &[slot, value] : inst.pageContribs)
        accumulate(slots_[size_t(slot)], value);
    for (const auto &[object, why] : inst.problems)
        doc_.addProblem(engineText(EngineText::ObjectNotPrinted).arg(QString::number(pageNo_), object, why));
    y_ += inst.height;
    // The kept copy carries no action, contributions, problems or page break, so repeating it on
    // later pages neither counts nor reports again.
    if (inst.action == Action::PushReprint) {
        Instance copy = inst;
        copy.action = Action::None;
        copy.pageContribs.clear();
        copy.problems.clear();
        copy.newPageBefore = false;
        reprints_.push_back({inst.reprintKey, std::move(copy)});
    }
}

void Preparer::putColumnHeaders()
{
    for (CompiledBand *cb : section_->columnHeaders) {
        Instance inst = generate(*cb, false);
        put(inst);
    }
}

// Finishes the current page with its footers and checks the page limit. The progress callback may
// cancel. It then opens a page, reserves room for the footers that print on it, resets page
// aggregates before the headers are generated, and places page headers, column headers and
// reprints.
void Preparer::newPage(bool columnHeaders)
{
    if (page_)
        finishPage(false);
    if (pageNo_ >= ReportEngine::MaxPages)
        throw ReportError(ReportError::Code::Template,
                          engineText(EngineText::TooManyPages).arg(ReportEngine::MaxPages));
    ++pageNo_;
    if (e_.progress_ && !e_.progress_(pageNo_))
        throw ReportError(ReportError::Code::Cancelled, engineText(EngineText::Cancelled));
    const ReportPage &p = *section_->page;
    page_ = &doc_.addPage(QSizeF(p.pageWidth(), p.pageHeight()));
    y_ = p.topMargin();
    bodyBottom_ = p.pageHeight() - p.bottomMargin();
    // Footers that skip the first page leave room there for the body.
    for (const CompiledBand *cb : section_->pageFooters) {
        if (pageNo_ > 1 || cb->band->printOnFirstPage())
            bodyBottom_ -= cb->band->height();
    }
    resetScope(Scope::Page, nullptr, -1);
    for (CompiledBand *cb : section_->pageHeaders) {
        if (pageNo_ > 1 || cb->band->printOnFirstPage()) {
            Instance inst = generate(*cb, false);
            put(inst);
        }
    }
    // Column titles head data rows: a page opened for the report's summary
    // has none under them.
    if (columnHeaders && !summaryPart_)
        putColumnHeaders();
    // Copies: put() must not push them again.
    std::vector<Reprint> reprints = reprints_;
    for (Reprint &r : reprints)
        put(r.instance);
    fresh_ = true;
}

// Each page footer that prints on this page is placed so that it ends at the bottom margin; on the
// last page only footers marked for it print.
void Preparer::finishPage(bool last)
{
    const ReportPage &p = *section_->page;
    for (CompiledBand *cb : section_->pageFooters) {
        if ((pageNo_ > 1 || cb->band->printOnFirstPage()) && (!last || cb->band->printOnLastPage())) {
            Instance inst = generate(*cb, false);
            y_ = p.pageHeight() - p.bottomMargin() - inst.height;
            put(inst);
        }
    }
}

// With keep, a chunk too tall for the room left but short enough for a new page starts a new page;
// a chunk too tall even for that is placed as it goes. Each instance then applies its page break,
// opens a page on overflow, or is split when taller than a page.
void Preparer::placeChunk(std::vector<Instance> &chunk, bool keep)
{
    if (chunk.empty())
        return;
    if (keep && !fresh_) {
        double total = 0;
        for (const Instance &i : chunk)
            total += i.height;
        if (total > remaining() + Eps && total <= freshCapacity() + Eps)
            newPage();
    }
    for (Instance &inst : chunk) {
        if (inst.marker) {
            put(inst);
            continue;
        }
        if (inst.newPageBefore && !fresh_) {
            newPage();
        } else if (inst.height > remaining() + Eps && !fresh_) {
            // A band that shows nothing (an empty group footer kept as a
            // gap) is dropped at the foot of a page rather than opening a
            // page of its own.
            const BandType type = inst.band ? inst.band->band->type() : BandType::MasterData;
            // Only a band with nothing to show, no action and no page contributions is dropped;
            // data rows always move to the next page.
            if (inst.items.empty() && inst.action == Action::None && inst.pageContribs.empty() &&
                type != BandType::MasterData && type != BandType::DetailData)
                continue;
            newPage();
        }
        // A band taller than a whole page (a long growing text) goes on over
        // the next pages rather than running off the sheet.
        while (inst.height > remaining() + Eps && remaining() > 1) {
            const double cut = remaining();
            Instance rest;
            rest.band = inst.band;
            rest.items = splitItemsAt(inst.items, cut);
            rest.height = inst.height - cut;
            inst.height = cut;
            put(inst);
            fresh_ = false;
            // With no items left below the cut, the rest is blank: its height becomes 0, the loop
            // ends, and put() places nothing.
            if (rest.items.empty())
                rest.height = 0; // nothing left to show but blank space
            inst = std::move(rest);
            if (inst.height <= 0)
                break;
            newPage();
        }
        put(inst);
        if (inst.height > 0)
            fresh_ = false;
    }
}

// While a kept group is open, instances wait in keepBuffer_ so that closeGroups can place the
// group as one chunk.
void Preparer::emit(std::vector<Instance> &chunk, bool keep)
{
    if (keepLevel_ >= 0) {
        for (Instance &i : chunk)
            keepBuffer_.push_back(std::move(i));
        chunk.clear();
        return;
    }
    placeChunk(chunk, keep);
    chunk.clear();
}

// Walks the master's records (or its row count without a data set), opening and closing groups as
// their conditions change, and places rows, details, footers and reprint markers through emit.
void Preparer::runBlock(Block &b, int blockIndex)
{
    resetScope(Scope::Block, nullptr, blockIndex);
    CompiledBand &master = *b.master;
    ReportDataSource *src = master.source >= 0 ? sources_[size_t(master.source)].src : nullptr;
    int rowIndex = 0;
    // Without a data source the master repeats as many times as its band's row count.
    auto atEnd = [&] { return src ? src->eof() : rowIndex >= master.band->rowCount(); };
    auto advance = [&] {
        if (src)
            src->next();
        ++rowIndex;
    };
    if (src)
        src->first();
    // No records: nothing of the block is printed, not even its header or footer.
    if (atEnd())
        return;

    const size_t groups = b.groupHeaders.size();
    std::vector<QVariant> groupValues(groups);
    std::vector<Instance> pending;
    // The header waits in pending and goes out with the first record, so it never ends a page
    // alone.
    if (b.header) {
        Instance h = generate(*b.header, false);
        if (b.header->band->reprintOnNewPage()) {
            h.action = Action::PushReprint;
            h.reprintKey = 0;
        }
        pending.push_back(std::move(h));
    }
    // Snapshots are taken only for a master with a data set.
    const bool snapshots = master.source >= 0;
    bool first = true;
    line_ = 0;

    // Closes levels from the innermost one out to level, each footer generated with the last
    // record's snapshot and followed by a pop marker for its reprints. Example: three groups,
    // level 1 gives footers 2 then 1. When the closing level is the kept one, its buffer is placed
    // as one kept chunk.
    auto closeGroups = [&](size_t level) {
        setSnapshot(master.source, snapshots);
        for (size_t i = groups; i-- > level;) {
            std::vector<Instance> chunk;
            if (b.groupFooters[i])
                chunk.push_back(generate(*b.groupFooters[i], false));
            Instance pop;
            pop.marker = true;
            pop.action = Action::PopReprint;
            pop.reprintKey = int(i) + 1;
            chunk.push_back(std::move(pop));
            emit(chunk, false);
            if (keepLevel_ == int(i)) {
                keepLevel_ = -1;
                std::vector<Instance> buffered = std::move(keepBuffer_);
                keepBuffer_.clear();
                placeChunk(buffered, true);
            }
        }
        setSnapshot(master.source, false);
    };

    while (!atEnd()) {
        // Conditions are evaluated on the current record; the first level whose value differs
        // closes that level and all levels inside it.
        std::vector<QVariant> values(groups);
        for (size_t i = 0; i < groups; ++i) {
            const CompiledBand &gh = *b.groupHeaders[i];
            try {
                values[i] = gh.condition->evaluate(*this);
            } catch (const ReportError &err) {
                throwExpressionError(gh.band->name(), gh.condition->text(), err.message());
            }
        }
        size_t level = groups;
        if (first) {
            level = 0;
        } else {
            for (size_t i = 0; i < groups; ++i) {
                if (values[i] != groupValues[i]) {
                    level = i;
                    break;
                }
            }
            if (level < groups)
                closeGroups(level);
        }
        // Each opened level resets its aggregates and its line count, and may begin a kept group.
        for (size_t i = level; i < groups; ++i) {
            CompiledBand &gh = *b.groupHeaders[i];
            groupValues[i] = values[i];
            resetScope(Scope::Group, gh.band, -1);
            line_ = 0;
            if (gh.band->keepTogether() && keepLevel_ < 0) {
                // The group is laid out aside and placed whole.
                emit(pending, true);
                keepLevel_ = int(i);
            }
            Instance h = generate(gh, false);
            h.newPageBefore = gh.band->startNewPage();
            if (gh.band->reprintOnNewPage()) {
                h.action = Action::PushReprint;
                h.reprintKey = int(i) + 1;
            }
            pending.push_back(std::move(h));
        }

        bool skip = false;
        // With printIfDetailEmpty off, a master whose detail sources all have no records is
        // skipped; its pending headers wait for the next printed record.
        if (!master.band->printIfDetailEmpty() && !b.details.empty()) {
            skip = true;
            for (CompiledBand *d : b.details) {
                ReportDataSource *ds = sources_[size_t(d->source)].src;
                ds->first();
                if (!ds->eof())
                    skip = false;
            }
        }
        // Many records can go into one page (or none): the host may stop
        // between records too.
        if (e_.cancelCheck_ && (++records_ & 255) == 0 && e_.cancelCheck_())
            throw ReportError(ReportError::Code::Cancelled, engineText(EngineText::Cancelled));
        if (!skip) {
            ++line_;
            ++lineThrough_;
            // Pending headers travel with the row, and with keep, so that headers never end a page
            // without their first row.
            Instance row = generate(master, true);
            row.newPageBefore = master.band->startNewPage();
            const bool withHeaders = !pending.empty();
            std::vector<Instance> chunk = std::move(pending);
            pending.clear();
            chunk.push_back(std::move(row));
            const qint64 masterLine = line_;
            // A master kept together takes all its detail rows into the same chunk; otherwise each
            // detail row is placed on its own.
            if (master.band->keepTogether()) {
                for (CompiledBand *d : b.details) {
                    ReportDataSource *ds = sources_[size_t(d->source)].src;
                    line_ = 0;
                    for (ds->first(); !ds->eof(); ds->next()) {
                        ++line_;
                        chunk.push_back(generate(*d, true));
                    }
                }
                emit(chunk, true);
            } else {
                emit(chunk, withHeaders);
                for (CompiledBand *d : b.details) {
                    ReportDataSource *ds = sources_[size_t(d->source)].src;
                    line_ = 0;
                    for (ds->first(); !ds->eof(); ds->next()) {
                        ++line_;
                        std::vector<Instance> one;
                        one.push_back(generate(*d, true));
                        emit(one, false);
                    }
                }
            }
            // Detail loops reuse line_, so the master's count is put back afterwards.
            line_ = masterLine;
        }
        // Taken after each record, so that when the group changes the snapshot still holds the
        // record that closed it.
        if (snapshots)
            takeSnapshot(master.source);
        first = false;
        advance();
    }
    // At the end of data every open group closes, using the last record's snapshot.
    closeGroups(0);
    if (keepLevel_ >= 0) {
        keepLevel_ = -1;
        std::vector<Instance> buffered = std::move(keepBuffer_);
        keepBuffer_.clear();
        placeChunk(buffered, true);
    }
    std::vector<Instance> tail;
    // The block footer also sees the last record through the snapshot.
    if (b.footer) {
        setSnapshot(master.source, snapshots);
        tail.push_back(generate(*b.footer, false));
        setSnapshot(master.source, false);
    }
    // A pop with key 0 drops every reprint of this block, the header included.
    Instance pop;
    pop.marker = true;
    pop.action = Action::PopReprint;
    pop.reprintKey = 0;
    tail.push_back(std::move(pop));
    emit(tail, false);
}

// Lays out one template page: title, column headers, each block, summaries, then the last footers.
void Preparer::runSection(Section &s)
{
    section_ = &s;
    reprints_.clear();
    summaryPart_ = false;
    // The report title comes first on its page, the column titles under it.
    const int firstPage = pageNo_ + 1;
    newPage(s.titles.empty());
    for (CompiledBand *cb : s.titles) {
        std::vector<Instance> chunk;
        chunk.push_back(generate(*cb, false));
        placeChunk(chunk, false);
    }
    // If the title left the first page unbroken, the column headers follow it when they fit, and
    // otherwise on a new page, where newPage places them; if the title ran onto later pages,
    // newPage has already placed them.
    if (!s.titles.empty() && pageNo_ == firstPage) {
        double headers = 0;
        for (const CompiledBand *cb : s.columnHeaders)
            headers += cb->band->height();
        if (headers > remaining() + Eps)
            newPage();
        else
            putColumnHeaders();
    }
    for (size_t i = 0; i < s.blocks.size(); ++i)
        runBlock(s.blocks[i], int(i));
    // From here on, new pages carry no column headers; each summary keeps together.
    summaryPart_ = true;
    for (CompiledBand *cb : s.summaries) {
        std::vector<Instance> chunk;
        chunk.push_back(generate(*cb, false));
        placeChunk(chunk, true);
    }
    // The last page gets the footers marked for it; clearing page_ keeps the next section's first
    // newPage from finishing this page again.
    finishPage(true);
    summaryPart_ = false;
    page_ = nullptr;
}

// Begins every source, compiles, and lays out the sections once or twice; the result of the last
// pass is returned.
PreparedReport Preparer::run(bool layout)
{
    // The sources are opened and positioned for the whole preparation and
    // given back on every path.
    struct SourceGuard {
        std::vector<ReportDataSource *> started;
        ~SourceGuard()
        {
            // Each source that began is ended on every path, exceptions included; errors while
            // ending are swallowed. A source whose begin throws is not in the list.
            for (ReportDataSource *s : started) {
                try {
                    s->endReport();
                } catch (...) {
                }
            }
        }
    } guard;
    for (ReportDataSource *s : e_.sources_) {
        s->beginReport();
        guard.started.push_back(s);
    }
    compile();
    if (!layout)
        return {};
    started_ = QDateTime::currentDateTime();
    // Milliseconds are dropped, so Date, Time and Now show the same value in both passes and on
    // every record.
    started_.setTime(QTime(started_.time().hour(), started_.time().minute(), started_.time().second()));
    // Two passes only when TotalPages is read; the second sees the first pass's count.
    const int passes = usesTotalPages_ ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // Every run state is reset for the pass: document, page number, aggregates, snapshots,
        // object caches, keep buffer and picture cache.
        doc_ = PreparedReport();
        doc_.setName(e_.report_.name());
        pageNo_ = 0;
        lineThrough_ = 0;
        for (AggSlot &s : slots_)
            s.reset();
        for (Source &s : sources_) {
            s.snapshotOn = false;
            s.snapValues.clear();
            s.snapTexts.clear();
        }
        for (auto &cb : bands_) {
            for (CompiledObject &co : cb->objects) {
                co.cached = false;
                co.font = -1;
            }
        }
        keepLevel_ = -1;
        keepBuffer_.clear();
        pictures_.clear();
        for (Section &s : sections_)
            runSection(s);
        // The count the next pass shows as TotalPages.
        totalPages_ = pageNo_;
    }
    return std::move(doc_);
}

// ---- ReportEngine -----------------------------------------------------------------

ReportEngine::ReportEngine(const Report &report) : report_(report) {}

ReportEngine::~ReportEngine() = default;

// A source with the same name (case-insensitive) is replaced in place, keeping its position and
// index; otherwise it is appended. The engine does not take ownership here.
void ReportEngine::addDataSource(ReportDataSource *source)
{
    for (auto &s : sources_) {
        if (s->name().compare(source->name(), Qt::CaseInsensitive) == 0) {
            s = source;
            return;
        }
    }
    sources_.push_back(source);
}

// Registers the source and keeps ownership; a source it replaces stays alive in owned_.
void ReportEngine::addDataSource(std::unique_ptr<ReportDataSource> source)
{
    addDataSource(source.get());
    owned_.push_back(std::move(source));
}

// Case-insensitive; nullptr when no source has that name.
ReportDataSource *ReportEngine::dataSource(const QString &name) const
{
    for (ReportDataSource *s : sources_) {
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    return nullptr;
}

// Case-insensitive: setting an existing name replaces its value and keeps its position.
void ReportEngine::setVariable(const QString &name, const QVariant &value)
{
    for (auto &v : variables_) {
        if (v.first.compare(name, Qt::CaseInsensitive) == 0) {
            v.second = value;
            return;
        }
    }
    variables_.append({name, value});
}

void ReportEngine::clearVariables()
{
    variables_.clear();
}

// Compiles the template against the current sources and variables, throwing on template and
// expression errors; the sources are still begun and ended.
void ReportEngine::check()
{
    Preparer p(*this);
    p.run(false);
}

// Each call prepares from scratch with a new preparer.
PreparedReport ReportEngine::prepare()
{
    Preparer p(*this);
    return p.run(true);
}

} // namespace tdv::report
