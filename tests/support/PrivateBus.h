#pragma once
// A D-Bus daemon of the test's own, in place of the system bus: its address is empty where
// dbus-daemon cannot run (tests then skip what needs it). And firewalld's stand-in on it.
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/process/Spawn.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

namespace testenv {

class PrivateBus {
public:
    PrivateBus() {
        const std::string socket = dir_ / "bus";
        writeText(dir_ / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:path=" + socket + "</listen>"
                  "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        if (platform::process::spawnProgram("/usr/bin/dbus-daemon",
                                            {"--config-file=" + (dir_ / "bus.conf"), "--nofork", "--nopidfile"}, pid_) != 0)
            return;
        for (int i = 0; i < 500 && !exists(socket); ++i) ::usleep(10000);
        if (exists(socket)) address_ = "unix:path=" + socket;
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    pid_t pid_ = 0;
    std::string address_;
};

// FakeFirewalld (tests/support/qt) on `bus`, answering as `settings` say; started() is
// false when it did not come up within a few seconds.
class FakeFirewalld {
public:
    FakeFirewalld(const PrivateBus& bus, const std::vector<std::string>& settings) {
        std::vector<std::string> args{bus.address()};
        args.insert(args.end(), settings.begin(), settings.end());
        const std::string out = dir_ / "out";
        if (!child_.start(binDir() + "/FakeFirewalld", args, {}, out, out)) return;
        for (int i = 0; i < 1000 && child_.running(); ++i) {
            if (readText(out).find("ready") != std::string::npos) {
                ready_ = true;
                return;
            }
            ::usleep(10000);
        }
    }
    bool started() const { return ready_; }

private:
    TempDir dir_;
    ChildProcess child_;
    bool ready_ = false;
};

} // namespace testenv
