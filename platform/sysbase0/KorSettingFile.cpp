/*
 * Reads and writes settings as text: a [name] header per attribute, followed by "key = value"
 * lines. KorParseSettings splits the text into lines, ParseLine tracks the section in force and
 * ApplyKey fills its attribute. A damaged line is counted and skipped, so the rest still loads.
 * KorFormatSettings writes the same form back; Unquote must undo whatever Quote writes, or values
 * change on the round trip.
 */
#include "platform/sysbase0/KorSettingFile.h"

#include <cstdio>

namespace {

constexpr std::size_t kMaxNameLength = 256;

// Drops '\r' only at the end, which lets files with CRLF line ends parse.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a double-quoted value with its escapes undone; none when it is not one well-formed quoted
// text (nothing may follow the closing quote).
std::optional<std::string> Unquote(std::string_view s) {
  if (s.size() < 2 || s.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      if (i + 1 != s.size()) return std::nullopt;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Both hex digits are required: "\x41" gives 4 * 16 + 1 = 65, 'A', while "\x4" fails
        // because the closing quote is no hex digit.
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;  // no closing quote
}

// Line feeds must be escaped: the parser splits at '\n' before it looks at quotes, so a raw one
// would cut the value in two.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, don't compare as negative and are
    // copied unescaped.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          // Room for four characters, such as "\x1B", and the terminating NUL.
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", u);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::optional<bool> LockWord(std::string_view s) {
  if (s == "1" || s == "yes" || s == "true") return true;
  if (s == "0" || s == "no" || s == "false") return false;
  return std::nullopt;
}

// Applies one "key = value" line to `attribute`; false when the line is damaged.
bool ApplyKey(std::string_view key, std::string_view value, KorSettingAttribute& attribute) {
  if (key == "type") {
    if (!KorIsSettingName(value)) return false;
    attribute.type = value;
  } else if (key == "value") {
    std::optional<std::string> text = Unquote(value);
    if (!text) return false;
    attribute.value = std::move(*text);
  } else if (key == "locked") {
    std::optional<bool> locked = LockWord(value);
    if (!locked) return false;
    attribute.locked = *locked;
  }
  return true;  // unknown keys are a newer writer's: ignored
}

// Parses one non-comment line; false when it is damaged. `current` is the section in force (null
// before the first one or after a bad header).
bool ParseLine(std::string_view line, KorSettingTable& table, KorSettingAttribute*& current) {
  if (line.front() == '[') {
    // Reset before the checks, so keys after a bad header count as damaged instead of changing the
    // previous section.
    current = nullptr;
    // A lone "[" fails here, so size() - 2 below can't wrap around.
    if (line.back() != ']') return false;
    std::string_view name = Trim(line.substr(1, line.size() - 2));
    if (!KorIsSettingName(name)) return false;
    current = &table[std::string(name)];
    return true;
  }
  // Only the first '=' splits the line; a value may contain more of them.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos || current == nullptr) return false;
  std::string_view key = Trim(line.substr(0, eq));
  std::string_view value = Trim(line.substr(eq + 1));
  return ApplyKey(key, value, *current);
}

}  // namespace

// Names and types stand unquoted in the file, so spaces, control characters, non-ASCII bytes and
// the format's own delimiters are refused. A length of 256 passes, 257 does not.
bool KorIsSettingName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
    if (c == '[' || c == ']' || c == '=' || c == '#' || c == ';' || c == '"') return false;
  }
  return true;
}

KorSettingParseResult KorParseSettings(std::string_view text, KorSettingTable* table) {
  table->clear();
  KorSettingParseResult result;
  KorSettingAttribute* current = nullptr;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counts blank and comment lines too, so firstDamagedLine is the 1-based line of the text.
    ++number;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (!ParseLine(line, *table, current)) {
      if (result.damagedLines++ == 0) result.firstDamagedLine = number;
    }
  }
  // Runs after all lines are read because "type" and "value" may come in either order. A value
  // without a type gets the text type, a type without a value is dropped, and an entry with
  // neither value nor lock is erased; a section holding only "type = x" therefore vanishes.
  for (auto it = table->begin(); it != table->end();) {
    KorSettingAttribute& a = it->second;
    if (a.value && a.type.empty()) a.type = kKorSettingTextType;
    if (!a.value) a.type.clear();
    it = (!a.value && !a.locked) ? table->erase(it) : std::next(it);
  }
  return result;
}

std::string KorFormatSettings(std::string_view repository, const KorSettingTable& table) {
  // Quoting keeps a line feed in the repository name from ending this comment line early.
  std::string out = "# KorOrbSystem settings repository " + Quote(repository) + "\n";
  for (const auto& [name, a] : table) {
    // Skips the same entries that KorParseSettings erases.
    if (!a.value && !a.locked) continue;
    out += "[" + name + "]\n";
    if (a.value) {
      out += "type = " + (a.type.empty() ? std::string(kKorSettingTextType) : a.type) + "\n";
      out += "value = " + Quote(*a.value) + "\n";
    }
    if (a.locked) out += "locked = 1\n";
  }
  return out;
}
