#include "networking.h"

#include <deque>
#include <gtest/gtest.h>

namespace {

std::deque<int> wire; // first bytes of the messages waiting on the connection

bool from_wire(VxBytes& m) {
    if (wire.empty()) return false;
    m.clear();
    m.appendByte(static_cast<unsigned char>(wire.front()));
    wire.pop_front();
    return true;
}

class HeldMessages : public testing::Test {
protected:
    void SetUp() override {
        wire.clear();
        netreceives.from_host = from_wire;
    }
    void TearDown() override {
        clear_held_host_messages();
        netreceives = _netreceives();
    }
};

int next_host_message() {
    VxBytes m;
    return get_host_message(m) ? m.getByte(0) : -1;
}

} // namespace

TEST_F(HeldMessages, HeldMessagesComeFirstInArrivalOrderThenTheConnection) {
    wire = {30};
    VxBytes a, b;
    a.appendByte(33);
    b.appendByte(34);
    hold_host_message(a);
    hold_host_message(b);
    EXPECT_EQ(next_host_message(), 33);
    EXPECT_EQ(next_host_message(), 34);
    EXPECT_EQ(next_host_message(), 30);
    EXPECT_EQ(next_host_message(), -1);
}

TEST_F(HeldMessages, AReaderOfTheConnectionPassesTheHeldOnesBy) {
    wire = {27};
    VxBytes a;
    a.appendByte(33);
    hold_host_message(a);
    VxBytes m;
    ASSERT_TRUE(get_new_host_message(m));
    EXPECT_EQ(m.getByte(0), 27);
    EXPECT_FALSE(get_new_host_message(m));
    EXPECT_EQ(next_host_message(), 33);
}

TEST(HostMessages, NothingWithoutAnEngine) {
    VxBytes m;
    EXPECT_FALSE(get_host_message(m));
    EXPECT_FALSE(get_new_host_message(m));
}
