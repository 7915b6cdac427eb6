// SPDX-License-Identifier: MIT
// Build tool: writes the English language file (the default table, as `kt40518-cli lng-template`
// prints it, behind a UTF-8 byte-order mark like every shipped language file) to the path given.
// The build runs it, so the English file can never drift from the table.
#include <QCoreApplication>
#include <QString>

#include <cstdio>

#include "storage/atomic_save.h"
#include "languages/language_file.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fputs("usage: write_english_language OUTPUT.lng\n", stderr);
        return 2;
    }
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + kt::Language_Template(kt::String_Table()).toUtf8();
    if (const QString error = kt::Atomic_Save(args.at(1), bytes); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
