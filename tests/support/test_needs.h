// SPDX-License-Identifier: MIT
// Tests that need something of the machine (root, a network namespace, a display) skip without it,
// saying which need is missing. Where the machine is known to have all three (CI sets
// KT_REQUIRE_ALL=1 through scripts/test.sh), the test main turns such a skip into a failure, so a
// broken set-up never passes as a run of skips.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kt::test {

enum class Need { Root, Network_Namespace, Display };

// The words a skip for want of need starts with; the test main and the scripts' skips use the same.
inline const char* Need_Words(Need need)
{
    switch (need) {
    case Need::Root:
        return "needs root";
    case Need::Network_Namespace:
        return "needs a network namespace";
    case Need::Display:
        return "needs a display";
    }
    return "";
}

// The need a skip message names, if any.
inline bool Names_A_Need(const char* message)
{
    for (const Need need : {Need::Root, Need::Network_Namespace, Need::Display}) {
        if (std::strncmp(message, Need_Words(need), std::strlen(Need_Words(need))) == 0)
            return true;
    }
    return false;
}

// Whether a skip for a missing need is to fail the test (KT_REQUIRE_ALL=1).
inline bool All_Needs_Required()
{
    const char* value = std::getenv("KT_REQUIRE_ALL");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace kt::test

// Skips the test for want of need, with the reason streamed after it:
//     if (::geteuid() != 0)
//         KT_SKIP_FOR_NEED(kt::test::Need::Root) << "raw sockets";
#define KT_SKIP_FOR_NEED(need) GTEST_SKIP() << ::kt::test::Need_Words(need) << ": "
