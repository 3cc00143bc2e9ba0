#pragma once
// Where the hives live, and key paths ("Software\Brimvale\Duvanel") split into names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryTypes.h"

namespace platform::registry {

// The per-user hive: <configFolder()>/BRIMVALE/registry.db; empty without a config folder.
std::string currentUserHivePath();
// The machine-wide hive: $DUVA_HKLM_DB when absolute, else registry.db in the machine-wide
// folder of the program's layout (platform/folders/InstallLayout.h): <build>/etc/BRIMVALE beside
// a build tree's bin, /etc/BRIMVALE for a program installed under /usr.
std::string localMachineHivePath();
std::string hivePath(Root root);

// Splits at backslashes. An empty path is the key itself (no names). An empty name inside the
// path ("a\\b", "\a", "a\") gives 87.
std::uint32_t splitKeyPath(std::u16string_view path, std::vector<std::u16string>& names);

} // namespace platform::registry
