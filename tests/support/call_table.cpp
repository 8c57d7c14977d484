#include "call_table.h"

namespace {

int64_t MainArgument(const fakedi::Call& call) {
    using fakedi::Method;
    switch (call.method) {
    case Method::Pause:
        return call.milliseconds;
    case Method::Start:
        return call.iterations;
    case Method::DirectInput8Create:
        return call.version;
    case Method::GetDeviceState:
        return call.size;
    default:
        return call.flags;
    }
}

std::string Text(const ExpectedCall& call) {
    std::string text;
    if (!call.object.empty()) {
        text.append(call.object).append(": ");
    }
    text.append(fakedi::MethodName(call.method));
    if (call.argument >= 0) {
        text.append("(").append(std::to_string(call.argument)).append(")");
    }
    return text;
}

} // namespace

std::vector<fakedi::Call> LoggedCalls(size_t first, bool withReferenceCounting) {
    std::vector<fakedi::Call> calls;
    for (size_t i = first; i < fakedi::CallCount(); ++i) {
        const fakedi::Call& call = fakedi::CallAt(i);
        const bool counting =
            call.method == fakedi::Method::AddRef || call.method == fakedi::Method::Release;
        if (withReferenceCounting || !counting) {
            calls.push_back(call);
        }
    }
    return calls;
}

testing::AssertionResult CallsAre(const std::vector<fakedi::Call>& calls,
                                  const std::vector<ExpectedCall>& expected) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i >= calls.size()) {
            return testing::AssertionFailure()
                   << "call " << i << ": expected " << Text(expected[i]) << ", got no more calls";
        }
        const fakedi::Call& call = calls[i];
        const std::string object =
            call.self.kind == fakedi::ObjectKind::None ? "" : fakedi::Describe(call.self);
        if (object != expected[i].object || call.method != expected[i].method ||
            (expected[i].argument >= 0 && MainArgument(call) != expected[i].argument)) {
            return testing::AssertionFailure() << "call " << i << ": expected " << Text(expected[i])
                                               << ", got " << fakedi::Describe(call);
        }
    }
    if (calls.size() > expected.size()) {
        return testing::AssertionFailure() << "call " << expected.size() << ": unexpected "
                                           << fakedi::Describe(calls[expected.size()]);
    }
    return testing::AssertionSuccess();
}
