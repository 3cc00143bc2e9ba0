/*
 * Plain value types for layout and hit testing. Nothing is normalised, so a rectangle may have its
 * edges reversed, and empty() reports that as well as zero size.
 */
#pragma once
// Rectangles and points in pixels, edges as the window layouts give them: right and bottom lie
// just outside the rectangle.
#include <algorithm>
#include <cstdint>

struct UiPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const UiPoint&, const UiPoint&) = default;
};

struct UiRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    // Left and top edges count as inside, right and bottom do not, so a point on the border of two
    // adjoining rectangles belongs to just one.
    bool contains(UiPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool contains(const UiRect& r) const {
        return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
    }
    // Touching edges do not count: 0 to 10 and 10 to 20 share no pixel.
    bool intersects(const UiRect& r) const {
        return std::max(left, r.left) < std::min(right, r.right) && std::max(top, r.top) < std::min(bottom, r.bottom);
    }
    UiRect inset(std::int32_t dx, std::int32_t dy) const { return {left + dx, top + dy, right - dx, bottom - dy}; }
    // Without overlap the edges come out reversed: 0 to 10 with 20 to 30 gives left 20, right 10.
    // Check empty() before using the size.
    UiRect intersected(const UiRect& r) const {
        return {std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
    }
    UiRect moved(std::int32_t dx, std::int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    static UiRect fromSize(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) { return {x, y, x + w, y + h}; }
    friend bool operator==(const UiRect&, const UiRect&) = default;
};
