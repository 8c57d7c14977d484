// The whole-program tests take the built program and the virtual joystick as arguments.
#include "whole_program.h"

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: %s PATH-TO-quelna.exe PATH-TO-virtual-dinput8.dll\n", argv[0]);
        return 2;
    }
    RunningProgram::programPath = WindowsPath(argv[1]);
    RunningProgram::joystickPath = WindowsPath(argv[2]);
    return RUN_ALL_TESTS();
}
