#pragma once
// Single files: copy (with cancel and keep-both naming), delete to the trash or for good,
// move, create and open, times, attributes and size. Every operation returns a result code;
// nothing is thrown out of the library. The layer refuses to overwrite, delete or open for
// writing a read-only file (0x80070005), for root as for anyone.
#include <atomic>
#include <cstdint>
#include <string>

#include "common/Export.h"
#include "common/records/KvFileTime.h"
#include "platform/error/HResult.h"

class DUVA_EXPORT CFileAccess {
public:
    // Desired-access bits of create and open.
    static constexpr std::uint32_t kGenericRead = 0x80000000u;
    static constexpr std::uint32_t kGenericWrite = 0x40000000u;
    static constexpr std::uint32_t kGenericAll = 0x10000000u;
    // Share-mode bits; Linux has no share modes, they are accepted and have no effect.
    static constexpr std::uint32_t kShareRead = 0x1u;
    static constexpr std::uint32_t kShareWrite = 0x2u;
    static constexpr std::uint32_t kShareDelete = 0x4u;
    // What a cancelled copy returns (ERROR_REQUEST_ABORTED as a result code).
    static constexpr HRESULT kCopyCancelled = static_cast<HRESULT>(0x800704D3u);

    CFileAccess();
    ~CFileAccess();
    CFileAccess(const CFileAccess& other);
    CFileAccess& operator=(const CFileAccess& other);   // copies the cancel flag

    // A new empty file (an existing one removed first). `handle` receives a file descriptor
    // the caller closes with close(); -1 on failure.
    HRESULT create(const std::u16string& path, std::uint32_t access, std::uint32_t share, int& handle);
    // Opens an existing file; `handle` as for create.
    HRESULT open(const std::u16string& path, std::uint32_t access, std::uint32_t share, int& handle);
    // Copies one file, keeping its last-write time and attributes; an existing target is
    // replaced in one step. With `rename` set the copy takes the first free name of
    // "report.txt", "report (2).txt", "report (3).txt", ... instead. A cancel (cancelCopy
    // from another thread) gives kCopyCancelled and leaves the old target as it was.
    HRESULT copy(const std::u16string& source, const std::u16string& target, int rename);
    // permanent 0: to the trash; other values: for good, a read-only file included.
    HRESULT deleteFile(const std::u16string& path, int permanent);
    // Moves or renames one file; an existing target is replaced in one step.
    HRESULT move(const std::u16string& source, const std::u16string& target);
    // Whether a file (not a folder) exists; a folder gives E_FAIL.
    HRESULT isExist(const std::u16string& path, int& exists);
    HRESULT getAttributes(const std::u16string& path, std::uint32_t& attributes);
    HRESULT setAttributes(const std::u16string& path, std::uint32_t attributes);
    HRESULT getSize(const std::u16string& path, std::uint64_t& size);
    HRESULT getCreateTime(const std::u16string& path, KVFILETIME& time);
    HRESULT getLastAccessTime(const std::u16string& path, KVFILETIME& time);
    HRESULT getLastWriteTime(const std::u16string& path, KVFILETIME& time);
    HRESULT setLastWriteTime(const std::u16string& path, const KVFILETIME& time);
    // May be called from another thread while copy runs.
    HRESULT cancelCopy();

private:
    std::atomic<std::int32_t> m_cancel;   // 0 go on, 1 cancel
};
