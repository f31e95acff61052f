/*
 * Reports the version compiled in as CR_VERSION, and prints it to standard output when --version
 * is the only argument.
 */
#include "core/version.h"

#include <cstdio>
#include <cstring>

namespace cr {

QString programVersion() { return QStringLiteral(CR_VERSION); }

bool printVersionIfAsked(int argc, char **argv, const char *program) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return false;
    std::printf("%s %s\n", program, CR_VERSION);
    std::fflush(stdout);
    return true;
}

}  // namespace cr
