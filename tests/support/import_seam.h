// Points one of the test executable's imports at a stand-in while the object lives, so that a
// test sees the program's own calls of a system function and their order. The program's code is
// linked into the test executable, so its calls go through that executable's import table:
//
//   extern "C" decltype(&FlushFileBuffers) __imp_FlushFileBuffers;
//   ImportSeam flush(__imp_FlushFileBuffers, RecordFlush); // RecordFlush calls flush.Original()
#pragma once

#include <windows.h>

template <typename Function> class ImportSeam {
public:
    ImportSeam(Function*& slot, Function* standIn) : slot_(slot), original_(slot) {
        Write(standIn);
    }
    ~ImportSeam() {
        Write(original_);
    }
    ImportSeam(const ImportSeam&) = delete;
    ImportSeam& operator=(const ImportSeam&) = delete;

    Function* Original() const {
        return original_;
    }

private:
    void Write(Function* value) {
        DWORD protection = 0;
        VirtualProtect(&slot_, sizeof slot_, PAGE_READWRITE, &protection);
        slot_ = value;
        VirtualProtect(&slot_, sizeof slot_, protection, &protection);
    }

    Function*& slot_;
    Function* original_;
};
