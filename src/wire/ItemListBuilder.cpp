#include "wire/ItemListBuilder.h"

#include "common/ResultCodes.h"
#include "platform/path/Path.h"

namespace {

// What the parts of a list cost, as the heap gives them out: an item in its list node, a text
// in a block of its own, a folder's entry in the index.
constexpr std::uint64_t kItemBytes = sizeof(_DUVA_SYNC_ITEM) + 32;
constexpr std::uint64_t kIndexEntryBytes = 96;

constexpr std::uint64_t textBytes(std::size_t size) {
    return size == 0 ? 0 : 32 + 2 * static_cast<std::uint64_t>(size);
}

} // namespace

bool CItemListBuilder::isAcceptable(const ItemRecord& record, char16_t separator) {
    const std::u16string_view rel = record.relativePath;
    const std::size_t cut = rel.rfind(separator);
    const std::u16string_view last = cut == std::u16string_view::npos ? rel : rel.substr(cut + 1);
    if (record.name != last) return false;
    // A message's last component is its subject, which may be anything a subject can be; only
    // the folders above it name places.
    if (separator == u'\\' && record.kind == 0)
        return cut == std::u16string_view::npos || platform::path::isSafeRelative(rel.substr(0, cut), separator);
    return platform::path::isSafeRelative(rel, separator);
}

bool CItemListBuilder::take(std::uint64_t bytes) {
    if (bytes > budget_ - held_) return false;
    held_ += bytes;
    return true;
}

bool CItemListBuilder::sharesFullPart(Folder& parent, std::u16string_view full, std::u16string_view name) {
    // The first child shows how the peer writes the paths of this folder's items.
    if (!parent.fullPartTaken) {
        parent.fullPartTaken = true;
        if (full.size() > name.size() && full.ends_with(name)) {
            const std::u16string_view part = full.substr(0, full.size() - name.size());
            if (!take(textBytes(part.size()))) return false;
            parent.fullPart = SharedText(part);
        }
    }
    const std::u16string_view part = parent.fullPart.view();
    return !part.empty() && full.size() == part.size() + name.size() && full.starts_with(part) && full.ends_with(name);
}

HRESULT CItemListBuilder::insert(const ItemRecord& record) {
    constexpr HRESULT kPastBudget = hresultFromWin32(win32::ERROR_NOT_ENOUGH_MEMORY);
    if (!isAcceptable(record, separator_)) return E_INVALIDARG;
    const std::u16string_view rel = record.relativePath;
    const std::size_t cut = rel.rfind(separator_);
    Folder* parent = &top_;
    if (cut != std::u16string_view::npos) {
        auto found = folders_.find(rel.substr(0, cut));
        if (found == folders_.end()) return E_PARENT_NOT_FOUND;
        parent = &found->second;
    }

    // Counted before anything is made.
    const bool shared = sharesFullPart(*parent, record.fullPath, record.name);
    std::uint64_t bytes = kItemBytes + textBytes(record.name.size()) + textBytes(record.senderAddress.size()) +
                          textBytes(record.senderName.size()) + textBytes(record.entryId.size());
    if (!shared) bytes += textBytes(record.fullPath.size());
    if (record.kind != 0) bytes += kIndexEntryBytes + textBytes(rel.size() + 1);
    if (!take(bytes)) return kPastBudget;

    _DUVA_SYNC_ITEM item;
    item.kind = record.kind;
    item.time = record.time;
    item.attributes = record.attributes;
    item.size = record.size;
    item.name = names_.make(record.name);
    item.relativePath = ItemPath(parent->relativePart, item.name);
    item.fullPath = shared ? ItemPath(parent->fullPart, item.name) : ItemPath({}, SharedText(record.fullPath));
    item.senderAddress = names_.make(record.senderAddress);
    item.senderName = names_.make(record.senderName);
    item.entryId = names_.make(record.entryId);
    parent->children->push_back(std::move(item));
    _DUVA_SYNC_ITEM& placed = parent->children->back();
    if (placed.isFolder()) {
        // The first folder of a path is the one later items find, as a walk in order would.
        std::u16string part(rel);
        part += separator_;
        SharedText relativePart(part);
        const std::u16string_view key = relativePart.view().substr(0, rel.size());
        folders_.try_emplace(key, Folder{&placed.children, std::move(relativePart), {}, false});
    }
    return S_OK;
}
