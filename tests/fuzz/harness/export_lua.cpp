// Export.lua's texts: Install then Remove of the line gives every byte back, the installed text
// holds the line, and a removal leaves a text that no longer holds it.
#include "harness.h"
#include "sim/dcs_export_lines.h"

namespace {
constexpr const char* HarnessName = "export_lua";

FileBytes text;
FileBytes installed;
FileBytes removed;

bool SameBytes(const FileBytes& a, const FileBytes& b) {
    return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}
} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > LargestFile) {
        return 0;
    }
    text.length = static_cast<uint32_t>(size);
    std::memcpy(text.bytes, data, size);
    TakeExportLine(text, removed);
    REQUIRE(!HoldsExportLine(removed), "a removal leaves no copy of the line");
    if (HoldsExportLine(text)) {
        return 0;
    }
    REQUIRE(SameBytes(removed, text), "a removal from a text without the line changes nothing");
    AddExportLine(text, installed);
    REQUIRE(HoldsExportLine(installed), "an installed text holds the line");
    TakeExportLine(installed, removed);
    REQUIRE(SameBytes(removed, text), "Install then Remove gives every byte back");
    return 0;
}
