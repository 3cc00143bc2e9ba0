#pragma once
// How this PC and its user are named to a sharing server: in the handshake, in the restore
// size requests and in the restore paths on the server, the same two names (the server keeps a
// client's restore folder and size under the names of its trusted entry).
#include <string>

#include "platform/error/HResult.h"

// The first label of the host name ("pc1" of "pc1.example.org").
HRESULT getLocalComputerName(std::u16string& name);
// The logon name of the user the process runs as.
HRESULT getLocalUserName(std::u16string& name);

struct LocalNames {
    std::u16string computer;   // getLocalComputerName
    std::u16string user;       // getLocalUserName
};

// Both; the first failure is returned.
HRESULT readLocalNames(LocalNames& names);
