#include "netprotocol.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<int> bytes(const VxBytes& m) {
    std::vector<int> out;
    for (unsigned long i = 0; i < m.size(); ++i) out.push_back(m.getByte(static_cast<long>(i)));
    return out;
}

} // namespace

TEST(NetProtocol, SidebarCommandsAreTheirIdentifierAndOneBytePerValue) {
    struct {
        const char* name;
        VxBytes msg;
        std::vector<int> want;
    } cases[] = {
        {"new turn", msg_newturn(3), {30, 3}},
        {"joiner's end of turn", msg_client_endturn(), {41}},
        {"standby", msg_standby(2, 49), {34, 2, 49}},
        {"joiner's standby", msg_client_standby(1, 0), {44, 1, 0}},
        {"portal deployed", msg_deployportal(0, 17), {35, 0, 17}},
        {"joiner's deploy", msg_client_deploy(17), {45, 17}},
        {"a wider value goes as its low byte", msg_standby(1, 300), {34, 1, 44}},
    };
    for (const auto& c : cases) EXPECT_EQ(bytes(c.msg), c.want) << c.name;
}
