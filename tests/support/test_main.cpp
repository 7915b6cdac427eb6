// SPDX-License-Identifier: MIT
// One main for every test program: a QApplication that runs offscreen, so windows can be tested
// without a display, and GoogleTest.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "test_needs.h"

namespace {

// With KT_REQUIRE_ALL=1, a test skipped for want of root, a network namespace or a display fails:
// the machine is known to have them, so the skip means a broken set-up, not a missing one.
class Require_All_Needs final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const ::testing::TestResult& result = *info.result();
        for (int i = 0; i < result.total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.skipped() && kt::test::Names_A_Need(part.message()))
                ADD_FAILURE() << "KT_REQUIRE_ALL=1: this machine must have what the test needs, but it was skipped: "
                              << part.message();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::tempPath() + QStringLiteral("/kt-test-runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (kt::test::All_Needs_Required())
        ::testing::UnitTest::GetInstance()->listeners().Append(new Require_All_Needs);
    return RUN_ALL_TESTS();
}
