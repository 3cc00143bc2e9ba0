#include "server/app/DVUServerApp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <poll.h>

#include "common/log/DebugLog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/UiStartup.h"
#include "mailstore/Mapi.h"
#include "platform/error/Win32Error.h"
#include "platform/lock/LockReport.h"
#include "platform/process/OpenFileLimit.h"
#include "platform/process/SignalChannel.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "server/app/FirewallStart.h"
#include "server/app/HeadlessServer.h"
#include "server/app/ServerCommandLine.h"
#include "server/app/StopDeadline.h"
#include "server/app/WindowedServer.h"

namespace {

constexpr char16_t kInstanceMutex[] = u"Global\\BRIMVALE_Kavo_Server_Mutex";

void printLine(const std::u16string& text) {
    std::fprintf(stderr, "%s\n", platform::toUtf8(text).c_str());
    std::fflush(stderr);
}

void printPortOccupied(std::uint16_t port) {
    std::u16string format;
    if (FAILED(CIniFileMgr::getInstance()->readFormat(u"DLG_KREL", u"DLG_KREL_PORTOCCUPY", "d", format))) return;
    printLine(platform::format(format, static_cast<int>(port)));
}

// Waits until SIGTERM or SIGINT arrives; false when the wait itself failed.
// The one local address to listen on, for tests that keep the server on loopback
// (DUVA_SERVER_BIND_ADDRESS, dotted IPv4); every address otherwise.
ServerSeams seamsFromEnvironment() {
    ServerSeams seams;
    const char* text = std::getenv("DUVA_SERVER_BIND_ADDRESS");
    in_addr address{};
    if (text && *text && ::inet_pton(AF_INET, text, &address) == 1) seams.bindAddress = ntohl(address.s_addr);
    return seams;
}

bool waitForStop(platform::process::SignalChannel& signals) {
    for (;;) {
        pollfd p{signals.fd(), POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            LOG_FAILED(u" (CDVUServerApp::run)", platform::hresultFromErrno(errno));
            return false;
        }
        const std::uint64_t got = signals.drain();
        if (platform::process::SignalChannel::has(got, SIGTERM) || platform::process::SignalChannel::has(got, SIGINT))
            return true;
    }
}

} // namespace

int CDVUServerApp::checkSingleInstance(bool windowed) {
    constexpr const char16_t* kMethod = u" (CDVUServerApp::checkSingleInstance)";
    const std::u16string text = CIniFileMgr::getInstance()->readText(u"DLG_KREL", u"DLG_KREL_INALREADYOPEN");
    bool existed = false;
    const std::uint32_t err = platform::lock::NamedMutex::create(kInstanceMutex, true, instance_, existed);
    if (err != 0) {
        LOG_FAILED(kMethod, hresultFromWin32(err));
        printLine(text);
        // What keeps the lock from being made (a folder or file of someone else's), where found.
        const std::string why = platform::lock::describeLockTrouble(kInstanceMutex);
        if (!why.empty()) {
            LOG_ERR(kMethod, u"The server's lock cannot be made: %s", why);
            printLine(u"The server's lock cannot be made: " + platform::fromUtf8(why) + u".");
        }
        return 1;
    }
    if (!existed) return 0;
    // Whose server runs, found while this handle still names the lock.
    platform::lock::LockHolder holder;
    std::u16string who = u"The server running could not be found in the lock table.";
    if (instance_.findOwner(holder))
        who = u"The server running is " + platform::fromUtf8(platform::lock::describeHolder(holder)) + u".";
    instance_.close();
    // This user's running window is fronted, and that is all.
    if (windowed && CWindowedServer::activateRunning()) return -1;
    LOG_INF(kMethod, u"%s", who);
    printLine(text);
    printLine(who);
    if (windowed)
        CWindowedServer::tellAlreadyRunning(text, CIniFileMgr::getInstance()->readText(u"DLG_KREL", u"DLG_KREL_TITLE"));
    return 1;
}

int CDVUServerApp::run(const std::vector<std::u16string>& args) {
    // Before any thread starts, so that every thread has them blocked and only the loop below
    // sees them.
    platform::process::SignalChannel signals({SIGTERM, SIGINT});
    if (signals.fd() < 0) {
        LOG_FAILED(u" (CDVUServerApp::run)", E_FAIL);
        return kExitFailed;
    }
    // Room for every connection the server holds, each more than one descriptor.
    std::uint64_t softBefore = 0, softAfter = 0;
    if (const int err = platform::process::raiseOpenFileLimit(softBefore, softAfter))
        LOG_FAILED(u" (CDVUServerApp::run)", platform::hresultFromErrno(err));
    else if (softAfter != softBefore)
        LOG_INF(u" (CDVUServerApp::run)", u"Descriptor limit raised from %llu to %llu",
                static_cast<unsigned long long>(softBefore), static_cast<unsigned long long>(softAfter));
    const ServerCommandLine line = ServerCommandLine::parse(args);
    if (!line.headless && !CWindowedServer::hasDisplay()) {
        std::fprintf(stderr, "usage: DVUServer [/a] [/lang CODE] [/headless]\n"
                             "There is no display to show the server's window on; run it with /headless.\n");
        return kExitUsage;
    }
    if (FAILED(initUIStringTable(!line.uiFile.empty(), line.uiFile, printLine))) return kExitFailed;
    if (const int other = checkSingleInstance(!line.headless); other != 0) return other < 0 ? kExitOk : kExitFailed;

    if (!line.headless) {
        // What a killed server left, as the headless start clears it.
        LOG_IF_FAILED(u" (CDVUServerApp::run)", CHeadlessServer::emptyTempFolder());
        CStopDeadline deadline;
        const int exitCode = CWindowedServer().run(line, signals, seamsFromEnvironment(), deadline);
        CMAPI last;
        last.cleanupMapiInstance();
        instance_.close();
        LOG_INF(u" (CDVUServerApp::run)", u"Stopped");
        return exitCode;
    }

    checkFirewallOnStart();

    int exitCode = kExitOk;
    CStopDeadline deadline;
    {
        CHeadlessServer server(seamsFromEnvironment());
        const HRESULT hr = server.start();
        if (FAILED(hr)) {
            // Nothing would serve: said once, whether discovery found the port taken too.
            if (hr == hresultFromWin32(win32::WSAEADDRINUSE)) printPortOccupied(server.port());
            exitCode = kExitFailed;
        } else {
            // Only discovery lacks its port: said, and clients that name this PC are served.
            if (server.discoveryPortTaken()) printPortOccupied(server.port());
            if (!waitForStop(signals)) exitCode = kExitFailed;
        }
        LOG_INF(u" (CDVUServerApp::run)", u"Stopping");
        deadline.arm();
        server.stop();
    }
    // The process-wide mail session ends with the program.
    CMAPI last;
    last.cleanupMapiInstance();
    instance_.close();
    deadline.disarm();
    LOG_INF(u" (CDVUServerApp::run)", u"Stopped");
    return exitCode;
}
