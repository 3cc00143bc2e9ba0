#pragma once
// Starting the client for a due task. The scheduler starts nothing but the client program in
// its own folder, with the argument list built from the task number: what the schedule file
// says about programs and parameters is never executed.
#include <cstdint>
#include <string>

#include "platform/process/ChildReaper.h"

class IClientStarter {
public:
    virtual ~IClientStarter() = default;
    // Starts the client for `taskNo`; 0 or a Win32 error. `program` and `params` get what was
    // started, as text for the log.
    virtual std::uint32_t startClient(std::int32_t taskNo, std::u16string& program, std::u16string& params) = 0;
};

class CClientStarter : public IClientStarter {
public:
    // The client's path: the scheduler's own folder and the client program's name.
    CClientStarter();
    std::uint32_t startClient(std::int32_t taskNo, std::u16string& program, std::u16string& params) override;
    // Collects clients that have ended.
    void reap() { children_.reap(); }

private:
    std::string program_;
    platform::process::ChildReaper children_;
};
