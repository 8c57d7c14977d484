// The one line of Export.lua that runs Quelna's script, as the installer writes it.
#pragma once

constexpr char DcsExportLine[] = "local quelnaLfs = require('lfs'); dofile(quelnaLfs.writedir() .. "
                                 "[[Scripts\\QuelnaExport.lua]])";
