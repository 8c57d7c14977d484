/*
 * Copies the double's call log into a list and compares such a list with a table of expected
 * calls. Tests pass the result of LoggedCalls to CallsAre, which wants the same calls in the same
 * order and number.
 */
#include "call_table.h"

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
    size_t i = 0;
    // Stops at the first mismatch or the end of the shorter list, so i equals both sizes just when
    // everything matched; otherwise i is the call to report.
    while (i < expected.size() && i < calls.size() && Matches(expected[i], calls[i])) {
        ++i;
    }
    if (i == expected.size() && i == calls.size()) {
        return testing::AssertionSuccess();
    }
    std::string difference;
    if (i == expected.size()) {
        difference = "unexpected " + fakedi::Describe(calls[i]);
    } else {
        difference = "expected " + Describe(expected[i]) + ", got " +
                     (i == calls.size() ? "no more calls" : fakedi::Describe(calls[i]));
    }
    return testing::AssertionFailure()
           << "call " << i << ": " << difference << "\nthe double's log:\n"
           << fakedi::DescribeLog();
}
