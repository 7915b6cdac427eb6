// SPDX-License-Identifier: MIT
// Short forms for the sheet tests: UTF-8 literals as texts and lists.
#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace kt::test {

inline QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

inline QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

} // namespace kt::test
