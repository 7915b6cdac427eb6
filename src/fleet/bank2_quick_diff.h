// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include "compiler/image_diff.h"

namespace kt {

// The same diff as Diff_Bank2, made without decoding every field of both MQTT data areas: when
// each image decodes without a problem, the two are walked side by side by offset and only the
// fields whose raw values differ are decoded (texts are compared by their bytes first); an image
// with a problem gets the full diff. Listing a fleet diffs hundreds of large areas that differ in
// a field or two, where the full decode of every row was nearly all of the time.
Image_Diff Diff_Bank2_Quick(const QByteArray& before, const QByteArray& after);

} // namespace kt
