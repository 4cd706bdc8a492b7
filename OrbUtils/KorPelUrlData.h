// KorPelUrlData: the description of an object on a file collaboration server, as the server hands it
// out: five identifier elements, the server (site) and the text that follows the identifier list.
// KorOrbUrlExposedServices::CreatePelUrlFromData turns it into the object's "pel" URL.
//
// A plain record: every field is empty after default construction; copies and moves take all seven.
// Note the storage order: the third element of the identifier list is stored before the second.
#pragma once

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorPelUrlData {
 public:
  KorPelUrlData() = default;
  KorPelUrlData(const KorPelUrlData&) = default;
  KorPelUrlData(KorPelUrlData&&) = default;
  KorPelUrlData& operator=(const KorPelUrlData&) = default;
  KorPelUrlData& operator=(KorPelUrlData&&) = default;
  ~KorPelUrlData() = default;

  KorUnicodeString PlmIdPart1;  // first element of the identifier list
  KorUnicodeString PlmIdPart3;  // third element of the identifier list
  KorUnicodeString PlmIdPart2;  // second element of the identifier list
  KorUnicodeString PlmIdPart4;  // fourth element of the identifier list
  KorUnicodeString PlmIdPart5;  // fifth element of the identifier list
  KorUnicodeString Site;        // the server, the URL's site
  KorUnicodeString Tail;        // the text after the identifier list
};
