// What the abend mechanism would write now: the registered traces' texts as KorAbendInfo::WriteRegistered
// produces them, read back from a temporary file.
#pragma once

#include <string>

std::string KorWrittenAbendTexts();
