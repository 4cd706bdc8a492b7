// File descriptions: the behaviours a description may have (FD::FileDescriptionBehavior) and what
// reading one gives the library (FileDescriptionData: the owner and the pointed URL). See
// KorOrbFileDescriptionServices for the operations.
#pragma once

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkSharable.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorUuid.h"

namespace FD {

// What a description does with the data it points to; the letter is the one stored in the file.
enum FileDescriptionBehavior : int {
  // 'm': at creation the pointed stream is copied into the managed directory and the description points
  // to the copy, which deleting the description may delete too.
  FileDescriptionManaged = 1,
  // 'i' and 'u': the description points to the URL given, as it is.
  FileDescriptionInPlace = 2,
  FileDescriptionUnmanaged = 3,
};

}  // namespace FD

// The owner and pointed URL of a description. Reference counted (handed out through
// KorArkSR<FileDescriptionData>); a value that does not change once made, so it may be shared between
// threads.
class KOR_ORB_API FileDescriptionData : public KorArkSharable {
 public:
  // The null owner and an unset URL.
  FileDescriptionData() = default;
  FileDescriptionData(const FileDescriptionData& other);
  FileDescriptionData(const KorUuid& owner, const KorOrbUrl& url);
  ~FileDescriptionData() override;

  KorUuid GetLocalOwner() const { return owner_; }
  KorOrbUrl GetLocalUrl() const { return url_; }

 private:
  KorUuid owner_;
  KorOrbUrl url_;
};
