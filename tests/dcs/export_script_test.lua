-- Runs Quelna's DCS export in Lua 5.1 with the real LuaSocket, as DCS runs it: the Lo* functions
-- are stubs, the hooks are called frame by frame, and a UDP listener on the loopback receives
-- what the script sends. The script's socket is the real one, each call recorded on its way.
--
-- usage: lua5.1 export_script_test.lua QuelnaExport.lua
local scriptPath = assert(arg[1], "usage: lua5.1 export_script_test.lua QuelnaExport.lua")
local socket = require("socket")

local listener = assert(socket.udp())
assert(listener:setsockname("127.0.0.1", 0))
local listenPort = tonumber((select(2, listener:getsockname())))
local markerSocket = assert(socket.udp())
-- Sent by the harness after each run: everything the script sent came before it.
local Marker = "end of the run"
local MarkerWait = 5 -- s

local realUdp = socket.udp
local originalPath, originalCPath = package.path, package.cpath

-- What a run did: the hooks of the other exports and the script's socket calls in order, the
-- errors DCS saw, and the lines written to DCS's log.
local calls, dcsErrors, logLines
local wall = 0
local failOpen = nil

local function Record(text)
    calls[#calls + 1] = text
end

-- The script's socket: the real one, with each call recorded.
socket.udp = function()
    Record("socket.udp")
    if failOpen then
        return nil, failOpen
    end
    local real = assert(realUdp())
    local recorded = {}
    function recorded:settimeout(seconds)
        Record("settimeout " .. seconds)
        return real:settimeout(seconds)
    end
    function recorded:sendto(data, host, port)
        Record("sendto " .. host .. (port == listenPort and " (the listener)" or (" " .. port)))
        return real:sendto(data, host, port)
    end
    function recorded:close()
        Record("close")
        return real:close()
    end
    return recorded
end
socket.gettime = function()
    return wall
end

-- Stands for a nil in a table of stub values.
local None = {}

-- What the stubs of DCS return, for one frame; a row's values replace these.
local function Defaults()
    return {
        allowed = true,
        t = 12.5,
        ias = 30.8667,
        agl = 152.4,
        vs = -2.5,
        own = {Name = "UH-1H"},
    }
end

local function Value(value)
    if value == None then
        return nil
    end
    return value
end

-- The functions of DCS that the script calls, and the stub values they return.
local Stubs = {
    LoIsOwnshipExportAllowed = "allowed",
    LoGetModelTime = "t",
    LoGetIndicatedAirSpeed = "ias",
    LoGetAltitudeAboveGroundLevel = "agl",
    LoGetVerticalVelocity = "vs",
    LoGetSelfData = "own",
}

-- A fresh export environment of DCS, with Export.lua's earlier lines (`earlier`, Lua code)
-- run before the script.
local function Load(values, earlier)
    calls, dcsErrors, logLines = {}, {}, {}
    failOpen = nil
    LuaExportStart, LuaExportAfterNextFrame, LuaExportStop = nil, nil, nil
    package.path, package.cpath = originalPath, originalCPath
    lfs = {
        currentdir = function()
            return "/no DCS here"
        end,
    }
    log = {
        ERROR = 2,
        INFO = 8,
        write = function(subsystem, level, text)
            logLines[#logLines + 1] = subsystem .. " " .. level .. " " .. text
        end,
    }
    QuelnaExportPort = listenPort
    record = Record
    for name, key in pairs(Stubs) do
        _G[name] = function()
            return Value(values[key])
        end
    end
    if earlier then
        assert(loadstring(earlier, "earlier Export.lua"))()
    end
    dofile(scriptPath)
end

-- Calls a hook as DCS does; DCS sees the error of one that fails.
local function Hook(name)
    local hook = _G[name]
    if hook then
        local ok, problem = pcall(hook)
        if not ok then
            dcsErrors[#dcsErrors + 1] = name .. ": " .. tostring(problem)
        end
    end
end

-- The datagrams the listener got since the last call, in order.
local function Received()
    assert(markerSocket:sendto(Marker, "127.0.0.1", listenPort))
    listener:settimeout(MarkerWait)
    local lines = {}
    while true do
        local data, problem = listener:receive()
        if data == nil then
            error("the listener got no end marker within " .. MarkerWait .. " s: " ..
                      tostring(problem), 0)
        end
        if data == Marker then
            return lines
        end
        lines[#lines + 1] = data
    end
end

-- Runs the hooks: the start, `frames` frames `fps` a second of the wall clock with model time
-- `time(frame)` (the frame's wall time when there is no `time`), then the stop.
local function Fly(values, frames, fps, time)
    Hook("LuaExportStart")
    for frame = 0, frames - 1 do
        wall = frame / fps
        values.t = time and time(frame) or wall
        Hook("LuaExportAfterNextFrame")
    end
    Hook("LuaExportStop")
    return Received()
end

local cases, failures, caseFailed = 0, 0, false

-- Names the first item where the two lists differ; nil when they are the same.
local function Difference(expected, got)
    for i = 1, math.max(#expected, #got) do
        if expected[i] ~= got[i] then
            return string.format("item %d: expected %s, got %s", i,
                                 expected[i] and ("\"" .. expected[i] .. "\"") or "nothing",
                                 got[i] and ("\"" .. got[i] .. "\"") or "nothing")
        end
    end
    return nil
end

local function Check(group, row, what, expected, got)
    local difference = Difference(expected, got)
    if difference then
        caseFailed = true
        print(string.format("FAILED %s: %s: %s: %s", group, row, what, difference))
    end
end

local function Case(group, row, body)
    cases, caseFailed = cases + 1, false
    local ok, problem = pcall(body)
    if not ok then
        caseFailed = true
        print(string.format("FAILED %s: %s: %s", group, row, tostring(problem)))
    end
    if caseFailed then
        failures = failures + 1
    end
end

-- One frame each: the line the listener receives, or none.
local Lines = {
    {"a frame", {}, {"QUELNA1 t=12.500 ias=30.867 agl=152.400 vs=-2.500 name=UH-1H"}},
    {"parked at the start", {t = 0, ias = 0, agl = 0, vs = 0},
     {"QUELNA1 t=0.000 ias=0.000 agl=0.000 vs=0.000 name=UH-1H"}},
    {"tiny negatives", {ias = -0.0006, agl = -0.0004, vs = -0.0001},
     {"QUELNA1 t=12.500 ias=-0.001 agl=0.000 vs=0.000 name=UH-1H"}},
    {"large values", {t = 86399.9996, ias = 599.9994, agl = 99999.9994, vs = -299.9996},
     {"QUELNA1 t=86400.000 ias=599.999 agl=99999.999 vs=-300.000 name=UH-1H"}},
    {"a name with spaces", {own = {Name = "CH-47F Chinook"}},
     {"QUELNA1 t=12.500 ias=30.867 agl=152.400 vs=-2.500 name=CH-47F Chinook"}},
    {"bytes outside printable ASCII", {own = {Name = "Mi-8\tMTV2 \195\169\127"}},
     {"QUELNA1 t=12.500 ias=30.867 agl=152.400 vs=-2.500 name=Mi-8?MTV2 ???"}},
    {"a name of 70 characters", {own = {Name = string.rep("AH-64D ", 10)}},
     {"QUELNA1 t=12.500 ias=30.867 agl=152.400 vs=-2.500 name=" ..
         string.sub(string.rep("AH-64D ", 10), 1, 64)}},
    {"an empty name", {own = {Name = ""}},
     {"QUELNA1 t=12.500 ias=30.867 agl=152.400 vs=-2.500 name="}},
    {"no airspeed", {ias = None}, {}},
    {"no model time", {t = None}, {}},
    {"a height that is not a number", {agl = 0 / 0}, {}},
    {"an infinite vertical speed", {vs = -math.huge}, {}},
    {"a height of 1e12", {agl = 1e12}, {}},
    {"an airspeed given as text", {ias = "30"}, {}},
    {"no own aircraft", {own = None}, {}},
    {"an aircraft without a name", {own = {}}, {}},
    {"a name that is not text", {own = {Name = 47}}, {}},
    {"export not allowed", {allowed = false}, {}},
}
for _, row in ipairs(Lines) do
    Case("lines", row[1], function()
        local values = Defaults()
        for key, value in pairs(row[2]) do
            values[key] = value
        end
        Load(values)
        local fixed = values.t
        local lines = Fly(values, 1, 100, function()
            return fixed
        end)
        Check("lines", row[1], "datagrams", row[3], lines)
    end)
end

local function ModelTime(line)
    return tonumber(string.match(line, "^QUELNA1 t=(%S+) "))
end

-- The most datagrams within any one second of model time, as written: to the millisecond.
local function MostInASecond(lines)
    local most = 0
    for i = 1, #lines do
        local from, count = ModelTime(lines[i]), 0
        for j = 1, #lines do
            local time = ModelTime(lines[j])
            if time >= from and time < from + 0.9995 then
                count = count + 1
            end
        end
        most = math.max(most, count)
    end
    return most
end

-- Frames a second, frames, model time of a frame (nil: the wall clock's), datagrams received.
local Rates = {
    {"100 frames/s", 100, 200, nil, 100},
    {"200 frames/s", 200, 400, nil, 100},
    {"50 frames/s", 50, 100, nil, 100},
    {"30 frames/s", 30, 60, nil, 60},
    {"paused at 100 frames/s", 100, 100, function()
        return 5
    end, 10},
    {"model time starting again at 100 frames/s", 100, 100, function(frame)
        return (frame % 50) / 100
    end, 50},
    {"export not allowed at 100 frames/s", 100, 200, nil, 0, false},
}
for _, row in ipairs(Rates) do
    local name, fps, frames, time, expected, allowed = unpack(row)
    Case("rate", name, function()
        local values = Defaults()
        if allowed ~= nil then
            values.allowed = allowed
        end
        Load(values)
        local lines = Fly(values, frames, fps, time)
        Check("rate", name, "datagrams received", {tostring(expected)}, {tostring(#lines)})
        Check("rate", name, "most in a second of model time", {"at most 50"},
              {MostInASecond(lines) <= 50 and "at most 50" or tostring(MostInASecond(lines))})
    end)
end

-- An Export.lua of other tools, before the line that runs Quelna's.
local AllThree = [[
function LuaExportStart() record("other start") end
function LuaExportAfterNextFrame() record("other frame") end
function LuaExportStop() record("other stop") end
]]
local FrameOnly = [[
function LuaExportAfterNextFrame() record("other frame") end
]]
local FailingFrame = AllThree .. [[
function LuaExportAfterNextFrame() record("other frame"); error("other's bug", 0) end
]]

local function Breaks(key, text)
    return function()
        _G[key] = function()
            error(text, 0)
        end
    end
end

local Sent = "sendto 127.0.0.1 (the listener)"
-- The script's line at each start, at DCS's level INFO: its version and where it sends.
local Started = "QUELNA 8 QuelnaExport.lua 1.0.0 sends to 127.0.0.1:" .. listenPort
-- Earlier Export.lua, what breaks, then two frames: the calls in order, what DCS saw, DCS's log.
local Hooks = {
    {"no earlier export", nil, nil,
     {"socket.udp", "settimeout 0", Sent, Sent, "close"}, {}, {Started}},
    {"an earlier export with all three hooks", AllThree, nil,
     {"other start", "socket.udp", "settimeout 0", "other frame", Sent, "other frame", Sent,
      "other stop", "close"}, {}, {Started}},
    {"an earlier export with a frame hook only", FrameOnly, nil,
     {"socket.udp", "settimeout 0", "other frame", Sent, "other frame", Sent, "close"}, {},
     {Started}},
    {"the earlier frame hook fails", FailingFrame, nil,
     {"other start", "socket.udp", "settimeout 0", "other frame", Sent, "other frame", Sent,
      "other stop", "close"},
     {"LuaExportAfterNextFrame: other's bug", "LuaExportAfterNextFrame: other's bug"}, {Started}},
    {"the model time fails", AllThree, Breaks("LoGetModelTime", "no time"),
     {"other start", "socket.udp", "settimeout 0", "other frame", "other frame", "other stop",
      "close"}, {}, {Started, "QUELNA 2 no time"}},
    {"the own aircraft's data fails", AllThree, Breaks("LoGetSelfData", "no data"),
     {"other start", "socket.udp", "settimeout 0", "other frame", "other frame", "other stop",
      "close"}, {}, {Started, "QUELNA 2 no data"}},
    {"no socket", AllThree, function()
        failOpen = "no more sockets"
    end, {"other start", "socket.udp", "other frame", "other frame", "other stop"}, {},
     {Started, "QUELNA 2 no UDP socket: no more sockets"}},
    {"the port set in Export.lua", nil, function()
        QuelnaExportPort = listenPort + 1
    end, {"socket.udp", "settimeout 0", "sendto 127.0.0.1 " .. (listenPort + 1),
          "sendto 127.0.0.1 " .. (listenPort + 1), "close"}, {},
     {"QUELNA 8 QuelnaExport.lua 1.0.0 sends to 127.0.0.1:" .. (listenPort + 1)}},
    {"DCS offers no log", AllThree, function()
        log = nil
        LoGetModelTime = function()
            error("no time", 0)
        end
    end, {"other start", "socket.udp", "settimeout 0", "other frame", "other frame", "other stop",
          "close"}, {}, {}},
}
for _, row in ipairs(Hooks) do
    local name, earlier, breaks, expectedCalls, expectedErrors, expectedLog = unpack(row)
    Case("hooks", name, function()
        local values = Defaults()
        Load(values, earlier)
        if breaks then
            breaks()
        end
        Fly(values, 2, 50)
        Check("hooks", name, "calls", expectedCalls, calls)
        Check("hooks", name, "errors DCS saw", expectedErrors, dcsErrors)
        Check("hooks", name, "DCS's log", expectedLog, logLines)
    end)
end

-- A mission started again in the same Lua state: each run's start line and its first error,
-- once each, however many frames fail.
Case("hooks", "two runs whose frames fail", function()
    local values = Defaults()
    Load(values, AllThree)
    Breaks("LoGetSelfData", "no data")()
    Fly(values, 20, 50)
    Fly(values, 20, 50)
    Check("hooks", "two runs whose frames fail", "DCS's log",
          {Started, "QUELNA 2 no data", Started, "QUELNA 2 no data"}, logLines)
end)

if failures == 0 then
    print(string.format("export script: %d cases passed", cases))
else
    print(string.format("export script: %d FAILED of %d cases", failures, cases))
    os.exit(1)
end
