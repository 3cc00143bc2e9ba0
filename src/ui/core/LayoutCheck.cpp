#include "ui/core/LayoutCheck.h"

namespace {

const LayoutItem* findItem(const LayoutSnapshot& s, std::int32_t id) {
    for (const LayoutItem& i : s.items)
        if (i.id == id) return &i;
    return nullptr;
}

std::string name(const LayoutSnapshot& s, std::int32_t id) {
    const LayoutItem* i = findItem(s, id);
    std::string n = i ? i->kind : std::string("control");
    return n + " " + std::to_string(id);
}

std::string rectText(const UiRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

} // namespace

std::string LayoutProblem::describe(const LayoutSnapshot& s) const {
    const LayoutItem* i = findItem(s, id);
    const std::string where = i ? " at " + rectText(i->rect) : std::string();
    switch (kind) {
    case Kind::OutsideClient:
        return name(s, id) + where + " lies outside the client area " + rectText(s.client);
    case Kind::Overlap:
        return name(s, id) + where + " overlaps " + name(s, other);
    case Kind::TextDoesNotFit:
        return name(s, id) + where + " does not show its whole text";
    case Kind::ElidedWithoutToolTip:
        return name(s, id) + where + " is cut without the whole text as its tooltip";
    }
    return {};
}

std::vector<LayoutProblem> checkLayout(const LayoutSnapshot& s) {
    std::vector<LayoutProblem> out;
    for (std::size_t a = 0; a < s.items.size(); ++a) {
        const LayoutItem& i = s.items[a];
        if (!i.visible) continue;
        if (!s.client.contains(i.rect)) out.push_back({LayoutProblem::Kind::OutsideClient, i.id});
        for (std::size_t b = a + 1; b < s.items.size(); ++b) {
            const LayoutItem& j = s.items[b];
            if (!j.visible || i.overlapAllowed || j.overlapAllowed) continue;
            if (i.rect.intersects(j.rect)) out.push_back({LayoutProblem::Kind::Overlap, i.id, j.id});
        }
        if (!i.elides && !i.textFits) out.push_back({LayoutProblem::Kind::TextDoesNotFit, i.id});
        if (i.elides && i.elided && !i.toolTipHasText) out.push_back({LayoutProblem::Kind::ElidedWithoutToolTip, i.id});
    }
    return out;
}
