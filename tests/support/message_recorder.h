// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "common/message_boxes.h"

namespace kt::test {

// Keeps every message shown and answers confirmations with a preset answer.
class Message_Recorder final : public Message_Boxes {
  public:
    struct Shown {
        QString kind; // "error", "warning", "confirm", "information"
        QString text;
    };

    void Error(const QString& text) override { Messages.append({QStringLiteral("error"), text}); }
    void Warning(const QString& text) override { Messages.append({QStringLiteral("warning"), text}); }
    bool Confirm(const QString& text) override
    {
        Messages.append({QStringLiteral("confirm"), text});
        return Answer_Yes;
    }
    void Information(const QString& text) override { Messages.append({QStringLiteral("information"), text}); }
    void Error_With_Path(const QString& text, const QString& path) override
    {
        Messages.append({QStringLiteral("error"), text});
        Paths.append(path);
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const Shown& m : Messages)
            texts.append(m.text);
        return texts;
    }
    void Clear()
    {
        Messages.clear();
        Paths.clear();
    }

    QList<Shown> Messages;
    QStringList Paths; // of the errors with a path to copy
    bool Answer_Yes = true;
};

} // namespace kt::test
