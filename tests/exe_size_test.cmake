# Fails when the release exe is larger than MOST bytes, naming its size and the limit.
#   cmake -DEXE=path/to/quelna.exe -DMOST=409600 -P exe_size_test.cmake
file(SIZE "${EXE}" size)
if(size GREATER MOST)
    message(FATAL_ERROR "exe size: FAILED: ${EXE} is ${size} bytes, more than ${MOST}")
endif()
message("exe size: quelna.exe is ${size} bytes, at most ${MOST}")
