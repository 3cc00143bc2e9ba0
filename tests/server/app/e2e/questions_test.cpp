// DVUServer with its windows on an X display of the test's own, asked about many clients it
// does not trust at once, each from an address of its own: only a few questions are open at a
// time (the others are denied at once), a trusted client is served meanwhile, a question goes
// with its connection (its window and its thread), the server's descriptors and threads come
// back, and a stop ends soon.
#include "server/app/e2e/EndToEnd.h"

#include <sys/resource.h>

#include "support/NetTestSupport.h"
#include "support/XDisplay.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kQuestionTitle[] = "Synchronization Request";

int entriesIn(const std::string& folder) { return static_cast<int>(testenv::namesIn(folder).size()); }

// "Max open files" of a process: its soft and hard limit.
std::pair<std::string, std::string> openFileLimits(pid_t pid) {
    std::istringstream in(testenv::readText("/proc/" + std::to_string(pid) + "/limits"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Max open files", 0) != 0) continue;
        std::istringstream fields(line.substr(14));
        std::string soft, hard;
        fields >> soft >> hard;
        return {soft, hard};
    }
    return {};
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A client nobody trusts, from its own loopback address, that sends one handshake of a new
// identity and waits.
class Stranger {
public:
    Stranger(std::uint16_t port, std::uint32_t source, std::uint32_t seed) {
        fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(source);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            fd_.reset();
            return;
        }
        GUID guid{};
        guid.Data1 = 0x5EED0000u + seed;
        guid.Data3 = 0x4000;
        guid.Data4[0] = 0x80;
        CDataPacker p;
        p.packString(u"STRANGER");
        p.packString(u"eve");
        p.packGuid(guid);
        sent_ = nettest::writeAll(fd_.get(), nettest::packet(PKG_HANDSHAKE_REQUEST, p.bytes()));
    }
    bool valid() const { return fd_.valid() && sent_; }
    // The answer byte of its handshake when it came, then the connection's end: 0 denied, 1
    // accepted; -1 while nothing came.
    int answer() {
        if (answer_ < 0) {
            pollfd p{fd_.get(), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return -1;
            const std::vector<std::uint8_t> reply = nettest::readToEnd(fd_.get(), 5000);
            answer_ = reply.size() == PACKAGE_HEADER_SIZE + 1 && reply[8] == PKG_HANDSHAKE_REPLY ? reply.back() : 2;
        }
        return answer_;
    }
    void close() { fd_.reset(); }

private:
    platform::UniqueFd fd_;
    bool sent_ = false;
    int answer_ = -1;
};

class WindowedQuestions : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (display.name().empty()) GTEST_SKIP() << "Xvfb could not be started here";
        // Room for the strangers' sockets in this process.
        rlimit mine{};
        ::getrlimit(RLIMIT_NOFILE, &mine);
        hardLimit = mine.rlim_max;
        mine.rlim_cur = mine.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &mine);
    }

    // The windowed server on the display, started with a small soft limit of descriptors.
    void startWindowed() {
        server.writeConfig(serverConfig());
        // xkbcommon reads unterminated strings from the X server, which strict string checks
        // take for an overflow.
        for (const auto& [name, value] : testenv::xcbEnvironment(display.name())) server.extraEnvironment[name] = value;
        const std::string limit = "--nofile=256:" + std::to_string(hardLimit);
        ASSERT_TRUE(server.spawn({}, {"/usr/bin/prlimit", limit}));
        ASSERT_TRUE(server.waitForLog("Listening on port", 30000)) << server.output();
    }
    std::string proc(const std::string& what) {
        return "/proc/" + std::to_string(server.process().pid()) + "/" + what;
    }
    int questionsShown() { return xtest::viewableTitled(x->get(), x->root(), kQuestionTitle); }
    // Strangers from 127.0.1.2 and on, one address each.
    void addStrangers(int count) {
        for (int i = 0; i < count; ++i) {
            const auto n = static_cast<std::uint32_t>(strangers.size());
            strangers.push_back(std::make_unique<Stranger>(port, 0x7F000102u + (n / 200) * 256 + n % 200, n));
            ASSERT_TRUE(strangers.back()->valid());
        }
    }
    // A trusted client connects, is accepted and served: the seconds it took.
    double serveTrusted() {
        const auto begin = Clock::now();
        CConnectionManager c;
        EXPECT_EQ(c.connectToServer(u"127.0.0.1", port, 1), S_OK);
        std::int32_t accepted = -1;
        EXPECT_EQ(c.handshakeToServer(accepted), S_OK);
        EXPECT_EQ(accepted, 1);
        std::u16string root;
        EXPECT_EQ(c.getRestoreRoot(root), S_OK);
        return nettest::secondsSince(begin);
    }

    xtest::VirtualDisplay display;
    std::unique_ptr<xtest::Connection> x;
    rlim_t hardLimit = 0;
    std::vector<std::unique_ptr<Stranger>> strangers;
};

} // namespace

TEST_F(WindowedQuestions, ManyStrangersHoldFewQuestionsWhichGoWithTheirConnectionsAndTheStopStaysShort) {
    ASSERT_NO_FATAL_FAILURE(startWindowed());
    x = std::make_unique<xtest::Connection>(display.name());
    ASSERT_TRUE(x->ok());
    // The soft limit was raised to the hard one at the start.
    const auto limits = openFileLimits(server.process().pid());
    EXPECT_EQ(limits.first, limits.second);
    // One question shown and gone first, so that what the windows open once is open already.
    addStrangers(1);
    ASSERT_TRUE(waitUntil([&] { return questionsShown() == 1; }, 20000)) << questionsShown();
    strangers.clear();
    ASSERT_TRUE(waitUntil([&] { return questionsShown() == 0; }, 10000)) << questionsShown();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int fdsBefore = entriesIn(proc("fd"));
    const int threadsBefore = entriesIn(proc("task"));

    // Four are put to the user; the rest of a burst of strangers is denied at once, or closed
    // unanswered where the burst filled the places of connections still to be read.
    addStrangers(4);
    ASSERT_TRUE(waitUntil([&] { return questionsShown() == 4; }, 20000)) << questionsShown();
    addStrangers(196);
    int ended = 0, most = 0;
    waitUntil(
        [&] {
            ended = 0;
            for (std::size_t i = 4; i < strangers.size(); ++i) ended += strangers[i]->answer() == 0 || strangers[i]->answer() == 2;
            most = std::max(most, questionsShown());
            return ended == 196;
        },
        30000);
    EXPECT_EQ(ended, 196);
    EXPECT_LE(most, 4);
    EXPECT_EQ(questionsShown(), 4);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(strangers[i]->answer(), -1) << i;
    EXPECT_NE(server.sinceStart().find("denied: 4 questions are open"), std::string::npos);
    // A thread for each question, and none for the others once they are answered.
    EXPECT_TRUE(waitUntil([&] { return entriesIn(proc("task")) <= threadsBefore + 4; }, 10000))
        << entriesIn(proc("task")) << " threads, " << threadsBefore << " before";

    // Trusted clients need no question and are served whatever the questions do.
    EXPECT_LT(serveTrusted(), 5.0);

    // The strangers go: so do their questions, windows and threads, and every descriptor.
    for (auto& s : strangers) s->close();
    EXPECT_TRUE(waitUntil([&] { return questionsShown() == 0; }, 10000)) << questionsShown();
    EXPECT_TRUE(waitUntil([&] { return entriesIn(proc("task")) <= threadsBefore; }, 10000))
        << entriesIn(proc("task")) << " threads, " << threadsBefore << " before";
    EXPECT_TRUE(waitUntil([&] { return entriesIn(proc("fd")) <= fdsBefore; }, 10000))
        << entriesIn(proc("fd")) << " descriptors, " << fdsBefore << " before";
    EXPECT_EQ(occurrences(server.sinceStart(), "was withdrawn: its connection ended"), 1 + 4);

    // A stop with questions open ends soon, by itself.
    strangers.clear();
    addStrangers(4);
    ASSERT_TRUE(waitUntil([&] { return questionsShown() == 4; }, 20000)) << questionsShown();
    const auto begin = Clock::now();
    EXPECT_EQ(server.stop(SIGTERM, 20000), 0);
    EXPECT_LT(nettest::secondsSince(begin), 5.0);
    EXPECT_EQ(server.sinceStart().find("The stop did not end within"), std::string::npos);
}
