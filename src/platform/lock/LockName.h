#pragma once
// Named-lock names and the files that stand for them. "Global\" names live in the machine-wide
// lock folder, "Local\" names and names without a prefix in the caller's runtime folder. The
// rest of the name is encoded injectively into file-name characters, so that no name can reach
// outside its folder and two names never share a file.
#include <string>
#include <string_view>
#include <vector>

namespace platform::lock {

enum class LockScope { User, Machine };

struct LockName {
    LockScope scope = LockScope::User;
    std::u16string rest;  // the name without its "Global\" or "Local\" prefix
};

LockName parseLockName(std::u16string_view name);

// Letters, digits, '_' and '-' stand for themselves; every other character becomes the
// bytes of its UTF-8 form as "%XX", a lone surrogate "~XXXX". The result uses only
// [A-Za-z0-9_%~-].
std::string encodeLockName(std::u16string_view text);

// The encoded name cut into file-name-sized pieces: every piece but the last names a folder
// and ends in '+', which the encoding never produces; the last is the stem of the lock files.
std::vector<std::string> lockPathComponents(std::u16string_view rest);

// Longest piece of an encoded name in one path component (room left for a suffix).
constexpr std::size_t kLockNamePiece = 200;

} // namespace platform::lock
