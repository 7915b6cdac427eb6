// SPDX-License-Identifier: MIT
#include "common/atomic_save.h"

#include <QDir>
#include <QSaveFile>

#include "common/bounded_file.h"

namespace kt {

// device.write may accept fewer bytes than asked, so the loop keeps writing the remainder. A count
// of zero or less stops the loop and returns the device's error text, or "write failed" when the
// device gives none.
QString Write_All(QIODevice& device, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return device.errorString().isEmpty() ? QStringLiteral("write failed") : device.errorString();
        done += n;
    }
    return {};
}

QString Atomic_Save(const QString& path, const QByteArray& bytes, Save_Failure* failure)
{
    return Atomic_Save_With(path, [&bytes](QIODevice& device) { return Write_All(device, bytes); }, failure);
}

// refuse fills *failure, when one is given, with the path and the bare reason. It returns the
// reason joined with the native path in one message.
QString Atomic_Save_With(const QString& path, const std::function<QString(QIODevice&)>& write, Save_Failure* failure)
{
    const auto refuse = [&](const QString& why) {
        if (failure)
            *failure = {path, why};
        return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), why);
    };
    // The temporary file would otherwise replace the link's target, wherever it lies.
    if (Is_Link(path))
        return refuse(Link_Refused_Reason());
    QSaveFile file(path);
    // cancelWriting marks the save as abandoned, so an error before commit leaves the target file
    // as it was.
    const auto fail = [&](const QString& why) {
        file.cancelWriting();
        return refuse(why);
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (QString error = write(file); !error.isEmpty())
        return fail(error);
    if (!file.flush())
        return fail(file.errorString());
    // Commit has already ended the save, so only refuse is called here and not fail.
    if (!file.commit())
        return refuse(file.errorString());
    return {};
}

} // namespace kt
