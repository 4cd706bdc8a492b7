// Removing a stream: its vault site releases the URL (KorOrbUrlAndStreamManager::ReleaseURL; a file site
// deletes the file).
//
//   orb::Result<bool> removed = orb::Remove("old.txt");   // false: there was nothing to remove
#pragma once

#include "OrbStreamConsumer/OrbLocation.h"
#include "OrbStreamConsumer/OrbResult.h"
#include "platform/sysbase0/KorOrbExport.h"

namespace orb {

// True when the stream was removed, false when there was none (the site answers S_FALSE); an error for
// any failure (a folder, for a file site: it is no stream).
KOR_ORB_API Result<bool> Remove(const Location& where);

}  // namespace orb
