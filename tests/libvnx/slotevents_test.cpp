#include "libvnx/mosuro/lowlevel/SlotEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <thread>
#include <vector>

using libvnx::SlotEvents;

namespace {

bool readable(const SlotEvents& e) {
    pollfd p{e.descriptor(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

TEST(SlotEvents, EachSlotWithNewsIsTakenOnceInTheOrderSignalled) {
    SlotEvents e(4);
    ASSERT_TRUE(e.ok());
    std::vector<int> out{99};
    e.take(out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(readable(e));
    for (int s : {2, 0, 2, 3, 0, -1, 4}) e.signal(s); // out of range: ignored
    EXPECT_TRUE(readable(e));
    e.take(out);
    EXPECT_EQ(out, (std::vector<int>{2, 0, 3}));
    EXPECT_FALSE(readable(e));
    e.take(out);
    EXPECT_TRUE(out.empty());
    e.signal(0); // news after a take signals again
    e.take(out);
    EXPECT_EQ(out, (std::vector<int>{0}));
    // Only the thread that takes is known to wait for news.
    EXPECT_TRUE(SlotEvents::takenOnThisThread());
    bool other = true;
    std::thread([&] { other = SlotEvents::takenOnThisThread(); }).join();
    EXPECT_FALSE(other);
}

// No news is lost between threads: whatever was signalled after a slot's
// last take comes with a later one.
TEST(SlotEvents, NewsFromManyThreadsIsNeverLost) {
    const int slots = 16, threads = 4, rounds = 20000;
    SlotEvents e(slots);
    std::vector<std::atomic<int>> produced(slots);
    std::vector<int> consumed(slots, 0);
    std::atomic<int> running{threads};
    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const int s = (i * 7 + t) % slots;
                produced[size_t(s)].fetch_add(1);
                e.signal(s);
            }
            running.fetch_sub(1);
        });
    std::vector<int> out;
    auto take = [&] {
        e.take(out);
        for (int s : out) consumed[size_t(s)] = produced[size_t(s)].load();
    };
    while (running.load() > 0) {
        pollfd p{e.descriptor(), POLLIN, 0};
        poll(&p, 1, 1);
        take();
    }
    for (std::thread& t : producers) t.join();
    take();
    for (int s = 0; s < slots; ++s) EXPECT_EQ(consumed[size_t(s)], produced[size_t(s)]) << s;
}

} // namespace
