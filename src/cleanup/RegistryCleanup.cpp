/*
 * Loads one account's hive and deletes a key for each product word, going on to the next word when
 * one fails. deleteUserRegKey hands a private copy of the path to deleteRegKeyTree, which uses
 * that single buffer for the whole recursion. The two delete functions return 1 for success and 0
 * for failure, whereas the hive's own calls return 0 for success.
 */
#include "cleanup/RegistryCleanup.h"

#include <cstdio>

#include "common/ProductNames.h"
#include "common/ResultCodes.h"
#include "platform/fs/RootFolder.h"
#include "platform/text/Utf.h"

using platform::registry::RegistryKey;

int deleteRegKeyTree(RegistryKey& root, std::u16string& path) {
    // A key that can be deleted directly needs no opening and no listing.
    if (root.deleteKey(path) == 0) return 1;
    RegistryKey key;
    std::uint32_t err = root.openSubKey(path, key);
    // A key that is not there leaves nothing to remove: nothing to tell either.
    if (err == win32::ERROR_FILE_NOT_FOUND) return 1;
    if (err != 0) {
        std::printf("Error opening key %s.\n", platform::toUtf8(path).c_str());
        return 0;
    }
    const std::size_t length = path.size();
    if (path.empty() || path.back() != u'\\') path += u'\\';
    // Everything up to here stays while the sub-keys take turns behind it. For "Software\A" length
    // is 10 and base 11, so sub-key "B" makes "Software\A\B" and the next one replaces only the
    // "B".
    const std::size_t base = path.size();
    std::u16string name;
    // The index stays 0 because each deleted sub-key leaves the list and another takes its place.
    // A sub-key that could not be deleted must end the loop, or index 0 would return it again and
    // again.
    while (key.enumSubKey(0, name) == 0) {
        path.resize(base);
        path += name;
        if (!deleteRegKeyTree(root, path)) break;
    }
    path.resize(length);
    key.close();
    // With the sub-keys gone the second attempt decides the result; after a break above it is
    // still made, and its failure is what the caller sees.
    return root.deleteKey(path) == 0 ? 1 : 0;
}

int deleteUserRegKey(RegistryKey& hiveRoot, const std::u16string& path) {
    std::u16string buffer = path;
    return deleteRegKeyTree(hiveRoot, buffer);
}

HRESULT cleanUserHive(const UserPlace& hive, const std::vector<std::u16string>& productWords) {
    if (hive.below.empty()) return E_FAIL;
    // The folders on the way to the hive must be real folders, not links to someone else's.
    platform::fs::RootFolder anchor;
    platform::UniqueFd folder;
    HRESULT hr = platform::fs::RootFolder::open(platform::fromUtf8(hive.anchor), anchor);
    // The last name is the hive file itself, so it is left out: of .config, BRIMVALE and
    // registry.db only the first two are opened as folders.
    if (SUCCEEDED(hr)) hr = anchor.openNames(hive.below.data(), hive.below.size() - 1, folder, false);
    if (hr == E_PATH_NOT_FOUND) return E_FAIL;  // no profile
    const std::string path = hive.path();
    RegistryKey root;
    std::uint32_t code = 0;
    if (FAILED(hr)) {
        code = static_cast<std::uint32_t>(hr) & 0xFFFFu;
    } else {
        code = RegistryKey::loadHive(path, root);
        // Told apart from the other codes so that an account without a hive prints nothing.
        if (code == win32::ERROR_FILE_NOT_FOUND) return E_FAIL;  // no registry written yet
    }
    if (code != 0) {
        std::fprintf(stderr, "Could not open the registry %s (error %u)\n", path.c_str(), code);
        return E_FAIL;
    }
    // One failed key marks the whole result, but the remaining words are still tried.
    HRESULT result = S_OK;
    for (const auto& word : productWords) {
        std::u16string key = u"Software\\" + platform::fromUtf8(product::kMaker) + u"\\" + word;
        if (!deleteUserRegKey(root, key)) {
            std::fprintf(stderr, "Could not delete the key %s in %s\n", platform::toUtf8(key).c_str(), path.c_str());
            result = E_FAIL;
        }
    }
    return result;
}
