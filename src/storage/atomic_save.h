// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace kt {

// Writes bytes to a device, checking that every byte went out; returns the device's error text
// on failure, empty on success.
QString Write_All(QIODevice& device, const QByteArray& bytes);

// Why a file could not be written, in parts, so that a window can word the message itself.
struct Save_Failure final {
    QString path;   // the file, as given
    QString reason; // the file system's own text, or why the file was refused
};

// Replaces the file with the bytes as one step: a temporary file is written, flushed and renamed
// over the target, so a crash or a full disk never leaves a half-written file. A target that is a
// symbolic link (or a junction) is refused: nothing is written through it. Returns the error text
// (naming the file) on failure, empty on success; failure, when given, receives its parts.
QString Atomic_Save(const QString& path, const QByteArray& bytes, Save_Failure* failure = nullptr);

// Atomic_Save of what write puts into the temporary file as it goes, so a large document is never
// held whole in memory: write returns the device's error text, empty when every byte went out.
QString Atomic_Save_With(const QString& path, const std::function<QString(QIODevice&)>& write,
                         Save_Failure* failure = nullptr);

} // namespace kt
