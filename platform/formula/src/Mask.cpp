/*
 * Matches a text against a file-name mask without regard to case. compile turns the mask into a
 * list of elements and folds literals and set bounds to upper case. matchesMask then upper-cases
 * the text and walks both lists with one index each, going back to the latest "*" when a character
 * does not match.
 */
#include "Mask.h"

#include <vector>

namespace tdv::formula::detail {

namespace {

// One compiled mask character or bracket set; only the fields that belong to its kind are read.
struct Element {
    enum Kind { Literal, AnyOne, AnyRun, Set } kind = Literal;
    QChar literal;
    bool negated = false;
    std::vector<std::pair<QChar, QChar>> ranges;
};

QChar fold(QChar c)
{
    return c.toUpper();
}

bool compile(const QString &mask, std::vector<Element> &out)
{
    for (int i = 0; i < mask.size(); ++i) {
        Element e;
        const QChar c = mask[i];
        if (c == QLatin1Char('*')) {
            e.kind = Element::AnyRun;
            // A run of "*" collapses into one element, so "a**b" compiles the same as "a*b".
            if (!out.empty() && out.back().kind == Element::AnyRun)
                continue;
        } else if (c == QLatin1Char('?')) {
            e.kind = Element::AnyOne;
        } else if (c == QLatin1Char('[')) {
            e.kind = Element::Set;
            int j = i + 1;
            if (j < mask.size() && mask[j] == QLatin1Char('!')) {
                e.negated = true;
                ++j;
            }
            bool closed = false;
            while (j < mask.size()) {
                if (mask[j] == QLatin1Char(']')) {
                    closed = true;
                    break;
                }
                QChar from = fold(mask[j]);
                QChar to = from;
                // A "-" just before "]" is taken as a member, not a range, so "[a-]" holds "A" and
                // "-".
                if (j + 2 < mask.size() && mask[j + 1] == QLatin1Char('-') &&
                    mask[j + 2] != QLatin1Char(']')) {
                    to = fold(mask[j + 2]);
                    j += 2;
                }
                e.ranges.emplace_back(from, to);
                ++j;
            }
            if (!closed)
                return false;
            // Leaves i on the "]", and the loop increment steps past it; "[]" is an empty set that
            // matches nothing, and "[!]" matches any one character.
            i = j;
        } else {
            e.literal = fold(c);
        }
        out.push_back(std::move(e));
    }
    return true;
}

bool matchOne(const Element &e, QChar c)
{
    switch (e.kind) {
    case Element::Literal:
        return e.literal == c;
    case Element::AnyOne:
        return true;
    case Element::Set: {
        bool in = false;
        for (const auto &r : e.ranges) {
            if (c >= r.first && c <= r.second) {
                in = true;
                break;
            }
        }
        // Comparing with negated turns membership into its opposite for "[!...]".
        return in != e.negated;
    }
    case Element::AnyRun:
        break;
    }
    return false;
}

} // namespace

bool matchesMask(const QString &input, const QString &mask, bool &valid)
{
    std::vector<Element> elements;
    valid = compile(mask, elements);
    if (!valid)
        return false;
    const QString text = input.toUpper();
    // Greedy match with back-tracking to the last "*": linear memory, no
    // exponential blow-up.
    size_t p = 0;
    int t = 0;
    size_t starP = size_t(-1);
    int starT = -1;
    // Example: text "ABXC" against mask "A*C". A matches; "*" records p 1 and t 1; C fails on B
    // and then on X, each time retrying one text character later; then C matches and both lists
    // end.
    while (t < text.size()) {
        if (p < elements.size() && elements[p].kind == Element::AnyRun) {
            starP = p++;
            starT = t;
        } else if (p < elements.size() && matchOne(elements[p], text[t])) {
            ++p;
            ++t;
        } else if (starP != size_t(-1)) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "abc*" accepts "abc".
    while (p < elements.size() && elements[p].kind == Element::AnyRun)
        ++p;
    return p == elements.size();
}

} // namespace tdv::formula::detail
