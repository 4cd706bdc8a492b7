// KorAccessRefusal: for one scope, the system refuses access(2) of one path for chosen modes (EACCES),
// through the system-call table: permissions that root would pass, so "not readable" and "not
// writable" cases run under any user.
//
//   KorAccessRefusal refusal(folder, W_OK);   // access(folder, W_OK) fails from now on
//   refusal.Refuse(R_OK | W_OK);              // both fail
//   refusal.Refuse(0);                        // nothing refused
//
// Other paths and modes go to the system. At most one alive at a time; the table is restored when it
// ends (REQUIRES as KorSysCallOverride).
#pragma once

#include <string>

#include "tests/support/KorSysFaults.h"

class KorAccessRefusal {
 public:
  KorAccessRefusal(std::string path, int refusedModes);
  ~KorAccessRefusal();
  KorAccessRefusal(const KorAccessRefusal&) = delete;
  KorAccessRefusal& operator=(const KorAccessRefusal&) = delete;

  // From now on, refuses the modes of `refusedModes` (R_OK, W_OK, X_OK bits; F_OK is never refused).
  void Refuse(int refusedModes);

 private:
  KorSysCallOverride calls_;
};
