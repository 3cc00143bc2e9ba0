#pragma once
// The names a client gives the server. They end up in Config.dvu, in the connection request
// shown to the user, in folder names of the restore store and in registry keys, so each is
// checked before anything uses it.
#include <string_view>

#include "common/Guid.h"

// A name of the handshake: not empty, at most 256 UTF-16 units, without U+0000-U+001F, U+007F
// or a bidirectional embedding, override or isolate (U+202A-U+202E, U+2066-U+2069), which could
// make a name read as another.
bool isAcceptableClientName(std::u16string_view name);
// The computer name also names the client's folder in the restore store: a plain name (no
// '/', not "." or "..") without '\' as well.
bool isAcceptableComputerName(std::u16string_view name);
// A computer or user name of the restore-size requests, a registry key name: not empty, at most
// 255 units, without '/', '\', control characters, and not "." or "..".
bool isAcceptableSizeName(std::u16string_view name);
bool isNullGuid(const GUID& guid);
