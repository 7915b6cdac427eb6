// SPDX-License-Identifier: MIT
#include "cli/cli_command.h"

#include <cstdio>

namespace kt::cli {

void Write_Out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void Write_Error_Line(QString text)
{
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray bytes = QStringLiteral("kt40518-cli: %1\n").arg(text).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

} // namespace kt::cli
