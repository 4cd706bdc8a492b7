// The text of message catalog files (see KorError.h for where the files are found): parsing a file's
// text into its messages, and putting the NLS parameters into a message text.
//
// A catalog text is UTF-8 lines separated by "\n". A line is "MESSAGE_ID = text": the id is what comes
// before the first "=", the text what comes after it, both without surrounding blanks (space, tab,
// "\r", "\n"). Blank lines, lines whose first non-blank character is "#", lines without "=" and lines
// with an empty id are skipped. When an id appears more than once its first text is kept.
// Internal to the library: not installed, not exported.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KorSysTS/KorUnicodeString.h"

// The messages of one catalog: id -> text (UTF-8).
using KorCatalogMessages = std::map<std::string, std::string, std::less<>>;

// Adds the messages of the catalog text `text` to `catalog` (ids already there keep their text).
void KorParseCatalogText(std::string_view text, KorCatalogMessages& catalog);

// Adds the messages of the catalog file at `path`; false (catalog unchanged) when it cannot be read.
bool KorReadCatalogFile(const std::string& path, KorCatalogMessages& catalog);

// The message text `text` with "%1".."%9" replaced by parameters[0..8] and "%%" by "%". A marker whose
// parameter is missing, and any other "%", stay as written.
KorUnicodeString KorFormatCatalogText(std::string_view text, const std::vector<KorUnicodeString>& parameters);
