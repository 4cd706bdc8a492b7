/*
 * Resolves a path by joining its leaf to the real path of its parent, so that siblings in a row
 * share one parent lookup. GetRealPath keeps the last parent in parent_ and resolvedParent_, which
 * change only together. Whatever this shortcut can't settle goes to Resolve, which asks
 * KorGetRealPath.
 */
#include "platform/sysbase0/KorRealPathCache.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorFileServices.h"

HRESULT KorRealPathCache::Resolve(const KorUnicodeString& path, KorUnicodeString& real) {
  KorUnicodeString* resolved = nullptr;
  const HRESULT hr = KorGetRealPath(&path, &resolved);
  std::unique_ptr<KorUnicodeString> owned(resolved);
  if (owned) real = std::move(*owned);
  return hr;
}

HRESULT KorRealPathCache::GetRealPath(const KorUnicodeString& path, KorUnicodeString& real) {
  std::string native;
  if (path.IsEmpty() || !path.ToNative(native)) return E_INVALIDARG;
  const std::size_t slash = native.rfind('/');
  if (native[0] != '/' || slash == std::string::npos) return Resolve(path, real);
  const std::string_view leaf = std::string_view(native).substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return Resolve(path, real);

  // For "/a/b" the parent is "/a"; for "/a" the slash is at 0 and the parent is "/", not an empty
  // text.
  const std::string_view parent = std::string_view(native).substr(0, slash == 0 ? 1 : slash);
  if (parent_.empty() || parent != parent_) {
    std::string resolved;
    if (!KorOs::RealPath(std::string(parent).c_str(), resolved)) return Resolve(path, real);
    // Stored only after success, so a parent that fails to resolve leaves the earlier pair valid.
    parent_.assign(parent);
    resolvedParent_ = std::move(resolved);
  }

  std::string joined = resolvedParent_;
  // A resolved parent of "/" already ends in a slash.
  if (joined.back() != '/') joined += '/';
  joined.append(leaf);
  struct stat info;
  if (KorOs::LStat(joined.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) return Resolve(path, real);
    real = KorUnicodeString(joined);
    return S_OK;
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    real = path;
    return S_FALSE;
  }
  return Resolve(path, real);
}
