#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/error/HResult.h"
#include "platform/handle/UniqueFd.h"
#include "platform/ipc/ClassMessage.h"
#include "platform/ipc/ClassSocket.h"
#include "platform/ipc/ClassWindow.h"
#include "support/TestEnv.h"

using namespace platform::ipc;

namespace {

constexpr char16_t kClass[] = u"BRIMVALE Duvanel Scheduler Class";
constexpr char16_t kMessage[] = u"BRIMVALE_Duvanel_v2_Scheduler";

class ClassWindowTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::TempDir dir;

    // Runs `body` in a child process (optionally as another user) and returns its exit code.
    template <class F>
    pid_t forkChild(F body, uid_t asUser = static_cast<uid_t>(-1)) {
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (asUser != static_cast<uid_t>(-1) && (::setgid(asUser) != 0 || ::setuid(asUser) != 0)) ::_exit(100);
            ::_exit(body());
        }
        return pid;
    }
    static int exitCode(pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Polls and serves as a program's loop does until `done` holds or 30 s passed; returns
    // how many messages were handled.
    static std::size_t serveUntil(ClassWindow& w, const ClassWindow::Handler& h, const std::function<bool()>& done) {
        std::size_t handled = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::vector<pollfd> fds;
            w.addPollFds(fds);
            int timeout = w.pollTimeoutMs();
            ::poll(fds.data(), fds.size(), timeout < 0 || timeout > 50 ? 50 : timeout);
            handled += w.serve(h);
        }
        return handled;
    }
    static bool exited(pid_t pid, int& code) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return false;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    // Serves until the child ends; its exit code.
    static int serveUntilExit(ClassWindow& w, pid_t pid, const ClassWindow::Handler& h, std::size_t* handled = nullptr) {
        int code = -2;
        std::size_t n = serveUntil(w, h, [&] { return exited(pid, code); });
        if (handled) *handled = n;
        return code;
    }
    // A sender that connects and says nothing.
    static int idleSender(const std::string& socketPath) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        socklen_t len = 0;
        if (fd < 0 || socketAddress(socketPath, addr, len) != 0 ||
            ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0)
            return -1;
        return fd;
    }
};

TEST_F(ClassWindowTest, SenderGetsTheAnswerAfterTheHandlerRan) {
    ClassWindow window;
    ASSERT_EQ(ClassWindow::create(kClass, window), 0u);
    std::string marker = dir / "handled";

    pid_t child = forkChild([&] {
        std::uint32_t answer = 0;
        std::uint32_t err = sendClassMessage(kClass, kMessage, 30000, &answer);
        if (err != 0) return 10;
        if (answer != 0x01020304u) return 11;
        return testenv::exists(marker) ? 0 : 12;  // the handler's work is done when we hear back
    });
    std::u16string got;
    std::size_t handled = 0;
    EXPECT_EQ(serveUntilExit(window, child,
                             [&](std::u16string_view m) {
                                 got = m;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(200));  // widen any answer-first race
                                 testenv::writeText(marker, "x");
                                 return 0x01020304u;
                             },
                             &handled),
              0);
    EXPECT_EQ(handled, 1u);
    EXPECT_EQ(got, kMessage);
    EXPECT_EQ(window.serve({}), 0u);  // nobody else waiting
    EXPECT_EQ(window.pendingSenders(), 0u);
}

// Senders that connect and say nothing hold nobody up: the next sender is answered at once,
// and each silent one is dropped when its time is up.
TEST_F(ClassWindowTest, SilentSendersNeitherBlockOthersNorStay) {
    ClassWindow window;
    ASSERT_EQ(ClassWindow::create(kClass, window), 0u);
    std::vector<platform::UniqueFd> silent;
    for (int i = 0; i < 50; ++i) {
        silent.emplace_back(idleSender(window.path()));
        ASSERT_TRUE(silent.back().valid());
        window.serve({});
    }
    EXPECT_EQ(window.pendingSenders(), 50u);
    EXPECT_GE(window.pollTimeoutMs(), 0);
    EXPECT_LE(window.pollTimeoutMs(), ClassWindow::kMessageBudgetMs + 1);

    const auto start = std::chrono::steady_clock::now();
    pid_t sender = forkChild([&] { return static_cast<int>(sendClassMessage(kClass, kMessage, 30000)); });
    std::size_t handled = 0;
    EXPECT_EQ(serveUntilExit(window, sender, [](std::u16string_view) { return 0u; }, &handled), 0);
    EXPECT_EQ(handled, 1u);
    // Generous: one silent sender waited for in turn would take a whole budget.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ClassWindow::kMessageBudgetMs));

    serveUntil(window, {}, [&] { return window.pendingSenders() == 0; });
    EXPECT_EQ(window.pendingSenders(), 0u);
    // The silent ones were closed without an answer.
    char byte;
    EXPECT_EQ(::recv(silent.front().get(), &byte, 1, MSG_DONTWAIT), 0);
}

TEST_F(ClassWindowTest, NoWindowMeansNothingHappensAtOnce) {
    EXPECT_EQ(sendClassMessage(kClass, kMessage, 30000), win32::ERROR_FILE_NOT_FOUND);

    // A receiver that died leaves its socket behind; senders still find nobody, and the next
    // receiver takes the name over.
    pid_t child = forkChild([&] {
        ClassWindow w;
        if (ClassWindow::create(kClass, w) != 0) return 1;
        ::_exit(0);  // no clean-up, as a killed receiver
        return 0;
    });
    ASSERT_EQ(exitCode(child), 0);
    std::string path = classSocketPath(home.runtimeDir(), kClass);
    ASSERT_TRUE(testenv::exists(path));
    EXPECT_EQ(sendClassMessage(kClass, kMessage, 30000), win32::ERROR_FILE_NOT_FOUND);

    ClassWindow window;
    ASSERT_EQ(ClassWindow::create(kClass, window), 0u);
    pid_t sender = forkChild([&] { return static_cast<int>(sendClassMessage(kClass, kMessage, 30000)); });
    EXPECT_EQ(serveUntilExit(window, sender, [](std::u16string_view) { return 0u; }), 0);

    window.close();
    EXPECT_FALSE(testenv::exists(path));
    EXPECT_EQ(sendClassMessage(kClass, kMessage, 30000), win32::ERROR_FILE_NOT_FOUND);
}

TEST_F(ClassWindowTest, AnotherUsersMessageIsIgnored) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
    // Open the folder and the socket to everyone, so that only the sender check stands between.
    ClassWindow window;
    ASSERT_EQ(ClassWindow::create(dir.path(), kClass, window), 0u);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(window.path().c_str(), 0777), 0);

    bool handled = false;
    const auto mark = [&](std::u16string_view) {
        handled = true;
        return 0u;
    };
    pid_t stranger = forkChild([&] { return static_cast<int>(sendClassMessage(dir.path(), kClass, kMessage, 30000)); },
                               65534);
    EXPECT_EQ(serveUntilExit(window, stranger, mark), static_cast<int>(win32::ERROR_BROKEN_PIPE));
    EXPECT_FALSE(handled);

    // The same user still gets through afterwards.
    pid_t friendly = forkChild([&] { return static_cast<int>(sendClassMessage(dir.path(), kClass, kMessage, 30000)); });
    EXPECT_EQ(serveUntilExit(window, friendly, mark), 0);
    EXPECT_TRUE(handled);
}

TEST_F(ClassWindowTest, NamesAndPathsAreChecked) {
    // Whatever the class name holds, its socket stays in the folder.
    std::string p = classSocketPath("/run/x", u"../../etc/passwd");
    EXPECT_EQ(p.rfind("/run/x/", 0), 0u);
    EXPECT_EQ(p.find('/', 7), std::string::npos);
    EXPECT_NE(classSocketPath("/run/x", u"a b"), classSocketPath("/run/x", u"a_b"));

    ClassWindow w;
    EXPECT_EQ(ClassWindow::create(dir.path(), u"", w), win32::ERROR_INVALID_PARAMETER);
    std::string deep = dir.path() + "/" + std::string(120, 'd');
    testenv::makeDirs(deep);
    EXPECT_EQ(ClassWindow::create(deep, kClass, w), win32::ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(sendClassMessage(deep, kClass, kMessage, 1000), win32::ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(sendClassMessage(dir.path(), kClass, u"", 1000), win32::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(sendClassMessage(dir.path(), kClass, std::u16string(kMaxMessageBytes + 1, u'm'), 1000),
              win32::ERROR_INVALID_PARAMETER);

    // Something other than a socket under the class's name is not taken over.
    testenv::writeText(classSocketPath(dir.path(), kClass), "data");
    EXPECT_EQ(ClassWindow::create(dir.path(), kClass, w), win32::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(testenv::readText(classSocketPath(dir.path(), kClass)), "data");
}

} // namespace
