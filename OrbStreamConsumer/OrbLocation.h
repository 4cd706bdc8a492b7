// orb::Location: where a stream is, as the caller writes it: a URL ("file:///tmp/a.txt",
// "pel://site1/a/b.txt") or a native path ("a.txt", "/tmp/a.txt", relative to the current folder). Every
// operation of the simple entry point takes one, so each accepts URL or path text alike. Also the two
// conversions between native paths and "file" URLs.
//
//   orb::Result<std::string> url = orb::PathToUrl("notes/a.txt");   // "file:///home/me/notes/a.txt"
//   orb::Result<std::string> path = orb::UrlToPath(*url);           // "/home/me/notes/a.txt"
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "OrbStreamConsumer/OrbResult.h"
#include "OrbUtils/KorOrbUrl.h"
#include "platform/sysbase0/KorOrbExport.h"

namespace orb {

class KOR_ORB_API Location {
 public:
  // Text written "scheme://..." (a letter, then letters, digits, "+", "-", "." or "_", then "://") is a
  // URL; any other text is a native path.
  Location(const char* text);         // NOLINT: implicit on purpose
  Location(const std::string& text);  // NOLINT
  Location(std::string_view text);    // NOLINT
  // Always a native path, whatever it looks like.
  Location(const std::filesystem::path& path);  // NOLINT
  // A URL value.
  Location(const KorOrbUrl& url);  // NOLINT

  // The text as the caller wrote it (a URL value's text form).
  const std::string& text() const { return text_; }
  // True when the location is written as a URL.
  bool IsUrl() const { return isUrl_; }

  // The URL of the location. A URL text is parsed (E_INVALIDARG when it is no URL). A native path is made
  // absolute from the current folder and normalised, then turned into its "file" URL
  // (KorOrbUrlUtils::FromNativeFilePathToUrl; a path holding a backslash, an ordinary character of a file
  // name here, gives the URL of that very file).
  Result<KorOrbUrl> ToUrl() const;

 private:
  std::string text_;
  bool isUrl_ = false;
  KorOrbUrl url_;  // set for a URL value
};

// The text of the "file" URL of a native path (Location(path).ToUrl() for a path).
KOR_ORB_API Result<std::string> PathToUrl(std::string_view path);

// The native path of the stream of a URL whose vault site gives file access
// (KorOrbUrlAndStreamManager::SupportFileAccess, then KorOrbUrlUtils::FromUrlToNativeFilePath);
// E_INVALIDARG for a text that is no URL or a URL whose site gives no file access.
KOR_ORB_API Result<std::string> UrlToPath(std::string_view url);

}  // namespace orb
