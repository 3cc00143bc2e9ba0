#pragma once
// Test-only fault hooks. Each armed fault fires a given number of times, then disarms.
// Tests arm them through the exported MSSetFault, or for other processes through the
// environment variable DUVA_MSGSTORE_FAULTS ("kind[@arg][:count]" separated by ";", kinds
// logon, busy, waitnosupport, deletefolder, open).
#include <cstdint>

#include "msgstore/api/MapiEntryPoints.h"

namespace msgstore::faults {

void set(mapi::FaultKind kind, std::uint64_t arg, mapi::ULONG count, HRESULT code);
void clear();
// True when a fault of `kind` for `arg` fires now; `code` gets its answer.
bool fire(mapi::FaultKind kind, std::uint64_t arg, HRESULT& code);
// Reads DUVA_MSGSTORE_FAULTS once per process.
void loadFromEnvironment();

} // namespace msgstore::faults
