#pragma once
// Shared by the scheduler tests: time zones, local times and task records.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine/schedule/ScheduleTaskData.h"
#include "scheduler/ClientStarter.h"

namespace schedtest {

// Sets TZ for the scope and makes the C library read it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

// A local time; the day may run past the month's end.
inline std::time_t local(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

inline std::tm localTm(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

inline std::string text(std::time_t t) {
    char buf[32];
    std::tm tm = localTm(t);
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Records the starts; fails the first `failures` of them.
class FakeStarter : public IClientStarter {
public:
    int failures = 0;
    std::vector<std::int32_t> started;
    std::uint32_t startClient(std::int32_t taskNo, std::u16string& program, std::u16string& params) override {
        if (failures > 0) {
            --failures;
            return 2;
        }
        started.push_back(taskNo);
        program = u"/opt/x/DuvaUtil";
        params = u"/sched " + std::u16string(1, static_cast<char16_t>(u'0' + taskNo % 10));
        return 0;
    }
};

} // namespace schedtest
