// The simple entry point of KorOrbSystem: streams named by URL or path text, values back, and an
// orb::Error with the code, its name and a sentence when something fails. Each operation calls the
// facades (KorOrbUrlAndStreamManager) and adds no behaviour of its own.
//
//   orb::Location            URL or path text; PathToUrl, UrlToPath       OrbStreamConsumer/OrbLocation.h
//   orb::Result<T>, Error    a value or why there is none                 OrbResult.h, OrbError.h
//   orb::Stream, ReadAll, WriteAll, Append                                OrbStream.h
//   orb::Copy, CopyMany      with progress and per-item errors            OrbCopy.h
//   orb::Exists, Size, Md5Hex                                             OrbStreamInfo.h
//   orb::Remove                                                           OrbRemove.h
#pragma once

#include "OrbStreamConsumer/OrbCopy.h"
#include "OrbStreamConsumer/OrbError.h"
#include "OrbStreamConsumer/OrbLocation.h"
#include "OrbStreamConsumer/OrbRemove.h"
#include "OrbStreamConsumer/OrbResult.h"
#include "OrbStreamConsumer/OrbStream.h"
#include "OrbStreamConsumer/OrbStreamInfo.h"
