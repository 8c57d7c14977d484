// Checks that the SimConnect double exports, answers, logs and plays records as documented.
#include "simconnect_double.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using fakesc::Call;
using fakesc::Function;

using OpenFunction = HRESULT(WINAPI*)(HANDLE*, const char*, HWND, DWORD, HANDLE, DWORD);
using CloseFunction = HRESULT(WINAPI*)(HANDLE);
using AddFunction = HRESULT(WINAPI*)(HANDLE, DWORD, const char*, const char*, DWORD, float, DWORD);
using RequestFunction = HRESULT(WINAPI*)(HANDLE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                         DWORD);
using SubscribeFunction = HRESULT(WINAPI*)(HANDLE, DWORD, const char*);
using StateFunction = HRESULT(WINAPI*)(HANDLE, DWORD, const char*);
using DispatchFunction = HRESULT(WINAPI*)(HANDLE, const uint8_t**, DWORD*);

// Follows the double's rule of HandleBase + n, so HandleOf(1) is 0x5C001. It also makes handles
// that were never given out, such as HandleOf(99).
HANDLE HandleOf(uint32_t connection) {
    return reinterpret_cast<HANDLE>(fakesc::HandleBase + connection);
}

// Each test loads the DLL anew and frees it afterwards, while the world stays mapped in the test
// process for the whole suite. Tests script and read that world through fakesc, and call the DLL
// only through the pointers found in SetUp.
class SimConnectDouble : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A world of this process's own: other tests run at the same time.
        wchar_t name[64];
        swprintf(name, 64, L"Local\\QuelnaSimConnectSelftest%lu", GetCurrentProcessId());
        // Must be set before the first load, because the DLL chooses its world from this variable
        // while loading. The test attaches the same name, so both sides see one world.
        SetEnvironmentVariableW(fakesc::WorldVariable, name);
        ASSERT_TRUE(fakesc::AttachWorld(name));
    }

    void SetUp() override {
        // Must come before the load: it drops what the previous test logged, its Detach included,
        // and makes the new Attach entry 0, as Calls() expects.
        fakesc::Reset();
        fakesc::WindowsPath(SIMCONNECT_DOUBLE, path);
        // This flag is meant for absolute paths, which is what WindowsPath yields. A path that
        // does not fit comes back empty, and the load then fails at the next check.
        library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(library, nullptr) << "the double at " << SIMCONNECT_DOUBLE;
        // The plain C names, as the SDK's import library lists them.
        ASSERT_TRUE(Find("SimConnect_Open", open));
        ASSERT_TRUE(Find("SimConnect_Close", close));
        ASSERT_TRUE(Find("SimConnect_AddToDataDefinition", add));
        ASSERT_TRUE(Find("SimConnect_RequestDataOnSimObject", request));
        ASSERT_TRUE(Find("SimConnect_SubscribeToSystemEvent", subscribe));
        ASSERT_TRUE(Find("SimConnect_GetNextDispatch", dispatch));
        ASSERT_TRUE(Find("SimConnect_RequestSystemState", state));
    }

    void TearDown() override {
        // TearDown runs even when SetUp failed, so the library may be null here. It is also null
        // when a test has freed the DLL itself.
        if (library != nullptr) {
            FreeLibrary(library);
        }
    }

    // The template parameter hides the enum fakesc::Function in here and stands for the pointer
    // type of the member passed in. The cast goes through void* because compilers may warn about a
    // direct cast between unlike function types. A missing export leaves the pointer null and
    // gives false, which ends SetUp.
    template <typename Function> bool Find(const char* name, Function& function) {
        function =
            reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
        return function != nullptr;
    }

    // The log without the load.
    std::vector<Call> Calls() {
        // On the heap because of its size: a Call takes about 750 bytes, so 4096 of them come to
        // some 3 MB, more than the usual 1 MB stack.
        std::vector<Call> calls(fakesc::CallRoom);
        calls.resize(fakesc::ReadCalls(calls.data(), fakesc::CallRoom));
        EXPECT_FALSE(calls.empty());
        // An ASSERT cannot be used in a function that returns a value, so the empty log is
        // reported above and stepped around here. Erasing the Attach makes index 0 the test's own
        // first call.
        if (!calls.empty()) {
            EXPECT_EQ(calls[0].function, Function::Attach);
            calls.erase(calls.begin());
        }
        return calls;
    }

    // Logs an Open of its own, which tests must count when they index the log. A failure is
    // reported but does not stop the test, and the handle returned is then null.
    HANDLE Connect() {
        HANDLE handle = nullptr;
        EXPECT_EQ(open(&handle, "Quelna", nullptr, 0, nullptr, 0), S_OK);
        return handle;
    }

    wchar_t path[MAX_PATH];
    HMODULE library = nullptr;
    OpenFunction open = nullptr;
    CloseFunction close = nullptr;
    AddFunction add = nullptr;
    RequestFunction request = nullptr;
    SubscribeFunction subscribe = nullptr;
    DispatchFunction dispatch = nullptr;
    StateFunction state = nullptr;
};

TEST_F(SimConnectDouble, LogsItsLoadFromWhereAndItsFree) {
    Call calls[2];
    // There is room for two, so the answer 1 shows that nothing but the load was logged.
    ASSERT_EQ(fakesc::ReadCalls(calls, 2), 1u);
    EXPECT_EQ(calls[0].function, Function::Attach);
    EXPECT_EQ(_wcsicmp(calls[0].path, path), 0);
    FreeLibrary(library);
    // Keeps TearDown from freeing the library a second time.
    library = nullptr;
    // Null here means that the last reference is gone and the DLL was really unloaded. The log can
    // still be read, since the test holds its own view of the world.
    EXPECT_EQ(GetModuleHandleW(path), nullptr);
    ASSERT_EQ(fakesc::ReadCalls(calls, 2), 2u);
    EXPECT_EQ(calls[1].function, Function::Detach);
}

TEST_F(SimConnectDouble, FailsOpenAsOftenAsToldThenGivesEachConnectionItsHandle) {
    // The first two Opens use up the count and the third succeeds. A failed Open takes no number,
    // so the first success is connection 1.
    fakesc::FailOpens(2);
    HANDLE handle = nullptr;
    EXPECT_EQ(open(&handle, "First", nullptr, 0, nullptr, 0), E_FAIL);
    EXPECT_EQ(open(&handle, "Second", reinterpret_cast<HWND>(0x1234), 0x8001,
                   reinterpret_cast<HANDLE>(0x44), 3),
              E_FAIL);
    // A failing Open leaves the caller's handle as it was.
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(open(&handle, "Quelna", nullptr, 0, nullptr, 0), S_OK);
    EXPECT_EQ(handle, HandleOf(1));
    EXPECT_EQ(close(handle), S_OK);
    // The handle is no longer open, yet the log still names connection 1, because the double did
    // once give it. Zero is kept for handles it never gave.
    EXPECT_EQ(close(handle), E_FAIL);
    // Numbers are not used again after a Close, so the second success is 2.
    EXPECT_EQ(Connect(), HandleOf(2));

    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 6u);
    const struct {
        Function function;
        uint32_t connection;
        HRESULT result;
        const char* name;
    } expected[] = {
        {Function::Open, 0, E_FAIL, "First"}, {Function::Open, 0, E_FAIL, "Second"},
        {Function::Open, 1, S_OK, "Quelna"},  {Function::Close, 1, S_OK, ""},
        {Function::Close, 1, E_FAIL, ""},     {Function::Open, 2, S_OK, "Quelna"},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(calls[i].function, expected[i].function);
        EXPECT_EQ(calls[i].connection, expected[i].connection);
        EXPECT_EQ(calls[i].result, expected[i].result);
        EXPECT_STREQ(calls[i].text, expected[i].name);
    }
    // The second Open was the one given a distinct value for each argument, so that two swapped
    // ones would show up here.
    EXPECT_EQ(calls[1].window, 0x1234u);
    EXPECT_EQ(calls[1].userMessage, 0x8001u);
    EXPECT_EQ(calls[1].eventHandle, 0x44u);
    EXPECT_EQ(calls[1].configIndex, 3u);
}

TEST_F(SimConnectDouble, LogsEveryArgumentAndRefusesHandlesNotOpen) {
    HANDLE handle = Connect();
    EXPECT_EQ(add(handle, 7, "AIRSPEED INDICATED", "knots", 4, 0.5f, 0xFFFFFFFF), S_OK);
    // The null units must be logged as null, which an empty `units` text alone could not tell from
    // an empty string.
    EXPECT_EQ(add(handle, 8, "TITLE", nullptr, 9, 0.0f, 12), S_OK);
    EXPECT_EQ(request(handle, 5, 7, 0, 3, 1, 2, 3, 4), S_OK);
    EXPECT_EQ(subscribe(handle, 9, "Pause_EX1"), S_OK);
    // This handle was never given out, so the call is refused but still logged, with connection 0.
    EXPECT_EQ(subscribe(HandleOf(99), 9, "Sim"), E_FAIL);

    const std::vector<Call> calls = Calls();
    // Connect's Open is entry 0, so the five calls after it are entries 1 to 5.
    ASSERT_EQ(calls.size(), 6u);
    const Call& speed = calls[1];
    EXPECT_EQ(speed.function, Function::AddToDataDefinition);
    EXPECT_EQ(speed.connection, 1u);
    EXPECT_EQ(speed.defineId, 7u);
    EXPECT_STREQ(speed.text, "AIRSPEED INDICATED");
    EXPECT_STREQ(speed.units, "knots");
    EXPECT_FALSE(speed.unitsNull);
    EXPECT_EQ(speed.datumType, 4u);
    // A float in its register, not a double.
    EXPECT_EQ(speed.epsilon, 0.5f);
    EXPECT_EQ(speed.datumId, 0xFFFFFFFFu);
    EXPECT_TRUE(calls[2].unitsNull);
    EXPECT_EQ(calls[2].datumType, 9u);
    EXPECT_EQ(calls[2].datumId, 12u);
    const Call& data = calls[3];
    EXPECT_EQ(data.function, Function::RequestDataOnSimObject);
    EXPECT_EQ(data.requestId, 5u);
    EXPECT_EQ(data.defineId, 7u);
    EXPECT_EQ(data.objectId, 0u);
    EXPECT_EQ(data.period, 3u);
    EXPECT_EQ(data.flags, 1u);
    EXPECT_EQ(data.origin, 2u);
    EXPECT_EQ(data.interval, 3u);
    EXPECT_EQ(data.limit, 4u);
    EXPECT_EQ(calls[4].function, Function::SubscribeToSystemEvent);
    EXPECT_EQ(calls[4].eventId, 9u);
    EXPECT_STREQ(calls[4].text, "Pause_EX1");
    EXPECT_EQ(calls[5].connection, 0u);
    EXPECT_EQ(calls[5].result, E_FAIL);
}

TEST_F(SimConnectDouble, GivesTheQueuedRecordsInOrderEachEndingAPage) {
    // Only `size` is cut, from 72 to 20; the record's own first DWORD still says 72. The double
    // must therefore report `size` and end the page after 20 bytes. The id at offset 8 is still
    // inside, so the log shows 8 for it.
    fakesc::Record shortened = fakesc::FlightRecord(1, 1, 80.0, 0.0, 500.0, 2.0);
    shortened.size = 20;
    const fakesc::Record records[] = {fakesc::OpenRecord(), fakesc::EventRecord(2, 1), shortened,
                                      fakesc::TitleRecord(2, 2, "Cabri G2")};
    for (const fakesc::Record& record : records) {
        ASSERT_TRUE(fakesc::Queue(record));
    }
    HANDLE handle = Connect();
    for (const fakesc::Record& record : records) {
        const uint8_t* data = nullptr;
        DWORD size = 0;
        ASSERT_EQ(dispatch(handle, &data, &size), S_OK);
        // Fatal, because the size bounds the comparison and the address checks that follow.
        ASSERT_EQ(size, record.size);
        EXPECT_EQ(std::memcmp(data, record.bytes, size), 0);
        // The first byte past the record starts a new page of 4096 bytes. With that page set to no
        // access, as checked next, reading even one byte too many faults.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data + size) % 4096, 0u);
        MEMORY_BASIC_INFORMATION after{};
        ASSERT_NE(VirtualQuery(data + size, &after, sizeof after), 0u);
        EXPECT_EQ(after.Protect, static_cast<DWORD>(PAGE_NOACCESS));
    }
    const uint8_t* data = nullptr;
    DWORD size = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dispatch(handle, &data, &size), E_FAIL);
    }
    // A record queued while no connection is open waits for the next one.
    ASSERT_TRUE(fakesc::Queue(fakesc::QuitRecord()));
    EXPECT_EQ(close(handle), S_OK);
    // A closed handle gets nothing and must not use up the record, which the new connection then
    // receives.
    EXPECT_EQ(dispatch(handle, &data, &size), E_FAIL);
    EXPECT_EQ(fakesc::RecordsWaiting(), 1u);
    EXPECT_EQ(dispatch(Connect(), &data, &size), S_OK);
    EXPECT_EQ(fakesc::RecordsWaiting(), 0u);

    const std::vector<Call> calls = Calls();
    // The ten are an Open, four records given, one entry for the three empty calls, the Close, the
    // refused call, the second Open and the QUIT given.
    ASSERT_EQ(calls.size(), 10u);
    const uint32_t ids[] = {2, 4, 8, 8};
    for (size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(calls[1 + i].recordId, ids[i]) << "record " << i;
    }
    // Three empty calls in a row are one entry.
    EXPECT_EQ(calls[5].result, E_FAIL);
    EXPECT_EQ(calls[5].repeats, 2u);
    // Also a call that found nothing, but the Close came between, so it starts an entry of its own
    // instead of raising the repeats of entry 5.
    EXPECT_EQ(calls[7].function, Function::GetNextDispatch);
    EXPECT_EQ(calls[7].repeats, 0u);
    EXPECT_EQ(calls[9].connection, 2u);
    EXPECT_EQ(calls[9].recordId, 3u);
}

// The Sim state is answered after what waits already; silenced, the double answers nothing,
// loses what waited and what is queued meanwhile, and refuses Open until it speaks again.
TEST_F(SimConnectDouble, AnswersTheSystemStateUnlessSilenced) {
    HANDLE handle = Connect();
    // Queued before the request, so the reply has to line up behind it.
    ASSERT_TRUE(fakesc::Queue(fakesc::QuitRecord()));
    EXPECT_EQ(state(handle, 3, "Sim"), S_OK);
    const uint8_t* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(dispatch(handle, &data, &size), S_OK);
    EXPECT_EQ(size, 12u) << "the QUIT first";
    ASSERT_EQ(dispatch(handle, &data, &size), S_OK);
    // The reply carries the request's own id, 3, and the state as 1. Comparing all 284 bytes also
    // checks that the rest is zero.
    const fakesc::Record reply = fakesc::SystemStateRecord(3, 1);
    ASSERT_EQ(size, reply.size);
    EXPECT_EQ(std::memcmp(data, reply.bytes, size), 0);

    ASSERT_TRUE(fakesc::Queue(fakesc::QuitRecord()));
    fakesc::Silence(true);
    EXPECT_FALSE(fakesc::Queue(fakesc::QuitRecord()));
    // The request still succeeds while silenced; only the reply is missing, as it would be with a
    // dead simulator.
    EXPECT_EQ(state(handle, 4, "Sim"), S_OK);
    EXPECT_EQ(dispatch(handle, &data, &size), E_FAIL);
    EXPECT_EQ(fakesc::RecordsWaiting(), 0u);
    HANDLE refused = nullptr;
    // Open is refused, but silence does not close connection 1: its handle works again below
    // without a new Open.
    EXPECT_EQ(open(&refused, "Quelna", nullptr, 0, nullptr, 0), E_FAIL);
    fakesc::Silence(false);
    EXPECT_EQ(dispatch(handle, &data, &size), E_FAIL) << "what was lost comes back";
    EXPECT_EQ(state(handle, 5, "Sim"), S_OK);
    EXPECT_EQ(dispatch(handle, &data, &size), S_OK);

    std::vector<Call> states;
    for (const Call& c : Calls()) {
        if (c.function == Function::RequestSystemState) {
            states.push_back(c);
        }
    }
    // The request made while silenced is logged like the other two.
    ASSERT_EQ(states.size(), 3u);
    const uint32_t ids[] = {3, 4, 5};
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].requestId, ids[i]) << "request " << i;
        EXPECT_STREQ(states[i].text, "Sim") << "request " << i;
        EXPECT_EQ(states[i].connection, 1u) << "request " << i;
    }
}

TEST(SimConnectRecords, HaveTheSdkLayouts) {
    // With `zero` false the eight letters are followed by 248 bytes of 'x' (0x78), so the last
    // four bytes, at 292, read as 0x78787878.
    const fakesc::Record title = fakesc::TitleRecord(6, 7, "Bell 407", false);
    const struct {
        const char* what;
        fakesc::Record record;
        // A byte offset from the start of the record, where a DWORD is read and compared with
        // `value`.
        size_t at;
        uint32_t value;
    } cases[] = {
        {"OPEN's size", fakesc::OpenRecord(), 0, 308},
        {"OPEN's id", fakesc::OpenRecord(), 8, 2},
        {"QUIT's size", fakesc::QuitRecord(), 0, 12},
        {"QUIT's id", fakesc::QuitRecord(), 8, 3},
        {"EXCEPTION's id", fakesc::ExceptionRecord(7, 5, 2), 8, 1},
        {"EXCEPTION's exception", fakesc::ExceptionRecord(7, 5, 2), 12, 7},
        {"EXCEPTION's index", fakesc::ExceptionRecord(7, 5, 2), 20, 2},
        {"EVENT's size", fakesc::EventRecord(3, 8), 0, 24},
        {"EVENT's event", fakesc::EventRecord(3, 8), 16, 3},
        {"EVENT's data", fakesc::EventRecord(3, 8), 20, 8},
        {"SYSTEM_STATE's size", fakesc::SystemStateRecord(3, 1), 0, 284},
        {"SYSTEM_STATE's id", fakesc::SystemStateRecord(3, 1), 8, 15},
        {"SYSTEM_STATE's request", fakesc::SystemStateRecord(3, 1), 12, 3},
        {"SYSTEM_STATE's integer", fakesc::SystemStateRecord(3, 1), 16, 1},
        {"data's size", fakesc::FlightRecord(4, 5, 1, 0, 2, 3), 0, 72},
        {"data's id", fakesc::FlightRecord(4, 5, 1, 0, 2, 3), 8, 8},
        {"data's request", fakesc::FlightRecord(4, 5, 1, 0, 2, 3), 12, 4},
        {"data's definition", fakesc::FlightRecord(4, 5, 1, 0, 2, 3), 20, 5},
        {"data's count", fakesc::FlightRecord(4, 5, 1, 0, 2, 3), 36, 4},
        {"TITLE's size", title, 0, 296},
        {"TITLE's last bytes", title, 292, 0x78787878},
    };
    for (const auto& c : cases) {
        uint32_t value = 0;
        std::memcpy(&value, c.record.bytes + c.at, sizeof value);
        EXPECT_EQ(value, c.value) << c.what;
        // The field must lie within the size given out: the last case needs 292 + 4 = 296, exactly
        // the size of a title record.
        EXPECT_GE(c.record.size, c.at + 4) << c.what;
    }
    double knots = 0;
    // The data begins at offset 40, after the header. The temporary record lives until the end of
    // the whole statement, so its bytes may be read here.
    std::memcpy(&knots, fakesc::FlightRecord(4, 5, 84.5, 0, 2, 3).bytes + 40, sizeof knots);
    EXPECT_EQ(knots, 84.5);
    EXPECT_STREQ(reinterpret_cast<const char*>(fakesc::TitleRecord(6, 7, "H135").bytes + 40),
                 "H135");
}

} // namespace
