#pragma once
// The parsed forms of the INI files read last. UI-string files are read key by key, many times
// over; each read still loads the file's bytes (so every change is seen at once) but parses
// them again only when they differ from the bytes parsed before.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ini/IniDocument.h"

namespace platform::ini {

class IniReadCache {
public:
    explicit IniReadCache(std::size_t capacity = 8) : capacity_(capacity) {}

    static IniReadCache& instance();

    // The file as it is now, or null when it cannot be read.
    std::shared_ptr<const IniDocument> load(const std::string& path);

private:
    struct Entry {
        std::string path;
        std::string bytes;
        std::shared_ptr<const IniDocument> doc;
    };

    std::size_t capacity_;
    std::mutex mutex_;
    std::vector<Entry> entries_;  // most recently used first
};

} // namespace platform::ini
