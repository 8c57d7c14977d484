// Installing and removing the DCS export in a made Saved Games tree: the whole tree before and
// after, every byte of every file, and the report. The line rules of Export.lua, on text alone.
#include "file_tree.h"
#include "import_seam.h"
#include "program_fixture.h"

#include "sim/dcs_export.h"
#include "sim/dcs_export_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" decltype(&MoveFileExW) __imp_MoveFileExW;
// An __imp_ name is the slot through which a call to an imported function goes, so changing the
// slot redirects the calls that go through it without touching the code that makes them. decltype
// gives each slot the exact type of its function, calling convention included.
extern "C" decltype(&DeleteFileW) __imp_DeleteFileW;
extern "C" decltype(&CreateFileW) __imp_CreateFileW;
extern "C" decltype(&CreateDirectoryW) __imp_CreateDirectoryW;
extern "C" decltype(&CopyFileW) __imp_CopyFileW;

namespace {

// The file whose replacement or deletion the stand-ins refuse, by the end of its path.
const wchar_t* refusedFile = L"";
decltype(&MoveFileExW) realMove;
decltype(&DeleteFileW) realDelete;

// Compares the end of the path without regard to case. A name given with its leading backslash
// matches a whole file name: "\Export.lua" matches "...\Scripts\Export.lua" but not
// "...\Scripts\QuelnaExport.lua", where an "a" stands in the backslash's place.
bool IsRefused(const wchar_t* path) {
    const size_t length = wcslen(path);
    const size_t end = wcslen(refusedFile);
    // The length test comes first, because for a path shorter than the name the subtraction would
    // point before the start of the path.
    return length >= end && _wcsicmp(path + length - end, refusedFile) == 0;
}

BOOL WINAPI RefusingMove(const wchar_t* from, const wchar_t* to, DWORD flags) {
    // The destination alone decides. A move that takes the refused file somewhere else still goes
    // through.
    if (IsRefused(to)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return realMove(from, to, flags);
}

BOOL WINAPI RefusingDelete(const wchar_t* path) {
    if (IsRefused(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return realDelete(path);
}

// Holds no line break, so that each case can add the ending it needs. The trees are compared byte
// for byte, so this has to equal what the install writes. The doubled backslash is C++'s; inside
// Lua's [[ ]] a single one stands for itself.
const std::string Line = "local quelnaLfs = require('lfs'); dofile(quelnaLfs.writedir() .. "
                         "[[Scripts\\QuelnaExport.lua]])";
// Has to differ from the "-- older\n" of the cases, since a changed script is told from a current
// one by its bytes.
const std::string Script = "-- the export script, as the test has it\n";
// Ends its lines with CRLF, so the line added after it is expected with CRLF as well.
const std::string Other = "-- another tool's export\r\nlocal tool = require('tool')\r\n";
const std::string Bom = "\xEF\xBB\xBF";

// Cuts each character to one byte, which keeps ASCII as it is and garbles the rest. That is enough
// here because both sides of a comparison go through it, the scratch folder's path included; it is
// not a conversion for text that is used further.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Bytes as C would write them, so that a line ending or a BOM shows.
std::string Shown(const std::string& bytes) {
    std::string text = "\"";
    // Read as unsigned, so that a byte such as 0xEF is formatted as EF and not as a negative
    // number widened to eight digits.
    for (unsigned char c : bytes) {
        // The longest cell is a backslash, an x and two digits, so four characters and the closing
        // zero fit in the eight.
        char cell[8];
        if (c == '\r' || c == '\n') {
            text += c == '\r' ? "\\r" : "\\n";
        } else if (c == '"' || c == '\\') {
            // Escaping the backslash itself keeps the result unambiguous: a backslash followed by
            // an n in the bytes shows as \\n, a line feed as \n. Different bytes therefore never
            // show alike, and tests may compare the shown texts in place of the bytes.
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < ' ' || c > '~') {
            std::snprintf(cell, sizeof cell, "\\x%02X", c);
            text += cell;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

// The first path where the trees differ, and how; empty when they are the same.
std::string Difference(const Tree& expected, const Tree& got) {
    // This pass finds paths that are missing or hold other bytes; it cannot see a path that only
    // the real tree has, which is why a second pass runs the other way.
    for (const auto& [path, bytes] : expected) {
        const auto there = got.find(path);
        if (there == got.end()) {
            return Narrow(path) + ": missing, expected " + Shown(bytes);
        }
        if (there->second != bytes) {
            return Narrow(path) + ": expected " + Shown(bytes) + ", got " + Shown(there->second);
        }
    }
    for (const auto& [path, bytes] : got) {
        // A file left behind, such as a temporary or an unwanted kept copy, fails a case here even
        // when every expected file is right.
        if (expected.count(path) == 0) {
            return Narrow(path) + ": not expected, holds " + Shown(bytes);
        }
    }
    return "";
}

// A made Saved Games tree, and the script beside the test's quelna.exe, in a scratch folder that
// goes with the object.
class SavedGames {
public:
    // The tree has to exist before its files are marked read-only, and the marked paths are
    // relative to the Saved Games folder. Without the script, script_ still names the place where
    // it would be, so the install can be asked to use a file that is not there.
    SavedGames(const Tree& tree, const std::vector<std::wstring>& readOnly, bool script = true)
        : scratch_(L"dcs_export"), root_(scratch_.File(L"Saved Games")),
          script_(scratch_.File(L"QuelnaExport.lua")) {
        MakeTree(root_, tree);
        for (const std::wstring& path : readOnly) {
            SetFileAttributesW((root_ + L"\\" + path).c_str(), FILE_ATTRIBUTE_READONLY);
        }
        if (script) {
            WriteBytes(script_, Script);
        }
    }

    // Reads the disk anew on each call and returns the tree by value, so a test can keep one as
    // the state before and compare it with a later one.
    Tree Now() const {
        return TreeNow(root_);
    }

    // The report, with {root} standing for the Saved Games folder and {script} for the script.
    std::string Expected(std::wstring report) const {
        // The first pair settles the element type as a pointer and a wstring, and the second is
        // built from its braces to fit.
        for (const auto& [mark, path] : {std::pair{L"{root}", root_}, {L"{script}", script_}}) {
            const std::wstring said = mark;
            // Each search starts again from the front, so the loop ends only if the path put in
            // does not itself contain the mark. A report without the mark passes through
            // unchanged.
            for (size_t at; (at = report.find(said)) != std::wstring::npos;) {
                report.replace(at, said.size(), path);
            }
        }
        return Narrow(report);
    }

    // Has the same signature as Remove, const included, because Check takes either one as a member
    // pointer of that type. The object stays as it was; only the files on disk change.
    bool Install(std::string& report) const {
        // Not initialised, so the code under test has to leave a terminated text here whether it
        // succeeds or fails; it is read in both cases.
        wchar_t text[DcsReportLength];
        const bool done = InstallDcsExport(root_.c_str(), script_.c_str(), text, std::size(text));
        report = Narrow(text);
        return done;
    }

    DcsExportLook Look(std::wstring& folder) const {
        // Read after the call whatever the look finds, so a look that names no folder still has to
        // write a terminated text.
        wchar_t named[MAX_PATH];
        const DcsExportLook look = LookAtDcsExport(root_.c_str(), script_.c_str(), named);
        folder = named;
        return look;
    }

    // Is not told where the script beside quelna.exe lies, so the removal has only the Saved Games
    // folders to go by.
    bool Remove(std::string& report) const {
        wchar_t text[DcsReportLength];
        const bool done = RemoveDcsExport(root_.c_str(), text, std::size(text));
        report = Narrow(text);
        return done;
    }

private:
    // Stays the first member: members are built in the order of their declaration, and the other
    // two ask scratch_ for their paths.
    ScratchDirectory scratch_;
    std::wstring root_;
    std::wstring script_;
};

const Tree Fresh = {{L"DCS\\", ""}, {L"DCS\\Config\\", ""}};
// Serves both as the outcome of an install and as the start of other cases. There is no
// Export.lua.before-quelna in it, because a fresh folder had no earlier file to keep.
const Tree Installed = {{L"DCS\\", ""},
                        {L"DCS\\Config\\", ""},
                        {L"DCS\\Scripts\\", ""},
                        {L"DCS\\Scripts\\Export.lua", Line + "\r\n"},
                        {L"DCS\\Scripts\\QuelnaExport.lua", Script}};
const Tree OtherTool = {{L"DCS\\", ""},
                        {L"DCS\\Config\\", ""},
                        {L"DCS\\Scripts\\", ""},
                        {L"DCS\\Scripts\\Export.lua", Other}};
// The other tool's bytes come first and unchanged, with the line after them, and the kept copy
// holds the file without the line.
const Tree OtherToolInstalled = {{L"DCS\\", ""},
                                 {L"DCS\\Config\\", ""},
                                 {L"DCS\\Scripts\\", ""},
                                 {L"DCS\\Scripts\\Export.lua", Other + Line + "\r\n"},
                                 {L"DCS\\Scripts\\Export.lua.before-quelna", Other},
                                 {L"DCS\\Scripts\\QuelnaExport.lua", Script}};
// Near misses for the search: a folder of another name, and a name that begins with DCS but
// belongs to a file.
const Tree NoDcs = {{L"Other Game\\", ""}, {L"DCS.txt", "a file, not a folder"}};
// A user's copy of a DCS folder: neither Config nor Logs, so not DCS's.
const Tree Backups = {{L"DCS backups\\", ""},
                      {L"DCS backups\\Scripts\\", ""},
                      {L"DCS backups\\Scripts\\Export.lua", Other + Line + "\r\n"},
                      {L"DCS backups\\Scripts\\QuelnaExport.lua", "-- older\n"}};

// Takes the first tree by value, so the shared constants stay as they are. insert skips a path
// that is already there, so where both trees hold one the first tree's bytes win.
Tree Both(Tree a, const Tree& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Ends its line, and each folder's part of the report begins with a line break of its own, which
// leaves one blank line under the heading.
const std::wstring InstallHeading = L"Installing Quelna's DCS export in {root}:\n";
const std::wstring RemoveHeading = L"Removing Quelna's DCS export from {root}:\n";
const std::wstring InstalledLine =
    L"installed: Scripts\\Export.lua runs Scripts\\QuelnaExport.lua.";
// Expected only where this install made the kept copy. If an earlier copy is there already, it is
// left alone and the report uses the shorter InstalledLine.
const std::wstring KeptLine = L"installed: Scripts\\Export.lua now also runs "
                              L"Scripts\\QuelnaExport.lua; the file as it was is kept as "
                              L"Export.lua.before-quelna.";
const std::wstring RemovedLine =
    L"removed: Scripts\\QuelnaExport.lua and its line in Export.lua are gone.";
const std::wstring BackupsLine = L"\nDCS backups: not a DCS folder; nothing changed.";

// Filled by position, so the order of the fields matters to every table. script comes last with a
// default, so that only a case without the script has to mention it.
struct Case {
    const char* name;
    Tree before;
    std::vector<std::wstring> readOnly;
    Tree after;
    std::wstring report;
    // Says whether the whole run succeeded, not whether something changed: a second install is
    // true with nothing written, while one refused folder makes it false even when another was
    // installed.
    bool done;
    bool script = true; // beside quelna.exe
};

// Makes the tree, runs the install or the removal on it, and compares the outcome with the case.
void Check(const Case& c, bool (SavedGames::*work)(std::string&) const) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so nothing that one case writes can reach the next.
    const SavedGames games(c.before, c.readOnly, c.script);
    std::string report;
    const bool done = (games.*work)(report);
    // These are EXPECTs, so one run shows the tree, the report and the result together when a case
    // goes wrong.
    EXPECT_EQ(Difference(c.after, games.Now()), "");
    EXPECT_EQ(report, games.Expected(c.report));
    EXPECT_EQ(done, c.done);
}

// Folders are handled one by one: a read-only Export.lua in DCS.openbeta does not keep DCS from
// being installed. Read-only matters only for a file that would have to change, so a current
// install with a read-only Export.lua still counts as done. A refusal leaves the folder without
// even a new script.
TEST(DcsExport, InstallsInEveryDcsFolderOrSaysWhyNot) {
    // The UTF-16 text is given its length of 10 because it holds zero bytes, at the first of which
    // a plain literal would end. The oversized file has 256 * 1024 + 1 = 262145 bytes, one more
    // than the limit.
    const Case cases[] = {
        {"a fresh install",
         Fresh,
         {},
         Installed,
         InstallHeading + L"\nDCS: " + InstalledLine,
         true},
        {"a second install",
         Installed,
         {},
         Installed,
         InstallHeading + L"\nDCS: already installed; nothing changed.",
         true},
        {"another tool's Export.lua",
         OtherTool,
         {},
         OtherToolInstalled,
         InstallHeading + L"\nDCS: " + KeptLine,
         true},
        {"two folders, one with a read-only Export.lua",
         {{L"DCS.openbeta\\Logs\\", ""},
          {L"DCS.openbeta\\Scripts\\Export.lua", Other},
          {L"DCS\\Config\\", ""}},
         {L"DCS.openbeta\\Scripts\\Export.lua"},
         {{L"DCS.openbeta\\", ""},
          {L"DCS.openbeta\\Logs\\", ""},
          {L"DCS.openbeta\\Scripts\\", ""},
          {L"DCS.openbeta\\Scripts\\Export.lua", Other},
          {L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""},
          {L"DCS\\Scripts\\Export.lua", Line + "\r\n"},
          {L"DCS\\Scripts\\QuelnaExport.lua", Script}},
         InstallHeading + L"\nDCS: " + InstalledLine +
             L"\nDCS.openbeta: nothing changed: Scripts\\Export.lua is read-only.",
         false},
        {"a read-only Export.lua that runs the export already",
         Installed,
         {L"DCS\\Scripts\\Export.lua"},
         Installed,
         InstallHeading + L"\nDCS: already installed; nothing changed.",
         true},
        {"an older script",
         {{L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\Export.lua", Other + Line + "\r\n"},
          {L"DCS\\Scripts\\QuelnaExport.lua", "-- older\n"}},
         {},
         {{L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""},
          {L"DCS\\Scripts\\Export.lua", Other + Line + "\r\n"},
          {L"DCS\\Scripts\\QuelnaExport.lua", Script}},
         InstallHeading +
             L"\nDCS: Scripts\\QuelnaExport.lua is renewed; Export.lua already runs it.",
         true},
        {"a read-only older script",
         {{L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\Export.lua", Line},
          {L"DCS\\Scripts\\QuelnaExport.lua", "-- older\n"}},
         {L"DCS\\Scripts\\QuelnaExport.lua"},
         {{L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""},
          {L"DCS\\Scripts\\Export.lua", Line},
          {L"DCS\\Scripts\\QuelnaExport.lua", "-- older\n"}},
         InstallHeading + L"\nDCS: nothing changed: Scripts\\QuelnaExport.lua is read-only.",
         false},
        {"a copy kept by an earlier install",
         {{L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\Export.lua", Other},
          {L"DCS\\Scripts\\Export.lua.before-quelna", "-- the very first\n"}},
         {},
         {{L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""},
          {L"DCS\\Scripts\\Export.lua", Other + Line + "\r\n"},
          {L"DCS\\Scripts\\Export.lua.before-quelna", "-- the very first\n"},
          {L"DCS\\Scripts\\QuelnaExport.lua", Script}},
         InstallHeading + L"\nDCS: " + InstalledLine,
         true},
        {"an Export.lua in UTF-16",
         {{L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\Export.lua", std::string("\xFF\xFE-\0-\0\r\0\n\0", 10)}},
         {},
         {{L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""},
          {L"DCS\\Scripts\\Export.lua", std::string("\xFF\xFE-\0-\0\r\0\n\0", 10)}},
         InstallHeading +
             L"\nDCS: nothing changed: Scripts\\Export.lua is not a text file that DCS can run.",
         false},
        {"an Export.lua larger than 256 KiB",
         {{L"DCS\\Config\\", ""}, {L"DCS\\Scripts\\Export.lua", std::string(256 * 1024 + 1, '-')}},
         {},
         {{L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""},
          {L"DCS\\Scripts\\Export.lua", std::string(256 * 1024 + 1, '-')}},
         InstallHeading + L"\nDCS: nothing changed: Scripts\\Export.lua is larger than 256 KiB.",
         false},
        {"no DCS folder",
         NoDcs,
         {},
         NoDcs,
         L"No DCS folder was found in {root}. Start DCS World once, so that it makes its folder "
         L"there, then install the export again.",
         false},
        {"a DCS backups folder beside DCS's own",
         Both(Fresh, Backups),
         {},
         Both(Installed, Backups),
         InstallHeading + L"\nDCS: " + InstalledLine + BackupsLine,
         true},
        {"a DCS backups folder alone",
         Backups,
         {},
         Backups,
         L"No DCS folder was found in {root}. Start DCS World once, so that it makes its folder "
         L"there, then install the export again.\n" +
             BackupsLine,
         false},
        {"a DCS folder with Logs but no Config",
         {{L"DCS.openbeta\\Logs\\", ""}},
         {},
         {{L"DCS.openbeta\\", ""},
          {L"DCS.openbeta\\Logs\\", ""},
          {L"DCS.openbeta\\Scripts\\", ""},
          {L"DCS.openbeta\\Scripts\\Export.lua", Line + "\r\n"},
          {L"DCS.openbeta\\Scripts\\QuelnaExport.lua", Script}},
         InstallHeading + L"\nDCS.openbeta: " + InstalledLine,
         true},
        {"no script beside quelna.exe",
         Fresh,
         {},
         Fresh,
         L"Quelna's DCS export was not installed: {script} is missing. Unpack QuelnaExport.lua "
         L"from Quelna's zip into the folder of quelna.exe.",
         false,
         false},
    };
    for (const Case& c : cases) {
        Check(c, &SavedGames::Install);
    }
}

// An Export.lua that held only the line stays as an empty file, and a kept copy stays too. A
// script without its line is still removed and reported as such. If either file is read-only, both
// are left, so the folder never ends up half removed. A folder without the export does not make
// the result false.
TEST(DcsExport, RemovesTheLineAndTheScriptOrSaysWhyNot) {
    const Case cases[] = {
        {"after a fresh install",
         Installed,
         {},
         {{L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""},
          {L"DCS\\Scripts\\Export.lua", ""}},
         RemoveHeading + L"\nDCS: " + RemovedLine,
         true},
        {"after an install beside another tool",
         OtherToolInstalled,
         {},
         {{L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""},
          {L"DCS\\Scripts\\Export.lua", Other},
          {L"DCS\\Scripts\\Export.lua.before-quelna", Other}},
         RemoveHeading + L"\nDCS: " + RemovedLine,
         true},
        {"the line indented between two others",
         {{L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\Export.lua", "-- a\r\n\t " + Line + " \r\n-- b\r\n"}},
         {},
         {{L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""},
          {L"DCS\\Scripts\\Export.lua", "-- a\r\n-- b\r\n"}},
         RemoveHeading + L"\nDCS: " + RemovedLine,
         true},
        {"a script without its line, beside a folder without the export",
         {{L"DCS.openbeta\\Logs\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS.openbeta\\Scripts\\Export.lua", Other},
          {L"DCS\\Scripts\\QuelnaExport.lua", Script}},
         {},
         {{L"DCS.openbeta\\", ""},
          {L"DCS.openbeta\\Logs\\", ""},
          {L"DCS.openbeta\\Scripts\\", ""},
          {L"DCS.openbeta\\Scripts\\Export.lua", Other},
          {L"DCS\\", ""},
          {L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\", ""}},
         RemoveHeading + L"\nDCS: " + RemovedLine +
             L"\nDCS.openbeta: not installed; nothing changed.",
         true},
        {"a read-only Export.lua",
         Installed,
         {L"DCS\\Scripts\\Export.lua"},
         Installed,
         RemoveHeading + L"\nDCS: nothing changed: Scripts\\Export.lua is read-only.",
         false},
        {"a read-only script",
         Installed,
         {L"DCS\\Scripts\\QuelnaExport.lua"},
         Installed,
         RemoveHeading + L"\nDCS: nothing changed: Scripts\\QuelnaExport.lua is read-only.",
         false},
        {"no DCS folder",
         NoDcs,
         {},
         NoDcs,
         L"No DCS folder was found in {root}: there is no DCS export to remove.",
         false},
        {"a DCS backups folder with the export, beside DCS's own",
         Both(Installed, Backups),
         {},
         Both({{L"DCS\\", ""},
               {L"DCS\\Config\\", ""},
               {L"DCS\\Scripts\\", ""},
               {L"DCS\\Scripts\\Export.lua", ""}},
              Backups),
         RemoveHeading + L"\nDCS: " + RemovedLine + BackupsLine,
         true},
    };
    for (const Case& c : cases) {
        Check(c, &SavedGames::Remove);
    }
}

// Export.lua before an install and after it.
const struct {
    const char* name;
    // A text that ends in a line break gets the line and then a break; one that does not gets a
    // break and then the line. So "-- a\n-- b" becomes "-- a\n-- b\n" and the line with nothing
    // after it, and the removal can tell that the break before the line has to go with it.
    std::string before;
    // Where the text has no line break to copy, as with "-- a" or a BOM alone, CRLF is expected.
    std::string installed;
} EveryOtherByte[] = {
    {"empty", "", Line + "\r\n"},
    {"CRLF", "-- a\r\n-- b\r\n", "-- a\r\n-- b\r\n" + Line + "\r\n"},
    {"LF", "-- a\n-- b\n", "-- a\n-- b\n" + Line + "\n"},
    {"LF, no line break at the end", "-- a\n-- b", "-- a\n-- b\n" + Line},
    {"CRLF, no line break at the end", "-- a\r\n-- b", "-- a\r\n-- b\r\n" + Line},
    {"one line, no line break", "-- a", "-- a\r\n" + Line},
    {"mixed line endings", "-- a\n-- b\r\n", "-- a\n-- b\r\n" + Line + "\r\n"},
    {"a BOM alone", Bom, Bom + "\r\n" + Line},
    {"a BOM, LF", Bom + "-- a\n", Bom + "-- a\n" + Line + "\n"},
    {"the line commented out", "-- " + Line + "\n", "-- " + Line + "\n" + Line + "\n"},
};

// Whatever Export.lua held, the install adds the line in its own line ending, and the removal
// gives back every byte of it.
TEST(DcsExport, InstallAndRemovalKeepEveryOtherByte) {
    for (const auto& c : EveryOtherByte) {
        SCOPED_TRACE(c.name);
        const SavedGames games({{L"DCS\\Config\\", ""}, {L"DCS\\Scripts\\Export.lua", c.before}},
                               {});
        std::string report;
        // The result is not looked at here; the bytes on disk decide the case.
        games.Install(report);
        EXPECT_EQ(Shown(games.Now()[L"DCS\\Scripts\\Export.lua"]), Shown(c.installed));
        // Works on the file that the install has just written, so this is a true round trip and
        // not a second case made by hand.
        games.Remove(report);
        EXPECT_EQ(Shown(games.Now()[L"DCS\\Scripts\\Export.lua"]), Shown(c.before));
    }
}

// The line rules work on text alone; a FileBytes is too large for the stack.
FileBytes text;
// A second buffer, because adding and taking read one text and write another. Both are shared by
// the two tests below, which fill or overwrite them at every step.
FileBytes edited;

// Returns nothing because a gtest ASSERT needs a void function. A failed one leaves only Fill,
// before anything is copied past the array; the calling test goes on.
void Fill(FileBytes& to, const std::string& bytes) {
    ASSERT_LE(bytes.size(), sizeof to.bytes);
    // Writes no closing zero, and bytes of an earlier, longer text stay behind the new one. The
    // length is all that marks the end, so the line rules must not read beyond it.
    bytes.copy(to.bytes, bytes.size());
    to.length = static_cast<DWORD>(bytes.size());
}

std::string Text(const FileBytes& from) {
    // Built from the length and not up to a zero, so a zero byte within the text would show in the
    // comparison.
    return std::string(from.bytes, from.length);
}

// The same bytes as the files above, without a file: added in the text's own line ending, and
// taken away to the last byte.
TEST(DcsExportLines, TheLineAddedAndTakenKeepsEveryOtherByte) {
    for (const auto& c : EveryOtherByte) {
        SCOPED_TRACE(c.name);
        Fill(text, c.before);
        AddExportLine(text, edited);
        EXPECT_EQ(Shown(Text(edited)), Shown(c.installed));
        EXPECT_TRUE(HoldsExportLine(edited));
        // Starts from the table's text and not from what was just added, so a fault in adding does
        // not also show up as one in taking.
        Fill(text, c.installed);
        TakeExportLine(text, edited);
        EXPECT_EQ(Shown(Text(edited)), Shown(c.before));
    }
}

// Only the line on its own counts, blanks around it aside; the removal takes each such line.
TEST(DcsExportLines, FindsAndTakesOnlyTheLineOnItsOwn) {
    // A BOM is passed over only at the very start; further in, it makes the line a different one.
    // Blanks before and after the line go with it. A last line without a break takes the break
    // before it along, so "-- a\r\n" and the line become "-- a".
    const struct {
        const char* name;
        std::string text;
        bool holds;
        std::string taken; // the text without the line
    } cases[] = {
        {"empty", "", false, ""},
        {"the line alone", Line, true, ""},
        {"the line after a BOM", Bom + Line + "\r\n", true, Bom},
        {"indented between two others", "-- a\r\n\t " + Line + " \t\r\n-- b\r\n", true,
         "-- a\r\n-- b\r\n"},
        {"the last line, without a line break", "-- a\r\n" + Line, true, "-- a"},
        {"twice", Line + "\n-- a\n" + Line + "\n", true, "-- a\n"},
        {"commented out", "-- " + Line + "\n", false, "-- " + Line + "\n"},
        {"more after it on its line", Line + " -- why\n", false, Line + " -- why\n"},
        {"cut short", Line.substr(0, Line.size() - 1) + "\n", false,
         Line.substr(0, Line.size() - 1) + "\n"},
        {"a BOM inside the text", "-- a\n" + Bom + Line, false, "-- a\n" + Bom + Line},
        {"another tool's only", Other, false, Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(text, c.text);
        EXPECT_EQ(HoldsExportLine(text), c.holds);
        // Run also where the line is absent: the edited text must then be a full copy of the
        // input, not something left from the case before.
        TakeExportLine(text, edited);
        EXPECT_EQ(Shown(Text(edited)), Shown(c.taken));
    }
}

// The calls of the look that could change a file, counted on their way.
int writes = 0;
// Filled by the look's test before it swaps the import pointers, for the same reason as realMove
// and realDelete.
decltype(&CreateFileW) realCreate;
decltype(&CreateDirectoryW) realMakeFolder;
decltype(&CopyFileW) realCopy;

HANDLE WINAPI CountedCreate(const wchar_t* path, DWORD access, DWORD share,
                            SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                            HANDLE from) {
    // Only an open for plain reading of a file that exists passes uncounted. Any other access or
    // disposition counts, for example GENERIC_READ with CREATE_ALWAYS, which would empty the file
    // although it asks only to read.
    if (access != GENERIC_READ || disposition != OPEN_EXISTING) {
        ++writes;
    }
    return realCreate(path, access, share, security, disposition, flags, from);
}

BOOL WINAPI CountedMakeFolder(const wchar_t* path, SECURITY_ATTRIBUTES* security) {
    // Counted before the call is made, so an attempt that the system turns down counts too.
    ++writes;
    return realMakeFolder(path, security);
}

BOOL WINAPI CountedCopy(const wchar_t* from, const wchar_t* to, BOOL failIfThere) {
    ++writes;
    return realCopy(from, to, failIfThere);
}

BOOL WINAPI CountedMove(const wchar_t* from, const wchar_t* to, DWORD flags) {
    ++writes;
    return realMove(from, to, flags);
}

BOOL WINAPI CountedDelete(const wchar_t* path) {
    ++writes;
    return realDelete(path);
}

// Turns the value into words, so that a failed comparison prints "missing" and not a number.
const char* LookName(DcsExportLook look) {
    switch (look) {
    case DcsExportLook::Installed:
        return "installed";
    case DcsExportLook::Missing:
        return "missing";
    case DcsExportLook::OutOfDate:
        return "out of date";
    case DcsExportLook::NoExportFile:
        return "no Export.lua";
    case DcsExportLook::NoDcsFolder:
        return "no DCS folder";
    }
    // Reached only by a value that is none of the enumerators. With no default in the switch, a
    // compiler can warn when a new one is added without its words.
    return "?";
}

// What a silent DCS's folders tell: the line missing, an old script, or nothing amiss; the tree
// stays as it was, and no call that could change it is made.
TEST(DcsExport, ALookFindsTheLineMissingOrTheScriptOutOfDateAndWritesNothing) {
    // All five are taken here, although the failed-step test sets two of them as well, because
    // gtest can run either test alone or in another order.
    realCreate = __imp_CreateFileW;
    realMakeFolder = __imp_CreateDirectoryW;
    realCopy = __imp_CopyFileW;
    realMove = __imp_MoveFileExW;
    realDelete = __imp_DeleteFileW;
    const Tree Older = {{L"DCS\\", ""},
                        {L"DCS\\Config\\", ""},
                        {L"DCS\\Scripts\\", ""},
                        {L"DCS\\Scripts\\Export.lua", Other + Line + "\r\n"},
                        {L"DCS\\Scripts\\QuelnaExport.lua", "-- older\n"}};
    // The line without its script counts as out of date and not as missing: Export.lua is in order
    // and the script is what an install would renew.
    const Tree LineAlone = {{L"DCS\\", ""},
                            {L"DCS\\Config\\", ""},
                            {L"DCS\\Scripts\\", ""},
                            {L"DCS\\Scripts\\Export.lua", Line}};
    const Tree OpenBetaInstalled = {{L"DCS.openbeta\\", ""},
                                    {L"DCS.openbeta\\Logs\\", ""},
                                    {L"DCS.openbeta\\Scripts\\", ""},
                                    {L"DCS.openbeta\\Scripts\\Export.lua", Line + "\n"},
                                    {L"DCS.openbeta\\Scripts\\QuelnaExport.lua", Script}};
    const Tree OpenBetaOlder = {{L"DCS.openbeta\\", ""},
                                {L"DCS.openbeta\\Logs\\", ""},
                                {L"DCS.openbeta\\Scripts\\", ""},
                                {L"DCS.openbeta\\Scripts\\Export.lua", Line + "\n"},
                                {L"DCS.openbeta\\Scripts\\QuelnaExport.lua", "-- older\n"}};
    // Several folders give one answer. An out of date export outweighs a current one, a current
    // one outweighs a folder that lacks the line, and a missing line outweighs a folder without
    // Export.lua. A backups folder has no say.
    const struct {
        const char* name;
        Tree tree;
        std::vector<std::wstring> readOnly;
        DcsExportLook look;
        // With no script beside quelna.exe there is nothing to compare with, so even an older
        // script counts as installed.
        bool script = true;          // beside quelna.exe
        // Comes after script, so a case that names a folder has to spell out true first. Only the
        // cases without an Export.lua name one.
        const wchar_t* folder = L""; // the DCS folder the look names
    } cases[] = {
        {"no DCS folder", NoDcs, {}, DcsExportLook::NoDcsFolder},
        {"a DCS folder without Export.lua", Fresh, {}, DcsExportLook::NoExportFile, true, L"DCS"},
        {"DCS.openbeta without Export.lua",
         {{L"DCS.openbeta\\Logs\\", ""}},
         {},
         DcsExportLook::NoExportFile,
         true,
         L"DCS.openbeta"},
        {"no Export.lua in DCS, another tool's in DCS.openbeta",
         Both(Fresh,
              {{L"DCS.openbeta\\Logs\\", ""}, {L"DCS.openbeta\\Scripts\\Export.lua", Other}}),
         {},
         DcsExportLook::Missing},
        {"another tool's Export.lua without the line", OtherTool, {}, DcsExportLook::Missing},
        {"the line commented out",
         {{L"DCS\\Config\\", ""},
          {L"DCS\\Scripts\\Export.lua", "-- " + Line + "\n"},
          {L"DCS\\Scripts\\QuelnaExport.lua", Script}},
         {},
         DcsExportLook::Missing},
        {"the export only in a DCS backups folder",
         Both(Fresh, Backups),
         {},
         DcsExportLook::NoExportFile,
         true,
         L"DCS"},
        {"installed", Installed, {}, DcsExportLook::Installed},
        {"installed beside another tool, read-only",
         OtherToolInstalled,
         {L"DCS\\Scripts\\Export.lua", L"DCS\\Scripts\\QuelnaExport.lua"},
         DcsExportLook::Installed},
        {"an older script", Older, {}, DcsExportLook::OutOfDate},
        {"the line without its script", LineAlone, {}, DcsExportLook::OutOfDate},
        {"an older script, none beside quelna.exe", Older, {}, DcsExportLook::Installed, false},
        {"installed in DCS.openbeta, not in DCS",
         Both(OtherTool, OpenBetaInstalled),
         {},
         DcsExportLook::Installed},
        {"installed in DCS, older in DCS.openbeta",
         Both(Installed, OpenBetaOlder),
         {},
         DcsExportLook::OutOfDate},
        {"an older script in DCS backups", Both(Installed, Backups), {}, DcsExportLook::Installed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SavedGames games(c.tree, c.readOnly, c.script);
        const Tree before = games.Now();
        // Set back after the tree is made, so that only calls made from here on are counted.
        writes = 0;
        DcsExportLook look{};
        std::wstring folder;
        {
            const ImportSeam create(__imp_CreateFileW, CountedCreate);
            const ImportSeam makeFolder(__imp_CreateDirectoryW, CountedMakeFolder);
            const ImportSeam copy(__imp_CopyFileW, CountedCopy);
            const ImportSeam move(__imp_MoveFileExW, CountedMove);
            const ImportSeam remove(__imp_DeleteFileW, CountedDelete);
            look = games.Look(folder);
        }
        EXPECT_STREQ(LookName(look), LookName(c.look));
        EXPECT_EQ(Narrow(folder), Narrow(c.folder));
        EXPECT_EQ(writes, 0) << "calls that could change a file";
        EXPECT_EQ(Difference(before, games.Now()), "");
    }
    wchar_t folder[MAX_PATH];
    // Stands for a Saved Games folder that could not be found: a null path has to give an answer,
    // not a crash.
    EXPECT_STREQ(LookName(LookAtDcsExport(nullptr, nullptr, folder)), "no DCS folder")
        << "no Saved Games";
}

// The balloon says what the folders hold: no Export.lua is not a file that lost its line.
TEST(DcsExport, TheLooksWordsSayWhatTheFoldersHold) {
    // Declared before the cases because one of them keeps a pointer into it. At 100 characters it
    // is longer than the 64 that the message shows of a folder's name, so the expected text has
    // the first 64 and then goes on with \Scripts.
    const std::wstring longName(100, L'x');
    const struct {
        DcsExportLook look;
        const wchar_t* folder;
        std::wstring said;
    } cases[] = {
        {DcsExportLook::Installed, L"", L""},
        {DcsExportLook::Missing, L"",
         L"DCS: Quelna's line is missing from Export.lua. Options > Simulator > Install the DCS "
         L"export puts it back."},
        {DcsExportLook::OutOfDate, L"",
         L"DCS: the QuelnaExport.lua in Saved Games differs from the one beside quelna.exe. "
         L"Install the DCS export again: Options > Simulator."},
        {DcsExportLook::NoExportFile, L"DCS.openbeta",
         L"DCS: there is no Export.lua in Saved Games\\DCS.openbeta\\Scripts. Options > "
         L"Simulator > Install the DCS export makes it; then restart the mission."},
        {DcsExportLook::NoExportFile, longName.c_str(),
         L"DCS: there is no Export.lua in Saved Games\\" + longName.substr(0, 64) +
             L"\\Scripts. Options > Simulator > Install the DCS export makes it; then restart "
             L"the mission."},
        {DcsExportLook::NoDcsFolder, L"",
         L"DCS: Saved Games holds no DCS folder. Start DCS World once, then Options > Simulator "
         L"> Install the DCS export."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(LookName(c.look)) + " " + Narrow(c.folder));
        // The whole message has to fit here even with the longest folder name, which is why the
        // name is cut and not the advice after it.
        wchar_t said[DcsLookTextLength];
        DescribeDcsExportLook(c.look, c.folder, said);
        EXPECT_EQ(Narrow(said), Narrow(c.said));
    }
}

// A step that fails midway undoes the steps before it: the folder is left as it was.
TEST(DcsExport, AFailedStepLeavesTheFolderAsItWas) {
    realMove = __imp_MoveFileExW;
    realDelete = __imp_DeleteFileW;
    // Holds an old script and an Export.lua without the line, so an install has to change both.
    // When Export.lua is refused, the old script has to be back with its own bytes.
    const Tree OlderScript = {{L"DCS\\", ""},
                              {L"DCS\\Config\\", ""},
                              {L"DCS\\Scripts\\", ""},
                              {L"DCS\\Scripts\\Export.lua", Other},
                              {L"DCS\\Scripts\\QuelnaExport.lua", "-- older\n"}};
    // Each case breaks a different step. In the fresh folder, the new Scripts folder and script
    // must be gone again; where the script is not copied, no kept copy may remain; where it is not
    // deleted, Export.lua must have its line back.
    const struct {
        const char* name;
        Tree before;
        bool install; // else the removal
        // The leading backslash keeps a refusal of Export.lua from also hitting QuelnaExport.lua,
        // so that steps on the script can still be done and undone.
        const wchar_t* refused;
        std::wstring reportStart; // the system's reason follows
    } cases[] = {
        {"Export.lua not replaced in a fresh folder", Fresh, true, L"\\Export.lua",
         InstallHeading + L"\nDCS: nothing changed: Scripts\\Export.lua: "},
        {"Export.lua not replaced over an older script", OlderScript, true, L"\\Export.lua",
         InstallHeading + L"\nDCS: nothing changed: Scripts\\Export.lua: "},
        {"the script not copied", OtherTool, true, L"\\QuelnaExport.lua",
         InstallHeading + L"\nDCS: nothing changed: Scripts\\QuelnaExport.lua: "},
        {"the script not deleted", OtherToolInstalled, false, L"\\QuelnaExport.lua",
         RemoveHeading + L"\nDCS: nothing changed: Scripts\\QuelnaExport.lua: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SavedGames games(c.before, {});
        std::string report;
        refusedFile = c.refused;
        // Starts as the opposite of what the test expects, so the final check cannot pass on the
        // starting value.
        bool done = true;
        {
            const ImportSeam move(__imp_MoveFileExW, RefusingMove);
            const ImportSeam remove(__imp_DeleteFileW, RefusingDelete);
            done = c.install ? games.Install(report) : games.Remove(report);
        }
        EXPECT_EQ(Difference(c.before, games.Now()), "");
        const std::string start = games.Expected(c.reportStart);
        // Only the start is compared, because the system's wording of the reason depends on the
        // language of Windows. The next check makes sure that some reason follows.
        EXPECT_EQ(report.substr(0, start.size()), start);
        EXPECT_GT(report.size(), start.size()) << "no reason given";
        EXPECT_FALSE(done);
    }
}

} // namespace
