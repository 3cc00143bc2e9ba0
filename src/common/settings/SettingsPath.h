#pragma once
// The per-user settings folders of the client and of the sharing server, below the local
// application-data folder; created (0700, with every missing parent) on first use.
#include <string>

#include "common/Export.h"
#include "platform/error/HResult.h"

// <local app data>/BRIMVALE/Duvanel/2.0. 0, E_SETTINGS_NO_APPDATA or E_SETTINGS_CREATE_FOLDER;
// `path` is set only on success.
DUVA_EXPORT HRESULT getDuvaSettingsPath(std::u16string& path);
// <local app data>/BRIMVALE/Kestrom/2.0, with the same results.
DUVA_EXPORT HRESULT getKRELSettingsPath(std::u16string& path);
