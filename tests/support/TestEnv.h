#pragma once
// Fixtures shared by the tests: temp folders, environment overrides, file bytes, child processes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testenv {

// A fresh folder under $TMPDIR, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

// Sets (or, with nullopt, unsets) environment variables for the scope.
class ScopedEnv {
public:
    ScopedEnv(std::map<std::string, std::optional<std::string>> vars);
    ~ScopedEnv();

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Points HOME and the XDG folders into a temp folder for the scope.
class ScopedHome {
public:
    ScopedHome();
    const std::string& home() const { return dir_.path(); }
    std::string dataHome() const { return dir_.path() + "/.local/share"; }
    std::string configHome() const { return dir_.path() + "/.config"; }
    std::string runtimeDir() const { return dir_.path() + "/run"; }

private:
    TempDir dir_;
    ScopedEnv env_;
};

std::vector<std::uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
bool exists(const std::string& path);
// The names in a folder ("." and ".." left out), sorted; none when it cannot be read.
std::vector<std::string> namesIn(const std::string& folder);
// Everything below `path` as text, links never followed: names, kinds, modes, contents and
// link targets. Two equal texts are two equal trees.
std::string treeText(const std::string& path);
void makeDirs(const std::string& path);
void removeTree(const std::string& path);
// "61 00 0A 00" -> bytes.
std::vector<std::uint8_t> hexBytes(const std::string& hex);

// Runs a program with arguments (no shell) and waits; returns its exit status, or -signal.
int runProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& extraEnv = {}, std::string* stdoutText = nullptr,
               std::string* stderrText = nullptr);

// The folder with the built programs and libraries (DUVA_BIN_DIR, set by CTest).
std::string binDir();
// The path of the running test program.
std::string selfExe();
// The environment of a program shown on the X display `display` through Qt's xcb platform. The
// address sanitizer's strict string checks are left out there: libxkbcommon-x11 strndup()s the
// counted, unterminated names of X's keyboard replies.
std::map<std::string, std::string> xcbEnvironment(const std::string& display);

} // namespace testenv
