// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace kt {

// Writes bytes to a device, checking that every byte went out; returns the device's error text
// on failure, empty on success.
QString Write_All(QIODevice& device, const QByteArray& bytes);

// Replaces the file with the bytes as one step: a temporary file is written, flushed and renamed
// over the target, so a crash or a full disk never leaves a half-written file. Returns the error
// text (naming the file) on failure, empty on success.
QString Atomic_Save(const QString& path, const QByteArray& bytes);

} // namespace kt
