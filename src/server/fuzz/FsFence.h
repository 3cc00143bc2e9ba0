#pragma once
// For the request fuzzer: every file-system call of the process is checked against a sandbox.
// A call that reaches into the forbidden folder, or that changes anything outside the sandbox,
// aborts the process with the call and the path, so the fuzzer keeps the input that got there.
#include <string>

namespace fsfence {

// `sandbox` (resolved, absolute): where the process may change things; `forbidden` inside it:
// what no call may touch at all.
void arm(const std::string& sandbox, const std::string& forbidden);

} // namespace fsfence
