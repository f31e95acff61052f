#pragma once

#include <QString>

namespace cr {

// The program's version, written once in the top CMakeLists.txt.
QString programVersion();

// `--version` as the only argument: prints "<program> <version>" and
// returns true, before any display, single-instance check or database.
bool printVersionIfAsked(int argc, char **argv, const char *program);

}  // namespace cr
