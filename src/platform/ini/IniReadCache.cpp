/*
 * Shares parsed INI files between threads under one mutex, reading and parsing outside it so that
 * slow files do not hold up other lookups.
 */
#include "platform/ini/IniReadCache.h"

#include <algorithm>

#include "platform/ini/IniStorage.h"

namespace platform::ini {

IniReadCache& IniReadCache::instance() {
    static IniReadCache cache;
    return cache;
}

std::shared_ptr<const IniDocument> IniReadCache::load(const std::string& path) {
    std::string bytes;
    if (readWholeFile(path, bytes) != 0) return nullptr;
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->path != path || it->bytes != bytes) continue;
            // Copied before the rotate, which moves other entries into the place `it` refers to.
            auto doc = it->doc;
            std::rotate(entries_.begin(), it, it + 1);
            return doc;
        }
    }
    auto doc = std::make_shared<const IniDocument>(IniDocument::parse(bytes));
    std::lock_guard lock(mutex_);
    // Removes the outdated entry, or one another thread added during the parse, so each path has
    // one entry.
    std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
    entries_.insert(entries_.begin(), Entry{path, std::move(bytes), doc});
    if (entries_.size() > capacity_) entries_.resize(capacity_);
    return doc;
}

} // namespace platform::ini
