#pragma once
// Removing the product's key from an account's registry hive. The hive is loaded only when
// nobody has it open: a hive in use belongs to a user who is logged on, and is left alone.
#include <string>
#include <vector>

#include "cleanup/UserPaths.h"
#include "platform/error/HResult.h"
#include "platform/registry/RegistryKey.h"

// Loads the hive at `hive` and deletes Software\BRIMVALE\<word> for each word. E_FAIL when the
// hive is missing (silently), in use or unreadable (told on standard error), or a key could not
// be deleted.
HRESULT cleanUserHive(const UserPlace& hive, const std::vector<std::u16string>& productWords);

// Deletes `path` below the loaded hive's root: 1 deleted (or already gone), 0 failed.
int deleteUserRegKey(platform::registry::RegistryKey& hiveRoot, const std::u16string& path);

// Deletes `path` below `root` with all its sub-keys, depth first. A key that is not there counts
// as deleted, without a word; one that cannot be opened prints "Error opening key <path>.\n".
// `path` is extended while it works and given back as it came.
int deleteRegKeyTree(platform::registry::RegistryKey& root, std::u16string& path);
