// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include "fleet/template_fill.h"

namespace kt {
class Staging_Area;
class String_Table;
struct Bank_Images;
struct Variant_Template;
} // namespace kt

// The writer of a fleet: each device's folder is built in the run's staging folder (the storage
// layer's staged folder) and moved to its name in one rename.
namespace kt::fleet {

// The name of a run's staging folder inside the output folder begins with this.
inline constexpr char Variants_Staging_Prefix[] = ".variants-";

// Writes a device's folder named name inside the staging folder: both documents, and bin/ with
// the images. Errors name the files where they will stand, in shown_folder. The files are flushed
// once for the whole run, at its end.
QString Write_Staged_Variant(const Staging_Area& staging, const QString& shown_folder, const QString& name,
                             const Worker_Document& par_gen, const Worker_Document& topics,
                             const Variant_Template& templ, const Bank_Images& images, const String_Table& strings);

} // namespace kt::fleet
