// KorLexicalPath: the absolute, lexically normalised form of a native path, as the tool and the stream
// functions read a path a caller typed, without touching the disk (links are not resolved).
//
// A path is taken apart at '/': empty and "." components are dropped, ".." takes away the component before
// it (at "/" it is dropped; at the start of a relative path it stays), and the components are joined again
// with one '/' between them, without a trailing '/' (except "/" itself). This is what
// std::filesystem::path::lexically_normal gives with the trailing separator removed, in one pass over the
// text and one allocation.
#pragma once

#include <string>
#include <string_view>

#include "platform/sysbase0/KorOrbExport.h"

// The lexically normal form of `path`: an absolute path stays absolute, a relative one relative ("." for a
// relative path that cancels out, "" for ""). "a//b/./c/../" gives "a/b".
KOR_ORB_API std::string KorLexicalNormalPath(std::string_view path);

// KorLexicalNormalPath of `path` read from the current folder when it is relative; when the current
// folder cannot be read, the relative path is normalised as it is.
KOR_ORB_API std::string KorAbsolutePath(std::string_view path);
