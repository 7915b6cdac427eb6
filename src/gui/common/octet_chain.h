// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>

class QLineEdit;

namespace kt {

// Makes the "." key in each field of an address move the focus to the next field of the chain
// (the last one keeps it); the dot is never inserted. The filter belongs to the first field.
void Install_Dot_Chain(const QList<QLineEdit*>& fields);

} // namespace kt
