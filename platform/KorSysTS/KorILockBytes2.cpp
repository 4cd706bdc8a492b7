/*
 * Defines the two identifiers that byte streams answer in QueryInterface.
 */
#include "platform/KorSysTS/KorILockBytes2.h"

const IID IID_KorILockBytes2 = KorGuid("5a4c8e11-3f0b-4d6e-9a57-2c1b8f4e6d02");
const IID IID_KorILockBytes = KorGuid("0000000a-0000-0000-c000-000000000046");
