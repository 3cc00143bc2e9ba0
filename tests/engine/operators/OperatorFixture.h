#pragma once
// An in-memory data access, a label table and helpers that build item trees, for the operator
// tests. Times are whole seconds after a fixed base unless a test adds fractions.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ResultCodes.h"
#include "common/records/TaskContext.h"
#include "dataio/DataIO.h"
#include "engine/operators/DataAccessFactory.h"
#include "engine/operators/FileTaskOperator.h"
#include "engine/operators/UIStringSource.h"
#include "support/TestEnv.h"

namespace optest {

// Listings by folder path; a folder without a listing fails like a missing one.
class FakeDataIO : public CDataIO {
public:
    std::map<std::u16string, SyncItemList> listings;
    std::map<std::u16string, HRESULT> results;   // returned after the listing was handed out
    std::vector<std::u16string> listed;
    std::vector<bool> attributesNeeded;   // each setFileAttributesNeeded
    int cancelEnums = 0;
    int cancelCopies = 0;
    std::function<void(const std::u16string&)> onList;   // runs at the start of a listing
    std::function<void()> onCancelEnum;

    HRESULT getItemList(std::u16string path, std::list<_DUVA_SYNC_ITEM>& items) override {
        listed.push_back(path);
        if (onList) onList(path);
        auto it = listings.find(path);
        if (it == listings.end()) return E_PATH_NOT_FOUND;
        items = it->second;
        auto r = results.find(path);
        return r == results.end() ? S_OK : r->second;
    }
    void setFileAttributesNeeded(bool needed) override { attributesNeeded.push_back(needed); }
    HRESULT cancelEnum() override {
        ++cancelEnums;
        if (onCancelEnum) onCancelEnum();
        return S_OK;
    }
    HRESULT cancelCopy() override {
        ++cancelCopies;
        return S_OK;
    }
};

// Hands out one fake per operator and keeps an eye on it.
class FakeFactory : public IDataAccessFactory {
public:
    FakeDataIO* last = nullptr;
    std::function<void(FakeDataIO&)> prepare;

    HRESULT createFileAccess(std::uint32_t, CConnectionManager*, std::unique_ptr<CDataIO>& out) override {
        auto fake = std::make_unique<FakeDataIO>();
        if (prepare) prepare(*fake);
        last = fake.get();
        out = std::move(fake);
        return S_OK;
    }
};

// The "LOG" section as the English file has it.
class LabelTable : public IUIStringSource {
public:
    std::map<std::u16string, std::u16string> values = {
        {u"LOG_SYNC_SUCCESS", u"Successful"},     {u"LOG_SYNC_FAILED", u"Failed"},
        {u"LOG_SYNC_CREATE1", u"Create File"},    {u"LOG_SYNC_CREATE2", u"Create Directory"},
        {u"LOG_SYNC_CREATE3", u"Import Email"},   {u"LOG_SYNC_DELETE1", u"Delete File"},
        {u"LOG_SYNC_DELETE2", u"Delete Directory"}, {u"LOG_SYNC_DELETE3", u"Delete Email"},
        {u"LOG_SYNC_OVERWRITE", u"Overwrite File"}, {u"LOG_SUM_SKIP", u"Skipped"},
        {u"LOG_SYNC_LINK", u"Folder Link"},
    };
    std::vector<std::u16string> reads;

    HRESULT readString(std::u16string_view section, std::u16string_view key, std::u16string& text) override {
        reads.emplace_back(key);
        if (section != u"LOG") return E_FAIL;
        auto it = values.find(std::u16string(key));
        if (it == values.end()) return E_FAIL;
        text = it->second;
        return S_OK;
    }
};

// Pairing never talks to the main window; any non-null address stands in for it.
inline CInterface* someWindow() {
    static int token;
    return reinterpret_cast<CInterface*>(&token);
}

// 2012-06-01 10:00:00 UTC, plus whole seconds and 100-ns ticks.
inline KVFILETIME at(std::int64_t seconds, std::uint64_t ticks = 0) {
    const std::uint64_t base = kFileTimeUnixEpoch + 1338544800ull * 10000000ull;
    return KVFILETIME::fromTicks(base + static_cast<std::uint64_t>(seconds * 10000000) + ticks);
}

inline _DUVA_SYNC_ITEM fileItem(const std::u16string& root, const std::u16string& rel, std::uint64_t size = 0,
                                KVFILETIME time = at(0), std::uint32_t attributes = 0) {
    _DUVA_SYNC_ITEM it;
    it.relativePath = rel;
    it.fullPath = root + u"/" + rel;
    auto slash = rel.rfind(u'/');
    it.name = slash == std::u16string::npos ? rel : rel.substr(slash + 1);
    it.size = size;
    it.time = time;
    it.attributes = attributes;
    return it;
}

inline _DUVA_SYNC_ITEM folderItem(const std::u16string& root, const std::u16string& rel,
                                  std::list<_DUVA_SYNC_ITEM> children = {}, std::uint32_t attributes = 0) {
    _DUVA_SYNC_ITEM it = fileItem(root, rel, 0, defaultFileTime(), attributes | FILE_ATTRIBUTE_DIRECTORY);
    it.kind = 1;
    it.children = std::move(children);
    return it;
}

// A task between /f1 and /f2 whose filter leaves out hidden items.
inline _DUVA_TASK_DATA fileTask(std::uint32_t direction, std::uint32_t useDefaults = 0, std::uint32_t deleteRedundant = 0,
                                std::uint32_t overwriteNewer = 0) {
    _DUVA_TASK_DATA t;
    t.taskName = u"T";
    t.folder1 = u"/f1";
    t.folder2 = u"/f2";
    t.direction = direction;
    t.dataType = DATA_TYPE_FILE;
    t.transferType = TRANSFER_TYPE_LOCAL;
    t.folder1Kind = t.folder2Kind = kFolderKindNone;
    t.useDefaultActions = useDefaults;
    t.deleteRedundant = deleteRedundant;
    t.overwriteNewer = overwriteNewer;
    t.options.attributeFilterOn = 1;
    t.options.attributeMask = TASK_ATTRIB_HIDDEN;
    return t;
}

// An operator over the fake, the walks reachable for tests that step in between pairs.
class TestOperator : public CFileTaskOperator {
public:
    explicit TestOperator(const FileOperatorSeams& seams) : CFileTaskOperator(someWindow(), 1, nullptr, nullptr, seams) {}

    // Called before each decision; a test may stop the operator here.
    std::function<void(const _DUVA_SYNC_PAIR&)> beforeDecision;

protected:
    HRESULT _fillCreateInfo(_DUVA_SYNC_ITEM& item, _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context,
                            std::int32_t fromFolder2) override {
        if (beforeDecision) beforeDecision(pair);
        return CFileTaskOperator::_fillCreateInfo(item, pair, context, fromFolder2);
    }
};

// Central European rules, so that local seconds are the same everywhere the tests run.
class OperatorTest : public ::testing::Test {
protected:
    OperatorTest() {
        tzset();
        CPairIdCounter::reset();
    }
    ~OperatorTest() override {
        op_.reset();
        tz_.reset();
        tzset();
    }

    // Lists the two folders and pairs them.
    HRESULT run(const _DUVA_TASK_DATA& task, SyncItemList items1, SyncItemList items2) {
        factory_.prepare = [&](FakeDataIO& io) {
            io.listings[task.folder1] = items1;
            io.listings[task.folder2] = items2;
        };
        op_ = std::make_unique<TestOperator>(FileOperatorSeams{&factory_, &labels_});
        context_ = _DUVA_TASK_CONTEXT{};
        context_.task = task;
        return op_->compareItemList(context_);
    }

    std::unique_ptr<testenv::ScopedEnv> tz_ = std::make_unique<testenv::ScopedEnv>(
        std::map<std::string, std::optional<std::string>>{{"TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3")}});
    FakeFactory factory_;
    LabelTable labels_;
    std::unique_ptr<TestOperator> op_;
    _DUVA_TASK_CONTEXT context_;
};

// Counters in a compact form for tables: planned creates, deletes, folder creates, folder
// deletes, overwrites, clashes, nothing to do, delete and overwrite questions, bytes.
struct Planned {
    std::uint32_t creates = 0, deletes = 0, folderCreates = 0, folderDeletes = 0, overwrites = 0, clashes = 0,
                  nothing = 0, deleteQuestions = 0, overwriteQuestions = 0;
    std::uint64_t toCopy = 0, toReplace1 = 0, toReplace2 = 0;

    _DUVA_TASK_COUNTERS counters() const {
        _DUVA_TASK_COUNTERS c;
        c.plannedCreates = creates;
        c.plannedDeletes = deletes;
        c.plannedFolderCreates = folderCreates;
        c.plannedFolderDeletes = folderDeletes;
        c.plannedOverwrites = overwrites;
        c.plannedClashes = clashes;
        c.nothingToDo = nothing;
        c.deleteQuestionsLeft = deleteQuestions;
        c.overwriteQuestionsLeft = overwriteQuestions;
        // Folders are operations too, and so is a clash, which fails.
        c.plannedTotal = creates + deletes + overwrites + folderCreates + folderDeletes + clashes;
        c.bytesToCopy = toCopy;
        c.bytesToReplace1 = toReplace1;
        c.bytesToReplace2 = toReplace2;
        return c;
    }
};

inline std::string describe(const _DUVA_TASK_COUNTERS& c) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "creates %u deletes %u fcreates %u fdeletes %u overwrites %u clashes %u nothing %u dq %u oq %u "
                  "total %u copy %llu repl1 %llu repl2 %llu",
                  c.plannedCreates, c.plannedDeletes, c.plannedFolderCreates, c.plannedFolderDeletes,
                  c.plannedOverwrites, c.plannedClashes, c.nothingToDo, c.deleteQuestionsLeft, c.overwriteQuestionsLeft, c.plannedTotal,
                  static_cast<unsigned long long>(c.bytesToCopy), static_cast<unsigned long long>(c.bytesToReplace1),
                  static_cast<unsigned long long>(c.bytesToReplace2));
    return buf;
}

inline std::string utf8(const std::u16string& s) {
    std::string r;
    for (char16_t c : s) r += c < 0x80 ? static_cast<char>(c) : '?';
    return r;
}

} // namespace optest
