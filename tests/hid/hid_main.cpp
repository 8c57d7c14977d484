// The real-stack tests take the built program and the folder of the virtual devices (their INF
// and the other programs) as their arguments.
#include "hid_program.h"

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: %s PATH-TO-quelna.exe HID-FOLDER\n", argv[0]);
        return 2;
    }
    RunningProgram::programPath = WindowsPath(argv[1]);
    HidProgram::hidFolder = WindowsPath(argv[2]);
    return RUN_ALL_TESTS();
}
