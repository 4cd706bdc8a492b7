/*
 * Provides path helpers that delegate to KorArkFilePath, and a folder reader that takes the names
 * from ListFolder, drops those Selected refuses, then uses Stat to keep the wanted types. The
 * filter and mode set beforehand apply to each Read, and entries keep the order ListFolder gave.
 */
#include "platform/KorArk/KorArkFS.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"

namespace KorArkFS {

namespace {
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The size test must come first, because this form of std::equal would read past the end of a
  // shorter b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}
}  // namespace

KorArkFilePath Combine(const KorArkFilePath& folder, const KorArkUTF8String& name) {
  return folder.Combine(name);
}

KorArkFilePath GetPathPart(const KorArkFilePath& path, int part) {
  switch (part) {
    case kPathPartName:
      return KorArkFilePath(path.GetName());
    case kPathPartExtension:
      return KorArkFilePath(path.GetExtension());
    case kPathPartFolder:
      return path.GetFolder();
    default:
      return KorArkFilePath();
  }
}

DirectoryReader::DirectoryReader(const KorArkFilePath& folder, int mode) : folder_(folder), mode_(mode) {
  // A mode without a type bit would list nothing, so both are added: 4 becomes 7.
  if ((mode_ & (kFiles | kFolders)) == 0) mode_ |= kFiles | kFolders;
}

void DirectoryReader::SelectExtension(const KorArkUTF8String& extension, int caseSensitive) {
  extension_ = extension.str();
  caseSensitive_ = caseSensitive != 0;
}

bool DirectoryReader::Selected(const std::string& name) const {
  if (extension_.empty()) return true;
  std::string extension = KorArkFilePath(name).GetExtension().str();
  return caseSensitive_ ? extension == extension_ : EqualIgnoringAsciiCase(extension, extension_);
}

HRESULT DirectoryReader::Read(std::vector<KorArkFilePath>* entries) const {
  entries->clear();
  if (folder_.IsEmpty()) return E_INVALIDARG;
  std::vector<std::string> all;
  if (KorOs::ListFolder(folder_.c_str(), all) != 0) return KorHResultFromLastErrno();
  std::vector<std::string> names;
  for (std::string& name : all) {
    if (!Selected(name)) continue;
    struct stat st {};
    // The name is joined to the folder because a bare name would be looked up in the working
    // directory.
    if (KorOs::Stat(folder_.Combine(name).c_str(), &st) != 0) continue;  // vanished or dangling link
    // Entries that are neither folders nor regular files, such as sockets, are dropped in every
    // mode.
    bool wanted =
        S_ISDIR(st.st_mode) ? (mode_ & kFolders) != 0 : S_ISREG(st.st_mode) && (mode_ & kFiles) != 0;
    if (wanted) names.push_back(std::move(name));
  }
  for (const std::string& name : names)
    entries->push_back((mode_ & kFullPaths) ? folder_.Combine(name) : KorArkFilePath(name));
  return S_OK;
}

}  // namespace KorArkFS
