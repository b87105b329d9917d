#pragma once
// Whole project files with every section, in both layouts: fixtures of the
// reader's hostile-input tests, seeds of its fuzz target and the input of
// the dump example's golden text.

#include "media/projects/tests/DvpWriter.h"

namespace dvptest {

Node FullProject40();
Node FullProject35();

} // namespace dvptest
