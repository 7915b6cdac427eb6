// SPDX-License-Identifier: MIT
// Readable failure output for Qt texts and byte arrays in every test (included by the build).
#pragma once

#ifdef __cplusplus
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    bool printable = true;
    for (const char c : bytes)
        printable = printable && ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t');
    if (printable)
        *os << '"' << bytes.toStdString() << '"';
    else
        *os << "hex " << bytes.toHex(' ').toStdString();
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}
#endif
