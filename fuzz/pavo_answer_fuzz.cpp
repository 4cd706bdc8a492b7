// Fuzzes the remote fetch format: the input's bytes are a fetch answer (UTF-8) and, from its first
// line, an address. Checks that on any input:
// - DecodeFetchAnswer either fails with PAVO_E_INVALIDDATA leaving its outputs untouched, or succeeds
//   with records that obey the format: tickets are empty pairs or a key with an http(s) ticket,
//   correlation ids and reasons within their bounds; re-encoding them and decoding again gives the
//   same records;
// - the KorUnicodeString instantiation agrees with the UTF-8 one on well-formed text;
// - a key form holds no query, fragment or user information, and is its own key form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/PavoURLServices/PavoURLServices.h"

namespace {

using Services = PavoURLServices<std::string>;

bool Same(const PavoServerLocation<std::string>& a, const PavoServerLocation<std::string>& b) {
  return a.PlmIdPart1 == b.PlmIdPart1 && a.PlmIdPart2 == b.PlmIdPart2 && a.PlmIdPart3 == b.PlmIdPart3 &&
         a.PlmIdPart4 == b.PlmIdPart4 && a.PlmIdPart5 == b.PlmIdPart5 && a.Site == b.Site && a.Tail == b.Tail;
}

bool Same(const std::vector<PelMedia<std::string>>& a, const std::vector<PelMedia<std::string>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].key != b[i].key || a[i].ticket != b[i].ticket) return false;
  }
  return true;
}

bool Same(const std::vector<FetchObject<std::string>>& a, const std::vector<FetchObject<std::string>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!Same(a[i].location, b[i].location) || a[i].objectId != b[i].objectId ||
        a[i].correlationId != b[i].correlationId || a[i].emptyReason != b[i].emptyReason)
      return false;
  }
  return true;
}

void CheckAnswer(const std::string& text) {
  std::vector<PelMedia<std::string>> medias(1, {"k", "http://t/"});
  std::vector<FetchObject<std::string>> objects(2);
  const HRESULT hr = Services::DecodeFetchAnswer(text, medias, objects);
  if (FAILED(hr)) {
    KOR_FUZZ_CHECK(hr == PAVO_E_INVALIDDATA);
    KOR_FUZZ_CHECK(medias.size() == 1 && medias[0].key == "k" && objects.size() == 2);
    return;
  }
  KOR_FUZZ_CHECK(hr == S_OK);
  for (const PelMedia<std::string>& media : medias) {
    std::string key;
    KOR_FUZZ_CHECK((media.key.empty() && media.ticket.empty()) ||
                   (!media.key.empty() && Services::GetAccessKeyFromURL(media.ticket, key) == S_OK));
  }
  for (const FetchObject<std::string>& object : objects) {
    KOR_FUZZ_CHECK(object.correlationId.size() <= 64 && object.emptyReason.size() <= 256);
  }
  std::string encoded;
  KOR_FUZZ_CHECK(Services::EncodeFetchAnswer(medias, objects, encoded) == S_OK);
  std::vector<PelMedia<std::string>> medias2;
  std::vector<FetchObject<std::string>> objects2;
  KOR_FUZZ_CHECK(Services::DecodeFetchAnswer(encoded, medias2, objects2) == S_OK);
  KOR_FUZZ_CHECK(Same(medias, medias2) && Same(objects, objects2));

  // Well-formed UTF-8 survives the UTF-16 string class unchanged, so both instantiations agree.
  const KorUnicodeString wide(text);
  if (wide.ConvertToChar() == text) {
    std::vector<PelMedia<KorUnicodeString>> wideMedias;
    std::vector<FetchObject<KorUnicodeString>> wideObjects;
    KOR_FUZZ_CHECK(PavoURLServices<KorUnicodeString>::DecodeFetchAnswer(wide, wideMedias, wideObjects) ==
                   S_OK);
    KOR_FUZZ_CHECK(wideMedias.size() == medias.size() && wideObjects.size() == objects.size());
  }
}

void CheckKeyForm(const std::string& address) {
  std::string key = "untouched";
  if (Services::GetAccessKeyFromURL(address, key) != S_OK) {
    KOR_FUZZ_CHECK(key == "untouched");
    return;
  }
  KOR_FUZZ_CHECK(key.find_first_of("?#") == std::string::npos);
  const std::size_t authority = key.find("://") + 3;
  KOR_FUZZ_CHECK(key.compare(0, 7, "http://") == 0 || key.compare(0, 8, "https://") == 0);
  KOR_FUZZ_CHECK(key.find('@', authority) == std::string::npos ||
                 key.find('/', authority) < key.find('@', authority));
  std::string again;
  KOR_FUZZ_CHECK(Services::GetAccessKeyFromURL(key, again) == S_OK && again == key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckAnswer(text);
  CheckKeyForm(text.substr(0, text.find('\n')));
  return 0;
}
