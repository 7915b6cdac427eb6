// SPDX-License-Identifier: MIT
// Whether the test runs inside the network namespace that tests/update/run_in_netns.sh makes. The
// tests that send packets to fake devices refuse to run anywhere else, so nothing they send ever
// leaves the machine. Linux only, as the namespace is.
#pragma once

#include <QString>
#include <QStringList>

#include <net/if.h>

namespace kt::test {

// The namespace holds exactly the loopback and the two ends of the test link.
inline bool Inside_Test_Namespace()
{
    QStringList links;
    if (struct if_nameindex* names = ::if_nameindex()) {
        for (const struct if_nameindex* n = names; n->if_index != 0; ++n)
            links.append(QString::fromLocal8Bit(n->if_name));
        ::if_freenameindex(names);
    }
    links.sort();
    return links == QStringList({QStringLiteral("kt-va"), QStringLiteral("kt-vb"), QStringLiteral("lo")});
}

} // namespace kt::test
