/*
 * Launches the client for a scheduled task from a path fixed at construction, keeps each child for
 * later reaping and hands back the text of what it launched.
 */
#include "scheduler/ClientStarter.h"

#include "common/ProductNames.h"
#include "platform/error/HResult.h"
#include "platform/folders/KnownFolders.h"
#include "platform/path/Path.h"
#include "platform/process/Spawn.h"
#include "platform/text/Utf.h"

CClientStarter::CClientStarter() {
    std::string folder = platform::programFolder();
    if (!folder.empty())
        program_ = platform::toUtf8(
            platform::path::join(platform::fromUtf8(folder), platform::fromUtf8(product::kClientProgram)));
}

std::uint32_t CClientStarter::startClient(std::int32_t taskNo, std::u16string& program, std::u16string& params) {
    // program_ is set only in the constructor, so when the program folder was unknown then, every
    // start fails here.
    if (program_.empty()) return win32::ERROR_FILE_NOT_FOUND;
    const std::string number = std::to_string(taskNo);
    pid_t pid = -1;
    if (std::uint32_t err = platform::process::spawnProgram(program_, {"/sched", number}, pid)) return err;
    children_.add(pid);
    program = platform::fromUtf8(program_);
    params = platform::fromUtf8("/sched " + number);
    return 0;
}
