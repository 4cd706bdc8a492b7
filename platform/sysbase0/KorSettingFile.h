// The text form of a settings repository file: what KorSettingRepository reads from and writes to
// "<repository>.settings". Readable and editable by hand:
//
//   # KorOrbSystem settings repository "LocalStorage"
//   [LSManagedPath]
//   type = KorUnicodeString
//   value = "/home/ann/LS"
//   locked = 1
//
// One section per attribute, named in brackets; in it `type` (the value's type name, "KorUnicodeString"
// when left out), `value` (a double-quoted text, UTF-8, with the escapes \\ \" \n \r \t and \xHH for any
// byte) and `locked` (1/0, yes/no, true/false). Blank lines and lines starting with '#' or ';' are
// comments; spaces around names, '=' and values are ignored; unknown keys are ignored, so that a newer
// writer's files stay readable. A line that cannot be understood (a key outside a section, a bad name,
// an unterminated or badly escaped text, an unknown lock word) is skipped and counted as damaged; the
// rest of the file is kept. Parsing never fails as a whole.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct KOR_ORB_API KorSettingAttribute {
  std::string type;                  // type name of the value (meaningful when value is set)
  std::optional<std::string> value;  // UTF-8 text; none when the attribute has no value here
  bool locked = false;
};

// Attributes by name, in name order (the order of the written file).
using KorSettingTable = std::map<std::string, KorSettingAttribute>;

struct KOR_ORB_API KorSettingParseResult {
  int damagedLines = 0;
  int firstDamagedLine = 0;  // 1-based; 0 when nothing is damaged
};

// The type name of text values.
inline constexpr const char* kKorSettingTextType = "KorUnicodeString";

// True for names the format can hold as an attribute or type name: 1 to 256 printable ASCII characters
// other than space, '[', ']', '=', '#', ';' and '"'.
KOR_ORB_API bool KorIsSettingName(std::string_view name);

// Parses `text` into *table (which is emptied first). A section seen twice merges, later keys winning.
// Attributes that end with neither value nor lock are left out. REQUIRES: table != nullptr.
KOR_ORB_API KorSettingParseResult KorParseSettings(std::string_view text, KorSettingTable* table);

// The file text of `table` with a comment naming `repository`. Attributes with neither value nor lock
// are left out. Parsing the text gives `table` back exactly (for attributes with valid names and
// types; a value without a type is written as a "KorUnicodeString").
KOR_ORB_API std::string KorFormatSettings(std::string_view repository, const KorSettingTable& table);
