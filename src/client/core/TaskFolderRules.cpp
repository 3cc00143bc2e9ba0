/*
 * Checks a pair of folders in stages that build on one another: the raw text, the plain form of
 * local paths, the file system, and last the comparison of resolved paths. The first failure ends
 * the check and puts its key and field into the result. Mail pairs leave after the text stage and
 * never reach the file system. Resolved paths serve the comparison only; the caller gets the plain
 * forms.
 */
#include "client/core/TaskFolderRules.h"

#include <algorithm>

#include "common/records/TaskData.h"
#include "dataio/RemotePath.h"
#include "platform/fs/FileInfo.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace {

bool hasControlCharacter(std::u16string_view p) {
    return std::any_of(p.begin(), p.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

// One separator at the end is accepted: "/a/" passes, "/a//" does not, and neither does a bare
// "//".
bool endsWithTwo(std::u16string_view p, char16_t sep) {
    return p.size() >= 2 && p[p.size() - 1] == sep && p[p.size() - 2] == sep;
}

// The folder with its links resolved; the plain form when it cannot be resolved.
std::u16string resolved(const std::u16string& plain) {
    std::u16string real;
    return SUCCEEDED(platform::fs::resolvePath(plain, real)) ? real : plain;
}

FolderCheckResult failed(FolderCheckResult r, std::u16string_view key, std::int32_t field) {
    r.errorKey = key;
    r.field = field;
    return r;
}

} // namespace

bool isNetworkFolder(std::u16string_view path, const platform::fs::MountTable& mounts) {
    return remote_path::isRemote(path) || mounts.isOnNetwork(path);
}

FolderCheckResult checkTaskFolders(const TaskFolders& f, const platform::fs::MountTable& mounts) {
    FolderCheckResult r;
    r.folder1 = f.folder1;
    r.folder2 = f.folder2;
    if (f.folder1.empty()) return failed(r, u"DLG_TASKINFO_MSG_FOLDEREMPTY1", 1);
    if (f.folder2.empty()) return failed(r, u"DLG_TASKINFO_MSG_FOLDEREMPTY2", 2);

    const bool mail = f.dataType == static_cast<std::int32_t>(DATA_TYPE_EMAIL);
    const char16_t sep = mail ? u'\\' : platform::path::kSep;
    const std::u16string* paths[] = {&f.folder1, &f.folder2};
    for (std::int32_t field = 1; field <= 2; ++field) {
        const std::u16string& p = *paths[field - 1];
        if (hasControlCharacter(p) || endsWithTwo(p, sep)) return failed(r, u"DLG_TASKINFO_MSG_INVALIDPATH", field);
    }
    if (mail) {
        if (platform::equalsNoCase(f.folder1, f.folder2)) return failed(r, u"DLG_TASKINFO_MSG_FOLDERSAME", 0);
        return r;
    }

    std::u16string* plains[] = {&r.folder1, &r.folder2};
    for (std::int32_t field = 1; field <= 2; ++field) {
        const std::u16string& p = *paths[field - 1];
        // A remote path stays as typed, from the copy made at the start.
        if (remote_path::isRemote(p)) continue;
        // From 4096 units on, an absolute path is kept unnormalized and goes on to the checks
        // below. Calling front() is defined here because such a path cannot be empty.
        if (p.size() > kMaxFolderPathLength) {
            r.tooLong = true;
            if (p.front() != platform::path::kSep) return failed(r, u"DLG_TASKINFO_MSG_INVALIDPATH", field);
            continue;
        }
        if (!platform::path::normalize(p, *plains[field - 1])) return failed(r, u"DLG_TASKINFO_MSG_INVALIDPATH", field);
    }

    if (remote_path::isRemote(r.folder1) || !platform::fs::isFolder(r.folder1) || isNetworkFolder(r.folder1, mounts))
        return failed(r, u"DLG_TASKINFO_MSG_FOLDERNOTEXIST1", 1);
    const bool remote2 = remote_path::isRemote(r.folder2);
    // A remote transfer skips the existence test for Folder 2, but a path in local form still
    // takes part in the comparisons below.
    if (f.transferType != static_cast<std::int32_t>(TRANSFER_TYPE_REMOTE) && !platform::fs::isFolder(r.folder2))
        return failed(r, u"DLG_TASKINFO_MSG_FOLDERNOTEXIST2", 2);
    // A folder on the remote PC is never one of this PC's.
    if (remote2) return r;

    const std::u16string real1 = resolved(r.folder1);
    const std::u16string real2 = resolved(r.folder2);
    if (real1 == real2) return failed(r, u"DLG_TASKINFO_MSG_FOLDERSAME", 0);
    // Either folder may be the outer one, so both orders are tested: /a with /a/b fails just as
    // /a/b with /a does.
    if (platform::path::isInside(real1, real2) || platform::path::isInside(real2, real1))
        return failed(r, u"DLG_TASKINFO_MSG_FOLDERNESTED", 0);
    return r;
}
