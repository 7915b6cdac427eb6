// SPDX-License-Identifier: MIT
// The arguments that export-topics and import-topics share.
#pragma once

#include <QString>
#include <QStringList>

#include "topics/topic_tables.h"

namespace kt::cli {

struct Topic_Sheet_Arguments final {
    QString conf_dir;
    QString csv;
    Topic_Table_Kind section = Topic_Table_Kind::Publish;
    QChar separator = u',';
};

// Parses CONFIG_DIR --csv FILE [--section publish|subscribe] (and --separator when allowed).
// Returns the usage error, empty when the arguments are complete.
QString Parse_Topic_Sheet_Arguments(const QStringList& args, bool separator_allowed, Topic_Sheet_Arguments& out);

// "publish" or "subscribe".
QString Section_Name(Topic_Table_Kind kind);

// "row" for one, "rows" otherwise.
QString Rows_Word(qint64 count);

} // namespace kt::cli
