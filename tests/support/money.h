#pragma once

#include <QString>

#include "core/routines.h"

namespace crtest {

// Money as the fixed text of its cents (or of `decimals` places), so tests
// compare exact figures and never doubles.
inline QString money(double value, int decimals = 2) { return FixedDecimalText(decimals, value); }

}  // namespace crtest
