// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

#include "params/par_gen_document.h"

namespace kt {

// The message of a broken rule: a string-table index and a text to append to it.
struct Validation_Message final {
    int String_Index = 0;
    QString Appended;

    bool operator==(const Validation_Message&) const = default;
};

// Checks the communication parameters before they are written, rule by rule in a fixed order, and
// gives the message of the first broken rule, or nothing when every rule holds. Every number is
// converted with the default -1, so an empty or non-numeric text breaks its rule. The rules are
// the ranges of the field table (parameter_fields.h), checked in document order.
std::optional<Validation_Message> Controllo_Dati(const Par_Gen_Values& values);

} // namespace kt
