/*
 * Moves storage trees between compound files and StorageNode. Reading goes from path to bytes to
 * tree: the structure check must pass before libgsf sees the data, and readTree then copies names,
 * class ids and stream contents into plain nodes, so no library object outlives the call. Writing
 * fills a temp file through writeCfb and renames it over the target only after it is synced and
 * closed.
 */
#include "msgstore/msgfile/CompoundFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gsf/gsf.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/msgfile/CfbCheck.h"
#include "msgstore/msgfile/CfbWriter.h"

namespace msgstore {

using namespace mapi;

namespace {

void initGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // Malformed input is answered with a result code; the library's own warnings about it
        // would only clutter the programs' output.
        g_log_set_handler("libgsf:msole", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

// Owns one reference and drops it on scope exit, so early returns leak nothing. Copying is
// disabled because a second owner would unref the object twice.
template <class T>
struct GObj {
    T* p = nullptr;
    explicit GObj(T* x) : p(x) {}
    ~GObj() {
        if (p) g_object_unref(p);
    }
    GObj(const GObj&) = delete;
    GObj& operator=(const GObj&) = delete;
};

// Fills `node` from `dir`, with depth 0 for the root. On false, `node` may be partly filled;
// readCompoundFile then clears the whole tree.
bool readTree(GsfInfile* dir, StorageNode& node, int depth) {
    if (depth > kMaxStorageDepth) return false;
    int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(dir, i);
        GObj<GsfInput> child(gsf_infile_child_by_index(dir, i));
        if (!child.p || !name) return false;
        StorageNode c;
        c.name = name;
        // libgsf answers -1 for an item that cannot have children, so an empty storage (0
        // children) stays a storage and is not mistaken for a stream.
        int grand = GSF_IS_INFILE(child.p) ? gsf_infile_num_children(GSF_INFILE(child.p)) : -1;
        if (grand < 0) {
            c.isStream = true;
            gsf_off_t size = gsf_input_size(child.p);
            if (size < 0 || static_cast<std::uint64_t>(size) > kMaxCompoundFileSize) return false;
            c.data.resize(static_cast<std::size_t>(size));
            if (size && !gsf_input_read(child.p, static_cast<size_t>(size), c.data.data())) return false;
        } else {
            if (GSF_IS_INFILE_MSOLE(child.p)) gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.p), c.clsid.data());
            if (!readTree(GSF_INFILE(child.p), c, depth + 1)) return false;
        }
        node.children.push_back(std::move(c));
    }
    return true;
}

} // namespace

HRESULT readCompoundFile(const Bytes& file, StorageNode& root, std::string* why) {
    root = StorageNode{};
    if (!checkCompoundFile(file, why)) return MAPI_E_CORRUPT_DATA;
    initGsf();
    // FALSE leaves the buffer with the caller, so `file` must outlive `in` and `ole`; both are
    // released before this returns.
    GObj<GsfInput> in(gsf_input_memory_new(file.data(), static_cast<gsf_off_t>(file.size()), FALSE));
    if (!in.p) return MAPI_E_NOT_ENOUGH_MEMORY;
    GError* err = nullptr;
    GObj<GsfInfile> ole(gsf_infile_msole_new(in.p, &err));
    if (err) g_error_free(err);
    if (!ole.p) {
        if (why) *why = "the compound-file reader refused the file";
        return MAPI_E_CORRUPT_DATA;
    }
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.p), root.clsid.data());
    if (!readTree(ole.p, root, 0)) {
        if (why) *why = "a stream or storage of the file could not be read";
        root = StorageNode{};
        return MAPI_E_CORRUPT_DATA;
    }
    return S_OK;
}

HRESULT readCompoundFilePath(const std::string& path, StorageNode& root, std::string* why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? STG_E_FILENOTFOUND : (errno == EACCES ? STG_E_ACCESSDENIED : STG_E_READFAULT);
    struct stat st {};
    // The size is bounded before the buffer is allocated. `st` starts zeroed, so a failed fstat is
    // also reported as not a regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxCompoundFileSize) {
        ::close(fd);
        if (why)
            *why = S_ISREG(st.st_mode) ? "file of " + std::to_string(st.st_size) + " bytes is above the limit of " +
                                             std::to_string(kMaxCompoundFileSize)
                                       : "not a regular file";
        return MAPI_E_CORRUPT_DATA;
    }
    Bytes data(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
        ssize_t r = ::read(fd, data.data() + got, data.size() - got);
        if (r < 0 && errno == EINTR) continue;
        // A read error, or a file that shrank after fstat, leaves `got` short and becomes
        // STG_E_READFAULT below.
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    if (got != data.size()) return STG_E_READFAULT;
    return readCompoundFile(data, root, why);
}

HRESULT writeCompoundFile(const std::string& path, const StorageNode& root, std::uint32_t sectorSize) {
    std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ENOENT ? STG_E_PATHNOTFOUND : STG_E_ACCESSDENIED;
    HRESULT hr = writeCfb(fd, root, sectorSize);
    // The data must reach the disk before the rename, or a crash could leave `path` naming an
    // incomplete file.
    if (SUCCEEDED(hr) && ::fsync(fd) != 0) hr = STG_E_WRITEFAULT;
    // close() stands first in the condition so that it runs even after a failure; the earlier
    // error is kept.
    if (::close(fd) != 0 && SUCCEEDED(hr)) hr = STG_E_WRITEFAULT;
    if (SUCCEEDED(hr) && std::rename(tmp.c_str(), path.c_str()) != 0) hr = STG_E_ACCESSDENIED;
    if (FAILED(hr)) std::remove(tmp.c_str());
    return hr;
}

} // namespace msgstore
