// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "test_platform.h"

namespace kt::test {

// What one run of the built kt40518-cli gave.
struct Run_Result {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built kt40518-cli with args; a run that does not end normally fails the test.
inline Run_Result Run_Cli(const QStringList& args, int limit_ms = 120000)
{
    QProcess process;
    process.start(Built_Program(QStringLiteral("kt40518-cli")), args);
    Run_Result result;
    if (!process.waitForFinished(limit_ms) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "kt40518-cli did not finish normally: " << args.join(u' ').toStdString() << " ("
                      << process.errorString().toStdString() << ", exit code " << process.exitCode() << ")";
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exit_code = process.exitCode();
    result.out = Console_Text(process.readAllStandardOutput());
    result.err = Console_Text(process.readAllStandardError());
    return result;
}

} // namespace kt::test
