// The settings record, its conversion to and from the live settings, and the file "opt.dat".
#include "call_table.h"
#include "fake_dinput.h"
#include "import_seam.h"
#include "program_fixture.h"

#include "controller/idle_tick.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "settings/companion_file.h"
#include "settings/companion_sections.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The program's own file calls, seen through the test executable's imports.
extern "C" decltype(&WriteFile) __imp_WriteFile;
// FileCallRecorder hands these pointers to its seams. They need C linkage because the linker knows
// an import pointer by exactly this name; a C++ mangled name would find nothing.
extern "C" decltype(&FlushFileBuffers) __imp_FlushFileBuffers;
extern "C" decltype(&CloseHandle) __imp_CloseHandle;
extern "C" decltype(&MoveFileExW) __imp_MoveFileExW;

namespace {

using Bytes = std::vector<uint8_t>;

// The four bytes in the order they stand in the file, ahead of the 24 bytes of the record, which
// makes 28 in all. The cases with a wrong tag use the same bytes reversed.
const Bytes Tag = {0x09, 0xB5, 0xA4, 0x08};
// These limits serve the saturation case, where a percent times 100 no longer fits in 32 bits.
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();

// Copies the record as it lies in memory, filler bytes included, so a stray filler byte shows in a
// comparison. A spring of 45 comes out as 2D 00 00 00.
Bytes BytesOf(const SettingsRecord& record) {
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// The first part is taken by value and extended, so a shared constant such as Tag stays as it was.
Bytes Joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Gives the whole expected content of a settings file for a record: 4 tag bytes and 24 record
// bytes.
Bytes Tagged(const SettingsRecord& record) {
    return Joined(Tag, BytesOf(record));
}

// The count must not exceed the size, since the end iterator is computed without a check. The
// callers cut 3 of 4 and 14 or 27 of 28 bytes.
Bytes FirstBytes(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + count);
}

// Long contents show the first 28 bytes, then their length and a checksum of all of them.
std::string Hex(const Bytes& bytes) {
    // This must stay above the 28 bytes that the shortened form passes back to Hex; otherwise that
    // inner call would shorten again and never end.
    constexpr size_t ShownInFull = 64;
    if (bytes.size() > ShownInFull) {
        // The start value of 64-bit FNV-1a. With the checksum in the text, two long contents of
        // the same length and the same first bytes still compare as different.
        uint64_t hash = 14695981039346656037ull;
        for (uint8_t byte : bytes) {
            // The byte is mixed in before the multiplication, which is what makes this the 1a
            // form. The product wraps modulo 2 to the 64th, as unsigned arithmetic does.
            hash = (hash ^ byte) * 1099511628211ull;
        }
        return Hex(FirstBytes(bytes, 28)) + " ... (" + std::to_string(bytes.size()) +
               " bytes, FNV-1a " + std::to_string(hash) + ")";
    }
    std::string text;
    for (uint8_t byte : bytes) {
        // Room for two digits, the space and the terminating null.
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02X ", byte);
        text += cell;
    }
    // Each byte left a space after it, and the last one is cut off. The empty case is answered
    // first because size() - 1 would wrap around at zero.
    return text.empty() ? "(no bytes)" : text.substr(0, text.size() - 1);
}

// The tests compare live settings through this text, so a failure prints all seven values by name.
// Strengths appear in hundredths of a percent: 4500 stands for the 45 of a record.
std::string Text(const LiveSettings& live) {
    return "device " + std::to_string(live.deviceIndex) + ", button " +
           std::to_string(live.buttonIndex) + ", spring " + std::to_string(live.springStrength) +
           ", damper " + std::to_string(live.damperStrength) + ", friction " +
           std::to_string(live.frictionStrength) + ", swap " + std::to_string(live.swapAxes) +
           ", mode " + std::to_string(live.trimmerMode);
}

// A failed ASSERT leaves this helper but not its caller, so tests that depend on the file wrap the
// call in ASSERT_NO_FATAL_FAILURE. An existing file is cut to nothing first, but one marked
// read-only cannot be prepared this way.
void WriteFileBytes(const wchar_t* name, const Bytes& bytes) {
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot prepare the file, error " << GetLastError();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The handle is closed before the length is checked, so a short write does not also leave the
    // file open for the rest of the run.
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

// The whole file, so that a tail left behind shows; nothing when it cannot be opened for reading.
std::optional<Bytes> ReadFileBytes(const wchar_t* name) {
    // Sharing is refused altogether, so this open fails while another handle to the file exists.
    // The test with the holding process relies on that to prove that the file is held.
    HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // Zero to start with, so that a failed size query gives an empty result and not a random
    // length.
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    Bytes bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // Cut to what was really read, so a failed or short read does not pass off zero bytes as
    // content.
    bytes.resize(read);
    return bytes;
}

// Gives the state of a name as one string, so a single comparison covers both content and absence.
// The answers in brackets cannot equal a hex dump, and an empty file reads "(no bytes)", which
// differs from "(no file)".
std::string Contents(const wchar_t* name) {
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return "(no file)";
    }
    // Asked before the open, because CreateFileW without backup semantics does not open a
    // directory, which would then be reported as a file that cannot be read.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return "(a directory)";
    }
    const std::optional<Bytes> bytes = ReadFileBytes(name);
    return bytes ? Hex(*bytes) : "(cannot be read)";
}

// True for a directory as well as for a file, since having attributes is enough.
bool Exists(const wchar_t* name) {
    return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
}

// The two ways a record reaches the live settings and comes back out of them.
enum class Route { Record, File };

// Goes into the trace of a failure, so that one table run along both routes tells which of them
// went wrong.
const char* RouteName(Route route) {
    return route == Route::Record ? "ApplySettingsRecord / MakeSettingsRecord"
                                  : "LoadSettings / SaveSettings";
}

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        // The program's state is global, so it is reset before each test. Tests that loop over
        // cases repeat the reset for each case.
        ResetProgramState();
    }
};

TEST_F(SettingsFile, InitialSettingsWriteTheKnownBytesAndReadBack) {
    ScratchDirectory directory(L"initial");
    // After the tag come device 0, button 0, spring 45 (2D), damper 80 (50) and friction 0 as
    // four-byte little-endian numbers, then swap 0 and trimmer mode 1 as single bytes, then two
    // filler bytes.
    const Bytes expected = {0x09, 0xB5, 0xA4, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};

    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(Contents(L"opt.dat"), Hex(expected));
    EXPECT_FALSE(Exists(L"opt.dat.new"));

    const LiveSettings initial{};
    // Each value differs from its initial one, so a field that the load skipped would show in the
    // comparison.
    controllerState.live = LiveSettings{1, 9, 100, 200, 300, 1, 2};
    // A stored device index is taken only if it is below this count. Left at 0, the stored device
    // 0 would be refused and the 1 set above would stay.
    inputContext.deviceCount = 2;
    EXPECT_TRUE(LoadSettings());
    EXPECT_EQ(Text(controllerState.live), Text(initial));
    EXPECT_EQ(fakedi::CallCount(), 0u) << fakedi::DescribeLog();
}

// Each case puts `before` into the live settings, brings `read` in, compares the live settings
// with `after`, then writes them out and compares with `written`. A refused field keeps its value
// from `before` while the other fields of the same record are still taken.
TEST_F(SettingsFile, FieldRules) {
    const LiveSettings initial{};
    struct Case {
        const char* name;
        // A device index is taken from 0 up to one below this count: with 2, index 1 passes and 2
        // does not.
        int deviceCount;
        LiveSettings before;
        std::optional<SettingsRecord> read; // none: the live settings are only written out
        LiveSettings after;
        SettingsRecord written;
    };
    // Live strengths are the record's percents times 100. In the saturation case 21474836 + 1
    // times 100 is 2147483700, above the largest 32-bit number 2147483647, so the live value stops
    // there. Dividing that by 100 writes 21474836, one less than was read. The same happens at the
    // negative end, while 21474836 itself survives the round trip.
    const Case cases[] = {
        {"device 1 of 2 taken",
         2,
         initial,
         SettingsRecord{1, 0, 45, 80, 0, 0, 1, {0, 0}},
         {1, 0, 4500, 8000, 0, 0, 1},
         {1, 0, 45, 80, 0, 0, 1, {0, 0}}},
        {"device 2 of 2 refused",
         2,
         {1, 0, 4500, 8000, 0, 0, 1},
         SettingsRecord{2, 0, 45, 80, 0, 0, 1, {0, 0}},
         {1, 0, 4500, 8000, 0, 0, 1},
         {1, 0, 45, 80, 0, 0, 1, {0, 0}}},
        {"device -1 refused",
         2,
         {1, 0, 4500, 8000, 0, 0, 1},
         SettingsRecord{-1, 0, 45, 80, 0, 0, 1, {0, 0}},
         {1, 0, 4500, 8000, 0, 0, 1},
         {1, 0, 45, 80, 0, 0, 1, {0, 0}}},
        // A value left from a run with more controllers stays, and even 0 is not taken.
        {"no device listed",
         0,
         {3, 0, 4500, 8000, 0, 0, 1},
         SettingsRecord{0, 0, 45, 80, 0, 0, 1, {0, 0}},
         {3, 0, 4500, 8000, 0, 0, 1},
         {3, 0, 45, 80, 0, 0, 1, {0, 0}}},
        {"button 31 taken",
         1,
         initial,
         SettingsRecord{0, 31, 45, 80, 0, 0, 1, {0, 0}},
         {0, 31, 4500, 8000, 0, 0, 1},
         {0, 31, 45, 80, 0, 0, 1, {0, 0}}},
        {"button 32 refused",
         1,
         {0, 5, 4500, 8000, 0, 0, 1},
         SettingsRecord{0, 32, 45, 80, 0, 0, 1, {0, 0}},
         {0, 5, 4500, 8000, 0, 0, 1},
         {0, 5, 45, 80, 0, 0, 1, {0, 0}}},
        {"button -1 refused",
         1,
         {0, 5, 4500, 8000, 0, 0, 1},
         SettingsRecord{0, -1, 45, 80, 0, 0, 1, {0, 0}},
         {0, 5, 4500, 8000, 0, 0, 1},
         {0, 5, 45, 80, 0, 0, 1, {0, 0}}},
        {"percents beyond 0 to 100 taken unchecked",
         1,
         initial,
         SettingsRecord{0, 0, 150, -20, 100, 0, 1, {0, 0}},
         {0, 0, 15000, -2000, 10000, 0, 1},
         {0, 0, 150, -20, 100, 0, 1, {0, 0}}},
        {"huge percents saturate",
         1,
         initial,
         SettingsRecord{0, 0, Int32Max / 100 + 1, Int32Min / 100 - 1, Int32Max / 100, 0, 1, {0, 0}},
         {0, 0, Int32Max, Int32Min, Int32Max / 100 * 100, 0, 1},
         {0, 0, Int32Max / 100, Int32Min / 100, Int32Max / 100, 0, 1, {0, 0}}},
        {"swap byte 2 kept",
         1,
         initial,
         SettingsRecord{0, 0, 45, 80, 0, 2, 1, {0, 0}},
         {0, 0, 4500, 8000, 0, 2, 1},
         {0, 0, 45, 80, 0, 2, 1, {0, 0}}},
        {"trimmer mode 7 kept",
         1,
         initial,
         SettingsRecord{0, 0, 45, 80, 0, 0, 7, {0, 0}},
         {0, 0, 4500, 8000, 0, 0, 7},
         {0, 0, 45, 80, 0, 0, 7, {0, 0}}},
        {"trimmer mode 3 switches nothing on",
         1,
         initial,
         SettingsRecord{0, 0, 45, 80, 0, 0, 3, {0, 0}},
         {0, 0, 4500, 8000, 0, 0, 3},
         {0, 0, 45, 80, 0, 0, 3, {0, 0}}},
        {"filler ignored and written as 0",
         1,
         initial,
         SettingsRecord{0, 0, 45, 80, 0, 0, 1, {0xAB, 0xCD}},
         initial,
         {0, 0, 45, 80, 0, 0, 1, {0, 0}}},
        {"strengths truncated toward zero",
         1,
         {0, 0, 199, -199, 99, 0, 1},
         std::nullopt,
         {0, 0, 199, -199, 99, 0, 1},
         {0, 0, 1, -1, 0, 0, 1, {0, 0}}},
    };
    for (const Case& c : cases) {
        // Both routes must obey the same field rules, so a rule applied in one of them alone fails
        // under that route's name.
        for (Route route : {Route::Record, Route::File}) {
            SCOPED_TRACE(std::string(c.name) + ", " + RouteName(route));
            ResetProgramState();
            ScratchDirectory directory(L"field_rules");
            inputContext.deviceCount = c.deviceCount;
            controllerState.live = c.before;
            // The opposite of what mode 1 asks for, so that any switching shows.
            controllerState.instantTrimmerOn = 0;
            controllerState.progressiveTrimmerOn = 1;

            // A case with nothing to read passes over both branches and tests the writing alone:
            // 199 hundredths become 1 and -199 become -1.
            if (c.read && route == Route::Record) {
                ApplySettingsRecord(*c.read);
            } else if (c.read) {
                WriteFileBytes(L"opt.dat", Tagged(*c.read));
                EXPECT_TRUE(LoadSettings());
            }
            EXPECT_EQ(Text(controllerState.live), Text(c.after));
            // Taking a trimmer mode from a record stores the number but leaves both trimmer
            // switches as they were, whatever the mode is.
            EXPECT_EQ(controllerState.instantTrimmerOn, 0);
            EXPECT_EQ(controllerState.progressiveTrimmerOn, 1);

            std::string written;
            if (route == Route::Record) {
                // The tag is added here so that both routes are compared with the same 28 bytes;
                // along the file route the program writes the tag itself.
                written = Hex(Tagged(MakeSettingsRecord()));
            } else {
                EXPECT_TRUE(SaveSettings());
                written = Contents(L"opt.dat");
            }
            EXPECT_EQ(written, Hex(Tagged(c.written)));
        }
    }
}

// Another process holding the file open without sharing, as an editor or a backup tool might.
// The child never runs: it only carries the inherited handle until it is ended.
class HoldingProcess {
public:
    // Covers a test that leaves early through a failed ASSERT: the suspended child would otherwise
    // outlive it and keep the file held.
    ~HoldingProcess() {
        Release();
    }
    // Opens the file with an inheritable handle, starts a suspended child that receives a copy,
    // then closes its own. Call it once before each Release, because a second call would overwrite
    // the handles of the first child.
    void Hold(const wchar_t* name) {
        SECURITY_ATTRIBUTES inheritable{};
        inheritable.nLength = sizeof inheritable;
        // Without this the child would get no copy, and the file would be free again as soon as
        // the handle here is closed.
        inheritable.bInheritHandle = TRUE;
        HANDLE file = CreateFileW(name, GENERIC_READ, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot open the file, error " << GetLastError();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // A writable array and not a literal, because CreateProcessW may change the command line
        // in place.
        wchar_t commandLine[] = L"cmd.exe";
        const BOOL started =
            CreateProcessW(L"C:\\windows\\system32\\cmd.exe", commandLine, nullptr, nullptr, TRUE,
                           CREATE_SUSPENDED, nullptr, nullptr, &startup, &child_);
        // Kept at once, since the CloseHandle that follows may replace the thread's last error
        // before the message is built.
        const DWORD error = GetLastError();
        // From here on only the child's copy keeps the file open.
        CloseHandle(file);
        // Checked after the close, so that a failed start leaves no open handle behind in the test
        // itself.
        ASSERT_TRUE(started) << "cannot start the holding process, error " << error;
    }
    // May be called again, or without a child: the process handle is null before a successful Hold
    // and after a finished Release. The tests call it explicitly and the destructor calls it once
    // more.
    void Release() {
        if (child_.hProcess == nullptr) {
            return;
        }
        constexpr DWORD EndWait = 10000; // ms
        TerminateProcess(child_.hProcess, 0);
        // Its handles are closed only once it has ended.
        EXPECT_EQ(WaitForSingleObject(child_.hProcess, EndWait), WAIT_OBJECT_0)
            << "the holding process did not end, so the file stays held";
        CloseHandle(child_.hThread);
        CloseHandle(child_.hProcess);
        // Marks the child as gone, so that the destructor does not end and close the same handles
        // a second time.
        child_ = {};
    }

private:
    PROCESS_INFORMATION child_{};
};

// Whatever is found, the user's settings survive: a failed write leaves the old file exactly as
// it was, a successful one leaves exactly the 28 new bytes, and never anything in between.
TEST_F(SettingsFile, BadFilesNeverLoseSettings) {
    // The filler is not kept, so a rewritten file differs from the one that was read.
    const SettingsRecord stored{1, 7, 60, 30, 20, 1, 2, {0xAB, 0xCD}};
    // The same values with the filler at 0, which is what a save must produce after `stored` was
    // loaded. The two differ in bytes, so the save cannot leave the file as it is.
    const SettingsRecord storedRewritten{1, 7, 60, 30, 20, 1, 2, {0, 0}};
    // The live form of `stored`: 60, 30 and 20 percent become 6000, 3000 and 2000.
    const LiveSettings fromFile{1, 7, 6000, 3000, 2000, 1, 2};
    // Differs from `fromFile` in every field, so a load that fails after taking some of the values
    // would be noticed.
    const LiveSettings before{0, 3, 1200, 3400, 500, 0, 3};
    const SettingsRecord beforeRecord{0, 3, 12, 34, 5, 0, 3, {0, 0}};
    const Bytes whole = Tagged(stored);
    // What stands in the way of reading or writing, set up once the file's content is in place.
    enum class Obstacle { None, Directory, ReadOnlyFile, HeldByAnotherProcess, ReadOnlyDirectory };
    struct Case {
        const char* name;
        std::optional<Bytes> content; // none: no file at all
        Obstacle obstacle;
        // Decides both later expectations: the live settings after the load, and the record that a
        // successful save must write.
        bool loaded;
        std::optional<bool> saved; // none: either result, as long as the file matches it
    };
    // A file loads when it starts with the right tag and a full record, 4 + 24 = 28 bytes. At 27
    // it is one byte short and the live settings stay; at 30, or with a megabyte behind the
    // record, the tail is ignored on reading and gone after the save.
    const Case cases[] = {
        {"no file", std::nullopt, Obstacle::None, false, true},
        {"empty", Bytes{}, Obstacle::None, false, true},
        {"3 bytes of the tag", FirstBytes(Tag, 3), Obstacle::None, false, true},
        {"tag in the wrong order", Joined({0x08, 0xA4, 0xB5, 0x09}, BytesOf(stored)),
         Obstacle::None, false, true},
        {"tag and 10 record bytes", FirstBytes(whole, 14), Obstacle::None, false, true},
        {"tag and 23 record bytes", FirstBytes(whole, 27), Obstacle::None, false, true},
        {"30 bytes", Joined(whole, {0xEE, 0xEE}), Obstacle::None, true, true},
        {"a record followed by 1 MB of junk", Joined(whole, Bytes(1 << 20, 0xEE)), Obstacle::None,
         true, true},
        {"directory named opt.dat", std::nullopt, Obstacle::Directory, false, false},
        {"read-only file", whole, Obstacle::ReadOnlyFile, true, false},
        {"held open by another process", whole, Obstacle::HeldByAnotherProcess, false, false},
        // Windows ignores this attribute when files are created in a directory, and Wine does not
        // even keep it on one (nor would root be refused), so the write may go either way.
        {"read-only current directory", whole, Obstacle::ReadOnlyDirectory, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ScratchDirectory directory(L"bad_files");
        // Declared after the directory and therefore destroyed before it, so the child has let go
        // of the file by the time the directory's own destructor runs.
        HoldingProcess holder;
        // The stored record names device 1, which is taken only if at least two are listed.
        inputContext.deviceCount = 2;
        controllerState.live = before;
        if (c.obstacle == Obstacle::Directory) {
            ASSERT_TRUE(CreateDirectoryW(L"opt.dat", nullptr));
        } else if (c.content) {
            ASSERT_NO_FATAL_FAILURE(WriteFileBytes(L"opt.dat", *c.content));
        }
        // Taken before the obstacles are set up, since a held file could no longer be read for the
        // comparison.
        const std::string old = Contents(L"opt.dat");
        if (c.obstacle == Obstacle::ReadOnlyFile) {
            // Set after the content was written, because a read-only file could not be prepared
            // with CREATE_ALWAYS.
            ASSERT_TRUE(SetFileAttributesW(L"opt.dat", FILE_ATTRIBUTE_READONLY));
        }
        if (c.obstacle == Obstacle::ReadOnlyDirectory) {
            wchar_t here[MAX_PATH];
            ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, here), 0u);
            ASSERT_TRUE(SetFileAttributesW(here, FILE_ATTRIBUTE_READONLY));
        }
        if (c.obstacle == Obstacle::HeldByAnotherProcess) {
            ASSERT_NO_FATAL_FAILURE(holder.Hold(L"opt.dat"));
            // Proves the obstacle is real before the program is tested against it; a handle that
            // was not inherited would let the load succeed.
            ASSERT_EQ(Contents(L"opt.dat"), "(cannot be read)") << "the child does not hold it";
        }
        const LiveSettings expectedLive = c.loaded ? fromFile : before;

        EXPECT_EQ(LoadSettings(), c.loaded);
        EXPECT_EQ(Text(controllerState.live), Text(expectedLive));
        // While the child holds the file its bytes cannot be read here. That case is compared
        // after the release further down.
        if (c.obstacle != Obstacle::HeldByAnotherProcess) {
            EXPECT_EQ(Contents(L"opt.dat"), old) << "reading must leave the file as it was";
        }

        const bool saved = SaveSettings();
        // This asks whether a result is prescribed, not whether it is true: an optional holding
        // false passes the test, and the next line compares its value.
        if (c.saved) {
            EXPECT_EQ(saved, *c.saved);
        }
        EXPECT_EQ(Text(controllerState.live), Text(expectedLive)) << "after SaveSettings";
        // Must come before the last comparisons, which open the file themselves. Releasing earlier
        // would take away the obstacle that SaveSettings is to meet.
        holder.Release();
        EXPECT_FALSE(Exists(L"opt.dat.new")) << "the temporary file was left behind";
        // Goes by the result the program reported and not by the one expected, so the case where
        // either result is allowed is still held to the matching file content.
        if (saved) {
            EXPECT_EQ(Contents(L"opt.dat"), Hex(Tagged(c.loaded ? storedRewritten : beforeRecord)))
                << "SaveSettings succeeded, so exactly the 28 new bytes must be in place";
        } else {
            EXPECT_EQ(Contents(L"opt.dat"), old)
                << "SaveSettings failed, so the old file must be intact";
        }
    }
}

TEST_F(SettingsFile, ChooseSettingsFileTakesOneUsableName) {
    ScratchDirectory directory(L"choose");
    ASSERT_TRUE(CreateDirectoryW(L"profiles", nullptr));
    ASSERT_TRUE(CreateDirectoryW(L"Sims Quelna", nullptr));
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(L"plain.dat", Tag));
    // The scratch directory's full path with its backslash at the end, as names are appended to it
    // directly.
    const std::wstring here = directory.File(L"");
    const struct {
        const char* name;
        // The arguments as one string, still to be split. Unquoted, `Sims Quelna\AH 64.dat` falls
        // into three: `Sims`, `Quelna\AH` and `64.dat`.
        std::wstring arguments;
        std::wstring path;             // the full path taken; empty: opt.dat
        // Null also means that the choice must succeed; any text means that it must be refused and
        // that the path stays opt.dat.
        const wchar_t* said;           // what the problem says; null: none
        const wchar_t* also = nullptr; // more that it says; null: nothing more
    } cases[] = {
        {"none", L"", L"", nullptr},
        {"only spaces", L"   ", L"", nullptr},
        {"relative", L"AH-64.dat", here + L"AH-64.dat", nullptr},
        {"quoted, with a space", L"\"" + here + L"Sims Quelna\\AH 64.dat\"",
         here + L"Sims Quelna\\AH 64.dat", nullptr},
        {"in a folder, with dots", L"profiles\\..\\profiles\\UH-1.dat",
         here + L"profiles\\UH-1.dat", nullptr},
        {"two", L"AH-64.dat UH-1.dat", L"", L"was given 2 arguments",
         L"Put quotes around a path with spaces."},
        {"a path with spaces, unquoted", L"Sims Quelna\\AH 64.dat", L"", L"was given 3 arguments",
         L"Put quotes around a path with spaces."},
        {"empty", L"\"\"", L"", L"has no name"},
        {"a folder", L"profiles", L"", L"is a folder"},
        {"ends like a folder", L"missing\\", L"", L"is a folder"},
        {"a wildcard", L"*.dat", L"", L"cannot be the name of a file"},
        {"too long", std::wstring(MAX_PATH - 4 - here.size(), L'a'), L"", L"is longer than"},
        {"in a missing folder", L"missing\\AH-64.dat", L"", L"The settings file's folder \"",
         L"missing\\\" does not exist."},
        {"in a folder misspelt", L"profile\\AH-64.dat", L"", L"profile\\\" does not exist."},
        {"below a file", L"plain.dat\\AH-64.dat", L"", L"plain.dat\\\" does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        // Filled beforehand, so that a refusal that wrote no reason shows up as this text in the
        // failure.
        wchar_t problem[1024] = L"(untouched)";
        EXPECT_EQ(ChooseSettingsFile(c.arguments.c_str(), problem, 1024), c.said == nullptr);
        EXPECT_EQ(std::wstring(SettingsFilePath()), c.path.empty() ? L"opt.dat" : c.path);
        if (c.said != nullptr) {
            const std::wstring text = problem;
            EXPECT_NE(text.find(c.said), std::wstring::npos) << Narrow(text);
            if (c.also != nullptr) {
                EXPECT_NE(text.find(c.also), std::wstring::npos) << Narrow(text);
            }
            wchar_t explained[2048];
            // The box shown to the user is built from the reason. It must repeat the reason whole,
            // give an example with quotes, and name the file that is used instead.
            ExplainRefusal(problem, explained, 2048);
            const std::wstring box = explained;
            for (const std::wstring& part :
                 {text, std::wstring(L"quelna.exe \"C:\\Sims\\Quelna\\AH-64.dat\""),
                  std::wstring(L"This run uses opt.dat.")}) {
                EXPECT_NE(box.find(part), std::wstring::npos) << Narrow(box);
            }
        }
    }
    // The longest path that leaves room for the companion file's ending and the pending file's
    // after it is taken.
    ResetProgramState();
    wchar_t problem[1024];
    // MAX_PATH is 260, so the full path has 251 characters. Four more for ".ini", four for ".new"
    // and one for the terminating null fill the 260 exactly.
    const std::wstring longest(MAX_PATH - 9 - here.size(), L'a');
    EXPECT_TRUE(ChooseSettingsFile(longest.c_str(), problem, 1024));
    EXPECT_EQ(std::wstring(SettingsFilePath()), here + longest);
}

// A settings file named on the command line is the only one read and written, where it was named
// at the start, with its pending file beside it and its full path in the failure's text.
TEST_F(SettingsFile, ANamedFileIsReadAndWrittenInPlaceOfOptDat) {
    // A folder in the pending file's name must not stop the save, whereas a read-only settings
    // file must.
    enum class Obstacle { None, LeftoverFolder, ReadOnly };
    const struct {
        const char* name;
        Obstacle obstacle;
        bool saved;
    } cases[] = {
        {"plain", Obstacle::None, true},
        {"leftover folder in the pending file's name", Obstacle::LeftoverFolder, true},
        {"read-only", Obstacle::ReadOnly, false},
    };
    const SettingsRecord stored{0, 7, 60, 30, 20, 1, 2, {0, 0}};
    // Differs from `stored` in the spring alone, 25 against 60, and matches what the live settings
    // hold after the change below.
    const SettingsRecord changed{0, 7, 25, 30, 20, 1, 2, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ScratchDirectory directory(L"named_file");
        ASSERT_TRUE(CreateDirectoryW(L"profiles", nullptr));
        ASSERT_TRUE(CreateDirectoryW(L"elsewhere", nullptr));
        const std::wstring profile = directory.File(L"profiles\\AH-64.dat");
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(profile.c_str(), Tagged(stored)));
        // opt.dat gets other bytes than the profile, so a load from the wrong file would give a
        // spring of 2500 and not 6000.
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(L"opt.dat", Tagged(changed)));
        if (c.obstacle == Obstacle::LeftoverFolder) {
            // The folder takes the name of the pending file, so the save has to write under
            // another one. The search for opt*.tmp below checks that nothing of it remains.
            ASSERT_TRUE(CreateDirectoryW((profile + L".new").c_str(), nullptr));
        }
        if (c.obstacle == Obstacle::ReadOnly) {
            ASSERT_TRUE(SetFileAttributesW(profile.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        wchar_t problem[1024];
        ASSERT_TRUE(ChooseSettingsFile(L"profiles\\AH-64.dat", problem, 1024));
        // Named relative to the directory at the start, not to the one of each read and write.
        ASSERT_TRUE(SetCurrentDirectoryW(directory.File(L"elsewhere").c_str()));
        inputContext.deviceCount = 1;

        EXPECT_TRUE(LoadSettings());
        EXPECT_EQ(controllerState.live.springStrength, 6000);
        controllerState.live.springStrength = 2500;
        settingsFileState.changed = true;
        EXPECT_EQ(SaveSettings(), c.saved);

        // A refused save must leave the profile with the bytes it had, as the settings are never
        // written straight into it.
        EXPECT_EQ(Contents(profile.c_str()), Hex(Tagged(c.saved ? changed : stored)));
        EXPECT_EQ(Contents(directory.File(L"opt.dat").c_str()), Hex(Tagged(changed)))
            << "opt.dat is left alone";
        // The current directory is now "elsewhere", so this shows that no opt.dat was made there.
        EXPECT_EQ(Contents(L"opt.dat"), "(no file)");
        EXPECT_EQ(Contents((profile + L".new").c_str()),
                  c.obstacle == Obstacle::LeftoverFolder ? "(a directory)" : "(no file)");
        // Looks both beside the profile and in the current directory, the two places where a
        // temporary file could have landed.
        for (const wchar_t* left : {L"profiles\\opt*.tmp", L"elsewhere\\opt*.tmp"}) {
            WIN32_FIND_DATAW found;
            HANDLE search = FindFirstFileW(directory.File(left).c_str(), &found);
            EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file was left behind";
            if (search != INVALID_HANDLE_VALUE) {
                FindClose(search);
            }
        }
        if (!c.saved) {
            wchar_t text[1024];
            DescribeSaveFailure(text, 1024);
            // The full path is expected although the file was named relative to a directory that
            // is no longer the current one.
            EXPECT_NE(std::wstring(text).find(profile), std::wstring::npos) << Narrow(text);
        }
        SetFileAttributesW(profile.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Windows does not remove a directory that is a process's current one, so the test steps
        // out of "elsewhere" before the scratch directory's destructor runs.
        ASSERT_TRUE(SetCurrentDirectoryW(directory.File(L"").c_str()));
    }
}

// What identifies the file behind a name: its volume and its index there.
std::string FileIdentity(const wchar_t* name) {
    // Asks for no access and allows all sharing, since only the file's identity is wanted; the
    // open then does not conflict with other handles.
    HANDLE file = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!known) {
        return "(no file)";
    }
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. A high half of 1 and a low half of 5 give 4294967301.
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

// A save that writes puts a new file in place of the old one, so that a save cut short leaves
// the old one whole: a second name of the old file keeps the old bytes.
TEST_F(SettingsFile, ASaveThatWritesReplacesTheFile) {
    ScratchDirectory directory(L"replaces");
    const SettingsRecord old{0, 3, 12, 34, 5, 0, 3, {0, 0}};
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(L"opt.dat", Tagged(old)));
    // Both names now lead to one file. Writing into it in place would change the bytes under both;
    // replacing it leaves this name with the old ones.
    ASSERT_TRUE(CreateHardLinkW(L"second name.dat", L"opt.dat", nullptr))
        << "cannot link, error " << GetLastError();
    const std::string before = FileIdentity(L"opt.dat");
    // Shows first that equal identities really mean the same file here; the later check for a
    // different one rests on it.
    ASSERT_EQ(FileIdentity(L"second name.dat"), before);
    settingsFileState.changed = true;

    EXPECT_TRUE(SaveSettings());

    EXPECT_EQ(Contents(L"opt.dat"), Hex(Tagged(MakeSettingsRecord())));
    EXPECT_NE(FileIdentity(L"opt.dat"), before) << "the old file was written over";
    EXPECT_EQ(Contents(L"second name.dat"), Hex(Tagged(old)));
    EXPECT_FALSE(Exists(L"opt.dat.new"));
}

// The program's writes, flushes, closes and moves of files, by file name, while it lives.
class FileCallRecorder {
public:
    // Each seam sets one of the static functions below in place of an import. A plain function
    // pointer carries no object, so these functions find the recorder through `active`, which
    // allows one recorder at a time.
    FileCallRecorder()
        : write_(__imp_WriteFile, Write), flush_(__imp_FlushFileBuffers, Flush),
          close_(__imp_CloseHandle, Close), move_(__imp_MoveFileExW, Move) {
        active = this;
    }
    ~FileCallRecorder() {
        active = nullptr;
    }
    // One line for each recorded call, in the order they were made, so that a test can compare the
    // whole sequence at once.
    std::vector<std::string> calls;

private:
    static std::string NameOf(HANDLE file) {
        wchar_t path[MAX_PATH] = {};
        // A return of 0 means that the handle has no path. It still gets a readable entry, so an
        // unexpected call shows in the list.
        if (GetFinalPathNameByHandleW(file, path, MAX_PATH, 0) == 0) {
            return "(not a file)";
        }
        // Keeps the part after the last backslash, so the entries do not depend on where the
        // scratch directory lies.
        const wchar_t* name = wcsrchr(path, L'\\');
        return Narrow(name != nullptr ? name + 1 : path);
    }
    static std::string NameOf(const wchar_t* path) {
        // A name without a folder has no backslash and is taken whole, as "opt.dat" is.
        const wchar_t* name = wcsrchr(path, L'\\');
        return Narrow(name != nullptr ? name + 1 : path);
    }
    static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
        active->calls.push_back("write " + std::to_string(size) + " to " + NameOf(file));
        return active->write_.Original()(file, data, size, written, overlapped);
    }
    static BOOL WINAPI Flush(HANDLE file) {
        active->calls.push_back("flush " + NameOf(file));
        return active->flush_.Original()(file);
    }
    static BOOL WINAPI Close(HANDLE handle) {
        // Handles that are not files on a disk are passed on without an entry. The name has to be
        // found before the original is called, as the handle is no longer valid after it.
        if (!active->reading_ && GetFileType(handle) == FILE_TYPE_DISK) {
            active->calls.push_back("close " + NameOf(handle));
        }
        return active->close_.Original()(handle);
    }
    // What the moved file holds is what the new name will hold.
    static BOOL WINAPI Move(LPCWSTR from, LPCWSTR to, DWORD flags) {
        // Contents closes the file it read through the same replaced import, so without this flag
        // its close would be listed as one of the program's.
        active->reading_ = true; // the recorder's own read is not the program's
        const std::string moved = Contents(from);
        active->reading_ = false;
        active->calls.push_back("move " + NameOf(from) + " (" + moved + ") to " + NameOf(to));
        // The real move comes last: after it the old name is gone and its content could not be
        // read under that name.
        return active->move_.Original()(from, to, flags);
    }

    static inline FileCallRecorder* active = nullptr;
    bool reading_ = false;
    ImportSeam<BOOL(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)> write_;
    ImportSeam<BOOL(HANDLE)> flush_;
    ImportSeam<BOOL(HANDLE)> close_;
    ImportSeam<BOOL(LPCWSTR, LPCWSTR, DWORD)> move_;
};

// The new file is written whole and flushed to the disk before it takes the old one's place, so
// that a crash or a power cut after the move never finds an empty or half-written file there.
TEST_F(SettingsFile, TheNewFileIsFlushedBeforeItTakesTheOldOnesPlace) {
    const SettingsRecord old{0, 3, 12, 34, 5, 0, 3, {0, 0}};
    // The record of the initial settings, since the reset leaves them in place and no case loads
    // the older file: spring 45, damper 80, mode 1.
    const std::string saved = Hex(Tagged(SettingsRecord{0, 0, 45, 80, 0, 0, 1, {0, 0}}));
    const struct {
        const char* name;
        // With an older file there, its close comes first in the list: the save looks at the
        // stored bytes before it writes, and lets go of the file before the move replaces it.
        bool stored; // an older opt.dat is there
        std::vector<std::string> calls;
    } cases[] = {
        {"no file yet",
         false,
         {"write 28 to opt.dat.new", "flush opt.dat.new", "close opt.dat.new",
          "move opt.dat.new (" + saved + ") to opt.dat"}},
        {"an older file",
         true,
         {"close opt.dat", "write 28 to opt.dat.new", "flush opt.dat.new", "close opt.dat.new",
          "move opt.dat.new (" + saved + ") to opt.dat"}},
    };
    // The companion file follows the same steps, after the settings file; its bytes are its own.
    const std::vector<std::string> companionSteps = {"write ", "flush opt.ini.new",
                                                     "close opt.ini.new", "move opt.ini.new ("};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ScratchDirectory directory(L"flushed");
        if (c.stored) {
            ASSERT_NO_FATAL_FAILURE(WriteFileBytes(L"opt.dat", Tagged(old)));
        }
        settingsFileState.changed = true;
        bool result = false;
        std::vector<std::string> calls;
        {
            // Lives in a block of its own, so that the test's reads of the files afterwards do not
            // add to the list. The calls are copied out before it ends.
            FileCallRecorder recorder;
            result = SaveSettings();
            calls = recorder.calls;
        }
        EXPECT_TRUE(result);
        // Must stop the test on a mismatch, because the range and the indexes below would
        // otherwise run past the end of the list.
        ASSERT_EQ(calls.size(), c.calls.size() + companionSteps.size());
        const std::vector<std::string> settingsCalls(calls.begin(), calls.begin() + c.calls.size());
        EXPECT_EQ(settingsCalls, c.calls);
        for (size_t i = 0; i < companionSteps.size(); ++i) {
            const std::string& call = calls[c.calls.size() + i];
            // Searching backwards from position 0 finds the text only at the very start, so this
            // is a comparison of beginnings. The companion file's length and content are left
            // open.
            EXPECT_EQ(call.rfind(companionSteps[i], 0), 0u)
                << "companion call " << i << ": " << call;
        }
        EXPECT_EQ(Contents(L"opt.dat"), saved);
    }
}

// Only a file that holds exactly the 28 bytes of the settings is left as it is; any other is
// written afresh, to exactly those 28 bytes.
TEST_F(SettingsFile, OnlyTheSameBytesAreLeftAlone) {
    const SettingsRecord record{1, 7, 60, 30, 20, 1, 2, {0, 0}};
    const LiveSettings live{1, 7, 6000, 3000, 2000, 1, 2};
    const struct {
        const char* name;
        Bytes stored;
        bool leftAlone;
    } cases[] = {
        {"the same 28 bytes", Tagged(record), true},
        {"a wrong tag", Joined({0x08, 0xA4, 0xB5, 0x09}, BytesOf(record)), false},
        {"no tag", Joined({0, 0, 0, 0}, BytesOf(record)), false},
        {"the same 28 bytes and 2 more", Joined(Tagged(record), {0, 0}), false},
        {"the same 28 bytes and 1 more", Joined(Tagged(record), {0x09}), false},
        {"another record", Tagged(SettingsRecord{1, 7, 61, 30, 20, 1, 2, {0, 0}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ScratchDirectory directory(L"same_bytes");
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(L"opt.dat", c.stored));
        inputContext.deviceCount = 2;
        // The result is not checked, as the cases with a wrong tag fail here by design. The live
        // settings are then set by hand, so each case saves the same record, whether or not its
        // file could be read.
        LoadSettings();
        controllerState.live = live;
        const std::string before = FileIdentity(L"opt.dat");

        EXPECT_TRUE(SaveSettings());

        EXPECT_EQ(Contents(L"opt.dat"), Hex(Tagged(record)));
        // An unchanged identity means that no new file was moved into place. Content alone could
        // not tell, since the file ends with the same bytes in each case.
        EXPECT_EQ(FileIdentity(L"opt.dat") == before, c.leftAlone)
            << (c.leftAlone ? "written again" : "left as it was");
    }
}

// The bytes of a text as an editor saves it: UTF-16 LE after its byte order mark, or UTF-8.
Bytes Utf16Bytes(const std::wstring& text, bool marked = true) {
    // Two bytes a character, low byte first, as Windows keeps wide text in memory, so the mark
    // FEFF comes out as the bytes FF FE.
    const std::wstring whole = marked ? L"\xFEFF" + text : text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(whole.data());
    return Bytes(bytes, bytes + whole.size() * sizeof(wchar_t));
}

Bytes Utf8Bytes(const std::string& text, bool marked = false) {
    // UTF-8 text may come without its mark, so the default here is none, unlike for UTF-16.
    const std::string whole = marked ? "\xEF\xBB\xBF" + text : text;
    return Bytes(whole.begin(), whole.end());
}

// A companion file's text in each encoding an editor writes; anything else is no text the
// program can keep. The test's Wine runs with the ANSI code page 1252.
TEST(CompanionText, EveryEditorsEncodingIsReadAndNothingElse) {
    ASSERT_EQ(GetACP(), 1252u) << "the ANSI cases are written for code page 1252";
    // The longest text in characters that is still accepted, not counting a mark. Exactly this
    // many pass and one more is refused, in UTF-16 as in UTF-8.
    constexpr size_t Room = CompanionTextLength - 2;
    // Its section is one the program knows, which makes the text acceptable. Comments and blank
    // lines alone also pass, while "hello" or another program's section alone does not.
    const std::string list = "[Aircraft]\r\nUH-1H=uh1h.dat\r\n";
    const std::wstring wideList = L"[Aircraft]\r\nUH-1H=uh1h.dat\r\n";
    // Starts with a semicolon so that it counts as a comment. As a plain line with no section it
    // would be refused whatever its length.
    const std::wstring longest = L";" + std::wstring(Room - 1, L'x');
    const std::string narrowLongest = ";" + std::string(Room - 1, 'x');
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<std::wstring> text; // none: it cannot be read
    } cases[] = {
        {"UTF-16, as the program writes it", Utf16Bytes(L"; caf\u00E9\r\n" + wideList),
         L"; caf\u00E9\r\n" + wideList},
        {"UTF-16 with a surrogate pair", Utf16Bytes(L"; \U0001F681\r\n" + wideList),
         L"; \U0001F681\r\n" + wideList},
        {"UTF-16 with a tab", Utf16Bytes(L";\tx\r\n" + wideList), L";\tx\r\n" + wideList},
        {"UTF-16 of an odd length", Joined(Utf16Bytes(wideList), {0x41}), std::nullopt},
        {"UTF-16 with a lone high surrogate", Utf16Bytes(L"; \xD83D\r\n" + wideList), std::nullopt},
        {"UTF-16 with a lone low surrogate", Utf16Bytes(L"; \xDE81\r\n" + wideList), std::nullopt},
        {"UTF-16 with the halves swapped", Utf16Bytes(L"; \xDE81\xD83D\r\n" + wideList),
         std::nullopt},
        {"UTF-16 with a NUL", Utf16Bytes(wideList + std::wstring(1, L'\0')), std::nullopt},
        {"UTF-16 without its mark", Utf16Bytes(wideList, false), std::nullopt},
        {"UTF-16 big-endian", Joined({0xFE, 0xFF}, {0x00, '[', 0x00, 'A'}), std::nullopt},
        {"UTF-16 as long as the room", Utf16Bytes(longest), longest},
        {"UTF-16 longer than the room", Utf16Bytes(longest + L"x"), std::nullopt},
        {"UTF-8", Utf8Bytes("; caf\xC3\xA9\r\n" + list), L"; caf\u00E9\r\n" + wideList},
        {"UTF-8 with its mark", Utf8Bytes("; caf\xC3\xA9\r\n" + list, true),
         L"; caf\u00E9\r\n" + wideList},
        {"UTF-8 with line feeds alone", Utf8Bytes("; x\n[Aircraft]\n"), L"; x\n[Aircraft]\n"},
        {"UTF-8 with a four-byte character", Utf8Bytes("; \xF0\x9F\x9A\x81\r\n" + list),
         L"; \U0001F681\r\n" + wideList},
        {"a UTF-8 mark before a byte that is no UTF-8", Utf8Bytes("; caf\xE9\r\n" + list, true),
         std::nullopt},
        {"UTF-8 as long as the room", Utf8Bytes(narrowLongest), longest},
        {"UTF-8 longer than the room", Utf8Bytes(narrowLongest + "x"), std::nullopt},
        {"ANSI", Utf8Bytes("; caf\xE9 \x80\r\n" + list), L"; caf\u00E9 \u20AC\r\n" + wideList},
        {"ANSI longer than the room", Utf8Bytes(narrowLongest + "\xE9"), std::nullopt},
        {"a NUL byte", Utf8Bytes(list + std::string(1, '\0')), std::nullopt},
        {"another control character", Utf8Bytes("; \x01\r\n" + list), std::nullopt},
        {"binary data", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}, std::nullopt},
        {"nothing", {}, L""},
        {"only a UTF-8 mark", Utf8Bytes("", true), L""},
        {"only comments and blank lines", Utf8Bytes("; a\r\n\r\n; b"), L"; a\r\n\r\n; b"},
        {"another program's file", Utf8Bytes("[Settings]\r\nName=x\r\n"), std::nullopt},
        {"a text with no section", Utf8Bytes("hello\r\n"), std::nullopt},
        {"another program's section beside the program's",
         Utf8Bytes("[Settings]\r\nName=x\r\n[Simulator]\r\n"),
         L"[Settings]\r\nName=x\r\n[Simulator]\r\n"},
        {"a controller's section alone", Utf8Bytes("x=1\r\n[Trim controller]\r\n"),
         L"x=1\r\n[Trim controller]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Static to keep a buffer of this size off the stack, with one element more for the
        // terminating null that is checked below.
        static wchar_t text[CompanionTextLength + 1];
        size_t length = 0;
        const bool read = DecodeCompanionText(c.bytes.data(), c.bytes.size(), text, length);
        ASSERT_EQ(read, c.text.has_value());
        if (read) {
            // Built with the length, so that the whole result is compared and not just the part up
            // to a first null.
            EXPECT_EQ(std::wstring(text, length), *c.text);
            EXPECT_EQ(text[length], L'\0');
        }
    }
}

// The text a save writes over the companion file as it is: the program's own lines in place of
// those it finds, and every other line where it was. The coupling's settings are the defaults
// and no controller is known, so that the controllers' sections have nothing to write.
TEST(CompanionText, TheProgramsLinesAreWrittenAndEveryOtherKept) {
    const std::wstring header = L"\xFEFF; The game controllers Quelna remembers, beside its "
                                L"settings file.\r\n";
    // With these two lines a controller's section reads whole, so it can be dropped once the
    // controller is unknown. A section without them is incomplete and is kept as it was written.
    const std::wstring guids = L"Instance={00000001-0000-0000-0000-000000000000}\r\n"
                               L"Product={00000002-0000-0000-0000-000000000000}\r\n";
    // The values come from the program's state after the reset, not from the file: a kept text
    // with Shudder=35 is written back with Shudder=20.
    const std::wstring aircraftKeys =
        L"SpeedCurve=0:70 40:100 120:120\r\nShudder=20\r\nGroundBelow=2\r\n"
        L"VrsDescent=1.5\r\nVrsFull=5\r\nVrs=30\r\nVne=0\r\nOverspeed=30\r\n"
        L"Touchdown=40\r\nTouchdownFull=3\r\n";
    const struct {
        const char* name;
        // The text as it was decoded, without a mark. This is why a case that repeats the header
        // leaves out its first character.
        std::wstring kept;
        // Whether the desk's own keys, such as Source, may be written. In an aircraft's file the
        // Source line is dropped.
        bool deskFile;
        bool simulatorSection; // the file read had the coupling's section
        std::wstring made;
    } cases[] = {
        {"nothing kept", L"", false, false, header},
        {"the header comment once, a comment kept", header.substr(1) + L"; mine\r\n", false, false,
         header + L"; mine\r\n"},
        {"a controller no longer known: its section goes, with the blank line before it",
         L"; a\r\n\r\n[Trim controller]\r\nName=x\r\n" + guids + L"; note\r\n", false, false,
         header + L"; a\r\n; note\r\n"},
        {"a controller's section that does not read whole stays as it was written",
         L"; a\r\n\r\n[Trim controller]\r\nName=x\r\n; note\r\n", false, false,
         header + L"; a\r\n\r\n[Trim controller]\r\nName=x\r\n; note\r\n"},
        {"another program's line before an incomplete section", L"x=1\r\n[Trim controller]\r\n",
         false, false, header + L"x=1\r\n[Trim controller]\r\n"},
        {"another program's line before a controller no longer known",
         L"x=1\r\n[Trim controller]\r\nName=x\r\n" + guids, false, false,
         header + L"x=1\r\n\r\n[Trim controller]\r\n"},
        {"another program's line before a coupling's section with nothing to write",
         L"x=1\r\n[Simulator]\r\nLater=1\r\n", false, false,
         header + L"x=1\r\n\r\n[Simulator]\r\nLater=1\r\n"},
        {"a second section of a name stays as it was written",
         L"[Simulator]\r\nShudder=35\r\n[Simulator]\r\nShudder=40\r\n", false, true,
         header + L"\r\n[Simulator]\r\n" + aircraftKeys + L"[Simulator]\r\nShudder=40\r\n"},
        {"the coupling's section in its place, a later version's key kept",
         L"[Simulator]\r\nShudder=35\r\nLater=1\r\n\r\n[Aircraft]\r\nA=a.dat\r\n", false, true,
         header + L"\r\n[Simulator]\r\n" + aircraftKeys +
             L"Later=1\r\n\r\n[Aircraft]\r\nA=a.dat\r\n"},
        {"an aircraft's file drops the desk's keys", L"[Simulator]\r\nSource=X-Plane\r\n", false,
         true, header + L"\r\n[Simulator]\r\n" + aircraftKeys},
        {"the desk's file takes the desk's key it names", L"[Simulator]\r\nSource=X-Plane\r\n",
         true, true, header + L"\r\n[Simulator]\r\nSource=Off\r\n" + aircraftKeys},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        settingsFileState.simulatorSection = c.simulatorSection;
        // One bit for each key, at the position of its number. With the bit for Source set, the
        // desk's file gets a Source line although its value is the default Off.
        settingsFileState.deskKeysNamed = 1u << static_cast<unsigned>(SimKey::Source);
        static wchar_t text[CompanionTextLength];
        const size_t length = MergeCompanionText(c.kept.c_str(), c.kept.size(), c.deskFile, text);
        // The merged text is taken by its length, as no terminating null is counted on here.
        EXPECT_EQ(std::wstring(text, length), c.made);
        static wchar_t read[CompanionTextLength + 1];
        size_t readLength = 0;
        // Reads the result back through the decoder, so a merge that produced a text the next
        // start could not read fails for each case, not just where the lines differ.
        EXPECT_TRUE(DecodeCompanionText(reinterpret_cast<const uint8_t*>(text),
                                        length * sizeof text[0], read, readLength))
            << "the program would refuse what it wrote";
    }
}

// A companion file that cannot be read is kept aside before the program writes its own: under
// its name with ".unreadable" added, in place of an older one, and named for the user. A save
// that leaves the file alone keeps it where it is.
TEST_F(SettingsFile, AnUnreadableCompanionFileIsKeptAside) {
    const Bytes binary = {0x89, 'P', 'N', 'G', 0, 0, 0, 0x0D};
    const Bytes readable = Utf8Bytes("; mine\r\n[Aircraft]\r\n");
    const std::wstring ours = L"\xFEFF; ours\r\n";
    const struct {
        const char* name;
        Bytes found;
        bool keepStored;
        bool setAside;
    } cases[] = {
        {"binary", binary, false, true},
        {"binary, left alone", binary, true, false},
        {"readable", readable, false, false},
        {"missing", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ScratchDirectory directory(L"kept_aside");
        // An empty `found` stands for no file at all, so this table cannot describe an existing
        // file of zero bytes.
        if (!c.found.empty()) {
            ASSERT_NO_FATAL_FAILURE(WriteFileBytes(L"r22.ini", c.found));
        }
        // An older file under the kept name is there in each case. It must be replaced when
        // something is set aside and must stay untouched otherwise.
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(L"r22.ini.unreadable", {'o', 'l', 'd'}));
        DWORD error = ERROR_SUCCESS;

        EXPECT_TRUE(StoreCompanionText(L"r22.ini", ours.c_str(), ours.size(), c.keepStored, error));

        EXPECT_EQ(Contents(L"r22.ini.unreadable"),
                  Hex(c.setAside ? c.found : Bytes{'o', 'l', 'd'}));
        // Utf16Bytes puts a mark in front itself, so the one at the start of `ours` is taken off;
        // the file must hold it once.
        EXPECT_EQ(Contents(L"r22.ini"), Hex(c.keepStored ? c.found : Utf16Bytes(ours.substr(1))));
        // The name is left for the message to the user, and it stays empty when nothing was moved
        // away.
        EXPECT_EQ(std::wstring(settingsFileState.setAside), c.setAside ? L"r22.ini" : L"");
    }
    wchar_t text[2 * MAX_PATH];
    // The message names the files without their folder, so the path given here must not show in
    // it.
    DescribeSetAside(L"C:\\Sims\\opt.ini", text, std::size(text));
    EXPECT_STREQ(text, L"opt.ini could not be read. It was kept as opt.ini.unreadable.");
}

// A pending file left read-only by an interrupted save is overwritten, and the file it becomes
// is not read-only: the next change is stored too. Wine lets root write read-only files, so the
// attribute is what shows whether it was cleared.
TEST_F(SettingsFile, AReadOnlyLeftoverIsClearedBeforeItIsUsed) {
    ScratchDirectory directory(L"read_only_leftover");
    // The attribute takes effect for later opens, so this handle may still be created for writing.
    // It leaves an empty read-only file behind.
    HANDLE left = CreateFileW(L"opt.dat.new", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(left, INVALID_HANDLE_VALUE);
    CloseHandle(left);
    // Confirms that the leftover really is read-only; otherwise the rest of the test would pass
    // without proving anything.
    ASSERT_NE(GetFileAttributesW(L"opt.dat.new") & FILE_ATTRIBUTE_READONLY, 0u);
    settingsFileState.changed = true;

    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(Contents(L"opt.dat"), Hex(Tagged(MakeSettingsRecord())));
    const DWORD attributes = GetFileAttributesW(L"opt.dat");
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u) << "the settings file became read-only";

    // Makes the bytes differ from those just stored, so the second save has to replace the file
    // that the first one made.
    controllerState.live.springStrength = 2500;
    EXPECT_TRUE(SaveSettings()) << "the next change was refused";
    EXPECT_EQ(Contents(L"opt.dat"), Hex(Tagged(MakeSettingsRecord())));
    EXPECT_FALSE(Exists(L"opt.dat.new"));
}

// One force-feedback stick listed, as at the moment the initialization reads the file.
class SettingsSentToEffects : public testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // The device has to be there before the enumeration, which fills in ffDevice, and the
        // set-up then works on that device. A failure at one step ends the set-up, since the next
        // would have nothing to work on.
        ASSERT_EQ(fakedi::AddDevice(L"Cyclic", true, {true, true}), 0);
        ASSERT_EQ(EnumerateGameControllers(), DI_OK);
        ASSERT_NE(inputContext.ffDevice, nullptr);
        ASSERT_EQ(SetUpForceFeedbackDevice(), S_OK);
    }
    void TearDown() override {
        // The effects are released before the devices they were created on.
        ReleaseEffects();
        ReleaseDevices();
    }

    // Brings the record in along the route and returns what reached DirectInput.
    std::vector<fakedi::Call> Bring(Route route, const SettingsRecord& record) {
        // Drops the calls of the set-up and of an earlier route, so that the returned list holds
        // what this one record caused.
        fakedi::ClearLog();
        if (route == Route::Record) {
            // Both branches use the entry points that also hand the new settings to running
            // effects, not the ones that merely fill the live settings.
            ChangeSettings(record);
        } else {
            WriteFileBytes(L"opt.dat", Tagged(record));
            EXPECT_TRUE(ReadSettings());
        }
        return fakedi::Calls();
    }
};

TEST_F(SettingsSentToEffects, RunningEffectsGetClampedStrengths) {
    // Done before the log is cleared in Bring, so the creation of the effects does not count among
    // the expected calls.
    ASSERT_EQ(CreateConditionEffects(), S_OK);
    controllerState.trimX = 300;
    controllerState.trimY = -700;
    // Swap byte 2 counts as swapped: the spring's X takes the Y trim, its Y the negated X trim.
    const SettingsRecord record{0, 4, 150, -20, 30, 2, 1, {0, 0}};
    struct Sent {
        fakedi::EffectKind kind;
        LONG strength;
        LONG offsetX;
        LONG offsetY;
    };
    // The live 15000 is cut to DirectInput's maximum of 10000, -2000 is raised to 0, and 3000
    // passes unchanged. With a trim of 300 and -700 the swapped spring gets -700 on X and -300 on
    // Y. The other two effects are centred. The order of the calls is checked too.
    const Sent expected[] = {
        {fakedi::EffectKind::Spring, 10000, -700, -300},
        {fakedi::EffectKind::Friction, 3000, 0, 0},
        {fakedi::EffectKind::Damper, 0, 0, 0},
    };
    for (Route route : {Route::Record, Route::File}) {
        SCOPED_TRACE(RouteName(route));
        ScratchDirectory directory(L"sent_to_effects");
        // Put back to the initial settings, so that the second route cannot pass on values left by
        // the first.
        controllerState.live = LiveSettings{};
        const std::vector<fakedi::Call> calls = Bring(route, record);

        EXPECT_EQ(Text(controllerState.live), Text({0, 4, 15000, -2000, 3000, 2, 1}))
            << "the settings keep the strengths as read";
        // Stops the test on a different count, as the loop uses the same index for the expected
        // values.
        ASSERT_EQ(calls.size(), std::size(expected)) << fakedi::DescribeLog();
        for (size_t i = 0; i < calls.size(); ++i) {
            const fakedi::Call& call = calls[i];
            const Sent& want = expected[i];
            SCOPED_TRACE(fakedi::Describe(call));
            EXPECT_EQ(call.method, fakedi::Method::SetParameters);
            EXPECT_EQ(call.self.effectKind, want.kind);
            // The running effect gets new condition values and is started with them in the same
            // call; no other parameters are sent.
            EXPECT_EQ(call.flags, static_cast<DWORD>(DIEP_TYPESPECIFICPARAMS | DIEP_START));
            // Both axes are read below, so a call with fewer conditions has to end the test here.
            ASSERT_EQ(call.effect.conditionCount, 2);
            const LONG offsets[2] = {want.offsetX, want.offsetY};
            for (int axis = 0; axis < 2; ++axis) {
                const DICONDITION& condition = call.effect.conditions[axis];
                EXPECT_EQ(condition.lOffset, offsets[axis]) << "axis " << axis;
                EXPECT_EQ(condition.lPositiveCoefficient, want.strength) << "axis " << axis;
                EXPECT_EQ(condition.lNegativeCoefficient, want.strength) << "axis " << axis;
                // The saturation equals the coefficient on both sides. DirectInput keeps it
                // unsigned, and the cast loses nothing because the clamped strength is never
                // negative.
                EXPECT_EQ(condition.dwPositiveSaturation, static_cast<DWORD>(want.strength))
                    << "axis " << axis;
                EXPECT_EQ(condition.dwNegativeSaturation, static_cast<DWORD>(want.strength))
                    << "axis " << axis;
            }
        }
    }
}

TEST_F(SettingsSentToEffects, NothingIsSentBeforeTheEffectsExist) {
    for (Route route : {Route::Record, Route::File}) {
        SCOPED_TRACE(RouteName(route));
        ScratchDirectory directory(L"no_effects");
        controllerState.live = LiveSettings{};
        // The fixture sets up the device but creates no effects, and this test does not either.
        // The settings must still be taken, while nothing may reach DirectInput.
        const std::vector<fakedi::Call> calls = Bring(route, {0, 4, 60, 30, 20, 0, 1, {0, 0}});

        EXPECT_EQ(Text(controllerState.live), Text({0, 4, 6000, 3000, 2000, 0, 1}));
        EXPECT_TRUE(calls.empty()) << fakedi::DescribeLog();
    }
}

} // namespace
