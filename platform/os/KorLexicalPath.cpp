/*
 * Normalises paths as text, in one pass that builds the result component by component and cuts it
 * back at "..". KorAbsolutePath puts the current folder in front of a relative path and then runs
 * the same pass.
 */
#include "platform/os/KorLexicalPath.h"

#include "platform/os/KorPosix.h"

std::string KorLexicalNormalPath(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::string out;
  out.reserve(path.size() + 1);
  if (absolute) out.push_back('/');
  const std::size_t base = out.size();  // the first component starts here
  std::size_t kept = 0;                 // components in `out` that a ".." may take away
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (kept > 0) {  // drop the last component and the '/' before it
        const std::size_t slash = out.rfind('/');
        // With "/a/.." the slash found is the root itself, before base, so the cut stops at base
        // and leaves "/". With "../a/.." the cut leaves "..", which was never counted in kept and
        // so cannot be removed.
        out.resize(slash == std::string::npos || slash < base ? base : slash);
        --kept;
        continue;
      }
      if (absolute) continue;  // nothing above "/"
    } else {
      ++kept;
    }
    if (out.size() > base) out.push_back('/');
    out.append(part);
  }
  if (out.empty() && !path.empty()) out.push_back('.');
  return out;
}

std::string KorAbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return KorLexicalNormalPath(path);
  std::string joined;
  if (!KorOs::CurrentFolder(joined)) return KorLexicalNormalPath(path);
  joined.push_back('/');
  joined.append(path);
  return KorLexicalNormalPath(joined);
}
