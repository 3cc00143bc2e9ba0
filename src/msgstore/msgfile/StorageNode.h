#pragma once
// A compound file held in memory: storages with their class ids, and streams with their bytes.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "msgstore/core/PropValue.h"

namespace msgstore {

struct StorageNode {
    std::string name;  // UTF-8
    bool isStream = false;
    Bytes data;
    std::array<std::uint8_t, 16> clsid{};  // as stored on disk
    std::vector<StorageNode> children;

    const StorageNode* find(std::string_view childName) const;
    StorageNode& addStorage(std::string childName);
    StorageNode& addStream(std::string childName, Bytes bytes);
};

} // namespace msgstore
