// SPDX-License-Identifier: MIT
// The shared helpers of the tests: waiting on a condition, answering modal windows, and the rule
// that fails a skip for want of root, a network namespace or a display under KT_REQUIRE_ALL=1.
#include <QDialog>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "modal_closer.h"
#include "wait_until.h"

namespace kt::test {
namespace {

using namespace std::chrono_literals;

TEST(WaitUntil, RunsTheEventLoopUntilTheConditionHolds)
{
    bool fired = false;
    QTimer::singleShot(20, qApp, [&] { fired = true; });
    EXPECT_TRUE(Wait_Until([&] { return fired; }, 30s));

    // A condition that never holds: false once the time is up, the loop run meanwhile.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, qApp, [&] { ++ticks; });
    tick.start(1);
    EXPECT_FALSE(Wait_Until([] { return false; }, 100ms));
    EXPECT_GT(ticks, 0);

    // One that holds already returns without running the loop: a posted event stays pending.
    bool posted = false;
    QTimer::singleShot(0, qApp, [&] { posted = true; });
    EXPECT_TRUE(Wait_Until([] { return true; }));
    EXPECT_FALSE(posted);
    EXPECT_TRUE(Wait_Until([&] { return posted; }));
}

// A dialog with OK and Cancel, as the program's windows have.
struct Small_Dialog final {
    explicit Small_Dialog(const char* name)
    {
        dialog.setObjectName(QString::fromUtf8(name));
        auto* layout = new QVBoxLayout(&dialog);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setObjectName(QStringLiteral("Btn_OK"));
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        layout->addWidget(ok);
    }
    QDialog dialog;
};

TEST(WhenModalOpens, AnswersTheNextModalWindowOrRejectsIt)
{
    // No action: the window is rejected.
    Small_Dialog first("first");
    When_Modal_Opens();
    EXPECT_EQ(first.dialog.exec(), QDialog::Rejected);

    // An action: it gets the window that opened.
    Small_Dialog second("second");
    QString seen;
    When_Modal_Opens([&](QWidget* modal) {
        seen = modal->objectName();
        Press(modal, "Btn_OK");
    });
    EXPECT_EQ(second.dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(seen, QStringLiteral("second"));
}

TEST(WhenModalOpens, PassesOverTheWindowAlreadyOpen)
{
    Small_Dialog outer("outer");
    Small_Dialog inner("inner");
    QString seen;
    // The outer window opens, stays the active modal window a while, then opens the inner one:
    // the watch given the outer window waits for the inner one and answers it.
    When_Modal_Opens([&](QWidget* modal) {
        When_Modal_Opens(
            [&](QWidget* opened) {
                seen = opened->objectName();
                Press(opened, "Btn_OK");
            },
            modal);
        EXPECT_FALSE(Wait_Until([&] { return !seen.isEmpty(); }, 100ms));
        EXPECT_EQ(inner.dialog.exec(), QDialog::Accepted);
        Press(modal, "Btn_OK");
    });
    EXPECT_EQ(outer.dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(seen, QStringLiteral("inner"));
}

TEST(WhenModalOpens, AMissingButtonFailsTheTest)
{
    Small_Dialog dialog("dialog");
    EXPECT_NONFATAL_FAILURE(Press(&dialog.dialog, "Btn_Missing"), "no button Btn_Missing in dialog");
}

// The probe skips once for each need and once for another reason.
TEST(RequireAllNeeds, TurnsSkipsForAMissingNeedIntoFailures)
{
    struct Case {
        const char* test;
        bool require_all;
        int exit_code;
        const char* shown;
    };
    const Case cases[] = {
        {"Probe.Root", false, 0, "[  SKIPPED ] Probe.Root"},
        {"Probe.Root", true, 1, "[  FAILED  ] Probe.Root"},
        {"Probe.Network_Namespace", true, 1, "[  FAILED  ] Probe.Network_Namespace"},
        {"Probe.Display", true, 1, "[  FAILED  ] Probe.Display"},
        {"Probe.Display", false, 0, "[  SKIPPED ] Probe.Display"},
        {"Probe.Other_Reason", true, 0, "[  SKIPPED ] Probe.Other_Reason"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.test) + (c.require_all ? " with KT_REQUIRE_ALL=1" : " without"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("KT_REQUIRE_ALL"));
        if (c.require_all)
            environment.insert(QStringLiteral("KT_REQUIRE_ALL"), QStringLiteral("1"));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(KT_BIN_DIR "/need_skip_probe"),
                    {QStringLiteral("--gtest_filter=") + QString::fromUtf8(c.test)});
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QByteArray output = probe.readAll();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), c.exit_code) << output.toStdString();
        EXPECT_TRUE(output.contains(c.shown)) << output.toStdString();
        EXPECT_EQ(output.contains("KT_REQUIRE_ALL=1: this machine must have what the test needs"), c.exit_code != 0);
    }
}

} // namespace
} // namespace kt::test
