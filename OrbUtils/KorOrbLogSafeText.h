// Texts for the logs that leave out the secrets URLs may carry. Access keys and download tickets ride
// in the query part of an address (and sometimes in its user information); a log line names the
// address without them. Pure functions: any thread.
#pragma once

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

// `address` without its user information ("user:pw@" after "://"), query ("?...") and fragment
// ("#..."): "https://u:p@h/o/1?key=K" gives "https://h/o/1". A text without "://" keeps everything
// before its first "?" or "#".
KOR_ORB_API KorUnicodeString KorOrbAddressForLog(const KorUnicodeString& address);

// Free text (an answer of a remote service, for example) with every query part removed: from each "?"
// up to the next quote ('"' or '\''), white space, '<' or '>' (exclusive). The result holds at most
// `maxChars` code units of it, followed by "..." when it was cut.
KOR_ORB_API KorUnicodeString KorOrbTextWithoutQueries(const KorUnicodeString& text, int maxChars = 4096);
