/*
 * Defines the virtual destructor out of line, so the class's virtual table is emitted here.
 */
#include "OrbUtils/KorOrbMassiveCopyStatus.h"

KorOrbMassiveCopyStatus::~KorOrbMassiveCopyStatus() = default;
