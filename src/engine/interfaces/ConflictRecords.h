#pragma once
// The two conflict questions the engine asks a window before it deletes an item or
// overwrites a newer one. The engine fills a record; the window writes do-for-all and choice
// into it before it returns.
#include <cstdint>
#include <string>

struct _DUVA_DELETE_CONFLICT {
    std::u16string taskName;
    std::u16string path;            // full path of the item to delete
    std::uint64_t size = 0;
    std::int64_t time = 0;          // seconds since 1970
    std::int32_t doForAll = 0;      // answer: 1 = the choice holds for the task's remaining deletes
    std::int32_t questionsLeft = 0; // delete questions of the task not yet asked, this one included
    std::int32_t dataType = 0;      // 1 files, 2 mail
    std::int32_t choice = 0;        // answer: 1 delete, 0 skip (also when the dialog was closed)
    std::int32_t folder = 0;        // non-zero for a folder
};

struct _DUVA_OVERWRITE_CONFLICT {
    std::u16string taskName;
    std::int32_t bothWays = 0;      // 1 for a both-ways question
    std::u16string sourcePath;
    std::uint64_t sourceSize = 0;
    std::int64_t sourceTime = 0;
    std::u16string targetPath;      // the newer item that would be overwritten
    std::uint64_t targetSize = 0;
    std::int64_t targetTime = 0;
    std::int32_t doForAll = 0;
    std::int32_t questionsLeft = 0;
    std::int32_t choice = 0;        // answer: 0 skip, else overwrite; 2 with do-for-all overwrites the rest
};

// Choices a window writes.
enum : std::int32_t { CONFLICT_SKIP = 0, CONFLICT_DELETE = 1, CONFLICT_OVERWRITE = 2 };
