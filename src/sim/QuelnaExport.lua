-- Quelna's export for DCS World: tells Quelna, on this computer, how fast the own aircraft flies,
-- how high above the ground it is and how fast it climbs, so that the stick's forces follow.
--
-- Saved Games\DCS*\Scripts\Export.lua runs it with the one line that Quelna's installer adds:
--   local quelnaLfs = require('lfs'); dofile(quelnaLfs.writedir() .. [[Scripts\QuelnaExport.lua]])
--
-- Every datagram is one ASCII line, the fields in this order with one space between them:
--   QUELNA1 t=<model time, s> ias=<indicated airspeed, m/s> agl=<height above ground, m>
--   vs=<vertical speed, m/s> name=<aircraft type>
-- The numbers are plain decimals with three places ("%.3f", no exponent, never "-0.000"); the
-- name runs to the end, at most 64 printable ASCII characters.
--
-- It sends nothing while DCS forbids the export of the own aircraft's data (a multiplayer
-- server may), and nothing for a frame whose values are missing or not finite.
--
-- The hooks that Export.lua defined before this line keep running, each before Quelna's part.
-- Quelna's part runs under pcall: an error in it never reaches DCS or the other exports.
--
-- In DCS's log (Saved Games\DCS*\Logs\dcs.log, under QUELNA): at each start, this script's
-- version and where it sends; the first error of each run.
--
-- Quelna listens on 127.0.0.1:49711 (DcsPort in its [Simulator] section). For another port, set
--   QuelnaExportPort = 49712
-- in Export.lua above the line that runs this file.

do
    local Version = "1.0.0"
    local Host = "127.0.0.1"
    local DefaultPort = 49711
    -- At most 50 datagrams a second of model time. Model time is a sum of frame steps, so the
    -- 20 ms are taken to within a microsecond.
    local ShortestGap = 0.02 - 1e-6
    -- While model time stands still (the sim is paused), the same time goes out this often by
    -- the wall clock, so that Quelna tells a pause from a lost export.
    local StandingGap = 0.1 - 1e-6
    local LongestName = 64
    -- Keeps the line short whatever DCS hands over; Quelna checks the ranges itself.
    local LargestMagnitude = 1e7

    local socket, udp, port
    local lastTime, lastWall
    local logged = false

    local function Finite(value)
        return type(value) == "number" and value == value and math.abs(value) < LargestMagnitude
    end

    -- Three places, rounded first so that a tiny negative value reads "0.000".
    local function Decimal(value)
        return string.format("%.3f", math.floor(value * 1000 + 0.5) / 1000)
    end

    local function Printable(name)
        return (string.sub(string.gsub(name, "[^ -~]", "?"), 1, LongestName))
    end

    local function Log(level, text)
        if log and log.write then
            pcall(log.write, "QUELNA", level, text)
        end
    end

    local function Stop()
        if udp ~= nil then
            udp:close()
            udp = nil
        end
    end

    local function Start()
        Stop()
        logged = false
        port = DefaultPort
        if type(QuelnaExportPort) == "number" and QuelnaExportPort >= 1 and
            QuelnaExportPort <= 65535 and QuelnaExportPort % 1 == 0 then
            port = QuelnaExportPort
        end
        -- Before anything can fail: the log then shows that the script ran, and where to.
        Log(log and log.INFO, "QuelnaExport.lua " .. Version .. " sends to " .. Host .. ":" .. port)
        if lfs then
            -- DCS keeps its LuaSocket in the game's folder, outside Lua's own paths.
            package.path = package.path .. ";" .. lfs.currentdir() .. "/LuaSocket/?.lua"
            package.cpath = package.cpath .. ";" .. lfs.currentdir() .. "/LuaSocket/?.dll"
        end
        socket = require("socket")
        lastTime, lastWall = nil, nil
        local made, problem = socket.udp()
        if made == nil then
            error("no UDP socket: " .. tostring(problem), 0)
        end
        udp = made
        udp:settimeout(0)
    end

    local function Due(time, wall)
        -- Model time that went back is a new start.
        if lastTime == nil or time < lastTime or time - lastTime >= ShortestGap then
            return true
        end
        return time == lastTime and wall - lastWall >= StandingGap
    end

    local function AfterNextFrame()
        if udp == nil or not (LoIsOwnshipExportAllowed and LoIsOwnshipExportAllowed()) then
            return
        end
        local time, wall = LoGetModelTime(), socket.gettime()
        if not Finite(time) or not Due(time, wall) then
            return
        end
        local ias = LoGetIndicatedAirSpeed()
        local agl = LoGetAltitudeAboveGroundLevel()
        local vs = LoGetVerticalVelocity()
        local own = LoGetSelfData()
        local name = type(own) == "table" and own.Name
        if not (Finite(ias) and Finite(agl) and Finite(vs) and type(name) == "string") then
            return
        end
        lastTime, lastWall = time, wall
        udp:sendto("QUELNA1 t=" .. Decimal(time) .. " ias=" .. Decimal(ias) .. " agl=" ..
            Decimal(agl) .. " vs=" .. Decimal(vs) .. " name=" .. Printable(name), Host, port)
    end

    -- The first error of a run goes to DCS's log, once: one a frame would flood it.
    local function Run(part)
        local ok, problem = pcall(part)
        if not ok and not logged then
            logged = true
            Log(log and log.ERROR, tostring(problem))
        end
    end

    -- The earlier hook's own error still reaches DCS, after Quelna's part has run.
    local function Chain(earlier, part)
        return function(...)
            local ok, problem = true, nil
            if earlier then
                ok, problem = pcall(earlier, ...)
            end
            Run(part)
            if not ok then
                error(problem, 0)
            end
        end
    end

    LuaExportStart = Chain(LuaExportStart, Start)
    LuaExportAfterNextFrame = Chain(LuaExportAfterNextFrame, AfterNextFrame)
    LuaExportStop = Chain(LuaExportStop, Stop)
end
