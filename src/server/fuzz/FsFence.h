#pragma once
// For the request fuzzer: every file-system call of the process is checked against a sandbox.
// A call that reaches into the forbidden folder, or that changes anything outside the sandbox,
// aborts the process with the call and the path, so the fuzzer keeps the input that got there.
#include <string>

namespace fsfence {

// `sandbox` (resolved, absolute): where the process may change things; `forbidden` inside it:
// what no call may touch at all. Checked only while an Armed lives (the fuzzer's own corpus
// files are no business of the fence).
void setSandbox(const std::string& sandbox, const std::string& forbidden);

class Armed {
public:
    Armed();
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// The harness's own calls on this thread (putting the sandbox back) pass unchecked meanwhile.
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
};

} // namespace fsfence
