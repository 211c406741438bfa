#include "libvnx/mosuro/ReachProbe.h"
#include "libvnx/mosuro/lowlevel/TCPListen.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

VxReachProbe::Result settle(VxReachProbe& p, uint32_t window = 900) {
    VxReachProbe::Result r = VxReachProbe::PENDING;
    net_test::wait_until([&] {
        r = p.look(window);
        return r != VxReachProbe::PENDING;
    });
    return r;
}

// A machine answers whether something listens at the port or not; what
// can't be tried is no answer.
TEST(VxReachProbe, AListenerAndAClosedPortBothAnswerAndNothingToTryDoesNot) {
    libvnx::TCPListen listener;
    const int open_port = net_test::free_port();
    ASSERT_TRUE(listener.initServer(open_port, 4));
    const int closed_port = net_test::free_port();
    struct Case {
        const char* what;
        std::vector<VxReachTarget> to;
        VxReachProbe::Result expected;
    };
    const Case cases[] = {
        {"a listener", {{"127.0.0.1", open_port}}, VxReachProbe::ANSWERED},
        {"a closed port", {{"127.0.0.1", closed_port}}, VxReachProbe::ANSWERED},
        {"IPv6, closed", {{"::1", closed_port}}, VxReachProbe::ANSWERED},
        {"nobody", {}, VxReachProbe::UNANSWERED},
        {"a name (nothing is looked up)", {{"localhost", closed_port}}, VxReachProbe::UNANSWERED},
        {"a port out of range", {{"127.0.0.1", 70000}}, VxReachProbe::UNANSWERED},
    };
    for (const Case& c : cases) {
        VxReachProbe p;
        p.start(c.to, 3);
        EXPECT_TRUE(p.started()) << c.what;
        EXPECT_EQ(settle(p), c.expected) << c.what;
        EXPECT_EQ(p.look(900), c.expected) << c.what << ": the verdict stays";
        p.drop();
        EXPECT_FALSE(p.started());
    }
}

// Behind a link that is down nobody answers, however often one looks; and
// a link back only after the first try is late. The test's network
// namespace reaches another one, at 10.77.0.1, over a pair of links.
TEST(VxReachProbe, BehindALinkThatIsDownNobodyAnswers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const int original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(original, 0);
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        char c = unshare(CLONE_NEWNET) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char c = 'n';
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const std::string id = std::to_string(other);
    const auto sh = [](const std::string& cmd) { return std::system(cmd.c_str()) == 0; };
    EXPECT_TRUE(sh("ip link set lo up && ip link add qfa type veth peer name qfb netns " + id +
                   " && ip addr add 10.77.0.2/24 dev qfa && ip link set qfa up && nsenter -t " +
                   id + " -n sh -c 'ip addr add 10.77.0.1/24 dev qfb && ip link set qfb up'"));
    // A fresh link carries packets once the system has brought it up, which
    // may take it a second: the first probes may go before that.
    EXPECT_TRUE(net_test::wait_until(
        [] {
            VxReachProbe p;
            p.start({{"10.77.0.1", 9}}, 1);
            return settle(p) == VxReachProbe::ANSWERED;
        },
        10000))
        << "the link works";
    EXPECT_TRUE(sh("nsenter -t " + id + " -n ip link set qfb down"));
    {
        VxReachProbe p;
        p.start({{"10.77.0.1", 9}, {"10.77.0.3", 9}}, 3);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(settle(p), VxReachProbe::UNANSWERED);
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(890));
    }
    {
        // The verdict comes with the first answer; who else answers is told
        // once the window has passed.
        const int closed_port = net_test::free_port();
        VxReachProbe p;
        p.start({{"10.77.0.1", 9}, {"127.0.0.1", closed_port}}, 3);
        EXPECT_EQ(settle(p), VxReachProbe::ANSWERED);
        EXPECT_EQ(p.lookAt("127.0.0.1", 900), VxReachProbe::ANSWERED);
        EXPECT_EQ(p.lookAt("10.77.0.1", 900), VxReachProbe::PENDING) << "within the window";
        VxReachProbe::Result r = VxReachProbe::PENDING;
        net_test::wait_until([&] {
            r = p.lookAt("10.77.0.1", 900);
            return r != VxReachProbe::PENDING;
        });
        EXPECT_EQ(r, VxReachProbe::UNANSWERED);
        EXPECT_EQ(p.lookAt("127.0.0.1", 900), VxReachProbe::ANSWERED) << "what was seen stays";
        EXPECT_EQ(p.look(900), VxReachProbe::ANSWERED);
        EXPECT_EQ(p.lookAt("10.77.0.9", 900), VxReachProbe::UNANSWERED) << "never tried";
    }
    {
        VxReachProbe p;
        p.start({{"10.77.0.1", 9}}, 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(sh("nsenter -t " + id + " -n ip link set qfb up"));
        EXPECT_EQ(settle(p), VxReachProbe::UNANSWERED) << "back after the first try";
    }
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(setns(original, CLONE_NEWNET), 0);
    close(original);
}

} // namespace
