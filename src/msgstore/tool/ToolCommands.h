#pragma once
// The commands of the duvamsg tool. Each takes its arguments after the command name and
// writes its answer to `out`; failures throw ToolError.
#include <ostream>
#include <string>
#include <vector>

namespace msgstore::tool {

using Args = std::vector<std::string>;

void cmdCreateProfile(const Args& a, std::ostream& out);
void cmdSetDefault(const Args& a, std::ostream& out);
void cmdListProfiles(const Args& a, std::ostream& out);
void cmdCreateStore(const Args& a, std::ostream& out);
void cmdInstall(const Args& a, std::ostream& out);
void cmdAddFolder(const Args& a, std::ostream& out);
void cmdDeleteFolder(const Args& a, std::ostream& out);
void cmdAddUser(const Args& a, std::ostream& out);
void cmdAddMessage(const Args& a, std::ostream& out);
void cmdDeleteMessage(const Args& a, std::ostream& out);
void cmdImport(const Args& a, std::ostream& out);
void cmdExport(const Args& a, std::ostream& out);
void cmdList(const Args& a, std::ostream& out);
void cmdDump(const Args& a, std::ostream& out);
void cmdDumpFile(const Args& a, std::ostream& out);

} // namespace msgstore::tool
