#pragma once
// The task dialog's check of a task's two folders, as Linux names folders: exact names, paths
// absolute and in the path module's plain form, links resolved before two folders are
// compared. The check gives the key of the first message and the field it concerns; the paths
// it passes come back in their plain form, as the task keeps them.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/MountTable.h"

struct TaskFolders {
    std::int32_t dataType = 1;        // 1 files, 2 mail
    std::int32_t transferType = 1;    // 1 local, 2 remote
    std::u16string folder1;
    std::u16string folder2;
};

struct FolderCheckResult {
    std::u16string_view errorKey;     // empty when the folders pass
    std::int32_t field = 0;           // 1 or 2: the folder the message is about (0: both)
    bool tooLong = false;             // a path too long to be put in its plain form was kept
    std::u16string folder1;           // the folders as the task keeps them
    std::u16string folder2;
};

// The longest path (in UTF-16 units) that is put in its plain form.
constexpr std::size_t kMaxFolderPathLength = 4095;

// In order: empty folders (FOLDEREMPTY1/2); a control character or two separators at the end
// (INVALIDPATH); a relative file path (INVALIDPATH); for file tasks Folder 1 an existing folder
// on this PC, neither in the remote form nor on a network file system (FOLDERNOTEXIST1), and a
// local Folder 2 an existing folder (FOLDERNOTEXIST2); the same folder twice (FOLDERSAME: file
// folders after resolving links, mail folders without regard to case); one local folder inside
// the other (FOLDERNESTED), which would copy a folder into itself on every run.
FolderCheckResult checkTaskFolders(const TaskFolders& folders, const platform::fs::MountTable& mounts);

// A path in the remote form or on a network file system of the mount table.
bool isNetworkFolder(std::u16string_view path, const platform::fs::MountTable& mounts);
