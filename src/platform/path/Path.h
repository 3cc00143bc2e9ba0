#pragma once
// The one path module. File paths and relative names use '/'. Nobody splits paths by hand
// elsewhere. Names compare exactly, as Linux file systems compare them.
#include <string>
#include <string_view>
#include <vector>

namespace platform::path {

constexpr char16_t kSep = u'/';

// a + "/" + b, with exactly one separator between them; an empty side yields the other.
std::u16string join(std::u16string_view a, std::u16string_view b);
// The folder part: "/a/b" -> "/a", "/a" -> "/", "a" -> "". Trailing separators are ignored.
std::u16string parent(std::u16string_view p);
// The last component: "/a/b.txt" -> "b.txt"; "/" -> "".
std::u16string name(std::u16string_view p);
// The extension of the last component with its dot: "b.txt" -> ".txt", ".bashrc" -> "", "a." -> ".".
std::u16string extension(std::u16string_view p);
// The components, without empty ones.
std::vector<std::u16string> split(std::u16string_view p);
// Removes trailing separators (the root "/" stays).
std::u16string trimTrailing(std::u16string_view p);
// An absolute path in its plain form, by its text alone: repeated separators made one, "."
// components dropped, ".." taking away the component before it (never above the root), no
// trailing separator. False (and `out` untouched) for an empty or relative path.
bool normalize(std::u16string_view p, std::u16string& out);
// True when `inner` is `outer` or lies below it, by whole components ("/a/bc" is not in "/a/b").
bool isInside(std::u16string_view inner, std::u16string_view outer);
// `p` relative to `base` when it lies inside it ("" when equal); npos-like failure gives false.
bool relative(std::u16string_view p, std::u16string_view base, std::u16string& out);
// A relative name that stays inside whatever it is joined to: not empty, not absolute, no
// empty, "." or ".." component, no NUL.
bool isSafeRelative(std::u16string_view rel);
// The same for names whose components are joined by `sep` (mail folder paths use '\').
bool isSafeRelative(std::u16string_view rel, char16_t sep);
// A single plain name: not empty, no separator, not "." or "..", no NUL.
bool isPlainName(std::u16string_view name);

} // namespace platform::path
