/*
 * Program entry point: passes the command line to lanque::RunProgram and returns its exit code.
 */
#include "gui/program.h"

int main(int argc, char** argv) {
    return lanque::RunProgram(argc, argv);
}
