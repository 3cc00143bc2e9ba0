#pragma once
// Small helpers shared by the restore-point sources; not part of the store's interface.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"
#include "platform/handle/UniqueFd.h"

namespace restore_detail {

// The remote path's prefix "\\host" matches `hostPrefix` exactly (followed by its backslash).
bool isOfHost(std::u16string_view remotePath, std::u16string_view hostPrefix);
// The path with every link resolved; the system error when it cannot be.
HRESULT resolvePath(std::u16string_view path, std::u16string& resolved);
// A folder, created when missing (anything already there is fine).
HRESULT ensureFolder(std::u16string_view path);

// The lock a run holds on the point folder it fills, from making it until its description is
// written: a folder without a description whose lock nobody holds was left by a run that died.
HRESULT lockPointFolder(std::u16string_view folder, std::shared_ptr<platform::UniqueFd>& lock);
// Whether the point folder `name` of the task folder `taskFolder` may still be filled by a run:
// its lock is held or cannot be taken, or its description is there after all. When not, `lock`
// holds the folder's lock, so no run can take it meanwhile.
bool pointFolderInUse(int taskFolder, const std::string& name, platform::UniqueFd& lock);
// A point folder's name: the stamp's digits.
bool isStampName(std::u16string_view name);
// A failure that says there is nothing there.
bool isMissing(HRESULT hr);

} // namespace restore_detail
