/*
 * Works on paths purely as text and never asks the file system, so links are not followed and
 * nothing has to exist. Trimming and splitting carry the rest: parent, name and relative drop
 * trailing separators first, extension builds on name, and normalize joins up again what split
 * yields.
 */
#include "platform/path/Path.h"

namespace platform::path {

std::u16string trimTrailing(std::u16string_view p) {
    while (p.size() > 1 && p.back() == kSep) p.remove_suffix(1);
    return std::u16string(p);
}

bool normalize(std::u16string_view p, std::u16string& out) {
    if (p.empty() || p[0] != kSep) return false;
    std::vector<std::u16string> kept;
    for (std::u16string& part : split(p)) {
        if (part == u".") continue;
        // "/a/./b/../c" keeps a and b, drops b again and adds c, giving "/a/c"; with nothing kept,
        // as in "/../a", the step up is ignored.
        if (part == u"..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::u16string result;
    for (const std::u16string& part : kept) {
        result += kSep;
        result += part;
    }
    out = result.empty() ? std::u16string(1, kSep) : std::move(result);
    return true;
}

std::u16string join(std::u16string_view a, std::u16string_view b) {
    if (a.empty()) return std::u16string(b);
    if (b.empty()) return std::u16string(a);
    std::u16string out(a);
    while (out.size() > 1 && out.back() == kSep) out.pop_back();
    std::size_t skip = 0;
    while (skip < b.size() && b[skip] == kSep) ++skip;
    // Only a root on the left still ends in a separator here, so "/" and "//b" give "/b", while
    // "a/" and "/b" give "a/b".
    if (out.back() != kSep) out += kSep;
    out.append(b.substr(skip));
    return out;
}

std::u16string parent(std::u16string_view p) {
    std::u16string t = trimTrailing(p);
    auto pos = t.rfind(kSep);
    if (pos == std::u16string::npos) return {};
    // The root has no parent: "/" gives an empty result, which can end a walk upwards.
    if (pos == 0) return t.size() > 1 ? u"/" : u"";
    return t.substr(0, pos);
}

std::u16string name(std::u16string_view p) {
    std::u16string t = trimTrailing(p);
    if (t == u"/") return {};
    auto pos = t.rfind(kSep);
    return pos == std::u16string::npos ? t : t.substr(pos + 1);
}

std::u16string extension(std::u16string_view p) {
    std::u16string n = name(p);
    auto pos = n.rfind(u'.');
    // A dot in front marks a hidden file, not an extension. The last dot counts, so "a.tar.gz"
    // gives ".gz".
    if (pos == std::u16string::npos || pos == 0) return {};
    return n.substr(pos);
}

std::vector<std::u16string> split(std::u16string_view p) {
    std::vector<std::u16string> out;
    std::size_t i = 0;
    while (i < p.size()) {
        auto next = p.find(kSep, i);
        if (next == std::u16string_view::npos) next = p.size();
        if (next > i) out.emplace_back(p.substr(i, next - i));
        i = next + 1;
    }
    return out;
}

bool relative(std::u16string_view p, std::u16string_view base, std::u16string& out) {
    std::u16string b = trimTrailing(base);
    std::u16string q = trimTrailing(p);
    if (q == b) {
        out.clear();
        return true;
    }
    // The root already ends in the separator that the test below expects right after the base, so
    // "/a" would be refused there.
    if (b == u"/") {
        if (q.empty() || q[0] != kSep) return false;
        out = q.substr(1);
        return true;
    }
    // With base "/a/b", "/a/bc" passes the prefix comparison but has "c" at index 4 and is
    // refused; "/a/b/c" has the separator there and gives "c".
    if (q.size() <= b.size() || q.compare(0, b.size(), b) != 0 || q[b.size()] != kSep) return false;
    out = q.substr(b.size() + 1);
    return true;
}

// Dots are not resolved, so both paths should be normalized first: as text, "/a/b/../c" lies
// inside "/a/b".
bool isInside(std::u16string_view inner, std::u16string_view outer) {
    std::u16string rel;
    return relative(inner, outer, rel);
}

bool isSafeRelative(std::u16string_view rel) { return isSafeRelative(rel, kSep); }

bool isSafeRelative(std::u16string_view rel, char16_t sep) {
    if (rel.empty() || rel[0] == sep) return false;
    if (rel.find(u'\0') != std::u16string_view::npos) return false;
    std::size_t i = 0;
    while (true) {
        auto next = rel.find(sep, i);
        std::u16string_view part = rel.substr(i, next == std::u16string_view::npos ? rel.size() - i : next - i);
        // A trailing separator leaves an empty last part, so "a/" is refused just like "a//b".
        if (part.empty() || part == u"." || part == u"..") return false;
        if (next == std::u16string_view::npos) return true;
        i = next + 1;
    }
}

bool isPlainName(std::u16string_view n) {
    return !n.empty() && n != u"." && n != u".." && n.find(kSep) == std::u16string_view::npos &&
           n.find(u'\0') == std::u16string_view::npos;
}

} // namespace platform::path
