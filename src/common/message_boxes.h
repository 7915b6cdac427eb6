// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace kt {

// Every message the program shows goes through this interface: the program shows real boxes,
// tests install a recorder that answers and keeps what was shown.
class Message_Boxes {
  public:
    virtual ~Message_Boxes() = default;
    virtual void Error(const QString& text) = 0;       // one OK button
    virtual void Warning(const QString& text) = 0;     // one OK button
    virtual bool Confirm(const QString& text) = 0;     // Yes and No; true on Yes
    virtual void Information(const QString& text) = 0; // one OK button
    // An error about a file, a folder or an address the user may want to open another way: the
    // box has a button that copies path beside its OK. Without a box of its own, an error.
    virtual void Error_With_Path(const QString& text, const QString& path)
    {
        (void)path;
        Error(text);
    }
};

} // namespace kt
