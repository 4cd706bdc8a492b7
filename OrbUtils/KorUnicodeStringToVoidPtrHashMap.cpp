// The string-to-pointer map's code lives in the library.
#include "OrbUtils/KorUnicodeStringToVoidPtrHashMap.h"

template class KorSysTSHashMap<KorUnicodeStringToVoidPtrTraits>;
