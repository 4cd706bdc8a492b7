// Fuzzes the expansion of environment references (KorExpandString) and path normalisation (QenSysPath).
//
// The environment is emptied at start and holds only the variables below, so that expansion results
// are known. Checked on every input:
// - the input's code units (byte pairs) as a text: without a name of a set variable it is left exactly as
//   it was (references to unset variables, lone "$" and "%", any other character included);
// - a text assembled from the input out of plain runs and references of each form ($NAME, ${NAME},
//   %NAME%, set or not) expands to the runs and the values (not expanded again) or the unset references
//   as written;
// - a path's normalised text is a fixed point of normalisation, has no empty or "." component, keeps
//   the components and the leading "/", and splits into GetParent and GetName.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/sysbase0/KorFileServices.h"

namespace {

struct Variable {
  const char* name;
  const char* value;  // null: not set
};
// Values hold reference characters: they must come out as they are.
constexpr Variable kVariables[] = {{"KFA", "<a>"},       {"KFB", "$KFA"},  {"KF_C1", "%KFA%${KFB}"},
                                   {"KFD", ""},          {"KFU", nullptr}, {"KF_UNSET", nullptr},
                                   {"KFE", "x y=z/\\."}, {"Kf9", "9"},     {"KFQ", "p=q"}};
// Texts that look like a reference but name no variable: they stay as written.
const std::string kNoReferences[] = {
    std::string("%KFA\0junk%", 10), "%KFQ=p%", "${KFQ=p}", "%KF A%", "${KFA", "$", "%"};

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

void CheckRawText(const std::u16string& units) {
  KorUnicodeString text(units);
  KOR_FUZZ_CHECK(KorExpandString(&text) == S_OK);
  if (units.find(u"KF") == std::u16string::npos && units.find(u"Kf") == std::u16string::npos) {
    KOR_FUZZ_CHECK(text.Units() == units);
  }
}

// Builds a text of pieces and the text its expansion must give.
void CheckAssembledText(FuzzedDataProvider& in) {
  std::string text, expected;
  bool afterDollarName = false;  // a following name character would lengthen the name
  bool ended = false;            // an unset %NAME% may only come last: its closing "%" may open another
  while (in.remaining_bytes() > 0 && !ended) {
    const int kind = in.ConsumeIntegralInRange(0, 4);
    if (kind == 0) {
      std::string run;
      for (char c : in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 8))) {
        c = static_cast<char>(c & 0x7F);
        if (c != '$' && c != '%' && c != '\0') run += c;
      }
      if (afterDollarName && !run.empty() && (IsNameChar(run[0]) || run[0] == '{')) run.insert(0, "/");
      text += run;
      expected += run;
      afterDollarName = afterDollarName && run.empty();
      continue;
    }
    if (kind == 4) {
      const std::string& odd =
          kNoReferences[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNoReferences) - 1)];
      text += odd;
      expected += odd;
      ended = true;
      continue;
    }
    const Variable& v = kVariables[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kVariables) - 1)];
    const std::string name = v.name;
    if (afterDollarName) {
      text += "/";
      expected += "/";
    }
    std::string reference = kind == 1 ? "$" + name : kind == 2 ? "${" + name + "}" : "%" + name + "%";
    text += reference;
    expected += v.value ? std::string(v.value) : reference;
    afterDollarName = kind == 1;
    ended = kind == 3 && !v.value;
  }
  KorUnicodeString expanded(text);
  KOR_FUZZ_CHECK(KorExpandString(&expanded) == S_OK);
  KOR_FUZZ_CHECK(expanded.ConvertToChar() == expected);
}

std::vector<std::u16string> Components(const std::u16string& text) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = std::min(text.find(u'/', start), text.size());
    std::u16string part = text.substr(start, slash - start);
    if (!part.empty() && part != u".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

void CheckPath(const std::u16string& units) {
  const QenSysPath path{KorUnicodeString(units)};
  const bool valid = !units.empty() && units.find(u'\0') == std::u16string::npos;
  KOR_FUZZ_CHECK(path.IsValid() == valid);
  KorUnicodeString normal("not set");
  const HRESULT hr = path.GetAsString(normal);
  if (!valid) {
    KOR_FUZZ_CHECK(hr == E_INVALIDARG && normal.IsEmpty() && path.GetParent().GetRawString().IsEmpty());
    return;
  }
  KOR_FUZZ_CHECK(hr == S_OK && !normal.IsEmpty());
  const std::u16string& n = normal.Units();
  KOR_FUZZ_CHECK(QenSysPath(normal).GetAsString() == normal);
  KOR_FUZZ_CHECK(n.find(u"//") == std::u16string::npos);
  KOR_FUZZ_CHECK(n == u"/" || n.back() != u'/');
  KOR_FUZZ_CHECK((n[0] == u'/') == (units[0] == u'/') && path.IsRelative() == (units[0] != u'/'));
  // The components are kept (lone surrogates become U+FFFD in the text form).
  const std::u16string repaired = KorUnicodeString(KorUnicodeString(units).ConvertToChar()).Units();
  const std::vector<std::u16string> parts = Components(repaired);
  KOR_FUZZ_CHECK(Components(n) == parts);
  if (parts.empty()) {
    KOR_FUZZ_CHECK(n == u"/" || n == u".");
    KOR_FUZZ_CHECK(path.GetName().IsEmpty());
    return;
  }
  KOR_FUZZ_CHECK(path.GetName().Units() == parts.back());
  if (parts.back() == u"..") return;
  const std::u16string parent = path.GetParent().GetRawString().Units();
  const std::u16string joined = parent == u"."   ? parts.back()
                                : parent == u"/" ? u"/" + parts.back()
                                                 : parent + u"/" + parts.back();
  KOR_FUZZ_CHECK(joined == n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clearenv();
  for (const Variable& v : kVariables) {
    if (v.value) setenv(v.name, v.value, 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  CheckRawText(units);
  // The bytes one per code unit, so that short ASCII texts are tried as well.
  const std::u16string narrow(data, data + size);
  CheckRawText(narrow);
  CheckPath(units);
  CheckPath(narrow);
  FuzzedDataProvider in(data, size);
  CheckAssembledText(in);
  return 0;
}
