#pragma once
// What a connection manager is built with; empty members mean the process's own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "net/LivenessProbe.h"
#include "net/LocalNames.h"
#include "platform/error/HResult.h"
#include "platform/net/HostResolver.h"

struct ConnectionSeams {
    // The check of the peer in every empty second of a wait.
    ILivenessProbe* probe = nullptr;
    // Host name look-ups.
    platform::net::IHostResolver* resolver = nullptr;
    // Maps a host name that the name service does not know to the address of the server that
    // answers discovery with that name: one round of discovery (discoverHostAddress).
    std::function<HRESULT(const std::u16string& name, std::uint16_t port, std::u16string& ip)> findByDiscovery;
    // How this PC and its user are named (readLocalNames).
    std::function<HRESULT(LocalNames& names)> localNames;
    // The slices the handshake's reply may take (the server's user may be asked first).
    std::int32_t handshakeSlices = 60;
    // What one list reply may make this client hold, its bytes and the items made from them;
    // 0: reply_bound::defaultListBudget().
    std::uint64_t listBudget = 0;
    // The pause before the second try to make a lost connection again; each later try waits
    // once more as long.
    std::chrono::milliseconds resumePause{1000};
};
