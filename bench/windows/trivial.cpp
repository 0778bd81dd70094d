// A Windows program that does nothing but print the ready line, for bench/windows-startup:
// what starting any program costs under Wine.
#include <cstdio>

int main() {
    std::printf("INFO:root:canvas: 0, 0\n");
    std::fflush(stdout);
    return 0;
}
