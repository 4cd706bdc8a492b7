#include "tests/support/KorAccessRefusal.h"

#include <cerrno>
#include <mutex>
#include <utility>

namespace {

struct Refusal {
  std::mutex mutex;
  std::string path;
  int modes = 0;
};

Refusal& TheRefusal() {
  static Refusal refusal;
  return refusal;
}

int RefusingAccess(const char* path, int mode) {
  Refusal& refusal = TheRefusal();
  {
    std::lock_guard<std::mutex> lock(refusal.mutex);
    if (path != nullptr && refusal.path == path && (mode & refusal.modes) != 0) {
      errno = EACCES;
      return -1;
    }
  }
  return KorSysCallDefaults().access(path, mode);
}

}  // namespace

KorAccessRefusal::KorAccessRefusal(std::string path, int refusedModes) {
  Refusal& refusal = TheRefusal();
  {
    std::lock_guard<std::mutex> lock(refusal.mutex);
    refusal.path = std::move(path);
    refusal.modes = refusedModes;
  }
  calls_.Table().access = RefusingAccess;
}

KorAccessRefusal::~KorAccessRefusal() {
  Refuse(0);
}

void KorAccessRefusal::Refuse(int refusedModes) {
  Refusal& refusal = TheRefusal();
  std::lock_guard<std::mutex> lock(refusal.mutex);
  refusal.modes = refusedModes;
}
