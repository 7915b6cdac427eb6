// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace kt::test {

// A temporary program folder, removed at the end of the test.
class Temp_Folder final {
  public:
    QString Path() const { return Dir.path(); }
    QString File(const QString& name) const { return Dir.filePath(name); }

    // Missing parent folders are made first, so a name like "a/b.txt" works; a file that cannot be
    // opened is left unwritten with no failure reported.
    void Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = File(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    // A missing or unreadable file reads as an empty array, the same as an empty file.
    QByteArray Read(const QString& name) const
    {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private:
    QTemporaryDir Dir;
};

} // namespace kt::test
