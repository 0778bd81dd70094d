/*
 * Passes the command line on to the GUI tests' common runner.
 */
#include "support/gui_environment.hpp"

int main(int argc, char** argv) {
    support::run_gui_tests(argc, argv);
}
