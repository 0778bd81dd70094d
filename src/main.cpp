/*
 * Runs run_dialog and makes its result the process's exit status.
 */
#include "driver/run.hpp"

int main() {
    return run_dialog();
}
