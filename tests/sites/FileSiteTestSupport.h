// Shared pieces of the vault-site tests: a site made by class name and started with properties, the
// URL of a file of the test's folder, and a few file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrl.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorDictionary.h"
#include "tests/support/KorTestTempFolder.h"

namespace sitetest {

// A component of `className` started with `properties` (and "System.Name" = `name`).
inline KorArkSR<KorIOrbSoftComponent> StartSite(
    const char* className, std::vector<std::pair<std::string, std::string>> properties = {},
    HRESULT* initResult = nullptr) {
  KorArkSR<KorIOrbSoftComponent> component;
  EXPECT_EQ(KorCreateClassInstance(className, nullptr, 0, IID_KorIOrbSoftComponent, component.PutVoid()),
            S_OK)
      << className;
  if (!component) return component;
  KorOrbUnicodeStringHashtable table(KorUnicodeString("initParam"), 10);
  table.PutString(KorUnicodeString("System.Name"), KorUnicodeString(className));
  for (const auto& p : properties) table.PutString(KorUnicodeString(p.first), KorUnicodeString(p.second));
  KorArkSR<KorIOrbSoftComponentLifeCycle> life;
  EXPECT_EQ(component->QueryInterface(IID_KorIOrbSoftComponentLifeCycle, life.PutVoid()), S_OK);
  const HRESULT hr = life ? life->Init(table) : E_NOINTERFACE;
  if (initResult != nullptr) {
    *initResult = hr;
  } else {
    EXPECT_EQ(hr, S_OK) << className;
  }
  return component;
}

// The interface `I` of `component` (null when it does not answer).
template <class I>
KorArkSR<I> As(const KorArkSR<KorIOrbSoftComponent>& component, const IID& iid) {
  KorArkSR<I> out;
  if (component) component->QueryInterface(iid, out.PutVoid());
  return out;
}

// The real path of a folder (so that URLs and paths compare alike whatever TMPDIR is).
inline std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : path;
}

// The URL of `protocol` for the absolute path (folders need not exist).
inline KorOrbUrl UrlOf(const std::string& path, const char* protocol = "file") {
  KorOrbUrl url;
  EXPECT_EQ(KorOrbUrlUtils::CreateUrlFromPath(KorUnicodeString(path), KorUnicodeString(protocol), url), S_OK)
      << path;
  return url;
}

inline bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Bytes of `size` with a pattern that differs per seed.
inline std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace sitetest
