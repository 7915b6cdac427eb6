// SPDX-License-Identifier: MIT
// Skips as a test does for want of each need, and once for another reason; support_tests runs it
// with and without KT_REQUIRE_ALL to see which skips the test main turns into failures. Not a test
// of its own (never registered with CTest).
#include <gtest/gtest.h>

#include "test_needs.h"

namespace kt::test {
namespace {

TEST(Probe, Root)
{
    KT_SKIP_FOR_NEED(Need::Root) << "raw sockets";
}

TEST(Probe, Network_Namespace)
{
    KT_SKIP_FOR_NEED(Need::Network_Namespace) << "a silent host";
}

TEST(Probe, Display)
{
    KT_SKIP_FOR_NEED(Need::Display) << "no X server";
}

TEST(Probe, Other_Reason)
{
    GTEST_SKIP() << "raw sockets are allowed here; run without cap_net_raw";
}

} // namespace
} // namespace kt::test
