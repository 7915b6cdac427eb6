// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>

namespace kt {

// The SHA-256 of the parts one after the other, as lower-case hex: the same text as
// QCryptographicHash's, through the cryptography library, which uses the processor's SHA
// instructions where it has them (several times faster on the images of a large fleet).
QByteArray Sha256_Hex(std::initializer_list<QByteArrayView> parts);

} // namespace kt
