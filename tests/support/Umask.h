#pragma once
// The process's umask for one scope (a server started meanwhile takes it too).
#include <sys/stat.h>

namespace testenv {

class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

} // namespace testenv
