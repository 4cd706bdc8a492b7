// The per-user folders of the XDG base directory rules: local application data (the Windows "local
// application data" folder) and settings. Thread-safe.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <string>

#include "platform/sysbase0/KorResult.h"

// The folder is XDG_DATA_HOME when it is set to an absolute path; otherwise "$HOME/.local/share", HOME
// being the variable when it is set to an absolute path, else the home folder of the password database.
// (A relative XDG_DATA_HOME is ignored, as the XDG base directory rules say.)
//   - S_OK: *folder holds the folder, without a trailing "/". With `create` true the folder and its missing
//     parents are made (mode 0700 for the folders made here); an existing folder is left as it is.
//   - E_FAIL: no home folder is known (*folder is untouched);
//   - the system's failure when `create` is true and a folder cannot be made (*folder is untouched).
// REQUIRES: folder != nullptr.
KOR_ORB_API HRESULT KorGetLocalAppDataFolder(bool create, std::string* folder);

// The per-user settings folder: XDG_CONFIG_HOME when it is set to an absolute path, else
// "$HOME/.config" (home folder as above). S_OK with *folder (no trailing "/"), or E_FAIL when no home
// folder is known (*folder untouched). Nothing is created. REQUIRES: folder != nullptr.
KOR_ORB_API HRESULT KorGetConfigFolder(std::string* folder);
