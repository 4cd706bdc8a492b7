/*
 * Builds and reads the JSON of a batch fetch: a request that pairs addresses with correlation ids,
 * and an answer that holds a list of tickets and a list of missing objects. Values pass through
 * UTF-8 std::string whatever string type the template is used with. One URL parser serves both to
 * check addresses and tickets and to derive access keys. Encoder and decoder spell out the same
 * member names and limits, so a change on one side needs the same change on the other. Outputs are
 * assigned only after all input has passed its checks.
 */
#include "platform/PavoURLServices/PavoURLServices.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/sysbase0/KorUuid.h"

using nlohmann::json;

namespace {

// Written into each request and answer, and required to match exactly when an answer is decoded.
constexpr int kFormatVersion = 1;
// This limit and the next count UTF-8 bytes, not characters, because they are applied to converted
// text.
constexpr std::size_t kMaxCorrelationId = 64;
constexpr std::size_t kMaxEmptyReason = 256;
// Nesting deeper than any answer needs is refused before parsing (answers nest 4 levels).
constexpr int kMaxDepth = 16;
const char kRequestPath[] = "/v1/fetch";

// These overloads let the templates treat both string types alike; the std::string one hands back
// its argument, so the result lives only as long as that argument.
std::string Utf8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}
const std::string& Utf8(const std::string& s) {
  return s;
}
template <class S>
S FromUtf8(const std::string& s) {
  return S(s);
}

char LowerAscii(char c) {
  // Plain ASCII arithmetic keeps the result independent of the locale and leaves the bytes of
  // non-ASCII host names as they are.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// A registered name (letters, digits, "-._~%!$&'()*+,;=" and non-ASCII bytes) or a bracketed IPv6
// literal (hexadecimal digits, ':' and '.').
bool ValidHost(std::string_view host) {
  if (host.empty()) return false;
  const bool literal = host.front() == '[';
  if (literal) {
    // At least three characters, so "[]" is refused; the brackets are then stripped and only the
    // inside is checked.
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  for (char ch : host) {
    // Without the unsigned cast, non-ASCII bytes could be negative and would fall under the c <
    // 0x80 test below.
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (literal) {
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') return false;
    } else if (!alnum && c < 0x80 &&
               std::string_view("-._~%!$&'()*+,;=").find(ch) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The key form of an absolute http(s) URL, or nothing.
std::optional<std::string> KeyForm(std::string_view url) {
  // Reduces a URL to what identifies the resource: scheme and host in lower case, a port only when
  // it isn't the scheme's default, and the path with its case kept. HTTP with host "Host:80" and
  // tail "/a/B?x=1" gives scheme http, host "host" and path "/a/B". User info, query and fragment
  // are left out, so URLs that differ only there share a key.
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string scheme = Lower(url.substr(0, separator));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(separator + 3);
  // The authority is cut off first, so an "@" or ":" in the path or query isn't mistaken for user
  // info or a port.
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // The last "@" ends the user info, so an earlier one counts as part of it and not of the host.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  // Handled before the search for a port colon, because the address itself contains colons. After
  // "]" only a port may follow.
  if (!authority.empty() && authority.front() == '[') {  // IPv6 literal
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!ValidHost(host)) return std::nullopt;
  // An empty port, as in "host:", passes these checks and counts as the default below.
  if (port.size() > 5) return std::nullopt;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::size_t pathEnd = tail.find_first_of("?#");
  std::string_view path = tail.substr(0, pathEnd);

  std::string key = scheme + "://" + Lower(host);
  const bool defaultPort =
      port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
  if (!defaultPort) key += ":" + std::string(port);
  // An address with no path gets the same key as one ending in "/".
  key += path.empty() ? std::string_view("/") : path;
  return key;
}

bool IsHttpUrl(std::string_view text) {
  return KeyForm(text).has_value();
}

// False when brackets outside strings nest deeper than kMaxDepth.
bool DepthWithinLimit(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so \" doesn't end the string and brackets after it aren't
        // counted.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Sixteen open brackets pass and the seventeenth fails. Whether brackets match is left to
      // the parser.
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// A member that must be a string (or, when `optional`, may be absent).
bool ReadString(const json& object, const char* name, bool optional, std::string& out) {
  const auto it = object.find(name);
  if (it == object.end()) {
    out.clear();
    return optional;
  }
  // Optional means the member may be absent; one that is present as null or a number still fails.
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool ValidMedia(const std::string& key, const std::string& ticket) {
  // Both empty is a valid entry without a ticket. Otherwise both are needed: a key alone fails
  // because an empty ticket isn't a URL.
  if (key.empty() && ticket.empty()) return true;
  return !key.empty() && IsHttpUrl(ticket);
}

bool ValidCorrelationId(const std::string& id) {
  // An id must not be empty in a request, whereas the answer side checks only its length.
  return !id.empty() && id.size() <= kMaxCorrelationId;
}

template <class S>
bool DecodeTicket(const json& item, PelMedia<S>& media) {
  // Read into locals first, so `media` is written only when both values are good.
  std::string key;
  std::string ticket;
  if (!item.is_object() || !ReadString(item, "key", false, key) || !ReadString(item, "ticket", false, ticket))
    return false;
  if (!ValidMedia(key, ticket)) return false;
  media.key = FromUtf8<S>(key);
  media.ticket = FromUtf8<S>(ticket);
  return true;
}

template <class S>
bool DecodeLocation(const json& object, PavoServerLocation<S>& location) {
  const auto it = object.find("location");
  // The whole location may be absent, which leaves the caller's value as it was built. If it is
  // present, each absent field is set to empty text.
  if (it == object.end()) return true;
  if (!it->is_object()) return false;
  // Pairs each JSON name with a pointer to its member, so one loop reads them all. A new field
  // needs a row here and a line in EncodeObject.
  struct Field {
    const char* name;
    S PavoServerLocation<S>::*member;
  };
  const Field fields[] = {{"plmIdPart1", &PavoServerLocation<S>::PlmIdPart1},
                          {"plmIdPart2", &PavoServerLocation<S>::PlmIdPart2},
                          {"plmIdPart3", &PavoServerLocation<S>::PlmIdPart3},
                          {"plmIdPart4", &PavoServerLocation<S>::PlmIdPart4},
                          {"plmIdPart5", &PavoServerLocation<S>::PlmIdPart5},
                          {"site", &PavoServerLocation<S>::Site},
                          {"tail", &PavoServerLocation<S>::Tail}};
  for (const Field& field : fields) {
    std::string value;
    if (!ReadString(*it, field.name, true, value)) return false;
    location.*field.member = FromUtf8<S>(value);
  }
  return true;
}

template <class S>
bool DecodeObject(const json& item, FetchObject<S>& object) {
  std::string correlationId;
  std::string emptyReason;
  std::string objectId;
  if (!item.is_object() || !ReadString(item, "correlationId", false, correlationId) ||
      !ReadString(item, "emptyReason", false, emptyReason) || !ReadString(item, "objectId", true, objectId))
    return false;
  if (correlationId.size() > kMaxCorrelationId || emptyReason.size() > kMaxEmptyReason) return false;
  // An absent or empty id leaves the object's bytes untouched, while text that doesn't parse as a
  // UUID rejects the entry.
  if (!objectId.empty()) {
    KorUuid uuid;
    if (!KorUuid::FromText(objectId, &uuid)) return false;
    std::copy(uuid.Bytes(), uuid.Bytes() + KorUuid::kSize, object.objectId.begin());
  }
  if (!DecodeLocation(item, object.location)) return false;
  object.correlationId = FromUtf8<S>(correlationId);
  object.emptyReason = FromUtf8<S>(emptyReason);
  return true;
}

template <class S>
json EncodeObject(const FetchObject<S>& object) {
  const PavoServerLocation<S>& l = object.location;
  json item = {{"correlationId", Utf8(object.correlationId)},
               {"emptyReason", Utf8(object.emptyReason)},
               {"location",
                {{"plmIdPart1", Utf8(l.PlmIdPart1)},
                 {"plmIdPart2", Utf8(l.PlmIdPart2)},
                 {"plmIdPart3", Utf8(l.PlmIdPart3)},
                 {"plmIdPart4", Utf8(l.PlmIdPart4)},
                 {"plmIdPart5", Utf8(l.PlmIdPart5)},
                 {"site", Utf8(l.Site)},
                 {"tail", Utf8(l.Tail)}}}};
  const std::array<unsigned char, 16> none{};
  // All zero bytes stand for "no id", so the member is left out; DecodeObject accepts its absence.
  if (object.objectId != none) item["objectId"] = KorUuid(object.objectId.data()).ToString();
  return item;
}

// Text for the JSON writer: invalid UTF-8 (which KorUnicodeString never produces) is replaced.
std::string Dump(const json& value) {
  // The library's default handler throws on invalid UTF-8, which a std::string caller can pass in.
  // Indent -1 gives compact output on one line.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

template <class S>
HRESULT PavoURLServices<S>::CreateFetchURLAndBody(const std::vector<S>& addresses,
                                                  const std::vector<S>& correlationIds, S& requestUrl,
                                                  S& requestBody, const FetchOptions& options) {
  // The lists are parallel: addresses[i] belongs to correlationIds[i].
  if (addresses.size() != correlationIds.size()) return E_INVALIDARG;
  if (options.flags != 0 || options.formatVersion != kFormatVersion) return E_INVALIDARG;
  json objects = json::array();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const std::string address = Utf8(addresses[i]);
    const std::string correlationId = Utf8(correlationIds[i]);
    // One bad pair refuses the whole batch, and the outputs are still untouched at this point.
    if (!IsHttpUrl(address) || !ValidCorrelationId(correlationId)) return E_INVALIDARG;
    // The address goes out as the caller gave it, query included, not in its key form.
    objects.push_back({{"correlationId", correlationId}, {"address", address}});
  }
  const json body = {{"version", kFormatVersion}, {"flags", 0}, {"objects", std::move(objects)}};
  requestBody = FromUtf8<S>(Dump(body));
  // Only the path is returned; it has no scheme or host.
  requestUrl = FromUtf8<S>(kRequestPath);
  return S_OK;
}

template <class S>
HRESULT PavoURLServices<S>::DecodeFetchAnswer(const S& answer, std::vector<PelMedia<S>>& medias,
                                              std::vector<FetchObject<S>>& objects) {
  const std::string text = Utf8(answer);
  // Size and depth are checked on the raw text, before the parser spends memory on it.
  if (text.size() > kPavoMaxAnswerBytes || !DepthWithinLimit(text)) return PAVO_E_INVALIDDATA;
  const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return PAVO_E_INVALIDDATA;  // also a parse error (discarded value)
  const auto version = root.find("version");
  // A version written as 1.0 is a float and is refused. Reading 64 bits matters too: cut down to
  // 32 bits, 4294967297 would turn into 1 and pass.
  if (version == root.end() || !version->is_number_integer() ||
      version->get<std::int64_t>() != kFormatVersion)
    return PAVO_E_INVALIDDATA;
  const auto tickets = root.find("tickets");
  const auto missing = root.find("missing");
  // Both lists must be present even when they have nothing to say; an empty array is accepted.
  if (tickets == root.end() || !tickets->is_array() || missing == root.end() || !missing->is_array())
    return PAVO_E_INVALIDDATA;

  // Decoded into local lists, in the order of the answer, so that a bad entry anywhere leaves both
  // of the caller's lists unchanged.
  std::vector<PelMedia<S>> decodedMedias(tickets->size());
  for (std::size_t i = 0; i < tickets->size(); ++i) {
    if (!DecodeTicket((*tickets)[i], decodedMedias[i])) return PAVO_E_INVALIDDATA;
  }
  std::vector<FetchObject<S>> decodedObjects(missing->size());
  for (std::size_t i = 0; i < missing->size(); ++i) {
    if (!DecodeObject((*missing)[i], decodedObjects[i])) return PAVO_E_INVALIDDATA;
  }
  medias = std::move(decodedMedias);
  objects = std::move(decodedObjects);
  return S_OK;
}

template <class S>
HRESULT PavoURLServices<S>::GetAccessKeyFromURL(const S& address, S& key) {
  // The same parser that validates addresses makes the key, so an address accepted for a request
  // also has a key. On failure `key` keeps its old value.
  std::optional<std::string> form = KeyForm(Utf8(address));
  if (!form) return E_INVALIDARG;
  key = FromUtf8<S>(*form);
  return S_OK;
}

template <class S>
HRESULT PavoURLServices<S>::EncodeFetchAnswer(const std::vector<PelMedia<S>>& medias,
                                              const std::vector<FetchObject<S>>& objects, S& answer) {
  json tickets = json::array();
  for (const PelMedia<S>& media : medias) {
    const std::string key = Utf8(media.key);
    const std::string ticket = Utf8(media.ticket);
    // Applies the decoder's own rule, so an entry that DecodeTicket would refuse isn't written.
    if (!ValidMedia(key, ticket)) return E_INVALIDARG;
    tickets.push_back({{"key", key}, {"ticket", ticket}});
  }
  json missing = json::array();
  for (const FetchObject<S>& object : objects) {
    // Checked on the UTF-8 form, as the decoder measures it.
    if (Utf8(object.correlationId).size() > kMaxCorrelationId ||
        Utf8(object.emptyReason).size() > kMaxEmptyReason)
      return E_INVALIDARG;
    missing.push_back(EncodeObject(object));
  }
  const json root = {
      {"version", kFormatVersion}, {"tickets", std::move(tickets)}, {"missing", std::move(missing)}};
  answer = FromUtf8<S>(Dump(root));
  return S_OK;
}

// The template bodies are in this source file, so callers can link only against the string types
// instantiated here. Another type would need its own line and a matching Utf8 overload.
template class PavoURLServices<KorUnicodeString>;
template class PavoURLServices<std::string>;
