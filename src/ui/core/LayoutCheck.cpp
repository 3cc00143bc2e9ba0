/*
 * Checks a snapshot of a laid-out dialog and returns its problems as plain ids and kinds, which
 * describe() later turns into sentences. checkLayout makes one pass over the visible items,
 * comparing each with the client area, with its siblings and with its own texts. A problem holds
 * no pointer into the snapshot, so describe() looks its controls up again by id and needs the same
 * snapshot to give the right numbers.
 */
#include "ui/core/LayoutCheck.h"

namespace {

const LayoutItem* findItem(const LayoutSnapshot& s, std::int32_t id) {
    for (const LayoutItem& i : s.items)
        if (i.id == id) return &i;
    return nullptr;
}

std::string name(const LayoutSnapshot& s, std::int32_t id) {
    const LayoutItem* i = findItem(s, id);
    // An id that is not in the snapshot still gets a readable name, such as "control 12".
    std::string n = i ? i->kind : std::string("control");
    return n + " " + std::to_string(id);
}

std::string rectText(const UiRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// What a neighbour occupies: its text where it shows one without a frame, else what it draws.
const UiRect& occupied(const LayoutItem& i) {
    // The order matters: ink wins over text when an item has both, and the full rectangle is used
    // only when both are empty.
    if (!i.textRect.empty() && i.inkRect.empty()) return i.textRect;
    return i.inkRect.empty() ? i.rect : i.inkRect;
}

// Side by side (their heights overlap) and nearer than `gap` across.
bool touches(const UiRect& text, const UiRect& other, std::int32_t gap) {
    // Edges that just meet do not count as side by side: a text ending at y 20 and a neighbour
    // starting at y 20 share no row.
    if (std::max(text.top, other.top) >= std::min(text.bottom, other.bottom)) return false;
    // Only the side where the neighbour lies gives a positive distance. With a text ending at x
    // 100, a neighbour starting at 103 gives 3, which touches at a gap of 4; one starting at 104
    // does not. Overlapping spans give a negative distance and so touch too.
    const std::int32_t across = std::max(other.left - text.right, text.left - other.right);
    return across < gap;
}

void checkTexts(const LayoutItem& i, std::vector<LayoutProblem>& out) {
    using K = LayoutProblem::Kind;
    for (std::size_t n = 0; n < i.texts.size(); ++n) {
        const LayoutText& t = i.texts[n];
        if (t.needed <= t.room) continue;
        const auto part = static_cast<std::int32_t>(n);
        // The chain reports at most one problem per text, the most basic first. A text needing 120
        // px in 100 that elides but may not be shortened gives TextElided, whatever its tooltip
        // holds.
        if (!t.elides)
            out.push_back({K::TextDoesNotFit, i.id, 0, part});
        else if (!t.mayBeElided)
            out.push_back({K::TextElided, i.id, 0, part});
        else if (!t.toolTipHasText)
            out.push_back({K::ElidedWithoutToolTip, i.id, 0, part});
    }
}

} // namespace

std::string LayoutProblem::describe(const LayoutSnapshot& s) const {
    const LayoutItem* i = findItem(s, id);
    const std::string where = i ? " at " + rectText(i->rect) : std::string();
    std::string subject = name(s, id) + where;
    // Guards the index, since part is -1 for the control's own text and the id may not be found in
    // this snapshot.
    if (i && part >= 0 && static_cast<std::size_t>(part) < i->texts.size()) {
        const LayoutText& t = i->texts[static_cast<std::size_t>(part)];
        subject = "the " + t.what + " of " + subject + " (" + std::to_string(t.needed) + " px in " +
                  std::to_string(t.room) + ")";
    }
    switch (kind) {
    case Kind::OutsideClient:
        return subject + " lies outside the client area " + rectText(s.client);
    case Kind::Overlap:
        return subject + " overlaps " + name(s, other);
    case Kind::TextDoesNotFit:
        return subject + " is cut without an ellipsis";
    case Kind::ElidedWithoutToolTip:
        return subject + " is cut without the whole text as its tooltip";
    case Kind::TextElided:
        return subject + " is shortened with an ellipsis but must show whole";
    case Kind::TextTouches:
        return "the text of " + subject + " " + rectText(i ? i->textRect : UiRect{}) + " is closer than " +
               std::to_string(s.minTextGap) + " px to " + name(s, other);
    }
    return {};
}

std::vector<LayoutProblem> checkLayout(const LayoutSnapshot& s) {
    using K = LayoutProblem::Kind;
    std::vector<LayoutProblem> out;
    for (std::size_t a = 0; a < s.items.size(); ++a) {
        const LayoutItem& i = s.items[a];
        if (!i.visible) continue;
        if (!s.client.contains(i.rect)) out.push_back({K::OutsideClient, i.id});
        // Starting after a reports each overlapping pair once, under the item that comes first.
        for (std::size_t b = a + 1; b < s.items.size(); ++b) {
            const LayoutItem& j = s.items[b];
            if (!j.visible || i.overlapAllowed || j.overlapAllowed) continue;
            if (i.rect.intersects(j.rect)) out.push_back({K::Overlap, i.id, j.id});
        }
        // textFits alone is not enough: an elided caption does not fit either, but it is judged by
        // its tooltip on the next line.
        if (!i.textFits && !i.elided) out.push_back({K::TextDoesNotFit, i.id});
        if (i.elided && !i.toolTipHasText) out.push_back({K::ElidedWithoutToolTip, i.id});
        checkTexts(i, out);
        if (i.textRect.empty() || i.overlapAllowed) continue;
        // Runs over all items, not just the later ones, because the test starts from a text
        // without a frame and its neighbour may have none to start from itself.
        for (std::size_t b = 0; b < s.items.size(); ++b) {
            const LayoutItem& j = s.items[b];
            // Intersecting rectangles already gave an Overlap above, so a second report for the
            // same pair is left out.
            if (b == a || !j.visible || j.overlapAllowed || i.rect.intersects(j.rect)) continue;
            // A pair of texts is told once, by the first of them.
            if (!j.textRect.empty() && b < a && touches(occupied(j), i.textRect, s.minTextGap)) continue;
            if (touches(i.textRect, occupied(j), s.minTextGap)) out.push_back({K::TextTouches, i.id, j.id});
        }
    }
    return out;
}
