// The Microsoft Flight Simulator source: SimConnect's records as a table of byte layouts, and
// the source against the SimConnect double, loaded by its full path.
#include "simconnect_double.h"

#include "sim/msfs_source.h"
#include "sim/sim_settings.h"
#include "sim/simconnect_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using fakesc::Call;
using fakesc::Function;
using fakesc::Record;

// NaN compares false with every number, so a range check written as "below the lowest or above the
// highest" would let it pass. The NaN rows below hold the reader and the source to refusing it.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Takes the record by value, so calls nest and each leaves its argument as it was. The offsets
// used below are 0 for the record's size, 8 for its type, 12 for the request and 20 for the
// definition: With(With(Flight(84.0), 12, 2), 20, 2) is flight data under the title's two ids.
Record With(Record record, size_t at, uint32_t value) {
    fakesc::Put(record, at, value);
    return record;
}

// The record's own size and the buffer's both.
Record Sized(Record record, uint32_t size) {
    // The size field is at offset 0. Writing it along with record.size keeps the two in agreement,
    // so a record refused after this is refused for being too small for its type, not for a
    // mismatch.
    fakesc::Put(record, 0, size);
    record.size = size;
    return record;
}

// The buffer given shorter than the record says it is.
Record Cut(Record record, uint32_t size) {
    // The field at offset 0 keeps its old value, so the record claims more bytes than the reader
    // is given.
    record.size = size;
    return record;
}

// The defaults describe level flight at 500 ft, all within range. A case then changes one value,
// and a refusal can only come from that value.
Record Flight(double knots, double onGround = 0.0, double feet = 500.0,
              double feetPerSecond = 0.0) {
    return fakesc::FlightRecord(MsfsFlightRequest, MsfsFlightDefinition, knots, onGround, feet,
                                feetPerSecond);
}

// With `zero` false the text has no terminating zero, the case in which a reader that trusted the
// string would run past the record.
Record Title(const char* title, bool zero = true) {
    return fakesc::TitleRecord(MsfsTitleRequest, MsfsTitleDefinition, title, zero);
}

// The flags are bits and may be combined: 12 is 4 and 8 together. 0 means that no pause is on.
Record Pause(uint32_t flags) {
    return fakesc::EventRecord(MsfsPauseEvent, flags);
}

// 0 stands for the menus and 1 for flight, as the pause tests below use it.
Record Sim(uint32_t running) {
    return fakesc::EventRecord(MsfsSimEvent, running);
}

// Reads the record from the end of a readable page, so that a read beyond its size faults.
class GuardedBuffer {
public:
    // Two neighbouring pages are committed and the second is then made inaccessible, so the first
    // byte past the first page faults on any access.
    GuardedBuffer() {
        pages_ = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, 2 * Page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        // VirtualProtect fails without a place to store the old protection, even when the caller
        // has no use for it.
        DWORD protection = 0;
        VirtualProtect(pages_ + Page, Page, PAGE_NOACCESS, &protection);
    }
    ~GuardedBuffer() {
        VirtualFree(pages_, 0, MEM_RELEASE);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Puts the record's last byte on the last byte of the readable page. A flight record of 72
    // bytes starts at 4096 - 72 = 4024; cut to 71 it starts at 4025, so reading the missing byte
    // touches the second page and ends the test. The record must be no larger than one page.
    MsfsRecordKind Read(const Record& record, MsfsRecord& read) {
        uint8_t* at = pages_ + Page - record.size;
        std::memcpy(at, record.bytes, record.size);
        return ReadMsfsRecord(at, record.size, read);
    }

private:
    static constexpr size_t Page = 4096;
    uint8_t* pages_;
};

// Each row departs from a sound record in one respect, mostly by a single byte or just past a
// limit. The sound sizes follow from the rows: 12 bytes for a bare header, 24 for an event or an
// exception, 72 for flight data, 296 for a title and 308 for OPEN. Longer records are still
// accepted, shorter ones are dropped.
TEST(MsfsRecords, AreReadOrDroppedWhole) {
    // 255 characters and the terminating zero fill the title's 256 bytes exactly, the longest text
    // that can still be terminated.
    std::string longest(255, 'A');
    const struct {
        const char* what;
        Record record;
        MsfsRecordKind kind;
    } cases[] = {
        {"OPEN", fakesc::OpenRecord(), MsfsRecordKind::Open},
        {"OPEN a byte short", Sized(fakesc::OpenRecord(), 307), MsfsRecordKind::Dropped},
        {"OPEN longer than its buffer", Cut(fakesc::OpenRecord(), 300), MsfsRecordKind::Dropped},
        {"QUIT", fakesc::QuitRecord(), MsfsRecordKind::Quit},
        {"QUIT with more after it", Sized(fakesc::QuitRecord(), 16), MsfsRecordKind::Quit},
        {"a header a byte short", Cut(fakesc::QuitRecord(), 11), MsfsRecordKind::Dropped},
        {"a header saying 8 bytes", Sized(fakesc::QuitRecord(), 8), MsfsRecordKind::Dropped},
        {"EXCEPTION", fakesc::ExceptionRecord(7, 3, 2), MsfsRecordKind::Exception},
        {"EXCEPTION a byte short", Sized(fakesc::ExceptionRecord(7, 3, 2), 23),
         MsfsRecordKind::Dropped},
        {"Pause_EX1", Pause(4), MsfsRecordKind::PauseEvent},
        {"Sim", Sim(0), MsfsRecordKind::SimEvent},
        {"an event of another id", fakesc::EventRecord(9, 1), MsfsRecordKind::Dropped},
        {"an event a byte short", Sized(Pause(1), 23), MsfsRecordKind::Dropped},
        {"a record of another type", With(Pause(1), 8, 15), MsfsRecordKind::Dropped},
        {"NULL", With(fakesc::QuitRecord(), 8, 0), MsfsRecordKind::Dropped},
        {"flight data", Flight(84.0), MsfsRecordKind::Flight},
        {"flight data with more after it", Sized(Flight(84.0), 80), MsfsRecordKind::Flight},
        {"flight data a byte short", Sized(Flight(84.0), 71), MsfsRecordKind::Dropped},
        {"flight data longer than its buffer", Cut(Flight(84.0), 71), MsfsRecordKind::Dropped},
        {"flight data, no data at all", Sized(Flight(84.0), 40), MsfsRecordKind::Dropped},
        {"flight data, a header short", Sized(Flight(84.0), 36), MsfsRecordKind::Dropped},
        {"flight data of another request", With(Flight(84.0), 12, 9), MsfsRecordKind::Dropped},
        {"flight data of another definition", With(Flight(84.0), 20, 9), MsfsRecordKind::Dropped},
        {"flight data with the title's ids", With(With(Flight(84.0), 12, 2), 20, 2),
         MsfsRecordKind::Dropped},
        {"-50 kt", Flight(-50.0), MsfsRecordKind::Flight},
        {"below -50 kt", Flight(-50.01), MsfsRecordKind::Dropped},
        {"1000 kt", Flight(1000.0), MsfsRecordKind::Flight},
        {"above 1000 kt", Flight(1000.01), MsfsRecordKind::Dropped},
        {"NaN kt", Flight(NaN), MsfsRecordKind::Dropped},
        {"infinite kt", Flight(-Infinity), MsfsRecordKind::Dropped},
        {"on the ground", Flight(0.0, 1.0), MsfsRecordKind::Flight},
        {"half on the ground", Flight(0.0, 0.5), MsfsRecordKind::Dropped},
        {"on the ground twice", Flight(0.0, 2.0), MsfsRecordKind::Dropped},
        {"NaN on the ground", Flight(0.0, NaN), MsfsRecordKind::Dropped},
        {"-1000 ft", Flight(80.0, 0.0, -1000.0), MsfsRecordKind::Flight},
        {"below -1000 ft", Flight(80.0, 0.0, -1000.5), MsfsRecordKind::Dropped},
        {"100,000 ft", Flight(80.0, 0.0, 100000.0), MsfsRecordKind::Flight},
        {"above 100,000 ft", Flight(80.0, 0.0, 100000.5), MsfsRecordKind::Dropped},
        {"infinite feet", Flight(80.0, 0.0, Infinity), MsfsRecordKind::Dropped},
        {"1000 ft/s", Flight(80.0, 0.0, 500.0, 1000.0), MsfsRecordKind::Flight},
        {"-1000 ft/s", Flight(80.0, 0.0, 500.0, -1000.0), MsfsRecordKind::Flight},
        {"above 1000 ft/s", Flight(80.0, 0.0, 500.0, 1000.5), MsfsRecordKind::Dropped},
        {"below -1000 ft/s", Flight(80.0, 0.0, 500.0, -1000.5), MsfsRecordKind::Dropped},
        {"NaN ft/s", Flight(80.0, 0.0, 500.0, NaN), MsfsRecordKind::Dropped},
        {"TITLE", Title("Airbus H135"), MsfsRecordKind::Title},
        {"TITLE of 255 characters", Title(longest.c_str()), MsfsRecordKind::Title},
        {"TITLE without its zero", Title("Airbus H135", false), MsfsRecordKind::Dropped},
        {"TITLE a byte short", Sized(Title("H135"), 295), MsfsRecordKind::Dropped},
        {"TITLE longer than its buffer", Cut(Title("H135"), 295), MsfsRecordKind::Dropped},
        {"TITLE of another request", With(Title("H135"), 12, 1), MsfsRecordKind::Dropped},
        {"TITLE of another definition", With(Title("H135"), 20, 1), MsfsRecordKind::Dropped},
    };
    GuardedBuffer buffer;
    for (const auto& c : cases) {
        // A new, zeroed result for each row, so that nothing read from one row can carry over to
        // the next.
        MsfsRecord read{};
        EXPECT_EQ(buffer.Read(c.record, read), c.kind) << c.what;
    }
    MsfsRecord read{};
    // The size given is a whole header's, so only the check for null can drop this one; a reader
    // that looked at the size alone would follow the pointer.
    EXPECT_EQ(ReadMsfsRecord(nullptr, 12, read), MsfsRecordKind::Dropped);
}

TEST(MsfsRecords, GiveTheirValues) {
    GuardedBuffer buffer;
    MsfsRecord read{};
    // These values are all exact in binary, so they can be compared with EXPECT_EQ without a
    // tolerance. The negative height and vertical speed show that the signs are kept.
    ASSERT_EQ(buffer.Read(Flight(84.5, 1.0, -12.25, -7.5), read), MsfsRecordKind::Flight);
    EXPECT_EQ(read.flight.knots, 84.5);
    EXPECT_TRUE(read.flight.onGround);
    EXPECT_EQ(read.flight.feetAboveGround, -12.25);
    EXPECT_EQ(read.flight.feetPerSecond, -7.5);
    // The same result is used again after a record on the ground, so the flag must be written as
    // false and not merely left alone.
    ASSERT_EQ(buffer.Read(Flight(120.0, 0.0, 900.0, 11.0), read), MsfsRecordKind::Flight);
    EXPECT_FALSE(read.flight.onGround);
    ASSERT_EQ(buffer.Read(Pause(8), read), MsfsRecordKind::PauseEvent);
    EXPECT_EQ(read.eventData, 8u);
    ASSERT_EQ(buffer.Read(Sim(1), read), MsfsRecordKind::SimEvent);
    EXPECT_EQ(read.eventData, 1u);

    std::string longest(255, 'A');
    // The text stops at the first character outside printable ASCII: the tab, 0x7f and the first
    // byte of a UTF-8 sequence each end it. So "Cabri", 0x7f, " G2" reads as "Cabri". An empty
    // title is a sound record too, and gives an empty string.
    const struct {
        const char* title;
        const char* read;
    } titles[] = {
        {"Airbus H135", "Airbus H135"},     {"", ""},
        {"Bell 407\tN407AX", "Bell 407"}, // cut at the first character not printable
        {"Cabri\x7f G2", "Cabri"},          {"H\xc3\xa9lico", "H"},
        {longest.c_str(), longest.c_str()},
    };
    for (const auto& t : titles) {
        ASSERT_EQ(buffer.Read(Title(t.title), read), MsfsRecordKind::Title) << t.title;
        EXPECT_STREQ(read.title, t.read);
    }
}

// Source=MSFS and SimConnectDll= belong to the desk; the DLL's path is a full one or none.
TEST(MsfsSettings, TheSourceAndTheDllAreDeskKeysAndABadPathIsRefused) {
    // "C:\" is three characters, so the whole path has DllPathLength - 1 and leaves one place for
    // the terminating zero. One more "a" makes DllPathLength characters, which no longer fit.
    const std::wstring longest = L"C:\\" + std::wstring(DllPathLength - 4, L'a');
    const std::wstring tooLong = longest + L"a";
    // A refused value does not leave the old one standing: a bad Source becomes Off and a bad
    // SimConnectDll becomes empty. Whichever key is read, the other setting stays as it was. Paths
    // that depend on a current drive or directory, such as "\SimConnect.dll" and
    // "C:SimConnect.dll", count as bad.
    const struct {
        const wchar_t* key;
        std::wstring value;
        SimKeyRead read;
        SimSource source;
        std::wstring dll; // as the settings hold it after the read
    } cases[] = {
        {L"Source", L"MSFS", SimKeyRead::Taken, SimSource::Msfs, L"D:\\old.dll"},
        {L"Source", L"msfs", SimKeyRead::Bad, SimSource::Off, L"D:\\old.dll"},
        {L"SimConnectDll", L"C:\\MSFS SDK\\SimConnect SDK\\lib\\SimConnect.dll", SimKeyRead::Taken,
         SimSource::XPlane, L"C:\\MSFS SDK\\SimConnect SDK\\lib\\SimConnect.dll"},
        {L"SimConnectDll", L"e:/Games/SimConnect.dll", SimKeyRead::Taken, SimSource::XPlane,
         L"e:/Games/SimConnect.dll"},
        {L"SimConnectDll", L"\\\\server\\share\\SimConnect.dll", SimKeyRead::Taken,
         SimSource::XPlane, L"\\\\server\\share\\SimConnect.dll"},
        {L"SimConnectDll", L"", SimKeyRead::Taken, SimSource::XPlane, L""},
        {L"SimConnectDll", longest, SimKeyRead::Taken, SimSource::XPlane, longest},
        {L"SimConnectDll", tooLong, SimKeyRead::Bad, SimSource::XPlane, L""},
        {L"SimConnectDll", L"SimConnect.dll", SimKeyRead::Bad, SimSource::XPlane, L""},
        {L"SimConnectDll", L"lib\\SimConnect.dll", SimKeyRead::Bad, SimSource::XPlane, L""},
        {L"SimConnectDll", L"\\SimConnect.dll", SimKeyRead::Bad, SimSource::XPlane, L""},
        {L"SimConnectDll", L"C:SimConnect.dll", SimKeyRead::Bad, SimSource::XPlane, L""},
        {L"SimConnectDll", L"C:\\Sim\tConnect.dll", SimKeyRead::Bad, SimSource::XPlane, L""},
    };
    for (const auto& c : cases) {
        // Only the first 60 characters are shown, since two of the values are as long as the
        // buffer or longer.
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value.substr(0, 60));
        SimSettings settings{};
        // Both settings start with values of their own, so the checks can tell a setting that was
        // written from one left untouched.
        settings.source = SimSource::XPlane;
        wcscpy(settings.simConnectDll, L"D:\\old.dll");
        wchar_t instead[SimKeyTextLength] = L"?";
        EXPECT_EQ(
            ReadSimKey(c.key, wcslen(c.key), c.value.c_str(), c.value.size(), settings, instead),
            c.read);
        EXPECT_EQ(settings.source, c.source);
        EXPECT_EQ(std::wstring(settings.simConnectDll), c.dll);
        // Only an accepted value can make the round trip. What FormatSimKey writes must equal the
        // text that was read, character for character, so the forward slashes of
        // "e:/Games/SimConnect.dll" have to survive.
        if (c.read == SimKeyRead::Taken) {
            wchar_t written[SimKeyTextLength];
            SimKey key;
            ASSERT_TRUE(FindSimKey(c.key, wcslen(c.key), key));
            EXPECT_TRUE(IsDeskKey(key));
            FormatSimKey(key, settings, written);
            EXPECT_EQ(std::wstring(written), c.value) << "written as read";
        }
    }
}

// --- The source against the double --------------------------------------------------------

std::wstring FullPath(const char* built) {
    wchar_t path[MAX_PATH];
    fakesc::WindowsPath(built, path);
    return path;
}

// Keeps the last backslash, so a file name can be appended directly. A path without a backslash
// gives an empty string, since npos + 1 wraps round to 0.
std::wstring Folder(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring CurrentFolder() {
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    return std::wstring(folder) + L"\\";
}

// A null module asks for the running program itself, here the test. Its folder is therefore the
// place the rows below call "beside quelna.exe".
std::wstring ProgramFolder() {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    return Folder(program);
}

// The places a test puts a copy of the double, each removed at the end of the test.
class Places {
public:
    // Files go first, then the folders in the reverse of the order they were made, because
    // RemoveDirectoryW refuses a folder that is not empty. A DLL that is still loaded can't be
    // deleted, so a test must call LeaveMsfs before its Places goes out of scope; TearDown comes
    // too late for that.
    ~Places() {
        for (const std::wstring& file : files_) {
            DeleteFileW(file.c_str());
        }
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
            RemoveDirectoryW(folder->c_str());
        }
    }

    // A copy of `from` in `folder`, which is made as needed; the copy's full path.
    std::wstring Put(const std::wstring& from, const std::wstring& folder) {
        // The search starts at 3 to step over the root "C:\". For "C:\w\sdk20\" it makes "C:\w"
        // and then "C:\w\sdk20", one level at each backslash. The folder must end in a backslash,
        // or its last level is not made.
        for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos;
             at = folder.find(L'\\', at + 1)) {
            const std::wstring part = folder.substr(0, at);
            // CreateDirectoryW fails for a folder that already exists, so only those made here are
            // remembered, and the destructor leaves the others in place.
            if (CreateDirectoryW(part.c_str(), nullptr)) {
                folders_.push_back(part);
            }
        }
        const std::wstring to = folder + L"SimConnect.dll";
        // FALSE lets the copy overwrite a file that is already there.
        EXPECT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << "copy to " << Narrow(to);
        files_.push_back(to);
        return to;
    }

    // For failure messages only: each wide character is converted to a char by itself, so only
    // ASCII text comes through unchanged.
    static std::string Narrow(const std::wstring& text) {
        return std::string(text.begin(), text.end());
    }

private:
    std::vector<std::wstring> files_;
    std::vector<std::wstring> folders_;
};

class MsfsSource : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A world of this process's own: other tests run at the same time.
        wchar_t name[64];
        swprintf(name, 64, L"Local\\QuelnaMsfsTest%lu", GetCurrentProcessId());
        // The same name goes into the environment and to AttachWorld, before any test has loaded a
        // DLL.
        SetEnvironmentVariableW(fakesc::WorldVariable, name);
        ASSERT_TRUE(fakesc::AttachWorld(name));
        // A copy beside the test that a run cut short left behind would be found first.
        DeleteFileW((ProgramFolder() + L"SimConnect.dll").c_str());
    }

    // A machine with a simulator SDK installed has these variables set, and the source would find
    // the real DLL through them. msfsState outlives the fixture, so it is put back to its initial
    // value; this relies on the TearDown before it having left the source, for the state is
    // overwritten without closing anything.
    void SetUp() override {
        fakesc::Reset();
        SetEnvironmentVariableW(L"MSFS_SDK", nullptr);
        SetEnvironmentVariableW(L"MSFS2024_SDK", nullptr);
        msfsState = MsfsState{};
    }

    void TearDown() override {
        LeaveMsfs();
        // A bare file name matches a module loaded from any folder, so this catches a copy left
        // over from whichever place the test used.
        EXPECT_EQ(GetModuleHandleW(L"SimConnect.dll"), nullptr) << "a SimConnect.dll stays loaded";
        SetEnvironmentVariableW(L"MSFS_SDK", nullptr);
        SetEnvironmentVariableW(L"MSFS2024_SDK", nullptr);
    }

    // One tick of the source at a time the test chooses. No test waits for a real clock, and an
    // interval can be checked to the millisecond. The settings are built anew each time, so a
    // change of `desk` takes effect at the next poll.
    void Poll(uint64_t at) {
        now = at;
        SimSettings settings;
        wcsncpy(settings.simConnectDll, desk.c_str(), DllPathLength - 1);
        PollMsfs(settings, now, sample, socket);
    }

    // A failed ASSERT here returns from this helper only, and the test itself goes on. Loops that
    // must stop at the first failure call fakesc::Queue directly.
    void Queue(std::initializer_list<Record> records) {
        for (const Record& record : records) {
            ASSERT_TRUE(fakesc::Queue(record));
        }
    }

    // Makes room for the longest log there can be, then cuts the vector to the number of calls
    // actually read. The result is a copy: calls made afterwards need a new one.
    static std::vector<Call> Calls() {
        std::vector<Call> calls(fakesc::CallRoom);
        calls.resize(fakesc::ReadCalls(calls.data(), fakesc::CallRoom));
        return calls;
    }

    // Connection 0 counts the calls on every connection. The comparison adds 1 for a match and 0
    // otherwise.
    static size_t Count(Function function, uint32_t connection = 0) {
        size_t count = 0;
        for (const Call& call : Calls()) {
            count +=
                call.function == function && (connection == 0 || call.connection == connection);
        }
        return count;
    }

    // The definitions, requests and subscriptions made on that connection, in order.
    static std::vector<Call> Definitions(uint32_t connection) {
        std::vector<Call> made;
        for (const Call& call : Calls()) {
            // The tests count connections from 1, and from 1 again after a Reset, so the first
            // successful Open is number 1 in each case of a loop.
            if (call.connection == connection &&
                (call.function == Function::AddToDataDefinition ||
                 call.function == Function::RequestDataOnSimObject ||
                 call.function == Function::SubscribeToSystemEvent)) {
                made.push_back(call);
            }
        }
        return made;
    }

    // The double found by the desk key, OPEN taken, and a first flight record at `at`.
    void Connect(uint64_t at) {
        desk = double_;
        // The records are queued before the poll, so a single tick loads the DLL, opens, reads
        // OPEN and takes both data records. The source must not be connected or waiting to retry;
        // tests that loop call LeaveMsfs first.
        Queue({fakesc::OpenRecord(), Flight(84.0), Title("Airbus H135")});
        Poll(at);
        ASSERT_EQ(msfsState.link, MsfsLink::Connected);
        ASSERT_EQ(sample.validAt, at);
    }

    std::wstring double_ = FullPath(SIMCONNECT_DOUBLE);
    // A build of the double that lacks one of the functions the source needs. It loads, but must
    // be given up for the next place.
    std::wstring partial_ = FullPath(SIMCONNECT_DOUBLE_PARTIAL);
    std::wstring desk;
    uint64_t now = 0;
    // The sample is kept from poll to poll, as the source only changes what a record brings. A
    // test that starts a new case in a loop resets it where old values would matter.
    SimSample sample{};
    SourceSocket socket{};
};

// Most rows put copies in several places at once, so they check the order of the search and not
// only that each place is tried: the desk key, the program's folder, MSFS_SDK, then MSFS2024_SDK.
// The current directory must never serve, even when it holds the only copy.
TEST_F(MsfsSource, LooksForTheDllInTurnByFullPathsOnly) {
    enum class Place { None, Desk, Beside, Sdk2020, Sdk2024 };
    const struct {
        const char* what;
        const wchar_t* deskKey; // "double", "partial", or as written
        bool beside;
        const wchar_t* sdk2020; // the variable's value, or null
        bool sdk2024;
        bool current;
        Place found;
    } cases[] = {
        {"the desk key", L"double", true, L"sdk20\\", true, false, Place::Desk},
        {"beside quelna.exe", L"", true, L"sdk20\\", true, false, Place::Beside},
        {"a desk key of no file", L"C:\\nowhere\\SimConnect.dll", true, nullptr, false, false,
         Place::Beside},
        {"a relative desk key", L"SimConnect.dll", false, nullptr, true, true, Place::Sdk2024},
        {"a desk key's DLL lacking a function", L"partial", false, L"sdk20\\", false, false,
         Place::Sdk2020},
        {"MSFS_SDK before MSFS2024_SDK", L"", false, L"sdk20\\", true, false, Place::Sdk2020},
        {"MSFS_SDK without its backslash", L"", false, L"sdk20", false, false, Place::Sdk2020},
        {"MSFS2024_SDK", L"", false, nullptr, true, false, Place::Sdk2024},
        {"a relative MSFS_SDK", L"", false, L"relative", false, false, Place::None},
        {"only in the current directory", L"", false, nullptr, false, true, Place::None},
        {"nowhere", L"", false, nullptr, false, false, Place::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakesc::Reset();
        Places places;
        const std::wstring work = CurrentFolder();
        std::wstring expected;
        desk = c.deskKey;
        // "double" and "partial" stand for paths known only at run time. Any other text goes to
        // the source as written. For "partial" `expected` stays empty, so a later place has to
        // supply it.
        if (desk == L"double") {
            desk = double_;
            expected = double_;
        } else if (desk == L"partial") {
            desk = partial_;
        }
        if (c.beside) {
            const std::wstring beside = places.Put(double_, ProgramFolder());
            // The places are prepared in the order of the search, so the first to set `expected`
            // wins. In the first row it already holds the desk's path and the copy beside the
            // program does not replace it.
            expected = expected.empty() ? beside : expected;
        }
        if (c.sdk2020 != nullptr) {
            // The relative folder really is made, with a copy in it. A result of None therefore
            // shows that the value was refused for being relative, not that the file was missing.
            const std::wstring value =
                std::wstring(c.sdk2020) == L"relative" ? L"relative\\" : work + c.sdk2020;
            SetEnvironmentVariableW(L"MSFS_SDK", value.c_str());
            // The copy always goes to the right folder, whether or not the variable's value ends
            // in a backslash. It is the source that has to add the missing one.
            const std::wstring sdk =
                places.Put(double_, (value.back() == L'\\' ? value : value + L"\\") +
                                        L"SimConnect SDK\\lib\\");
            // The row's own answer is asked for as well, because the relative MSFS_SDK also puts a
            // copy here, and that one must not become the expected path.
            expected = expected.empty() && c.found == Place::Sdk2020 ? sdk : expected;
        }
        if (c.sdk2024) {
            const std::wstring value = work + L"sdk24\\";
            SetEnvironmentVariableW(L"MSFS2024_SDK", value.c_str());
            const std::wstring sdk = places.Put(double_, value + L"SimConnect SDK\\lib\\");
            expected = expected.empty() ? sdk : expected;
        }
        if (c.current) {
            places.Put(double_, work);
        }

        Poll(1000);
        if (c.found == Place::None) {
            EXPECT_EQ(msfsState.link, MsfsLink::NotFound);
            EXPECT_EQ(GetModuleHandleW(L"SimConnect.dll"), nullptr);
            EXPECT_EQ(Count(Function::Open), 0u);
        } else {
            // Open succeeded, but no OPEN record has been queued, so the link goes no further than
            // Waiting.
            EXPECT_EQ(msfsState.link, MsfsLink::Waiting);
            // Given a full path, GetModuleHandleW finds only the module loaded from that path, so
            // another copy of the same name doesn't pass.
            HMODULE loaded = GetModuleHandleW(expected.c_str());
            EXPECT_NE(loaded, nullptr) << "not loaded from " << Places::Narrow(expected);
            // A DLL given up for a missing function must be freed, not left loaded beside the one
            // in use.
            EXPECT_EQ(GetModuleHandleW(partial_.c_str()), nullptr);
            EXPECT_EQ(Count(Function::Open), 1u);
        }
        // Left inside the loop, so that the DLL is free before `places` deletes its file at the
        // end of the row. The variables are cleared for the same reason: the next row must start
        // without them.
        LeaveMsfs();
        EXPECT_EQ(GetModuleHandleW(L"SimConnect.dll"), nullptr);
        SetEnvironmentVariableW(L"MSFS_SDK", nullptr);
        SetEnvironmentVariableW(L"MSFS2024_SDK", nullptr);
    }
}

TEST_F(MsfsSource, LooksAgainEveryTwoSecondsUntilFound) {
    Places places;
    Poll(1000);
    EXPECT_EQ(msfsState.link, MsfsLink::NotFound);
    // The copy appears after the first look at 1000. At 2999 only 1999 ms have passed and the
    // source must not have looked again; at 3000 it does.
    places.Put(double_, ProgramFolder());
    Poll(2999);
    EXPECT_EQ(msfsState.link, MsfsLink::NotFound);
    Poll(3000);
    EXPECT_EQ(msfsState.link, MsfsLink::Waiting);
    // Frees the copy, which `places` is about to delete.
    LeaveMsfs();
}

TEST_F(MsfsSource, TriesOpenEveryTwoSecondsBeforeMsfsRuns) {
    desk = double_;
    // The first two opens fail, so the tries at 1000 and 3000 are refused and the one at 5000
    // succeeds. From then on `opens` stays at 3: a successful Open waits for its record and is not
    // tried again, and neither is one that has connected.
    fakesc::FailOpens(2);
    const struct {
        uint64_t at;
        size_t opens;
        MsfsLink link;
        bool queueOpen; // the OPEN record is queued before this poll
    } steps[] = {
        {1000, 1, MsfsLink::Waiting, false},  {2999, 1, MsfsLink::Waiting, false},
        {3000, 2, MsfsLink::Waiting, false},  {4000, 2, MsfsLink::Waiting, false},
        {5000, 3, MsfsLink::Waiting, false},  {5050, 3, MsfsLink::Waiting, false},
        {5100, 3, MsfsLink::Connected, true}, {9000, 3, MsfsLink::Connected, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE("at " + std::to_string(step.at));
        if (step.queueOpen) {
            Queue({fakesc::OpenRecord()});
        }
        Poll(step.at);
        EXPECT_EQ(Count(Function::Open), step.opens);
        EXPECT_EQ(msfsState.link, step.link);
    }
    std::vector<HRESULT> opens;
    for (const Call& call : Calls()) {
        if (call.function == Function::Open) {
            opens.push_back(call.result);
        }
    }
    EXPECT_EQ(opens, (std::vector<HRESULT>{E_FAIL, E_FAIL, S_OK}));
    // A failed Open gives no handle, so there was nothing to close between the tries.
    EXPECT_EQ(Count(Function::Close), 0u);
}

TEST_F(MsfsSource, DefinesItsDataAndEventsAfterTheOpenRecord) {
    desk = double_;
    Poll(1000);
    // A successful Open alone defines nothing. The source waits for the OPEN record, which comes a
    // tick later here.
    EXPECT_TRUE(Definitions(1).empty());
    Queue({fakesc::OpenRecord()});
    Poll(1050);
    const std::vector<Call> calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    // The first entry is the Attach logged as the DLL is loaded; Open follows it.
    const Call& open = calls[1];
    EXPECT_EQ(open.function, Function::Open);
    EXPECT_STREQ(open.text, "Quelna");
    // No window, message or event is asked for, since the source fetches its records itself at
    // each poll.
    EXPECT_EQ(open.window, 0u);
    EXPECT_EQ(open.userMessage, 0u);
    EXPECT_EQ(open.eventHandle, 0u);
    EXPECT_EQ(open.configIndex, 0u);

    constexpr uint32_t Unused = 0xFFFFFFFF;
    // The order matters as much as the contents. The four flight values arrive in the order they
    // were added, each as an 8-byte double, which is the layout Flight() builds: 40 bytes of
    // header and 4 * 8 of data make the 72 of a sound record. A definition must also exist before
    // the request that names it.
    const struct {
        Function function;
        uint32_t id; // the definition's, the request's or the event's
        const char* text;
        const char* units; // null: passed as null
        uint32_t typeOrPeriod;
        uint32_t definition;
    } expected[] = {
        {Function::AddToDataDefinition, 1, "AIRSPEED INDICATED", "knots", 4, 0},
        {Function::AddToDataDefinition, 1, "SIM ON GROUND", "bool", 4, 0},
        {Function::AddToDataDefinition, 1, "PLANE ALT ABOVE GROUND", "feet", 4, 0},
        {Function::AddToDataDefinition, 1, "VERTICAL SPEED", "feet per second", 4, 0},
        {Function::AddToDataDefinition, 2, "TITLE", nullptr, 9, 0},
        {Function::RequestDataOnSimObject, 1, "", "", 3, 1}, // every sim frame
        {Function::RequestDataOnSimObject, 2, "", "", 4, 2}, // every second
        {Function::SubscribeToSystemEvent, 1, "Pause_EX1", "", 0, 0},
        {Function::SubscribeToSystemEvent, 2, "Sim", "", 0, 0},
    };
    const std::vector<Call> made = Definitions(1);
    ASSERT_EQ(made.size(), std::size(expected));
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        const Call& call = made[i];
        const auto& e = expected[i];
        EXPECT_EQ(call.function, e.function);
        EXPECT_STREQ(call.text, e.text);
        if (e.function == Function::AddToDataDefinition) {
            EXPECT_EQ(call.defineId, e.id);
            // The double logs a null unit as an empty text, so a separate flag tells whether null
            // was really passed.
            EXPECT_EQ(call.unitsNull, e.units == nullptr);
            EXPECT_STREQ(call.units, e.units == nullptr ? "" : e.units);
            EXPECT_EQ(call.datumType, e.typeOrPeriod);
            EXPECT_EQ(call.epsilon, 0.0f);
            EXPECT_EQ(call.datumId, Unused);
        } else if (e.function == Function::RequestDataOnSimObject) {
            EXPECT_EQ(call.requestId, e.id);
            EXPECT_EQ(call.defineId, e.definition);
            EXPECT_EQ(call.objectId, 0u); // the user's aircraft
            EXPECT_EQ(call.period, e.typeOrPeriod);
            EXPECT_EQ(call.flags, 0u);
            EXPECT_EQ(call.origin, 0u);
            EXPECT_EQ(call.interval, 0u);
            EXPECT_EQ(call.limit, 0u);
        } else {
            EXPECT_EQ(call.eventId, e.id);
        }
        EXPECT_EQ(call.result, S_OK);
    }
    // A second OPEN defines nothing again.
    Queue({fakesc::OpenRecord()});
    Poll(1100);
    // The count stays at nine: five values defined, two requests and two subscriptions.
    EXPECT_EQ(Definitions(1).size(), std::size(expected));
}

TEST_F(MsfsSource, TakesTheFlightDataAndTheTitleIntoTheSample) {
    Connect(1000);
    EXPECT_EQ(sample.knots, 84.0f);
    EXPECT_FALSE(sample.onGround);
    EXPECT_FALSE(sample.paused);
    EXPECT_STREQ(sample.aircraft, L"Airbus H135");
    // Longer than the sample's name can hold. The title is cut to LongestAircraftName characters
    // and still accepted, not refused.
    const std::string longTitle(100, 'T');
    Queue({Flight(12.5, 1.0), Title(longTitle.c_str())});
    Poll(1050);
    EXPECT_EQ(sample.knots, 12.5f);
    EXPECT_TRUE(sample.onGround);
    EXPECT_EQ(sample.validAt, 1050u);
    EXPECT_EQ(std::wstring(sample.aircraft), std::wstring(LongestAircraftName, L'T'));
    // Records queued before a connection's OPEN are none of its own.
    LeaveMsfs();
    // The sample is cleared so that validAt can only be set by the new connection. The
    // Flight(50.0) ahead of OPEN is read and discarded, while OPEN in the same tick still
    // connects.
    sample = SimSample{};
    Queue({Flight(50.0), fakesc::OpenRecord()});
    Poll(2000);
    EXPECT_EQ(sample.validAt, 0u);
    EXPECT_EQ(msfsState.link, MsfsLink::Connected);
}

// Two conditions are kept apart, the pause flags and the menus, and either one pauses. Hence
// Sim(0) followed by Pause(0) is still paused, and Pause(1) is not lifted by Sim(0) and Sim(1).
TEST_F(MsfsSource, PausesByEachPauseFlagAndInTheMenus) {
    const struct {
        const char* what;
        std::vector<Record> records;
        bool paused;
    } cases[] = {
        {"full pause", {Pause(1)}, true},
        {"pause with sound", {Pause(2)}, true},
        {"active pause", {Pause(4)}, true},
        {"sim pause", {Pause(8)}, true},
        {"flags together", {Pause(12)}, true},
        {"no flag", {Pause(0)}, false},
        {"pause ended", {Pause(8), Pause(0)}, false},
        {"in the menus", {Sim(0)}, true},
        {"in the menus, no pause flag", {Sim(0), Pause(0)}, true},
        {"back in flight", {Sim(0), Sim(1)}, false},
        {"back in flight, still paused", {Pause(1), Sim(0), Sim(1)}, true},
    };
    // Each case starts 100 seconds after the one before, well clear of that one's last polls.
    uint64_t at = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The leave comes before the Reset, so its Close and Detach are cleared from the log along
        // with the old case's calls.
        LeaveMsfs();
        sample = SimSample{};
        fakesc::Reset();
        Connect(at);
        for (const Record& record : c.records) {
            ASSERT_TRUE(fakesc::Queue(record));
        }
        Poll(at + 100);
        EXPECT_EQ(sample.paused, c.paused);
        // A pause keeps the sample current, for no frame sends data meanwhile.
        EXPECT_EQ(sample.validAt, c.paused ? at + 100 : at);
        // And a long one, the simulator answering, does not count as silence.
        for (uint64_t t = 1000; t <= 3 * MsfsSilenceMs; t += 1000) {
            Poll(at + 100 + t);
        }
        EXPECT_EQ(msfsState.link, c.paused ? MsfsLink::Connected : MsfsLink::Waiting);
        at += 100000;
    }
}

TEST_F(MsfsSource, ClosesOnQuitAndMakesEveryDefinitionAgainOnTheNextConnection) {
    Connect(1000);
    // The record behind the QUIT shows that reading stops there: it is still in the queue after
    // the poll, and its 99 knots never reach the sample.
    Queue({fakesc::QuitRecord(), Flight(99.0)});
    Poll(1050);
    EXPECT_EQ(msfsState.link, MsfsLink::Waiting);
    EXPECT_FALSE(sample.paused);
    EXPECT_EQ(sample.knots, 84.0f); // nothing after the QUIT is read
    EXPECT_EQ(fakesc::RecordsWaiting(), 1u);
    std::vector<Call> calls = Calls();
    EXPECT_EQ(calls.back().function, Function::Close);
    EXPECT_EQ(calls.back().connection, 1u);
    EXPECT_EQ(calls.back().result, S_OK);

    // The wait runs from the close at 1050: 1999 ms later there is still one Open, and at 2000 ms
    // the second is made.
    Poll(3049);
    EXPECT_EQ(Count(Function::Open), 1u);
    Poll(3050);
    EXPECT_EQ(Count(Function::Open), 2u);
    Queue({fakesc::OpenRecord(), Flight(70.0)});
    Poll(3100);
    EXPECT_EQ(msfsState.link, MsfsLink::Connected);
    EXPECT_EQ(sample.knots, 70.0f);
    EXPECT_EQ(sample.validAt, 3100u);
    const std::vector<Call> first = Definitions(1);
    const std::vector<Call> second = Definitions(2);
    ASSERT_EQ(second.size(), first.size());
    // Two empty lists would be equal as well, and the loop below would then check nothing.
    ASSERT_FALSE(first.empty());
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(second[i].function, first[i].function);
        EXPECT_STREQ(second[i].text, first[i].text);
        EXPECT_EQ(second[i].defineId, first[i].defineId);
        EXPECT_EQ(second[i].requestId, first[i].requestId);
        EXPECT_EQ(second[i].eventId, first[i].eventId);
        EXPECT_EQ(second[i].period, first[i].period);
    }
    // Every call but Open went to the handle open at the time.
    calls = Calls();
    // Once a Close is seen, no later call may use connection 1. The check comes before `closed` is
    // updated, so the Close itself is allowed on that connection.
    bool closed = false;
    for (const Call& call : calls) {
        if (call.function == Function::Attach || call.function == Function::Open) {
            continue;
        }
        EXPECT_NE(call.connection, 0u) << static_cast<int>(call.function);
        EXPECT_FALSE(closed && call.connection == 1) << static_cast<int>(call.function);
        closed = closed || call.function == Function::Close;
        // GetNextDispatch is left out because it returns a failure when no record is waiting,
        // which is the normal end of a tick.
        if (call.function != Function::GetNextDispatch) {
            EXPECT_EQ(call.result, S_OK) << static_cast<int>(call.function);
        }
    }
}

// Events and state answers do not replace flight data while flying: the second case sends both
// kinds of event and is closed just the same. Without an OPEN record the limit runs from the
// successful Open.
TEST_F(MsfsSource, ClosesAfterFiveSecondsWithoutDataInFlight) {
    const struct {
        const char* what;
        bool open; // the OPEN record comes
        std::vector<Record> records;
    } cases[] = {
        {"data stops, no QUIT", true, {}},
        {"only events come", true, {Pause(0), Sim(1)}},
        {"an OPEN record never comes", false, {}},
    };
    uint64_t at = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LeaveMsfs();
        fakesc::Reset();
        desk = double_;
        if (c.open) {
            Queue({fakesc::OpenRecord(), Flight(84.0)});
        }
        Poll(at);
        for (const Record& record : c.records) {
            ASSERT_TRUE(fakesc::Queue(record));
        }
        // One millisecond before the limit the connection must still be open; the next poll is
        // exactly on it.
        Poll(at + MsfsSilenceMs - 1);
        EXPECT_EQ(Count(Function::Close), 0u);
        Poll(at + MsfsSilenceMs);
        EXPECT_EQ(Count(Function::Close, 1), 1u);
        EXPECT_EQ(msfsState.link, MsfsLink::Waiting);
        // The retry interval runs from the close, not from the last data.
        Poll(at + MsfsSilenceMs + MsfsRetryMs);
        EXPECT_EQ(Count(Function::Open), 2u);
        at += 100000;
    }
}

// Paused or in the menus no data comes, but the Sim state is asked for every two seconds and
// answered: ten seconds of it keep the connection.
TEST_F(MsfsSource, AsksForTheSimStateEveryTwoSecondsAndAnAnswerKeepsAPausedConnection) {
    const struct {
        const char* what;
        Record state;
    } cases[] = {
        {"paused", Pause(1)},
        {"in the menus", Sim(0)},
    };
    uint64_t at = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LeaveMsfs();
        fakesc::Reset();
        Connect(at);
        Queue({c.state});
        // Polls every 50 ms for ten seconds, twice the silence limit. Without the answers the
        // connection would be closed about halfway through.
        for (uint64_t t = 50; t <= 10000; t += 50) {
            Poll(at + t);
        }
        EXPECT_TRUE(sample.paused);
        EXPECT_EQ(msfsState.link, MsfsLink::Connected);
        EXPECT_EQ(Count(Function::Close), 0u);
        EXPECT_EQ(Count(Function::Open), 1u);
        size_t asked = 0;
        for (const Call& call : Calls()) {
            if (call.function == Function::RequestSystemState) {
                EXPECT_EQ(call.connection, 1u);
                EXPECT_EQ(call.requestId, MsfsSimStateRequest);
                EXPECT_STREQ(call.text, "Sim");
                EXPECT_EQ(call.result, S_OK);
                ++asked;
            }
        }
        // The interval is counted from the connection, so the last poll, at exactly 10 s, still
        // makes a request.
        EXPECT_EQ(asked, 5u) << "at 2, 4, 6, 8 and 10 s";
        at += 100000;
    }
}

// A simulator that dies without a QUIT while paused or in its menus, where no data comes
// anyway: five seconds after its last record of any kind the handle is closed, the sample is
// stale, and Open is tried every two seconds until it runs again.
TEST_F(MsfsSource, ClosesAfterFiveSecondsWithoutAnyRecordInAnyState) {
    const struct {
        const char* what;
        Record state;
    } cases[] = {
        {"paused", Pause(8)},
        {"in the menus", Sim(0)},
    };
    uint64_t at = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LeaveMsfs();
        sample = SimSample{};
        fakesc::Reset();
        Connect(at);
        Queue({c.state});
        // Starts the five seconds anew: the limit now falls at `at` + 5100, not at `at` + 5000.
        Poll(at + 100); // its last record
        ASSERT_TRUE(sample.paused);
        // From here the double gives no records or answers, and it refuses Open as well, as a
        // simulator that is gone would.
        fakesc::Silence(true);
        // The last poll of the loop is at `at` + 5050, the last step before the limit. The pause
        // must hold until then.
        for (uint64_t t = 150; t < 100 + MsfsSilenceMs; t += 50) {
            Poll(at + t);
        }
        EXPECT_EQ(Count(Function::Close), 0u) << "closed before five seconds";
        EXPECT_TRUE(sample.paused);
        Poll(at + 100 + MsfsSilenceMs);
        EXPECT_EQ(Count(Function::Close, 1), 1u);
        EXPECT_EQ(msfsState.link, MsfsLink::Waiting);
        EXPECT_FALSE(sample.paused);
        // A paused sample had its validAt renewed at each tick. It is set to 0 on the close, so
        // the last values can't pass for current ones.
        EXPECT_EQ(sample.validAt, 0u) << "the last flying value still counts as fresh";
        // Every two seconds, refused while it is silent.
        const uint64_t closed = at + 100 + MsfsSilenceMs;
        // With the close at `at` + 5100, the tries fall at `at` + 7100, still refused, and at `at`
        // + 9100, after the silence has ended.
        Poll(closed + MsfsRetryMs - 1);
        EXPECT_EQ(Count(Function::Open), 1u);
        Poll(closed + MsfsRetryMs);
        EXPECT_EQ(Count(Function::Open), 2u);
        fakesc::Silence(false);
        Poll(closed + 2 * MsfsRetryMs);
        EXPECT_EQ(Count(Function::Open), 3u);
        Queue({fakesc::OpenRecord(), Flight(70.0)});
        Poll(closed + 2 * MsfsRetryMs + 50);
        EXPECT_EQ(msfsState.link, MsfsLink::Connected);
        // The pause belonged to the lost connection. No event has come on the new one, so the
        // source must not carry the old state over.
        EXPECT_FALSE(sample.paused) << "the new connection starts in flight";
        EXPECT_EQ(sample.knots, 70.0f);
        std::vector<HRESULT> opens;
        for (const Call& call : Calls()) {
            if (call.function == Function::Open) {
                opens.push_back(call.result);
            }
        }
        EXPECT_EQ(opens, (std::vector<HRESULT>{S_OK, E_FAIL, S_OK}));
        at += 100000;
    }
}

TEST_F(MsfsSource, BadRecordsChangeNothing) {
    // Each record carries values unlike the sample's, mostly 20 knots, and the NaN ones say "on
    // the ground", so a record taken only in part would show. The row at 990 ft/s is within the
    // record's limit of 1000, but 990 * 0.3048 is about 301.8 m/s, beyond the sample's 300.
    const struct {
        const char* what;
        Record record;
    } cases[] = {
        {"too short", Sized(Flight(20.0), 71)},
        {"longer than its buffer", Cut(Flight(20.0), 60)},
        {"a header cut", Cut(Flight(20.0), 8)},
        {"another request", With(Flight(20.0), 12, 7)},
        {"another definition", With(Flight(20.0), 20, 7)},
        {"NaN knots", Flight(NaN, 1.0)},
        {"NaN height", Flight(20.0, 1.0, NaN)},
        {"NaN vertical speed", Flight(20.0, 1.0, 10.0, NaN)},
        {"too fast", Flight(2000.0)},
        {"too deep", Flight(20.0, 0.0, -5000.0)},
        {"climbing too fast", Flight(20.0, 0.0, 10.0, 1500.0)},
        // A sound record's, but beyond the 300 m/s the sample takes.
        {"climbing at 990 ft/s", Flight(20.0, 0.0, 10.0, 990.0)},
        {"descending at 990 ft/s", Flight(20.0, 0.0, 10.0, -990.0)},
        {"a TITLE without its zero", Title("Cabri G2", false)},
        {"a TITLE too short", Sized(Title("Cabri G2"), 200)},
        {"an event of another id", fakesc::EventRecord(7, 1)},
        {"an event too short", Sized(Pause(1), 20)},
        {"a second OPEN", fakesc::OpenRecord()},
        {"a record of another type", With(Flight(20.0), 8, 9)},
    };
    Connect(1000);
    const SimSample before = sample;
    uint64_t at = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fakesc::Queue(c.record));
        // Nineteen steps of 10 ms add up to 190 ms, far short of the silence limit, so no
        // connection is closed for want of good data.
        at += 10;
        Poll(at);
        // A bad record is taken off the queue and not left to block those behind it.
        EXPECT_EQ(fakesc::RecordsWaiting(), 0u);
        EXPECT_EQ(sample.knots, before.knots);
        EXPECT_EQ(sample.onGround, before.onGround);
        EXPECT_EQ(sample.paused, before.paused);
        // Not even the time is renewed: a bad record must not make old values look fresh.
        EXPECT_EQ(sample.validAt, before.validAt);
        EXPECT_STREQ(sample.aircraft, before.aircraft);
        EXPECT_EQ(msfsState.link, MsfsLink::Connected);
    }
    // Still the nine calls of the first OPEN; the second one in the list added none.
    EXPECT_EQ(Definitions(1).size(), 9u);
    // The next sound record is taken.
    Queue({Flight(30.0)});
    Poll(at + 10);
    EXPECT_EQ(sample.knots, 30.0f);
}

// An exception is counted and nothing more: the flight record behind it is read in the same tick,
// and the connection stays.
TEST_F(MsfsSource, CountsEachRefusalAndGoesOn) {
    Connect(1000);
    Queue({fakesc::ExceptionRecord(7, 4, 1), Flight(60.0)});
    Poll(1050);
    EXPECT_EQ(msfsState.refusals, 1u);
    EXPECT_EQ(msfsState.link, MsfsLink::Connected);
    EXPECT_EQ(sample.knots, 60.0f);
    Queue({fakesc::ExceptionRecord(7, 5, 1)});
    Poll(1100);
    EXPECT_EQ(msfsState.refusals, 2u);
}

TEST_F(MsfsSource, TakesAtMost64RecordsATick) {
    desk = double_;
    Queue({fakesc::OpenRecord()});
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(fakesc::Queue(Flight(i)));
    }
    Poll(1000);
    // Of the 101 records queued, the first tick takes OPEN and 63 of the flights, numbered 0 to
    // 62. So 62 knots is the last value read and 101 - 64 = 37 remain, which the next tick
    // finishes with 99.
    EXPECT_EQ(Count(Function::GetNextDispatch), 64u);
    EXPECT_EQ(fakesc::RecordsWaiting(), 37u);
    EXPECT_EQ(sample.knots, 62.0f);
    Poll(1050);
    EXPECT_EQ(fakesc::RecordsWaiting(), 0u);
    EXPECT_EQ(sample.knots, 99.0f);
}

TEST_F(MsfsSource, ClosesThenFreesTheDllAtTheLeave) {
    const struct {
        const char* what;
        bool opens;
        // Only the end of the log is compared, so the calls before it may vary. Where Open never
        // succeeded, Detach follows directly on the last failed Open, with no Close between them.
        std::vector<Function> last; // the last calls, the leave's
    } cases[] = {
        {"connected", true, {Function::Close, Function::Detach}},
        {"Open never succeeded", false, {Function::Open, Function::Detach}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakesc::Reset();
        if (c.opens) {
            Connect(1000);
        } else {
            desk = double_;
            // More failures than the two polls can use up, so no handle is ever opened.
            fakesc::FailOpens(5);
            Poll(1000);
            Poll(3000);
        }
        LeaveMsfs();
        EXPECT_EQ(GetModuleHandleW(double_.c_str()), nullptr);
        const std::vector<Call> calls = Calls();
        ASSERT_GE(calls.size(), c.last.size());
        for (size_t i = 0; i < c.last.size(); ++i) {
            EXPECT_EQ(calls[calls.size() - c.last.size() + i].function, c.last[i]) << i;
        }
        EXPECT_EQ(Count(Function::Close), c.opens ? 1u : 0u);
        // A leave with nothing loaded does nothing.
        LeaveMsfs();
        // The second leave adds nothing to the log: no second Close, and no second Detach.
        EXPECT_EQ(Calls().size(), calls.size());
    }
}

TEST_F(MsfsSource, StartsOverWithAnotherDeskKey) {
    Connect(1000);
    Places places;
    const std::wstring other = places.Put(double_, CurrentFolder() + L"other\\");
    desk = other;
    // Comes 50 ms after the last poll: a new key is acted on at once, not at the next retry. In
    // this one tick the old connection is closed, its DLL freed, the sample made stale, and the
    // new DLL loaded and opened.
    Poll(1050);
    EXPECT_EQ(Count(Function::Close, 1), 1u);
    EXPECT_EQ(GetModuleHandleW(double_.c_str()), nullptr);
    EXPECT_NE(GetModuleHandleW(other.c_str()), nullptr);
    EXPECT_EQ(sample.validAt, 0u);
    EXPECT_EQ(Count(Function::Open), 2u);
    // The other copy has to be unloaded before `places` can delete it.
    LeaveMsfs();
}

} // namespace
