// Texts for the logs that leave out the secrets URLs may carry. Access keys and download tickets ride
// in the query part of an address (and sometimes in its user information); a log line names the
// address without them. Pure functions: any thread.
//
// Which URLs lose what in a log line (KorOrbUrlForLog): only those that can carry a secret, so that
// every other URL keeps its text form to the byte in the library's messages:
//   - "pavo" URLs, whose identifier is the HTTP(S) address of a remote object with its access key:
//     "pavo://" site "/" and the address without its user information, query or fragment; the URL's
//     search part is left out ("pavo:///https://u:p@h/o/1?key=K" gives "pavo:///https://h/o/1");
//   - "http" and "https" URLs (download tickets, addresses whose site does not name "pavo"): their
//     text form without user information, query or fragment ("https://h/o?t=T" gives "https://h/o");
//   - any other URL ("file", "pel", "s3", "cache", ...): its text form, KorOrbUrl::ToUnicodeString.
// Protocols are compared without regard to case.
#pragma once

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

// `url` as a log line names it (see above).
KOR_ORB_API KorUnicodeString KorOrbUrlForLog(const KorOrbUrl& url);

// `address` without its user information ("user:pw@" after "://"), query ("?...") and fragment
// ("#..."): "https://u:p@h/o/1?key=K" gives "https://h/o/1". A text without "://" keeps everything
// before its first "?" or "#".
KOR_ORB_API KorUnicodeString KorOrbAddressForLog(const KorUnicodeString& address);

// Free text (an answer of a remote service, for example) with every query part removed: from each "?"
// up to the next quote ('"' or '\''), white space, '<' or '>' (exclusive). The result holds at most
// `maxChars` code units of it, followed by "..." when it was cut.
KOR_ORB_API KorUnicodeString KorOrbTextWithoutQueries(const KorUnicodeString& text, int maxChars = 4096);
