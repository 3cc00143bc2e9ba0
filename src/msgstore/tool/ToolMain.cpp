// duvamsg: sets up mail profiles and stores of the message-store service and puts mail into
// them (or reads it out), for people and for tests.
#include <cstdio>
#include <iostream>
#include <map>

#include "msgstore/tool/ToolCommands.h"
#include "msgstore/tool/ToolSupport.h"

namespace {

// One literal printed whole when the command is missing or unknown. Nothing ties it to the table
// in main, so a new command needs a line here as well as an entry there.
const char* kUsage =
    "usage: duvamsg COMMAND ARGS\n"
    "  create-profile NAME [--default]      a new mail profile (the first one is the default)\n"
    "  set-default NAME                     make NAME the default profile\n"
    "  list-profiles                        the profiles, the default marked *\n"
    "  create-store PROFILE NAME [--bare]   a new message store with its special folders\n"
    "  install [--library PATH] [--version V]  register the service as the installed mail client\n"
    "  add-folder PROFILE PATH [--class C]  PATH is Store\\Folder\\...; prints the entry id\n"
    "  delete-folder PROFILE PATH           delete an empty folder\n"
    "  add-user PROFILE NAME X500 [--smtp ADDRESS]  an address-book user for \"EX\" senders\n"
    "  add-message PROFILE PATH --subject S [--body T] [--from \"Name <addr>\" | --from-user ID]\n"
    "              [--to R]... [--cc R]... [--bcc R]... [--sent T] [--received T] [--unread]\n"
    "              [--attach FILE]...       times are \"YYYY-MM-DD HH:MM[:SS]\" UTC\n"
    "  delete-message PROFILE ENTRYID\n"
    "  import PROFILE PATH FILE.msg         prints the new entry id\n"
    "  export PROFILE ENTRYID FILE.msg\n"
    "  list PROFILE [PATH]                  folders and messages\n"
    "  dump PROFILE ENTRYID                 a message's properties\n"
    "  dump-file FILE.msg                   a message file's properties\n";

} // namespace

// Exit status is 0 on success, 1 when a command throws ToolError and 2 for a missing or unknown
// command. Usage and errors go to stderr, so stdout carries just what the command wrote.
int main(int argc, char** argv) {
    using namespace msgstore::tool;
    using Fn = void (*)(const Args&, std::ostream&);
    // The handlers share one signature, so plain function pointers are enough. Names match
    // exactly, including case.
    const std::map<std::string, Fn> commands{
        {"create-profile", cmdCreateProfile}, {"set-default", cmdSetDefault},   {"list-profiles", cmdListProfiles},
        {"create-store", cmdCreateStore},     {"install", cmdInstall},          {"add-folder", cmdAddFolder},
        {"delete-folder", cmdDeleteFolder},   {"add-user", cmdAddUser},         {"add-message", cmdAddMessage},
        {"delete-message", cmdDeleteMessage}, {"import", cmdImport},            {"export", cmdExport},
        {"list", cmdList},                    {"dump", cmdDump},                {"dump-file", cmdDumpFile}};
    // The count is tested first, so argv[1] is not looked up when no command was given.
    if (argc < 2 || commands.find(argv[1]) == commands.end()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Skips the program name and the command: "duvamsg list P" has argc 3 and gives the one
    // argument "P". The check above guarantees argc is at least 2, so the range is valid and may
    // be empty.
    Args args(argv + 2, argv + argc);
    try {
        // at() finds its entry here, because unknown names have already returned 2.
        commands.at(argv[1])(args, std::cout);
    } catch (const ToolError& e) {
        // The cast to unsigned prints a failure code as its eight hex digits.
        std::fprintf(stderr, "duvamsg: %s failed (0x%08X)\n", e.what.c_str(), static_cast<unsigned>(e.hr));
        return 1;
    }
    return 0;
}
