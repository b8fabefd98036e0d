#pragma once

#include <filesystem>

#include "text/text.h"

namespace lanque {

// The program folder F, under which the settings (F/data) and the collector's databases live.
struct ProgramFolder {
    std::filesystem::path path;
    bool fallback = false;   // path is the user's data folder, not the executable's
    bool installed = false;  // the executable is an installed one (PREFIX/bin beside PREFIX/share/lanque)
};

// The executable's folder when the program may write there (a portable copy); else the user's data
// folder for the program, $XDG_DATA_HOME/lanque or ~/.local/share/lanque, created when missing. An
// installed program always takes the user's data folder: nothing it writes goes under its prefix, even
// for an account that may write there.
ProgramFolder ResolveProgramFolder();

// The same choice for a given executable path and the values of XDG_DATA_HOME and HOME (empty when
// unset); a relative XDG_DATA_HOME is ignored, as the base-directory rules say.
ProgramFolder ResolveProgramFolder(const std::filesystem::path& executable, const Text& xdgDataHome,
                                   const Text& home);

}  // namespace lanque
