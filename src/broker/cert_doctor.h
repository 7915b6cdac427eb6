// SPDX-License-Identifier: MIT
#pragma once

// The name the windows, the report and the diff command include; the code is in certificates/.
#include "certificates/cert_doctor.h"
