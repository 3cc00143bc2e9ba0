/*
 * Keeps task records as files on disk and as a table in memory, and checks the number of a new
 * task against the other task files. Initialization has to come first, since it sets the paths the
 * other methods build on. Loading fills the table from the folder and then corrects the counter;
 * adding, editing, renaming and removing change both the files and the table. Other processes
 * share the counter file, so initialization, adding and repair use it under a named mutex.
 */
#include "engine/taskstore/SyncTaskManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "common/archive/Archive.h"
#include "common/archive/ArchiveException.h"
#include "common/archive/ArchiveFile.h"
#include "common/archive/AtomicArchiveFile.h"
#include "common/log/DebugLog.h"
#include "common/settings/SettingsPath.h"
#include "engine/taskstore/SyncTask.h"
#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/Listing.h"
#include "platform/fs/RootFolder.h"
#include "platform/ini/IniFile.h"
#include "platform/lock/NamedMutex.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"

namespace {

constexpr std::u16string_view kTaskExt = u".tsk";
constexpr std::u16string_view kSnapshotExt = u".ssf";
constexpr std::u16string_view kCounterSection = u"TaskNo";
constexpr std::u16string_view kCounterKey = u"CurrentNo";

std::string utf8(std::u16string_view p) { return platform::toUtf8(p); }

// lstat looks at the entry itself, so a link to nowhere counts as existing. Any failure of the
// call counts as absent.
bool pathExists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// A read-only file becomes writable by its owner again. A link in its place is left as it is:
// what it points to is nobody's business of ours (the write that follows replaces the link).
void makeWritable(std::u16string_view p) {
    platform::fs::RootFolder folder;
    std::u16string name;
    std::uint32_t attributes = 0;
    // The conditions depend on their order: the attributes are read through the parent folder
    // opened first. A step that fails leaves the file alone without a word, and the write that
    // follows reports the trouble.
    if (SUCCEEDED(platform::fs::openParentOfPath(p, folder, name)) &&
        SUCCEEDED(platform::fs::getAttributes(folder, name, attributes)) && (attributes & platform::fs::kAttrReadOnly) &&
        !(attributes & platform::fs::kAttrReparsePoint))
        platform::fs::setAttributes(folder, name, attributes & ~platform::fs::kAttrReadOnly);
}

// Every process that reads and moves the task counter holds this lock meanwhile, so two adds
// never hand out one number.
constexpr std::u16string_view kCounterMutex = u"Local\\DVU_TaskNo_Exclusive_Object";

// Holds the counter's mutex for as long as the object lives. Check result() before touching the
// counter: after a failed create or wait the object exists but holds nothing. The wait has no time
// limit, so work done under the lock delays every other process that wants the counter.
class CounterLock {
public:
    CounterLock() {
        bool existed = false;
        std::uint32_t err = platform::lock::NamedMutex::create(kCounterMutex, false, mutex_, existed);
        if (err == 0) err = mutex_.wait(hold_, platform::lock::NamedMutex::kInfinite);
        hr_ = hresultFromWin32(err);
    }
    ~CounterLock() { hold_.release(); }
    CounterLock(const CounterLock&) = delete;
    CounterLock& operator=(const CounterLock&) = delete;
    HRESULT result() const { return hr_; }

private:
    platform::lock::NamedMutex mutex_;
    // Declared after the mutex so that it is destroyed before it.
    platform::lock::NamedMutex::Hold hold_;
    HRESULT hr_ = S_OK;
};

// A name that stays one file inside the task folder.
bool isSafeFileName(std::u16string_view name) {
    if (!platform::path::isPlainName(name)) return false;
    return std::none_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

bool endsWith(std::u16string_view s, std::u16string_view tail) {
    // The size test comes first because the subtraction is unsigned: for a 1-character name and a
    // 4-character tail, 1 - 4 would wrap to a huge position. The comparison is exact, so "A.TSK"
    // does not end with ".tsk".
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

CSyncTaskManager::~CSyncTaskManager() { clear(); }

bool CSyncTaskManager::isValidTaskName(std::u16string_view name) {
    // The length counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // uses two of them.
    if (name.empty() || name.size() > kMaxTaskNameLength) return false;
    if (name == u"." || name == u"..") return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\') return false;
    }
    return true;
}

// The extension is added to the whole name, dots included: "a.b" gives "a.b.tsk", and loading cuts
// the same four characters off again.
std::u16string CSyncTaskManager::taskFilePath(std::u16string_view name) const {
    return platform::path::join(taskFolder_, std::u16string(name) + std::u16string(kTaskExt));
}

std::u16string CSyncTaskManager::snapshotFilePath(std::u16string_view name) const {
    return platform::path::join(snapshotFolder_, std::u16string(name) + std::u16string(kSnapshotExt));
}

HRESULT CSyncTaskManager::initialize() {
    std::u16string settings;
    HRESULT hr = getDuvaSettingsPath(settings);
    RETURN_IF_FAILED(u" (CSyncTaskManager::initialize)", hr);
    taskFolder_ = platform::path::join(settings, u"Tasks");
    snapshotFolder_ = platform::path::join(settings, u"SnapShots");
    counterPath_ = platform::path::join(taskFolder_, u"TaskNo.ini");

    // Both folders have to exist before the counter file, which lies in the first of them, can be
    // created.
    for (const std::u16string* folder : {&taskFolder_, &snapshotFolder_}) {
        if (platform::createFolderTree(utf8(*folder), 0700) != 0)
            return LOG_FAILED(u" (CSyncTaskManager::initialize)", E_SETTINGS_CREATE_FOLDER);
    }

    std::string counter = utf8(counterPath_);
    if (!pathExists(counter)) {
        // O_EXCL makes the check and the creation one step. If another process creates the file
        // after the test above, errno is EEXIST and that file is used as it is.
        int fd = ::open(counter.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return LOG_FAILED(u" (CSyncTaskManager::initialize)", E_FAIL);
        if (fd >= 0) ::close(fd);
    }

    CounterLock lock;
    RETURN_IF_FAILED(u" (CSyncTaskManager::initialize)", lock.result());
    std::int32_t current = 0;
    // A newly created, empty file has no number, so a first run comes through here and starts at
    // 1. The lock covers both the read and the write; otherwise another process could move the
    // counter in between and have it set back.
    if (FAILED(getCurrentTaskNo(current))) {
        makeWritable(counterPath_);
        RETURN_IF_FAILED(u" (CSyncTaskManager::initialize)", setCurrentTaskNo(1));
    }
    return S_OK;
}

HRESULT CSyncTaskManager::getCurrentTaskNo(std::int32_t& number) {
    // The default of -1 lets a missing key fail the same test as a stored 0 or negative number.
    number = platform::ini::getInt(utf8(counterPath_), kCounterSection, kCounterKey, -1);
    if (number > 0) return S_OK;
    return LOG_FAILED(u" (CSyncTaskManager::getCurrentTaskNo)", E_TASK_BAD_COUNTER);
}

HRESULT CSyncTaskManager::setCurrentTaskNo(std::int32_t number) {
    // 0 and below would hand out a number that means "no task" or repeat old ones.
    if (number <= 0) return LOG_FAILED(u" (CSyncTaskManager::setCurrentTaskNo)", E_INVALIDARG);
    std::u16string text = platform::format(u"%d", number);
    if (platform::ini::writeString(utf8(counterPath_), kCounterSection, kCounterKey, std::u16string_view(text)) != 0)
        return LOG_FAILED(u" (CSyncTaskManager::setCurrentTaskNo)", E_TASK_WRITE_COUNTER);
    return S_OK;
}

// Moves the counter past the largest number found in the loaded files, or replaces one that cannot
// be read. With 7 as the largest, a counter of 8 or more stays, while 7, 3 or -1 becomes 8.
// Failures are logged but not returned, so loading succeeds regardless.
void CSyncTaskManager::repairCounter(std::uint32_t largestInUse) {
    CounterLock lock;
    if (FAILED(lock.result())) {
        LOG_FAILED(u" (CSyncTaskManager::repairCounter)", lock.result());
        return;
    }
    std::int32_t current = 0;
    bool valid = SUCCEEDED(getCurrentTaskNo(current));
    // The validity test has to come first: -1 cast to unsigned is 4294967295 and would pass as
    // larger than the numbers in use.
    if (valid && static_cast<std::uint32_t>(current) > largestInUse) return;
    if (largestInUse >= static_cast<std::uint32_t>(INT_MAX)) return;  // no number left to hand out
    // The check above keeps this from overflowing: the largest input that gets here, 2147483646,
    // gives INT_MAX.
    std::int32_t next = static_cast<std::int32_t>(largestInUse) + 1;
    LOG_WRN(u" (CSyncTaskManager::repairCounter)", u"CurrentNo %d is in use, set to %d", current, next);
    makeWritable(counterPath_);
    setCurrentTaskNo(next);
}

HRESULT CSyncTaskManager::loadAllTasks(std::vector<_DUVA_TASK_DATA*>& tasks) {
    // Only the caller's list is emptied; records already in the table stay until they are
    // replaced, removed or cleared.
    tasks.clear();
    std::string folder = utf8(taskFolder_);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        LOG_WRN(u" (CSyncTaskManager::loadAllTasks)", u"No task folder: %x", platform::hresultFromErrno(errno));
        return S_FALSE;
    }
    bool anyFile = false;
    bool listFailed = false;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so clearing it first tells the two apart.
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (!entry) {
            listFailed = errno != 0;
            break;
        }
        std::u16string name = platform::fromUtf8(entry->d_name);
        // The size test drops a file named just ".tsk", which would give an empty task name.
        if (!endsWith(name, kTaskExt) || name.size() == kTaskExt.size()) continue;
        struct stat st {};
        std::string full = folder + "/" + entry->d_name;
        // stat follows links, so a link to a regular file is loaded, while a folder named "x.tsk"
        // is passed over.
        if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Set before the load is tried, so that a folder whose files all fail ends in E_FAIL and
        // not in the S_FALSE of an empty one.
        anyFile = true;
        loadTaskAndSnapShot(name, tasks);  // a file that fails is logged there and skipped
    }
    ::closedir(dir);
    // A listing cut short could miss the largest number and would look like lost tasks, so the
    // partial list is dropped and the counter is not repaired from it.
    if (listFailed) {
        LOG_FAILED(u" (CSyncTaskManager::loadAllTasks)", E_FAIL);
        tasks.clear();
        return E_FAIL;
    }
    if (!anyFile) {
        LOG_INF(u" (CSyncTaskManager::loadAllTasks)", u"No task file found.");
        return S_FALSE;
    }
    if (tasks.empty()) return LOG_FAILED(u" (CSyncTaskManager::loadAllTasks)", E_FAIL);
    // Ascending order puts the largest number at the back, where the repair takes it from. Files
    // with equal numbers keep the order in which they were listed.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const _DUVA_TASK_DATA* a, const _DUVA_TASK_DATA* b) { return a->taskNo < b->taskNo; });
    repairCounter(tasks.back()->taskNo);
    return S_OK;
}

// The file name has to end in ".tsk", as its last four characters are cut off without a check:
// "Report.tsk" is stored under "Report".
HRESULT CSyncTaskManager::loadTaskAndSnapShot(std::u16string_view fileName, std::vector<_DUVA_TASK_DATA*>& tasks) {
    auto task = std::make_unique<_DUVA_TASK_DATA>();
    RETURN_IF_FAILED(u" (CSyncTaskManager::loadTaskAndSnapShot)",
                     loadTask(platform::path::join(taskFolder_, fileName), *task));
    // The task is known by its file name. A stored name that differs from it, or that could
    // not name a file in the task folder, is replaced, so saves go to this very file.
    std::u16string key(fileName.substr(0, fileName.size() - kTaskExt.size()));
    if (task->taskName != key) {
        if (!isValidTaskName(task->taskName))
            LOG_WRN(u" (CSyncTaskManager::loadTaskAndSnapShot)", u"Invalid stored task name in %s", std::u16string(fileName));
        task->taskName = key;
    }
    // Taken before the move, which leaves the unique pointer null; the record itself keeps its
    // address inside the table.
    _DUVA_TASK_DATA* raw = task.get();
    // A record already stored under this name is freed here, so pointers to it from an earlier
    // load are no longer valid.
    tasks_.insert_or_assign(std::move(key), std::move(task));
    tasks.push_back(raw);
    return S_OK;
}

HRESULT CSyncTaskManager::loadTask(std::u16string_view filePath, _DUVA_TASK_DATA& task) {
    CArchiveFile file;
    HRESULT hr = file.openRead(filePath);
    RETURN_IF_FAILED(u" (CSyncTaskManager::loadTask)", hr);
    CSyncTask reader;
    try {
        CArchive ar(file, CArchive::load);
        hr = reader.Serialize(ar);
        ar.Close();
        file.close();
    } catch (const CArchiveException&) {
        // Serialize returns its own stream failures as codes; this covers what the other calls in
        // the block throw.
        hr = E_TASK_NOT_TASK_FILE;
    }
    RETURN_IF_FAILED(u" (CSyncTaskManager::loadTask)", hr);
    // The record is read into a local reader and copied only now, because a failed load can leave
    // that reader partly filled.
    task = reader.data();
    task.rowLink = nullptr;
    task.rowWindow = {};
    return S_OK;
}

HRESULT CSyncTaskManager::saveTaskToFile(const _DUVA_TASK_DATA& task) {
    // The name becomes part of a path, so it is checked here for each caller, before a file is
    // opened.
    if (!isSafeFileName(task.taskName)) return LOG_FAILED(u" (CSyncTaskManager::saveTaskToFile)", E_INVALIDARG);
    CAtomicArchiveFile file;
    if (FAILED(file.open(taskFilePath(task.taskName))))
        return LOG_FAILED(u" (CSyncTaskManager::saveTaskToFile)", E_FAIL);
    CSyncTask writer(task);
    HRESULT hr = S_OK;
    try {
        CArchive ar(file, CArchive::store);
        hr = writer.Serialize(ar);
        // The archive is closed before the commit, so that what it still buffers is in the
        // temporary file when that takes the old one's place. After a failed Serialize the commit
        // is skipped and the old file stays.
        if (SUCCEEDED(hr)) {
            ar.Close();
            file.commit();
        }
    } catch (const CArchiveException&) {
        hr = E_FAIL;
    }
    if (FAILED(hr)) return LOG_FAILED(u" (CSyncTaskManager::saveTaskToFile)", E_FAIL);
    return S_OK;
}

HRESULT CSyncTaskManager::addTask(const _DUVA_TASK_DATA& task) {
    // Valid numbers run from 1 to 2147483646. INT_MAX itself is refused because the signed counter
    // must still be able to hold the number plus one.
    if (task.taskNo == 0 || task.taskNo >= static_cast<std::uint32_t>(INT_MAX))
        return LOG_FAILED(u" (CSyncTaskManager::addTask)", E_TASK_BAD_COUNTER);
    if (!isValidTaskName(task.taskName)) return LOG_FAILED(u" (CSyncTaskManager::addTask)", E_INVALIDARG);
    // The whole add holds the lock every process takes for the counter: a number that another
    // task file holds by now (another add, here or in another process, took it since the caller
    // read the counter) is refused, never stored twice.
    CounterLock lock;
    RETURN_IF_FAILED(u" (CSyncTaskManager::addTask)", lock.result());
    // Asked of the files and not of the table, since a task added by another process is not in
    // this table.
    if (numberInUse(task.taskNo, task.taskName)) return LOG_FAILED(u" (CSyncTaskManager::addTask)", E_ALREADY_EXISTS);
    // The counter moves first: a task file whose number the counter could hand out again
    // would share restore points, logs and schedule sections with a later task.
    std::int32_t current = 0;
    // An unreadable counter counts as 0, so the step below is bound to write a new one.
    if (FAILED(getCurrentTaskNo(current))) current = 0;
    std::int32_t next = static_cast<std::int32_t>(task.taskNo) + 1;
    // The counter only moves up: adding number 5 turns a counter of 5 into 6 but leaves one of 9
    // alone. If the save below fails, the number is merely skipped.
    if (next > current) RETURN_IF_FAILED(u" (CSyncTaskManager::addTask)", setCurrentTaskNo(next));
    RETURN_IF_FAILED(u" (CSyncTaskManager::addTask)", saveTaskToFile(task));
    auto copy = std::make_unique<_DUVA_TASK_DATA>(task);
    copy->rowLink = nullptr;
    copy->rowWindow = {};
    tasks_.insert_or_assign(task.taskName, std::move(copy));
    return S_OK;
}

bool CSyncTaskManager::numberInUse(std::uint32_t number, std::u16string_view name) {
    std::vector<platform::fs::DirEntry> entries;
    if (FAILED(platform::fs::listFolder(taskFolder_, entries))) return false;
    for (const platform::fs::DirEntry& entry : entries) {
        if (entry.type != platform::fs::EntryType::File || !endsWith(entry.name, kTaskExt)) continue;
        // The task's own file, when it is stored again, holds no other task's number.
        if (std::u16string_view(entry.name).substr(0, entry.name.size() - kTaskExt.size()) == name) continue;
        _DUVA_TASK_DATA other;
        // Each other task file is read in full, so the cost of an add grows with the number of
        // tasks.
        if (SUCCEEDED(loadTask(platform::path::join(taskFolder_, entry.name), other)) && other.taskNo == number)
            return true;
    }
    return false;
}

HRESULT CSyncTaskManager::updateTask(std::u16string_view oldName, const _DUVA_TASK_DATA& task) {
    // The rename comes first so that the record is found under its new name below. Equal names
    // return S_OK even for an unknown task, which the lookup then catches.
    RETURN_IF_FAILED(u" (CSyncTaskManager::updateTask)", renameTask(oldName, task.taskName));
    auto it = tasks_.find(task.taskName);
    if (it == tasks_.end()) return LOG_FAILED(u" (CSyncTaskManager::updateTask)", E_POINTER);
    // Copied by value because the record is overwritten in place, which keeps pointers to it
    // valid.
    const _DUVA_TASK_DATA previous = *it->second;
    *it->second = task;
    HRESULT hr = saveTaskToFile(*it->second);
    if (FAILED(hr)) {
        // An edit that cannot be stored leaves the task as it was, under its old name.
        *it->second = previous;
        // The saved copy was taken after the rename and carries the new name; renaming back
        // restores the old name in the record, the table and the files.
        if (oldName != task.taskName) LOG_IF_FAILED(u" (CSyncTaskManager::updateTask)", renameTask(task.taskName, oldName));
    }
    return hr;
}

HRESULT CSyncTaskManager::renameTask(std::u16string_view oldName, std::u16string_view newName) {
    if (oldName == newName) return S_OK;
    auto it = tasks_.find(oldName);
    if (it == tasks_.end()) return LOG_FAILED(u" (CSyncTaskManager::renameTask)", E_FAIL);
    if (!isValidTaskName(newName)) return LOG_FAILED(u" (CSyncTaskManager::renameTask)", E_INVALIDARG);
    if (tasks_.count(newName) != 0) return LOG_FAILED(u" (CSyncTaskManager::renameTask)", E_ALREADY_EXISTS);

    // The file under the new name is written before the old one goes, so that no failure or
    // crash on the way leaves the task without a file.
    _DUVA_TASK_DATA renamed = *it->second;
    renamed.taskName = std::u16string(newName);
    RETURN_IF_FAILED(u" (CSyncTaskManager::renameTask)", saveTaskToFile(renamed));
    std::string oldSnapshot = utf8(snapshotFilePath(oldName));
    // A task need not have a snapshot. If one exists and cannot be moved, the new task file is
    // deleted again and the old one remains in use.
    if (pathExists(oldSnapshot) && ::rename(oldSnapshot.c_str(), utf8(snapshotFilePath(newName)).c_str()) != 0) {
        ::unlink(utf8(taskFilePath(newName)).c_str());
        return LOG_FAILED(u" (CSyncTaskManager::renameTask)", E_TASK_RENAME_SNAPSHOT);
    }

    // The record is moved out before its entry is erased, and so keeps its address for those who
    // hold a pointer to it. oldName is still read further down, so it must not be a view of this
    // record's own name.
    std::unique_ptr<_DUVA_TASK_DATA> record = std::move(it->second);
    tasks_.erase(it);
    record->taskName = std::u16string(newName);
    tasks_.emplace(std::u16string(newName), std::move(record));

    if (::unlink(utf8(taskFilePath(oldName)).c_str()) != 0)
        return LOG_FAILED(u" (CSyncTaskManager::renameTask)", E_TASK_DELETE_FILE);
    return S_OK;
}

HRESULT CSyncTaskManager::removeTask(std::u16string_view name) {
    auto it = tasks_.find(name);
    if (it == tasks_.end()) return LOG_FAILED(u" (CSyncTaskManager::removeTask)", E_FAIL);
    // Copied before the erase: the caller's view may point into the record being freed, and both
    // paths are still to be built from it.
    std::u16string key = it->first;
    tasks_.erase(it);
    if (::unlink(utf8(taskFilePath(key)).c_str()) != 0)
        return LOG_FAILED(u" (CSyncTaskManager::removeTask)", E_TASK_DELETE_FILE);
    std::string snapshot = utf8(snapshotFilePath(key));
    if (pathExists(snapshot) && ::unlink(snapshot.c_str()) != 0)
        return LOG_FAILED(u" (CSyncTaskManager::removeTask)", E_TASK_DELETE_FILE);
    return S_OK;
}

// Drops the loaded records only; the files, the counter and the paths stay. Pointers from
// loadAllTasks and findTask are invalid afterwards.
HRESULT CSyncTaskManager::clear() {
    tasks_.clear();
    return S_OK;
}

// The table's transparent comparator lets the view be looked up without building a string. The
// pointer lasts until the record is replaced, removed or cleared.
const _DUVA_TASK_DATA* CSyncTaskManager::findTask(std::u16string_view name) const {
    auto it = tasks_.find(name);
    return it == tasks_.end() ? nullptr : it->second.get();
}
