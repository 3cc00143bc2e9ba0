#pragma once
// One row of the large-file table: a message with one attachment of `size` bytes, added and
// exported with duvamsg, then read back by duvamsg dump-file, python3-olefile and msgconvert;
// the attachment bytes' SHA-256 must be the original's for each of them.
#include <random>

#include "MsgTestUtil.h"

namespace msgtest {

inline std::string toolRun(const std::vector<std::string>& args) {
    std::string out, err;
    EXPECT_EQ(testenv::runProcess(testenv::binDir() + "/duvamsg", args, {}, &out, &err), 0) << err;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// SHA-256 of the original file, of the attachment stream as python3-olefile reads it, and of
// the attachment msgconvert writes ("-" where a reader is left out).
inline const char* kReaders = R"PY(
import email, hashlib, subprocess, sys, olefile
original, msg, want_mime = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
print(hashlib.sha256(open(original, "rb").read()).hexdigest())
ole = olefile.OleFileIO(msg)
print(ole.sector_size, hashlib.sha256(ole.openstream("__attach_version1.0_#00000000/__substg1.0_37010102").read()).hexdigest())
if want_mime:
    mime = subprocess.run(["/usr/bin/msgconvert", "--outfile", "-", msg], check=True, capture_output=True).stdout
    parts = [p for p in email.message_from_bytes(mime).walk() if p.get_filename() == "data.bin"]
    print(hashlib.sha256(parts[0].get_payload(decode=True) or b"").hexdigest() if parts else "no attachment")
else:
    print("-")
)PY";

inline void roundTripAttachment(const std::string& dir, std::size_t size, bool withMsgconvert) {
    if (!testenv::exists("/usr/bin/msgconvert") || testenv::runProcess("/usr/bin/python3", {"-c", "import olefile"}) != 0)
        GTEST_SKIP() << "python3-olefile or msgconvert is missing (scripts/install-deps.sh installs them)";
    std::vector<std::uint8_t> data(size);
    std::mt19937_64 rng(size);
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t r = rng();
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) data[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    const std::string original = dir + "/data.bin", file = dir + "/out.msg";
    testenv::writeBytes(original, data);
    data = {};
    std::string id = toolRun({"add-message", "Outlook", "Personal Folders\\Inbox", "--subject", "Size",
                              "--body", "see attached", "--to", "Bob <bob@example.org>", "--attach", original});
    toolRun({"export", "Outlook", id, file});
    std::string readers;
    ASSERT_EQ(testenv::runProcess("/usr/bin/python3", {"-c", kReaders, original, file, withMsgconvert ? "1" : "0"}, {},
                                  &readers),
              0)
        << readers;
    std::istringstream lines(readers);
    std::string sha, sectorSize, oleSha, mimeSha;
    lines >> sha >> sectorSize >> oleSha >> mimeSha;
    EXPECT_EQ(sectorSize, "4096");
    EXPECT_EQ(oleSha, sha);
    if (withMsgconvert) {
        EXPECT_EQ(mimeSha, sha);
    }
    std::string dump = toolRun({"dump-file", file}) + "\n";
    std::string want = size > 64 ? "(" + std::to_string(size) + " bytes, sha256 " + sha + ")" : "37010102 \n";
    EXPECT_NE(dump.find(want), std::string::npos) << dump.substr(0, 2000);
    toolRun({"delete-message", "Outlook", id});
}

} // namespace msgtest
