/*
 * Splits and joins paths by text alone, and sends the questions about access and the deletion to
 * the KorOs calls. The splitting methods start from Trimmed, and GetExtension works on the result
 * of GetName, so trailing slashes do not count in them. An empty path never reaches the system.
 */
#include "platform/KorArk/KorArkFilePath.h"

#include <unistd.h>

#include <string_view>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"

namespace {
// The text without trailing "/" (the root "/" stays).
std::string_view Trimmed(const std::string& path) {
  // The view borrows `path`, which must outlive it. "/a//" gives "/a" and "///" gives "/".
  std::string_view view(path);
  while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
  return view;
}
}  // namespace

KorArkFilePath KorArkFilePath::GetFolder() const {
  std::string_view view = Trimmed(path_.str());
  std::size_t slash = view.rfind('/');
  if (slash == std::string_view::npos) return KorArkFilePath();
  // Cutting at index 0 would give an empty path instead of the root.
  if (slash == 0) return KorArkFilePath("/");
  return KorArkFilePath(std::string(view.substr(0, slash)));
}

KorArkUTF8String KorArkFilePath::GetName() const {
  std::string_view view = Trimmed(path_.str());
  if (view == "/") return KorArkUTF8String();
  std::size_t slash = view.rfind('/');
  return KorArkUTF8String(slash == std::string_view::npos ? view : view.substr(slash + 1));
}

KorArkUTF8String KorArkFilePath::GetExtension() const {
  std::string name = GetName().str();
  std::size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".profile" gives "", "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0) return KorArkUTF8String();
  return KorArkUTF8String(name.substr(dot + 1));
}

KorArkFilePath KorArkFilePath::Combine(const KorArkUTF8String& name) const {
  if (path_.IsEmpty()) return KorArkFilePath(name);
  if (name.IsEmpty()) return *this;
  // Unlike Trimmed, this empties the root, so "/" joined with "b" gives "/b".
  std::string_view folder(path_.str());
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  std::string_view leaf(name.str());
  while (!leaf.empty() && leaf.front() == '/') leaf.remove_prefix(1);
  return KorArkFilePath(std::string(folder) + "/" + std::string(leaf));
}

bool KorArkFilePath::Exists() const {
  return !path_.IsEmpty() && KorOs::Access(path_.c_str(), F_OK) == 0;
}

bool KorArkFilePath::IsWritable() const {
  return !path_.IsEmpty() && KorOs::Access(path_.c_str(), W_OK) == 0;
}

bool KorArkFilePath::IsReadable() const {
  return !path_.IsEmpty() && KorOs::Access(path_.c_str(), R_OK) == 0;
}

HRESULT KorArkFilePath::Delete() const {
  if (path_.IsEmpty()) return E_INVALIDARG;
  if (KorOs::Unlink(path_.c_str()) != 0) return KorHResultFromLastErrno();
  return S_OK;
}
