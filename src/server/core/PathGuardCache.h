#pragma once
// The path guard of one connection: the rule of guardPath (PathGuard.h), decided the same way,
// with the allowed places resolved once and kept, each with a descriptor of its folder (or of
// the deepest folder of it that is there), between requests.
//
// A kept place is checked again at every use: the path it was given as and the path it resolved
// to must both still lead to the folder kept (the same device and inode), and the names below
// that folder that were missing must still be missing; else every place is resolved anew
// (together, so that they are compared as one resolution). A request's path that lies below a
// kept place that is there, by either of its paths, is resolved below the kept folder in one
// step (no link on the way, every name a plain one, the last name no link): it then resolves
// to the place's resolved path and those names, as guardPath would find it. Any other path
// (a link on the way, "." or "..", a missing folder) is resolved by guardPath's own walk.
//
// Used by the connection's own thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/fs/RootFolder.h"
#include "server/core/PathGuard.h"

class PathGuardCache {
public:
    // A new request: each kept place is checked again at its first use in it.
    void beginRequest();
    // As resolveServerPath.
    HRESULT resolve(std::u16string_view path, std::u16string& resolved);
    // As guardPath.
    HRESULT guard(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                  GuardedPath& guarded);
    HRESULT guard(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                  std::u16string& resolved);
    // As guardPath for a path resolved already (by resolve()).
    HRESULT guardResolved(const std::u16string& candidate, const std::vector<std::u16string>& roots, PathUse use,
                          GuardedPath& guarded);
    // The resolved form of an allowed place (empty when it cannot be resolved).
    const std::u16string& resolvedRoot(const std::u16string& root);
    // As openGuardedParent: the folder that holds the path's last name, opened below its
    // root without a link on the way. The folder that resolve() opened for the same path in
    // this request is handed over, not opened again.
    HRESULT openParent(const GuardedPath& path, platform::UniqueFd& folder, std::u16string& name);

private:
    struct Place {
        std::u16string given;      // as the configuration or the server names it
        std::u16string resolved;   // empty: cannot be resolved
        // The deepest folder of `resolved` that is there, opened, and the names below it.
        platform::fs::RootFolder anchor;
        std::uint64_t device = 0, inode = 0;
        std::u16string anchorGiven;   // `given` less the missing names (empty: no such spelling)
        std::u16string anchorResolved;
        std::vector<std::string> missing;
        std::uint64_t checked = 0;   // the request in which it was last found valid
    };

    Place& place(const std::u16string& given);
    static void fill(Place& place);
    // Whether the place can be kept at all (resolved, its folder opened, its given path known).
    static bool kept(const Place& place);
    // Makes every one of the places current; false when one had moved (all were resolved anew).
    bool check(const std::vector<std::u16string>& roots);
    // Whether the place still leads where it led.
    static bool stillValid(const Place& place);
    // The same, checked once per request.
    bool current(Place& place);
    // The resolution below a kept place, when the path allows it; false: resolve the slow way.
    bool resolveBelow(std::u16string_view path, std::u16string& resolved);

    std::vector<Place> places_;
    std::uint64_t request_ = 1;
    // The folder of the last path resolveBelow found, its resolved path and the last name.
    platform::UniqueFd lastFolder_;
    std::u16string lastFolderPath_, lastName_;
};
