// The real-stack tests take the built program as their argument.
#include "whole_program.h"

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s PATH-TO-quelna.exe\n", argv[0]);
        return 2;
    }
    RunningProgram::programPath = WindowsPath(argv[1]);
    return RUN_ALL_TESTS();
}
