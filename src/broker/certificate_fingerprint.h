// SPDX-License-Identifier: MIT
#pragma once

// The name the windows, the report and the diff command include; the code is in certificates/.
#include "certificates/certificate_fingerprint.h"
