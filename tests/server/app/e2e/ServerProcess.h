#pragma once
// The sharing server as it runs for real: the DVUServer program in a child process with a home
// of its own (HOME and XDG folders, so its own settings, registry, restore store and mail
// profile), its own machine lock folder, and its debug log and output caught in files. Its
// Config.dvu is written through the configuration store, with this process's environment
// turned into the server's for the moment.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/Utf.h"
#include "server/core/ConfigMgr.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

namespace e2e {

class ServerProcess {
public:
    // Its folders below `root`; it listens on loopback only (see listenOnEveryAddress).
    explicit ServerProcess(std::string root) : root_(std::move(root)) {
        for (const std::string& d : {home(), dataHome(), configHome(), runtimeDir(), lockDir()}) testenv::makeDirs(d);
        ::chmod(runtimeDir().c_str(), 0700);
    }
    ~ServerProcess() {
        if (child_.running()) {
            child_.signal(SIGKILL);
            child_.wait(10000);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Every address of its network, as the program does by itself: for a server in a network
    // namespace of the test's own.
    void listenOnEveryAddress() { anyAddress_ = true; }

    std::string home() const { return root_ + "/home"; }
    std::string dataHome() const { return home() + "/.local/share"; }
    std::string configHome() const { return home() + "/.config"; }
    std::string runtimeDir() const { return root_ + "/run"; }
    std::string lockDir() const { return root_ + "/locks"; }
    std::string logFile() const { return root_ + "/debug.log"; }
    std::string outputFile() const { return root_ + "/output.txt"; }
    std::string settings() const { return dataHome() + "/BRIMVALE/Kestrom/2.0"; }
    std::string configFile() const { return settings() + "/Config/Config.dvu"; }
    std::string restoreRoot() const { return settings() + "/RestorePoint"; }
    std::string tempFolder() const { return settings() + "/Temp"; }

    // More variables for the program (a Qt platform for the windowed start, say).
    std::map<std::string, std::string> extraEnvironment;

    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> env{
            {"HOME", home()},
            {"XDG_DATA_HOME", dataHome()},
            {"XDG_CONFIG_HOME", configHome()},
            {"XDG_RUNTIME_DIR", runtimeDir()},
            {"DUVA_GLOBAL_LOCK_DIR", lockDir()},
            {"DUVA_MAIL_HOME", dataHome() + "/DuvaMsgStore"},
            {"DUVA_MSGSTORE_LIBRARY", testenv::binDir() + "/libDuvaMsgStore.so"},
            {"DUVA_DEBUGGER_OUTPUT", logFile()},
            // Its firewall question never reaches the machine's own bus: no firewalld to ask.
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + runtimeDir() + "/no-system-bus"},
        };
        if (!anyAddress_) env["DUVA_SERVER_BIND_ADDRESS"] = "127.0.0.1";
        if (const char* source = std::getenv("DUVA_SOURCE_DIR"))
            env["LSAN_OPTIONS"] = std::string("suppressions=") + source + "/tests/support/qt.lsan.supp";
        for (const auto& [k, v] : extraEnvironment) env[k] = v;
        return env;
    }

    // Runs `body` with this process's HOME and XDG folders turned into the server's.
    void asServer(const std::function<void()>& body) const {
        std::map<std::string, std::optional<std::string>> vars;
        for (const auto& [k, v] : environment())
            if (k != "DUVA_DEBUGGER_OUTPUT" && k != "DUVA_SERVER_BIND_ADDRESS") vars[k] = v;
        testenv::ScopedEnv env(vars);
        body();
    }
    void writeConfig(const _DUVA_SERVER_CONFIG& config) const {
        asServer([&] {
            CConfigMgr store;
            ASSERT_EQ(store.saveConfig(config), S_OK);
        });
    }
    // The mail service's tool on the server's profiles.
    std::string mailTool(const std::vector<std::string>& args) const {
        std::string out, err;
        EXPECT_EQ(testenv::runProcess(testenv::binDir() + "/duvamsg", args, environment(), &out, &err), 0) << err;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Starts "DVUServer <args>" (behind `prefix`, such as "ip netns exec NS") without waiting.
    bool spawn(const std::vector<std::string>& args = {"/headless"}, const std::vector<std::string>& prefix = {}) {
        std::string program = testenv::binDir() + "/DVUServer";
        std::vector<std::string> all = args;
        if (!prefix.empty()) {
            all.insert(all.begin(), program);
            all.insert(all.begin(), prefix.begin() + 1, prefix.end());
            program = prefix.front();
        }
        logMark_ = debugLog().size();
        return child_.start(program, all, environment(), outputFile(), outputFile());
    }
    // Starts the server and waits until it says it listens (or ends, or 30 s pass).
    bool start(std::string& why, const std::vector<std::string>& prefix = {}) {
        if (!spawn({"/headless"}, prefix)) {
            why = "DVUServer could not be started";
            return false;
        }
        if (waitForLog("Listening on port", 30000)) return true;
        why = child_.running() ? "DVUServer did not say it listens within 30 s" : "DVUServer ended before it listened";
        return false;
    }
    // Waits until the log written since the last start holds `text`; false when the server
    // ended first or the time ran out.
    bool waitForLog(const std::string& text, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (sinceStart().find(text) != std::string::npos) return true;
            if (!child_.running()) return sinceStart().find(text) != std::string::npos;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // SIGTERM (or `sig`), then the exit status within `timeoutMs`.
    int stop(int sig = SIGTERM, int timeoutMs = 20000) {
        child_.signal(sig);
        return child_.wait(timeoutMs);
    }
    bool running() { return child_.running(); }
    testenv::ChildProcess& process() { return child_; }

    // The debug log and the program's output.
    std::string log() const {
        std::string all = testenv::exists(logFile()) ? testenv::readText(logFile()) : "";
        if (testenv::exists(outputFile())) all += "--- output ---\n" + testenv::readText(outputFile());
        return all;
    }
    std::string debugLog() const { return testenv::exists(logFile()) ? testenv::readText(logFile()) : ""; }
    std::string output() const { return testenv::exists(outputFile()) ? testenv::readText(outputFile()) : ""; }
    // The debug log written since the last start.
    std::string sinceStart() const {
        std::string all = debugLog();
        return logMark_ <= all.size() ? all.substr(logMark_) : all;
    }

private:
    std::string root_;
    bool anyAddress_ = false;
    testenv::ChildProcess child_;
    std::size_t logMark_ = 0;
};

} // namespace e2e
