// SPDX-License-Identifier: MIT
#include "compiler/secret_text.h"

#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

const QString& Secret_Output_Text(int index, const String_Table* strings)
{
    static const String_Table defaults;
    return (strings ? *strings : defaults)[index];
}

QString Hidden_Secret_Text(QStringView secret, const String_Table* strings)
{
    return Secret_Output_Text(text::Secret_Hidden, strings).arg(secret.size());
}

bool Holds_Private_Key(QStringView text)
{
    // "-----BEGIN PRIVATE KEY-----", "-----BEGIN RSA PRIVATE KEY-----",
    // "-----BEGIN ENCRYPTED PRIVATE KEY-----", "-----BEGIN EC PRIVATE KEY-----" ...
    const qsizetype key = text.indexOf(u"PRIVATE KEY-----");
    return key >= 0 && text.lastIndexOf(u"-----BEGIN ", key) >= 0;
}

} // namespace kt
