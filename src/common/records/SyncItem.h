#pragma once
// One file, folder or mail message as the engine sees it, whichever library listed it.
// Copies take the whole child tree along (withoutChildren() copies one level); the texts are
// shared, never copied: an item of a listed folder shares the folder's path and keeps its own
// name once, for its paths and its name together.
#include <cstdint>
#include <list>
#include <string>

#include "common/records/ItemPath.h"
#include "common/records/KvFileTime.h"
#include "common/records/SharedText.h"

// Win32 file attribute bits, as items carry them.
constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr std::uint32_t FILE_ATTRIBUTE_DEVICE = 0x00000040;   // a FIFO, socket or device node
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;

// The fields stand in an order that leaves no padding: an item is 112 bytes.
struct _DUVA_SYNC_ITEM {
    std::int32_t kind = 0;                 // 0 file or message; else a folder (1, or the mail folder kind)
    std::uint32_t attributes = 0;
    KVFILETIME time = defaultFileTime();   // last write (files, folders) or sent time (messages), UTC
    std::uint64_t size = 0;
    ItemPath fullPath;
    ItemPath relativePath;                 // below the listed root, no leading separator; the pairing key
    SharedText name;                       // file or folder name, or the message subject
    SharedText senderAddress;
    SharedText senderName;
    SharedText entryId;                    // upper-case hexadecimal
    std::list<_DUVA_SYNC_ITEM> children;

    bool isFolder() const { return kind != 0; }
    // A link to a folder (a reparse point): listed so that the engine leaves its name alone on
    // both sides, never entered, created, deleted or copied through.
    bool isFolderLink() const { return kind != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    // A FIFO, socket or device node (or a link to one), listed here or by a server: nothing to
    // copy, replace or compare; every item of it fails.
    bool isSpecialFile() const { return kind == 0 && (attributes & FILE_ATTRIBUTE_DEVICE) != 0; }
    // The item as one level of a pair holds it: everything but the children (a pair's children
    // are pairs of their own), so pairing copies each item once, never a subtree.
    _DUVA_SYNC_ITEM withoutChildren() const& {
        _DUVA_SYNC_ITEM copy;
        copy.kind = kind;
        copy.time = time;
        copy.fullPath = fullPath;
        copy.relativePath = relativePath;
        copy.name = name;
        copy.attributes = attributes;
        copy.size = size;
        copy.senderAddress = senderAddress;
        copy.senderName = senderName;
        copy.entryId = entryId;
        return copy;
    }
    // The same from an item whose list is done with: its texts move along.
    _DUVA_SYNC_ITEM withoutChildren() && {
        _DUVA_SYNC_ITEM moved;
        moved.kind = kind;
        moved.time = time;
        moved.fullPath = std::move(fullPath);
        moved.relativePath = std::move(relativePath);
        moved.name = std::move(name);
        moved.attributes = attributes;
        moved.size = size;
        moved.senderAddress = std::move(senderAddress);
        moved.senderName = std::move(senderName);
        moved.entryId = std::move(entryId);
        return moved;
    }
};

using SyncItemList = std::list<_DUVA_SYNC_ITEM>;
