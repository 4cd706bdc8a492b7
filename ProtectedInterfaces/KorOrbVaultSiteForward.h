// Forward declarations of the value types that the vault-site interfaces pass by reference or pointer,
// so that an interface header stays light; code that calls or implements an operation includes the
// value type's own header.
#pragma once

class KorOrbUrl;
class KorOrbUnicodeStringHashtable;
class KorOrbURLConnection;
class KorOrbTransaction;
class KorOrbStreamSizes;
struct KorMD5;
class KorListPtrKorOrbUrl;
class KorListValKorOrbReport;
class KorOrbMassiveCopyStatus;
class KorOrbObserver;
class KorUuid;
class KorUnicodeString;
class KorILockBytes2;
class KorIOrbMassiveCopy;
class KorIOrbMassiveSend;
class KorIOrbMassiveCopyAsync;
