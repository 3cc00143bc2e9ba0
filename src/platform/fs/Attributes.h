#pragma once
// Windows-style attribute bits on Linux. Read-only is the owner write bit of a file; hidden is
// a name that starts with a dot; a link is a reparse point (plus the folder bit when it points
// at a folder). System, archive and a folder's read-only bit live in the user extended
// attribute "user.duva.attrib" (eight hex digits) where the file system has them; a folder's
// read-only bit never stops children being created, only the folder's own removal. A FIFO,
// socket or device carries the device bit, so that whoever lists it knows it for no file.
#include <cstdint>
#include <string_view>

#include "platform/error/HResult.h"
#include "platform/fs/FileInfo.h"

namespace platform::fs {

constexpr std::uint32_t kAttrReadOnly = 0x00000001;
constexpr std::uint32_t kAttrHidden = 0x00000002;
constexpr std::uint32_t kAttrSystem = 0x00000004;
constexpr std::uint32_t kAttrDirectory = 0x00000010;
constexpr std::uint32_t kAttrArchive = 0x00000020;
constexpr std::uint32_t kAttrDevice = 0x00000040;
constexpr std::uint32_t kAttrNormal = 0x00000080;
constexpr std::uint32_t kAttrReparsePoint = 0x00000400;

constexpr const char* kAttrXattrName = "user.duva.attrib";

// The bits of the entry at `path`; a file without any bit reads as kAttrNormal.
HRESULT getAttributes(std::u16string_view path, std::uint32_t& attributes);
// The same bits from what getInfo (or a listing) already gave for the path: only the stored
// bits are read, and not for a dangling link.
HRESULT attributesFrom(std::u16string_view path, const FileInfo& info, std::uint32_t& attributes);
// Sets read-only, system and archive (a link's target takes them). Hidden, folder, normal
// and reparse bits describe what the entry is and are not changed.
HRESULT setAttributes(std::u16string_view path, std::uint32_t attributes);
// True when the path is a file (or a link to one) whose read-only bit is set, or a folder
// whose stored read-only bit is set.
bool isReadOnly(std::u16string_view path);

class RootFolder;
// The same below a root (RootFolder.h). Setting works on files and folders only: a link is
// refused (0x80070005), its target is never changed through it.
HRESULT getAttributes(const RootFolder& root, std::u16string_view rel, std::uint32_t& attributes);
HRESULT setAttributes(const RootFolder& root, std::u16string_view rel, std::uint32_t attributes);
// The same for the entry `name` of a folder opened below a root (RootFolder::openParent).
HRESULT setAttributesAt(int folderFd, const std::string& name, std::uint32_t attributes);
// setLastWriteTimeAt (FileOps.h) and, when that succeeded, setAttributesAt, through one
// descriptor for a regular file; the time's result, the attributes' in `attributesResult`.
HRESULT stampAt(int folderFd, const std::string& name, std::uint64_t ticks, std::uint32_t attributes,
                HRESULT& attributesResult);
// The same for the regular file open as `fd`.
HRESULT stampFile(int fd, std::uint64_t ticks, std::uint32_t attributes, HRESULT& attributesResult);
// The bits of the file or folder open as `fd` (what setAttributesAt gives it).
HRESULT setAttributesOf(int fd, std::uint32_t attributes);

} // namespace platform::fs
