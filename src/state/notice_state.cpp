/*
 * Keeps just the latest notice, overwriting both texts each time; the serial grows last.
 */
#include "state/notice_state.h"

#include <cwchar>
#include <iterator>

NoticeState noticeState;

namespace {

void CopyNotice(wchar_t (&to)[NoticeTextLength], const wchar_t* from) {
    wcsncpy(to, from != nullptr ? from : L"", std::size(to) - 1);
    // wcsncpy adds no terminator when 255 units are copied.
    to[std::size(to) - 1] = L'\0';
}

} // namespace

void Notify(const wchar_t* balloon, bool warning, const wchar_t* problem) {
    CopyNotice(noticeState.balloon, balloon);
    CopyNotice(noticeState.problem, problem);
    noticeState.warning = warning;
    ++noticeState.serial;
}
