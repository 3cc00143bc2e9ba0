/*
 * Answers size, index, suffix and ordering questions on a path held in two pieces as if they were
 * joined, and builds the joined string only where one is needed. The comparison operators all go
 * through the two compare methods, so equality and order depend on the text and not on where it is
 * split. Assigning text replaces both parts and leaves the folder part empty.
 */
#pragma once
// A path as an item holds it: the folder part (with its trailing separator), shared by every
// item of that folder, followed by the item's own part, which the item's name shares. Paths set
// from whole text keep it all in the own part. Reading gives the same text either way.
#include <algorithm>
#include <compare>
#include <string>
#include <string_view>

#include "common/records/SharedText.h"

class ItemPath {
public:
    ItemPath() noexcept = default;
    ItemPath(SharedText folder, SharedText own) noexcept : folder_(std::move(folder)), own_(std::move(own)) {}

    // The new text is copied before the old parts are released, so a view into this same path may
    // be assigned.
    ItemPath& operator=(std::u16string_view text) { return *this = ItemPath({}, SharedText(text)); }
    ItemPath& operator=(const std::u16string& text) { return *this = std::u16string_view(text); }
    ItemPath& operator=(const char16_t* text) { return *this = std::u16string_view(text); }
    ItemPath& operator=(const SharedText& own) noexcept { return *this = ItemPath({}, own); }

    const SharedText& folderPart() const noexcept { return folder_; }
    const SharedText& ownPart() const noexcept { return own_; }

    std::u16string str() const {
        std::u16string s;
        s.reserve(size());
        return s.append(folder_.view()).append(own_.view());
    }
    operator std::u16string() const { return str(); }

    bool empty() const noexcept { return folder_.empty() && own_.empty(); }
    void clear() noexcept { *this = ItemPath(); }
    bool ends_with(std::u16string_view end) const {
        // A suffix longer than the own part may reach back into the folder part, so only then are
        // the parts joined: "b/c" is found at the end of "a/b/" and "c".
        return own_.size() >= end.size() ? own_.view().ends_with(end) : str().ends_with(end);
    }
    std::size_t find(std::u16string_view what, std::size_t from = 0) const { return str().find(what, from); }
    std::size_t size() const noexcept { return folder_.size() + own_.size(); }
    std::size_t length() const noexcept { return size(); }
    char16_t operator[](std::size_t i) const noexcept {
        // `i` must be below size(). With "a/" and "b", index 2 reads own_[0].
        return i < folder_.size() ? folder_[i] : own_[i - folder_.size()];
    }
    // The path must not be empty, since SharedText::back() needs a text.
    char16_t back() const noexcept { return own_.empty() ? folder_.back() : own_.back(); }

    // Code unit by code unit, as std::u16string::compare, without joining the parts.
    int compare(std::u16string_view other) const noexcept {
        const std::u16string_view head = folder_.view();
        const std::size_t n = std::min(head.size(), other.size());
        // "a/" and "b" against "a/c": the first two units match, then "b" is compared with "c" and
        // the result is negative.
        if (int c = head.compare(0, n, other.substr(0, n))) return c;
        if (n < head.size()) return 1;   // `other` ended inside the folder part
        return own_.view().compare(other.substr(n));
    }
    int compare(const ItemPath& other) const noexcept {
        // Items of one folder usually share its text, which SharedText finds equal by pointer, so
        // the own parts decide.
        if (folder_ == other.folder_) return own_.compare(other.own_.view());
        // Walk both as two pieces each.
        std::u16string_view a[2] = {folder_.view(), own_.view()};
        std::u16string_view b[2] = {other.folder_.view(), other.own_.view()};
        int i = 0, j = 0;
        while (true) {
            while (i < 2 && a[i].empty()) ++i;
            while (j < 2 && b[j].empty()) ++j;
            // A side with no text left is a prefix of the other and sorts first; both ending
            // together gives 0.
            if (i == 2 || j == 2) return (i == 2 ? 0 : 1) - (j == 2 ? 0 : 1);
            // Compares as far as the shorter piece goes. "a/b" and "c" against "a/" and "bc" match
            // in three rounds: "a/", "b", "c".
            const std::size_t n = std::min(a[i].size(), b[j].size());
            if (int c = a[i].compare(0, n, b[j].substr(0, n))) return c;
            a[i].remove_prefix(n);
            b[j].remove_prefix(n);
        }
    }

    friend bool operator==(const ItemPath& a, const ItemPath& b) noexcept {
        // Differing lengths settle it without a walk through the text.
        return a.size() == b.size() && a.compare(b) == 0;
    }
    friend bool operator==(const ItemPath& a, std::u16string_view b) noexcept {
        return a.size() == b.size() && a.compare(b) == 0;
    }
    friend std::strong_ordering operator<=>(const ItemPath& a, const ItemPath& b) noexcept {
        return a.compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const ItemPath& a, std::u16string_view b) noexcept {
        return a.compare(b) <=> 0;
    }
    friend std::u16string operator+(const ItemPath& a, std::u16string_view b) { return a.str().append(b); }
    friend std::u16string operator+(std::u16string_view a, const ItemPath& b) {
        std::u16string s;
        s.reserve(a.size() + b.size());
        return s.append(a).append(b.folder_.view()).append(b.own_.view());
    }

private:
    SharedText folder_;
    SharedText own_;
};
