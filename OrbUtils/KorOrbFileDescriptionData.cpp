/*
 * Supplies the out-of-line constructors and destructor of the owner and URL pair, where copying
 * takes over both fields.
 */
#include "OrbUtils/KorOrbFileDescriptionData.h"

FileDescriptionData::FileDescriptionData(const FileDescriptionData& other)
    : KorArkSharable(other), owner_(other.owner_), url_(other.url_) {}

FileDescriptionData::FileDescriptionData(const KorUuid& owner, const KorOrbUrl& url)
    : owner_(owner), url_(url) {}

FileDescriptionData::~FileDescriptionData() = default;
