#pragma once
// Shared pieces of the restore-point tests: a temporary home per test, descriptions written
// field by field, and a sharing server that records what it was asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/archive/Archive.h"
#include "common/archive/ArchiveEncoding.h"
#include "common/archive/AtomicArchiveFile.h"
#include "common/records/SyncPair.h"
#include "engine/restore/IRestoreServer.h"
#include "engine/restore/RestoreArchive.h"
#include "engine/restore/RestorePoint.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

namespace restoretest {

using testenv::u16;
using testenv::u8;

// The registry lock is opened once per process, in the runtime folder of that moment; it
// must outlive the per-test homes.
class LockFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A child process of a test shares its parent's runtime folder instead.
        if (std::getenv("RESTORE_CHILD_ADDS")) return;
        testenv::ScopedEnv env({{"XDG_RUNTIME_DIR", dir_.path()}});
        ASSERT_EQ(CRestorePoint::createRegistryMutex(), S_OK);
    }

private:
    testenv::TempDir dir_;
};

inline ::testing::Environment* const kLockFolderEnvironment =
    ::testing::AddGlobalTestEnvironment(new LockFolderEnvironment);

// Fields of a description file as the tests write them, whatever they say.
struct Description {
    std::int64_t creationTime = 0;
    std::uint64_t localBytes = 0;
    std::uint64_t remoteBytes = 0;
    std::u16string relativeName;
    std::u16string remotePath;
    std::uint32_t pairCount = 0;
    std::uint32_t fileCount = 0;
    std::u16string folderPath;
    SyncPairList pairs;
};

inline void writeDescription(const std::string& path, const Description& d,
                             std::u16string_view header = CRestorePoint::kHeader) {
    CAtomicArchiveFile file;
    ASSERT_EQ(file.open(u16(path)), S_OK);
    CArchive ar(file, CArchive::store);
    archiveWriteString(ar, header);
    archiveWriteTime(ar, d.creationTime);
    archiveWriteInt64(ar, d.localBytes);
    archiveWriteInt64(ar, d.remoteBytes);
    archiveWriteString(ar, d.relativeName);
    archiveWriteString(ar, d.remotePath);
    ar << d.pairCount << d.fileCount;
    archiveWriteString(ar, d.folderPath);
    archiveWritePairList(ar, d.pairs);
    ar.Close();
    file.commit();
}

inline std::string restoreRoot() {
    std::u16string root;
    EXPECT_EQ(CRestorePoint::getRestoreRoot(root), S_OK);
    return u8(root);
}

inline std::string remainFolder() {
    std::u16string folder;
    EXPECT_EQ(CRestorePoint::getRemainFolder(folder), S_OK);
    return u8(folder);
}

inline std::uint64_t currentSize() {
    std::uint64_t bytes = 0;
    CRestorePoint::getCurrentSize(bytes);
    return bytes;
}

inline _DUVA_TASK_DATA taskNumbered(std::uint32_t taskNo) {
    _DUVA_TASK_DATA task;
    task.taskNo = taskNo;
    return task;
}

// A server that answers from its members and records every request.
class FakeServer : public IRestoreServer {
public:
    std::u16string root = u"/srv/RestorePoint/PC1/ann";
    HRESULT rootResult = S_OK;
    HRESULT createResult = S_OK;
    HRESULT deleteResult = S_OK;
    HRESULT sizeResult = S_OK;
    HRESULT checkResult = S_OK;
    HRESULT listResult = S_OK;
    std::vector<std::u16string> existing;  // server folders that exist

    std::vector<std::u16string> created;
    std::vector<std::u16string> deleted;
    std::vector<std::pair<std::uint64_t, std::int32_t>> sizeReports;
    std::vector<std::u16string> checked;
    std::vector<std::u16string> listed;

    HRESULT getRestoreRoot(std::u16string& path) override {
        if (rootResult == S_OK) path = root;
        return rootResult;
    }
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) override {
        EXPECT_EQ(dataType, 1);
        EXPECT_EQ(item.kind, 0);
        if (createResult == S_OK) created.push_back(item.fullPath);
        return createResult;
    }
    HRESULT deleteRecusiveFileFolder(const std::u16string& path) override {
        if (deleteResult == S_OK) deleted.push_back(path);
        return deleteResult;
    }
    HRESULT addRestoreSize(std::uint64_t bytes, std::int32_t subtract) override {
        if (sizeResult == S_OK) sizeReports.emplace_back(bytes, subtract);
        return sizeResult;
    }
    HRESULT checkRestorePointExist(const std::u16string& path, std::int32_t& exists) override {
        checked.push_back(path);
        exists = 0;
        for (const auto& e : existing)
            if (e == path) exists = 1;
        return checkResult;
    }
    // The last names of the existing folders right below `path`.
    HRESULT getSubFolders(const std::u16string& path, std::vector<std::u16string>& names) override {
        listed.push_back(path);
        if (listResult != S_OK) return listResult;
        for (const auto& e : existing)
            if (e.size() > path.size() + 1 && e.compare(0, path.size(), path) == 0 && e[path.size()] == u'/' &&
                e.find(u'/', path.size() + 1) == std::u16string::npos)
                names.push_back(e.substr(path.size() + 1));
        return S_OK;
    }
};

} // namespace restoretest
