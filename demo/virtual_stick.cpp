// The virtual stick: a window that stands in for a force-feedback joystick, so that Quelna can be
// tried without one. It lists a stick with force feedback and a throttle without in the virtual
// joystick's world, which the dinput8.dll beside quelna.exe shows to Quelna. The mouse moves the
// stick; let go, and the stick moves as the spring, damper and friction that Quelna plays on it
// would move a real one, and it shakes with the sine that plays every cue. It starts the quelna.exe
// beside it, if there is one, on that world.
#include "stick_physics.h"
#include "stick_world.h"

#include "fake_dinput_shared.h"
#include "virtual_joystick.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr wchar_t ClassName[] = L"QuelnaVirtualStick";
constexpr wchar_t QuelnaClassName[] = L"QUELNA";
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int Margin = 12;
constexpr int PadSize = 260;
constexpr int StatusTop = Margin + PadSize + 10;
constexpr int LineHeight = 18;
constexpr int StatusLines = 9;
constexpr int ClientWidth = PadSize + 2 * Margin;
constexpr int ClientHeight = StatusTop + StatusLines * LineHeight + Margin / 2;
constexpr int KnobRadius = 10;
constexpr int TrimRadius = 14;
constexpr int ArrowHead = 10; // length of the force arrow's head
constexpr int LampSize = 11;

constexpr UINT_PTR TickTimer = 1;
constexpr UINT TickPeriod = 10;       // ms
constexpr double PhysicsStep = 0.001; // s, whatever the timer's period turns out to be
constexpr double MaxCatchUp = 0.1;    // after a stall the stick does not race through the lost time

// Quelna's window is placed beside this one when it fits on the screen.
constexpr int QuelnaWidth = 375;
constexpr int WindowGap = 8;
constexpr DWORD QuelnaCloseWait = 5000; // ms

constexpr COLORREF PadColour = RGB(255, 255, 255);
constexpr COLORREF GridColour = RGB(228, 228, 232);
constexpr COLORREF AxisColour = RGB(190, 190, 198);
constexpr COLORREF BorderColour = RGB(120, 120, 130);
constexpr COLORREF TrimColour = RGB(0, 90, 220);
constexpr COLORREF SpringColour = RGB(110, 140, 200);
constexpr COLORREF KnobColour = RGB(50, 52, 62);
constexpr COLORREF HeldKnobColour = RGB(90, 94, 120);
constexpr COLORREF ForceColour = RGB(215, 35, 35);
constexpr COLORREF LampColour = RGB(255, 170, 0);

struct StickView {
    HWND window;
    std::wstring worldName;
    StickDevices devices;
    StickMotion motion;
    std::vector<AxisCondition> playing;
    std::optional<StickShake> shake;
    double clock; // seconds since the start, for the shake's phase
    bool grabbed;
    double hand[2]; // where the mouse holds the stick
    bool spaceDown;
    bool rightDown;
    bool throttleButton;
    bool unplugged;          // the stick's cable is out
    std::vector<int> arrows; // the arrow keys held, the last pressed last
    HWND quelnaWindow;
    HWND quelnaButtonList;
    bool askingList; // a question about the button list is on its way to Quelna
    bool listOpen;   // Quelna's button list is dropped down
    LARGE_INTEGER frequency;
    LARGE_INTEGER lastTick;
    double pending; // seconds not simulated yet
    PROCESS_INFORMATION quelna;
};

bool operator==(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}

// What the window shows, in pixels and numbers, so that it is drawn again only when that changed.
struct Picture {
    POINT stick;
    bool grabbed;
    bool spring; // a spring plays on both axes, with its centre at `trim`
    POINT trim;
    LONG trimOffset[2];
    bool force; // the force arrow from `from` to `tip`, its head's base through `wings`
    POINT from;
    POINT base;
    POINT tip;
    POINT wings[2];
    LONG strength[3];  // spring, damper, friction in percent, or -1 when none plays
    LONG shake;        // the sine's magnitude in percent, or -1 when none plays
    wchar_t shakeAxis; // the axis it shakes most: 'X' or 'Y'
    bool waiting;      // no force plays yet
    bool unplugged;
    bool quelnaRuns;
    bool listOpen;
    StickInput input;
    bool operator==(const Picture&) const = default;
};

StickView view;
Picture picture;

int ToPixel(double position) {
    return Margin + static_cast<int>(std::lround((position + 1) / 2 * PadSize));
}

double ToPosition(int pixel) {
    return std::clamp(static_cast<double>(pixel - Margin) / PadSize * 2 - 1, -1.0, 1.0);
}

DWORD Hat() {
    if (view.arrows.empty()) {
        return HatCentred;
    }
    switch (view.arrows.back()) {
    case VK_UP:
        return 0;
    case VK_RIGHT:
        return 9000;
    case VK_DOWN:
        return 18000;
    default:
        return 27000;
    }
}

StickInput CurrentInput() {
    return {AxisValue(view.motion.axis[0].position), AxisValue(view.motion.axis[1].position),
            view.spaceDown || view.rightDown, Hat(), view.throttleButton};
}

// The first playing block of that kind on the axis, or null.
const DICONDITION* BlockOf(ConditionKind kind, int axis) {
    for (const AxisCondition& c : view.playing) {
        if (c.kind == kind && c.axis == axis) {
            return &c.condition;
        }
    }
    return nullptr;
}

bool QuelnaRuns() {
    return view.quelna.hProcess != nullptr &&
           WaitForSingleObject(view.quelna.hProcess, 0) == WAIT_TIMEOUT;
}

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

// --- Starting Quelna --------------------------------------------------------------------------

void PlaceBeside(HWND window, STARTUPINFOW& startup) {
    RECT frame;
    GetWindowRect(window, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    if (frame.right + WindowGap + QuelnaWidth <= monitor.rcWork.right) {
        // Quelna's window takes its position from here, as it asks for the default one.
        startup.dwFlags |= STARTF_USEPOSITION;
        startup.dwX = static_cast<DWORD>(frame.right + WindowGap);
        startup.dwY = static_cast<DWORD>(frame.top);
    }
}

// The quelna.exe in this program's directory, on this world; nothing when there is none.
void StartQuelna(HWND window) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    std::wstring exe(path, length);
    exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"quelna.exe";
    if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    // The dinput8.dll beside it reads the world's name from its environment.
    SetEnvironmentVariableW(fakedi::SharedWorldVariable, view.worldName.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PlaceBeside(window, startup);
    std::wstring commandLine = L"\"" + exe + L"\"";
    // The working directory is this one's, so that Quelna's opt.dat lands where the user
    // started the virtual stick.
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &view.quelna)) {
        CloseHandle(view.quelna.hThread);
        view.quelna.hThread = nullptr;
    } else {
        view.quelna = {};
    }
}

// --- Quelna's button list and the keyboard --------------------------------------------------

bool IsComboBox(HWND window) {
    wchar_t name[64] = {};
    const int length = GetClassNameW(window, name, 64);
    constexpr int Suffix = 8; // "ComboBox", after the version prefix that a class may carry
    return length >= Suffix && _wcsicmp(name + length - Suffix, L"ComboBox") == 0;
}

// The second list of Quelna's window, beside the controller list, picks the trim button.
HWND ButtonListOf(HWND window) {
    int lists = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsComboBox(child) && ++lists == 2) {
            return child;
        }
    }
    return nullptr;
}

BOOL CALLBACK FindQuelnaWindow(HWND window, LPARAM) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (wcscmp(name, QuelnaClassName) != 0) {
        return TRUE;
    }
    view.quelnaButtonList = ButtonListOf(window);
    if (view.quelnaButtonList == nullptr) {
        return TRUE;
    }
    view.quelnaWindow = window;
    return FALSE;
}

void CALLBACK OnDroppedState(HWND, UINT, ULONG_PTR, LRESULT dropped) {
    view.askingList = false;
    view.listOpen = dropped != 0;
}

// Asks Quelna whether its button list is open. The answer comes back with this window's
// messages: Quelna answers only between its ticks, and a wait for it would stall the stick.
void AskAboutButtonList() {
    if (!IsWindow(view.quelnaButtonList)) {
        view.quelnaWindow = nullptr;
        view.quelnaButtonList = nullptr;
        view.askingList = false;
        view.listOpen = false;
        EnumWindows(FindQuelnaWindow, 0);
    }
    if (view.quelnaButtonList != nullptr && !view.askingList) {
        view.askingList = SendMessageCallbackW(view.quelnaButtonList, CB_GETDROPPEDSTATE, 0, 0,
                                               OnDroppedState, 0) != FALSE;
    }
}

// The keys count while this window or Quelna's has the focus, but not in other programs.
bool KeysAreOurs() {
    DWORD owner = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    DWORD quelna = 0;
    if (view.quelnaWindow != nullptr) {
        GetWindowThreadProcessId(view.quelnaWindow, &quelna);
    }
    return owner != 0 && (owner == GetCurrentProcessId() || owner == quelna);
}

bool KeyHeld(bool ours, int key) {
    return ours && (GetAsyncKeyState(key) & 0x8000) != 0;
}

// The buttons and the hat follow the keyboard's state, not this window's key messages: opening
// Quelna's button list takes the focus there, and the Space pressed then must reach the stick.
void ReadKeys() {
    const bool ours = KeysAreOurs();
    view.spaceDown = KeyHeld(ours, VK_SPACE);
    view.throttleButton = KeyHeld(ours, 'T');
    for (int key : {VK_UP, VK_RIGHT, VK_DOWN, VK_LEFT}) {
        const auto at = std::find(view.arrows.begin(), view.arrows.end(), key);
        const bool listed = at != view.arrows.end();
        const bool held = KeyHeld(ours, key);
        if (held && !listed) {
            view.arrows.push_back(key);
        } else if (!held && listed) {
            view.arrows.erase(at);
        }
    }
}

// --- Drawing ----------------------------------------------------------------------------------

POINT Offset(POINT at, double ux, double uy, double length) {
    return {at.x + static_cast<LONG>(std::lround(ux * length)),
            at.y + static_cast<LONG>(std::lround(uy * length))};
}

// The force arrow starts at the knob's edge. Its length grows with the square root of the
// force, so that the barely pulling slack spring of a held trim button still shows.
void PlaceForce(Picture& p) {
    const StickForce force = ForceOn(view.motion, view.playing);
    const double size = std::hypot(force.axis[0], force.axis[1]);
    const double length = std::sqrt(std::min(size, 1.0)) * PadSize * 0.4;
    p.force = length >= KnobRadius / 2.0;
    if (!p.force) {
        return;
    }
    const double ux = force.axis[0] / size;
    const double uy = force.axis[1] / size;
    p.from = Offset(p.stick, ux, uy, KnobRadius);
    p.tip = Offset(p.stick, ux, uy, KnobRadius + length);
    p.base = Offset(p.tip, ux, uy, -ArrowHead);
    p.wings[0] = Offset(p.base, uy, -ux, ArrowHead * 0.6);
    p.wings[1] = Offset(p.base, -uy, ux, ArrowHead * 0.6);
}

LONG PercentOf(ConditionKind kind) {
    const DICONDITION* block = BlockOf(kind, 0);
    return block == nullptr ? -1 : std::lround(block->lPositiveCoefficient / 100.0);
}

// The knob is drawn off the stick's place by the shake; the stick reports its place.
Picture Compose() {
    Picture p{};
    const StickOffset shaken = view.shake ? ShakeAt(*view.shake, view.clock) : StickOffset{};
    p.stick = {ToPixel(view.motion.axis[0].position + shaken.axis[0]),
               ToPixel(view.motion.axis[1].position + shaken.axis[1])};
    p.shake = view.shake ? std::lround(view.shake->magnitude / 100.0) : -1;
    if (view.shake) {
        p.shakeAxis = std::abs(view.shake->along[0]) > std::abs(view.shake->along[1]) ? L'X' : L'Y';
    }
    p.grabbed = view.grabbed;
    const DICONDITION* springX = BlockOf(ConditionKind::Spring, 0);
    const DICONDITION* springY = BlockOf(ConditionKind::Spring, 1);
    p.spring = springX != nullptr && springY != nullptr;
    if (p.spring) {
        p.trimOffset[0] = springX->lOffset;
        p.trimOffset[1] = springY->lOffset;
        p.trim = {ToPixel(springX->lOffset / 10000.0), ToPixel(springY->lOffset / 10000.0)};
    }
    PlaceForce(p);
    p.strength[0] = PercentOf(ConditionKind::Spring);
    p.strength[1] = PercentOf(ConditionKind::Damper);
    p.strength[2] = PercentOf(ConditionKind::Friction);
    p.quelnaRuns = QuelnaRuns();
    p.waiting = view.playing.empty();
    p.unplugged = view.unplugged;
    p.listOpen = view.listOpen;
    p.input = CurrentInput();
    return p;
}

void Line(HDC dc, POINT from, POINT to) {
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    Line(dc, POINT{x0, y0}, POINT{x1, y1});
}

void Disc(HDC dc, POINT at, int radius, COLORREF fill, COLORREF edge) {
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, at.x - radius, at.y - radius, at.x + radius + 1, at.y + radius + 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

void Triangle(HDC dc, const POINT (&corners)[3], COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, corners, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

void DrawGrid(HDC dc) {
    HBRUSH pad = CreateSolidBrush(PadColour);
    HPEN border = CreatePen(PS_SOLID, 1, BorderColour);
    HGDIOBJ oldBrush = SelectObject(dc, pad);
    HGDIOBJ oldPen = SelectObject(dc, border);
    Rectangle(dc, Margin - 1, Margin - 1, Margin + PadSize + 2, Margin + PadSize + 2);
    HPEN grid = CreatePen(PS_SOLID, 1, GridColour);
    SelectObject(dc, grid);
    for (double at : {-0.5, 0.5}) {
        Line(dc, ToPixel(at), Margin, ToPixel(at), Margin + PadSize + 1);
        Line(dc, Margin, ToPixel(at), Margin + PadSize + 1, ToPixel(at));
    }
    HPEN axes = CreatePen(PS_SOLID, 1, AxisColour);
    SelectObject(dc, axes);
    Line(dc, ToPixel(0), Margin, ToPixel(0), Margin + PadSize + 1);
    Line(dc, Margin, ToPixel(0), Margin + PadSize + 1, ToPixel(0));
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(axes);
    DeleteObject(grid);
    DeleteObject(border);
    DeleteObject(pad);
}

// A small triangle inside the pad's edge on the side the hat points to.
void DrawHat(HDC dc, DWORD hat) {
    if (hat == HatCentred) {
        return;
    }
    // The triangle's tip, and the way into the pad.
    const int low = Margin + 4;
    const int high = Margin + PadSize - 4;
    const int mid = ToPixel(0);
    POINT tip = {mid, low};
    POINT in = {0, 1};
    if (hat == 9000) {
        tip = {high, mid};
        in = {-1, 0};
    } else if (hat == 18000) {
        tip = {mid, high};
        in = {0, -1};
    } else if (hat == 27000) {
        tip = {low, mid};
        in = {1, 0};
    }
    Triangle(dc,
             {tip,
              {tip.x + 10 * in.x + 9 * in.y, tip.y + 10 * in.y + 9 * in.x},
              {tip.x + 10 * in.x - 9 * in.y, tip.y + 10 * in.y - 9 * in.x}},
             LampColour);
}

// The spring as a dotted line from the trim point to the stick it pulls.
void DrawSpring(HDC dc, const Picture& p) {
    HPEN spring = CreatePen(PS_DOT, 1, SpringColour);
    HGDIOBJ oldPen = SelectObject(dc, spring);
    SetBkMode(dc, TRANSPARENT);
    Line(dc, p.trim, p.stick);
    SelectObject(dc, oldPen);
    DeleteObject(spring);
}

// The trim point as a sight ring, drawn over the knob so that it shows when the stick rests on it.
void DrawTrimPoint(HDC dc, POINT at) {
    HPEN trim = CreatePen(PS_SOLID, 2, TrimColour);
    HGDIOBJ oldPen = SelectObject(dc, trim);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, at.x - TrimRadius, at.y - TrimRadius, at.x + TrimRadius + 1, at.y + TrimRadius + 1);
    const int tick = TrimRadius + 6;
    Line(dc, at.x - tick, at.y, at.x - TrimRadius, at.y);
    Line(dc, at.x + TrimRadius, at.y, at.x + tick, at.y);
    Line(dc, at.x, at.y - tick, at.x, at.y - TrimRadius);
    Line(dc, at.x, at.y + TrimRadius, at.x, at.y + tick);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(trim);
}

void DrawForce(HDC dc, const Picture& p) {
    HPEN pen = CreatePen(PS_SOLID, 3, ForceColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // A short arrow is all head.
    if (std::hypot(p.base.x - p.stick.x, p.base.y - p.stick.y) > KnobRadius) {
        Line(dc, p.from, p.base);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    Triangle(dc, {p.tip, p.wings[0], p.wings[1]}, ForceColour);
}

void DrawPad(HDC dc, const Picture& p) {
    DrawGrid(dc);
    DrawHat(dc, p.input.hat);
    if (p.spring) {
        DrawSpring(dc, p);
    }
    Disc(dc, p.stick, KnobRadius, p.grabbed ? HeldKnobColour : KnobColour, RGB(0, 0, 0));
    if (p.spring) {
        DrawTrimPoint(dc, p.trim);
    }
    if (p.force) {
        DrawForce(dc, p);
    }
}

std::wstring StrengthText(const wchar_t* name, LONG percent) {
    wchar_t text[40];
    if (percent < 0) {
        swprintf(text, 40, L"%ls off", name);
    } else {
        swprintf(text, 40, L"%ls %ld %%", name, percent);
    }
    return text;
}

void TextLine(HDC dc, int line, int x, const std::wstring& text) {
    TextOutW(dc, x, StatusTop + line * LineHeight, text.c_str(), static_cast<int>(text.size()));
}

void LampLine(HDC dc, int line, bool lit, const wchar_t* text) {
    const int y = StatusTop + line * LineHeight + 1;
    HBRUSH brush = CreateSolidBrush(lit ? LampColour : GetSysColor(COLOR_BTNFACE));
    HPEN pen = CreatePen(PS_SOLID, 1, lit ? RGB(150, 90, 0) : BorderColour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, Margin, y, Margin + LampSize, y + LampSize);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    TextLine(dc, line, Margin + LampSize + 6, text);
}

void DrawStatus(HDC dc, const Picture& p) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    if (p.unplugged) {
        TextLine(dc, 0, Margin, L"No forces: the stick is unplugged");
    } else if (p.waiting) {
        TextLine(dc, 0, Margin,
                 p.quelnaRuns ? L"No forces: waiting for Quelna's effects"
                              : L"No forces: start quelna.exe beside dinput8.dll");
    } else {
        TextLine(dc, 0, Margin,
                 StrengthText(L"Spring", p.strength[0]) + L"    " +
                     StrengthText(L"Damper", p.strength[1]) + L"    " +
                     StrengthText(L"Friction", p.strength[2]));
    }
    wchar_t text[80];
    if (p.spring) {
        swprintf(text, 80, L"X %ld   Y %ld      Trim point %ld, %ld", p.input.x, p.input.y,
                 p.trimOffset[0], p.trimOffset[1]);
    } else {
        swprintf(text, 80, L"X %ld   Y %ld", p.input.x, p.input.y);
    }
    TextLine(dc, 1, Margin, text);
    LampLine(dc, 2, p.input.trimButton, L"Trim button 1: Space or right mouse button");
    LampLine(dc, 3, p.input.throttleButton, L"Throttle button 1: hold T");
    LampLine(dc, 4, p.input.hat != HatCentred, L"Hat: arrow keys");
    LampLine(dc, 5, p.unplugged, L"Unplugged: U pulls the cable out, U puts it back");
    TextLine(dc, 6, Margin, L"Drag the stick with the left mouse button.");
    if (p.shake >= 0) {
        swprintf(text, 80, L"Shake %ld %%, along %lc", p.shake, p.shakeAxis);
        TextLine(dc, 7, Margin, text);
    }
    if (p.listOpen) {
        TextLine(dc, 8, Margin, L"Quelna's button list open: Space assigns it.");
    }
    SelectObject(dc, oldFont);
}

// --- Message handlers -------------------------------------------------------------------------

void OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC target = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    // Drawn off screen first, so that a moving stick does not flicker.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    DrawPad(dc, picture);
    DrawStatus(dc, picture);
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(window, &paint);
}

void OnTimer(HWND window) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const double elapsed = static_cast<double>(now.QuadPart - view.lastTick.QuadPart) /
                           static_cast<double>(view.frequency.QuadPart);
    view.lastTick = now;
    view.clock += elapsed;
    view.playing = PlayingConditions(view.devices.stick);
    view.shake = PlayingShake(view.devices.stick);
    if (view.grabbed) {
        // The hand holds the stick; it leaves it at the speed it moved it lately.
        for (int axis = 0; axis < 2; ++axis) {
            AxisMotion& m = view.motion.axis[axis];
            if (elapsed > 0) {
                m.velocity = (m.velocity + (view.hand[axis] - m.position) / elapsed) / 2;
            }
            m.position = view.hand[axis];
        }
        view.pending = 0;
    } else {
        view.pending = std::min(view.pending + elapsed, MaxCatchUp);
        for (; view.pending >= PhysicsStep; view.pending -= PhysicsStep) {
            view.motion = StepStick(view.motion, view.playing, PhysicsStep);
        }
    }
    AskAboutButtonList();
    ReadKeys();
    ReportInput(view.devices, CurrentInput());
    if (view.quelna.hProcess != nullptr && !QuelnaRuns()) {
        // Quelna was closed: the stick has nobody left to show.
        DestroyWindow(window);
        return;
    }
    const Picture next = Compose();
    if (!(next == picture)) {
        picture = next;
        InvalidateRect(window, nullptr, FALSE);
    }
}

void OnButtonDown(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        if (x < Margin - KnobRadius || x > Margin + PadSize + KnobRadius ||
            y < Margin - KnobRadius || y > Margin + PadSize + KnobRadius) {
            return;
        }
        view.grabbed = true;
        view.hand[0] = ToPosition(x);
        view.hand[1] = ToPosition(y);
        view.motion.axis[0] = {view.hand[0], 0};
        view.motion.axis[1] = {view.hand[1], 0};
    } else {
        view.rightDown = true;
    }
    // Taken once for both buttons, so that the second does not end the first one's hold.
    if (GetCapture() != window) {
        SetCapture(window);
    }
}

void OnButtonUp(UINT message) {
    if (message == WM_LBUTTONUP) {
        view.grabbed = false;
    } else {
        view.rightDown = false;
    }
    if (!view.grabbed && !view.rightDown) {
        ReleaseCapture();
    }
}

void OnMouseMove(LPARAM lParam) {
    if (view.grabbed) {
        view.hand[0] = ToPosition(GET_X_LPARAM(lParam));
        view.hand[1] = ToPosition(GET_Y_LPARAM(lParam));
    }
}

BOOL CALLBACK NotifyQuelnaWindow(HWND window, LPARAM) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (wcscmp(name, QuelnaClassName) == 0) {
        VirtualJoystick::NotifyDeviceChange(window);
    }
    return TRUE;
}

// Pulls the stick's cable out or puts it back, and tells Quelna as Windows tells every
// top-level window that devices came or went.
void ToggleCable() {
    view.unplugged = !view.unplugged;
    fakedi::SetPlugged(view.devices.stick, !view.unplugged);
    EnumWindows(NotifyQuelnaWindow, 0);
}

// U is the stick's own key: it answers only in this window.
void OnKeyDown(WPARAM key, LPARAM flags) {
    constexpr LPARAM HeldBefore = 1 << 30; // an auto-repeated key
    if (key == 'U' && !(flags & HeldBefore)) {
        ToggleCable();
    }
}

// Closes the Quelna it started, as the user closes it, so that it writes its settings.
void OnClose(HWND window) {
    if (QuelnaRuns()) {
        EnumWindows(CloseWindowOf, static_cast<LPARAM>(view.quelna.dwProcessId));
    }
    DestroyWindow(window);
}

LRESULT CALLBACK StickWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        OnTimer(window);
        return 0;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        OnButtonDown(window, message, lParam);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        OnButtonUp(message);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        return 0;
    case WM_CAPTURECHANGED:
        view.grabbed = false;
        view.rightDown = false;
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(wParam, lParam);
        return 0;
    case WM_CLOSE:
        OnClose(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, TickTimer);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateStickWindow(HINSTANCE instance, int show) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = StickWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ClassName;
    windowClass.hIconSm = windowClass.hIcon;
    RegisterClassExW(&windowClass);
    RECT frame{0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&frame, WindowStyle, FALSE, 0);
    HWND window = CreateWindowExW(0, ClassName, StickName, WindowStyle, CW_USEDEFAULT, 0,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                  nullptr, instance, nullptr);
    if (window != nullptr) {
        ShowWindow(window, show);
        UpdateWindow(window);
    }
    return window;
}

void Complain(const wchar_t* text) {
    MessageBoxW(nullptr, text, StickName, MB_OK | MB_ICONERROR);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    wchar_t name[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(fakedi::SharedWorldVariable, name, MAX_PATH);
    view.worldName = length > 0 && length < MAX_PATH ? name : fakedi::SharedWorldName;
    // Two virtual sticks on one world would fight over the stick's input.
    HANDLE running = CreateMutexW(nullptr, FALSE, (view.worldName + L".Stick").c_str());
    if (running == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        Complain(L"A virtual stick is running already.");
        return 1;
    }
    if (!fakedi::AttachSharedWorld(view.worldName.c_str())) {
        Complain(L"The virtual joystick's world cannot be mapped; is a virtual stick of another "
                 L"build running?");
        return 1;
    }
    view.devices = SetUpStickDevices();
    if (view.devices.stick < 0) {
        Complain(L"The virtual joystick's world lists other controllers.");
        fakedi::DetachSharedWorld();
        return 1;
    }
    ReportInput(view.devices, CurrentInput());
    picture = Compose();

    view.window = CreateStickWindow(instance, show);
    if (view.window == nullptr) {
        fakedi::DetachSharedWorld();
        return 1;
    }
    QueryPerformanceFrequency(&view.frequency);
    QueryPerformanceCounter(&view.lastTick);
    SetTimer(view.window, TickTimer, TickPeriod, nullptr);
    // The world and its controllers exist now, so Quelna finds them at its first look.
    StartQuelna(view.window);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (view.quelna.hProcess != nullptr) {
        // Asked to close, Quelna writes its settings first; whoever waits for this program
        // finds Quelna gone too.
        WaitForSingleObject(view.quelna.hProcess, QuelnaCloseWait);
        CloseHandle(view.quelna.hProcess);
    }
    fakedi::DetachSharedWorld();
    return 0;
}
