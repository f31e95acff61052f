/*
 * Prints the version and exits when asked, otherwise runs the program.
 */
#include "app/startup.h"
#include "core/version.h"

int main(int argc, char **argv) {
    if (cr::printVersionIfAsked(argc, argv, "ContasReceber")) return 0;
    return cr::runProgram(argc, argv);
}
