/*
 * Takes the client from its command line to its exit code. initInstance passes a series of checks,
 * each able to end the start: another running instance, the string table, the string file, the
 * display. Only then does it create the Qt application and the main window. run calls exitInstance
 * after it, also when a check ended the start early.
 */
#include "client/app/KavoApp.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>

#include "client/app/CommandLine.h"
#include "client/app/DisplayCheck.h"
#include "client/app/SingleInstance.h"
#include "client/core/ScheduledTask.h"
#include "client/core/TaskNameList.h"
#include "client/windows/KavoDlg.h"
#include "common/log/DebugLog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/StringTable.h"
#include "engine/uistrings/UiStartup.h"
#include "mailstore/Mapi.h"
#include "platform/text/Utf.h"
#include "ui/qt/Application.h"

namespace {

void printLine(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// A file that exists but cannot be read gives every window its built-in texts without a word:
// the start fails instead.
bool uiStringFileReadable() {
    const std::string path = platform::toUtf8(CIniFileMgr::getInstance()->path());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char byte = 0;
    // Opening is not enough: a folder opens for reading too, and only read refuses it. An empty
    // file returns 0 bytes and counts as readable.
    const bool readable = ::read(fd, &byte, 1) >= 0;
    ::close(fd);
    return readable;
}

} // namespace

int CKavoApp::run(int argc, char** argv) {
    const int code = initInstance(argc, argv);
    exitInstance();
    return code;
}

// `argc` is a reference because QApplication keeps one to it and may change it, so it has to refer
// to a variable that outlives the application object.
int CKavoApp::initInstance(int& argc, char** argv) {
    constexpr const char16_t* kMethod = u" (CKavoApp::InitInstance)";
    const ClientCommandLine cmd = parseCommandLine(std::vector<std::string>(argv, argv + argc));
    const std::int32_t scheduled = parseTaskNumber(cmd.taskNumberText);
    // 0 means an interactive start. Text that is not a valid number also ends up as 0.
    setScheduledTaskNumber(scheduled);
    // A scheduled client runs beside an interactive one and never listens.
    if (scheduled == 0 && checkSingleInstance(instanceMutex_) == InstanceCheck::End) return 0;

    // No window exists yet at this stage, so failures are told on standard error.
    const auto failed = [](const std::u16string& text) { printLine(platform::toUtf8(text)); };
    if (FAILED(initUIStringTable(cmd.languageGiven, cmd.languageFile, failed))) {
        LOG_FAILED(kMethod, E_FAIL);
        return 1;
    }
    if (!uiStringFileReadable()) {
        failed(loadStringResource(IDS_UISTRING_FAILED, CIniFileMgr::getInstance()->language()).value_or(u""));
        LOG_FAILED(kMethod, E_FAIL);
        return 1;
    }
    LOG_INF(kMethod, u"UI strings: %s", CIniFileMgr::getInstance()->path());
    if (!displayAvailable()) {
        printLine(kNoDisplayMessage);
        return 1;
    }

    ui::qt::prepareQtEnvironment();
    // Comes after the display check, because without a display this constructor would abort the
    // program.
    QApplication app(argc, argv);
    ui::qt::initQtApplication();
    ui::qt::startPowerEvents(QStringLiteral("DuvaUtil"), QStringLiteral("A synchronisation run is stopped first"));
    int code = 0;
    // The dialog lives inside this block, so it is destroyed before Qt is shut down below, also
    // when an exception leaves the block.
    try {
        CKavoDlg main;
        if (scheduled == 0) main.listenForActivation();
        main.initDialog();
        // The dialog may already have ended during initDialog; its loop is then not entered.
        if (!main.ended()) main.exec();
    } catch (const CUIManagerError& e) {
        printLine(e.what());
        LOG_FAILED(kMethod, E_FAIL);
        code = 1;
    }
    // Placed after the catch so that it runs for the normal end and for a reported CUIManagerError
    // alike.
    ui::qt::shutdownQtApplication();
    return code;
}

// Runs after early returns as well, so nothing here may count on Qt or the main window having
// existed.
void CKavoApp::exitInstance() {
    // The process's mail session ends through a temporary object.
    CMAPI mail;
    mail.cleanupMapiInstance();
    taskNameList().clear();
    instanceMutex_.close();
}
