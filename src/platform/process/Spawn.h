#pragma once
// Starting other programs: posix_spawn of an absolute path with an argument list. No shell and
// no search path are involved, so nothing in an argument can change what runs. The child gets
// no descriptor of ours beyond standard input, output and error, an empty signal mask with
// default signal handling, and a session of its own, so that stopping us does not stop it.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::process {

// Starts `program` with argv[0] = program followed by `args`, in our environment and working
// folder. Returns 0 and the child's id, or a Win32 error: 87 for a path that is not absolute,
// 2 or 3 when it is missing, 5 when it cannot be executed. The caller reaps the child
// (ChildReaper.h).
std::uint32_t spawnProgram(const std::string& program, const std::vector<std::string>& args, pid_t& pid);

} // namespace platform::process
