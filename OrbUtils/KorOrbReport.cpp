/*
 * Compares the flag bytes first, so reports with different flags never reach the text comparisons.
 */
#include "OrbUtils/KorOrbReport.h"

bool KorOrbReport::operator==(const KorOrbReport& other) const {
  return Flag == other.Flag && _streamPath.Compare(other._streamPath) != 0 &&
         SecondText.Compare(other.SecondText) != 0;
}
