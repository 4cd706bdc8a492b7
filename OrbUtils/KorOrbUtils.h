// KorOrbUtils: process-wide diagnostic services and path services, all static.
//
// Path services: resolving and expanding a path, removing the long-path prefix, the platform file path of
// a URL, link resolution and file deletion. No state: they may run on any thread.
//
// Capture of transferred streams. When "NetRecordCapture" (or "NetRecordCaptureWithStreams") names an
// existing folder, the first dump makes a run directory in it, once per process:
//   <root>/2024-03-05_14h07m09s_/               the run directory ("RUX_ASYNC_TRACE_DIR" is set to it)
//   <run>/0003_NRecordCheckoutProcessor.plmql   an empty request trace file per dump
//   <run>/0003_NRecordCheckoutProcessor/        the stream directory of that dump
// and, with "NetRecordCaptureWithStreams", each dump copies the destination streams of a massive copy
// into its stream directory, with the mapping file "orburlmapping.txt": for each pair, the source URL's
// text then the captured file's URL text, one per line. 0003 is the trace counter, which numbers the
// dumps (and other modules' request traces) and can be frozen for replay comparisons.
//
// Capture is diagnostic: its messages go to standard output, a dump never fails its caller's copy, and
// nothing is written outside the run directory (a destination whose file name is empty, "." or "..",
// already taken in the dump or the mapping file's, is captured under a generated name
// "<n>.streamGenerated"). The run directory is kept as an absolute path, also for a relative root. The
// capture state is shared by the whole process and guarded by one lock, so dumps and counter calls may come
// from any thread.
#pragma once

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkFilePath.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorOrbUtils {
 public:
  // ---- Capture settings
  // The capture settings of the process, read from the environment on first use (thread-safe) and never
  // changed afterwards.
  static const KorOrbUtils& s();

  KorOrbUtils(const KorOrbUtils& other) = default;
  KorOrbUtils(KorOrbUtils&& other) noexcept = default;
  KorOrbUtils& operator=(const KorOrbUtils& other) = default;
  KorOrbUtils& operator=(KorOrbUtils&& other) noexcept = default;

  // The capture root ("NetRecordCapture", or "NetRecordCaptureWithStreams" when that is set); empty
  // when capture is off.
  const KorUnicodeString& CaptureRoot() const { return m_captureRoot; }
  unsigned char IsCaptureOn() const { return m_captureOn; }
  // "NetRecordCaptureWithStreams"; empty when streams are not captured.
  const KorUnicodeString& StreamsRoot() const { return m_streamsRoot; }
  unsigned char IsStreamCaptureOn() const { return m_streamsOn; }
  // A configured root that did not exist (capture is then off).
  const KorUnicodeString& RejectedRoot() const { return m_rejectedRoot; }

  // ---- Run directory
  // Makes `path` the run directory when it exists (after creating it, one level, when `create` is set):
  // S_OK, and any later build is skipped. The creation's failure; E_FAIL when the path does not exist.
  static HRESULT SetNewDirectoryPath(const KorUnicodeString& path, unsigned char create);
  // The run directory, built on demand; empty when it cannot be built.
  static KorUnicodeString GetNewDirectoryPath();
  // `path` is emptied, then receives the run directory. The build's result; E_FAIL when there is none.
  static HRESULT GetNewDirectoryPath(KorUnicodeString& path);
  // 1 when a run directory is known, building it first (IsNewDirectoryPathFilled) or not.
  static unsigned char IsNewDirectoryPathFilled();
  static unsigned char IsNewDirectoryPathSet();
  static unsigned char _IsNewDirectoryPathSet(bool build);
  // Builds the run directory on the first call (capture root + "/" + local time "%Y-%m-%d_%Hh%Mm%Ss" +
  // "_") and sets "RUX_ASYNC_TRACE_DIR" to it; every call answers the first call's result (E_FAIL when
  // capture is off or the folder cannot be made: not retried).
  static HRESULT _BuildDirectoryPath();

  // ---- Trace counter (starts at 0; grows only when asked and not frozen)
  // The counter after an optional increment, as StreamCounter writes it; `value` receives the counter.
  static KorUnicodeString GetTraceCounter(unsigned char increment);
  static KorUnicodeString GetTraceCounter(unsigned char increment, unsigned int& value);
  static unsigned int GetTraceCounterAsUInt32(unsigned char increment);
  // `n` zero-padded to 4 digits below 9999 ("0007", "9998"), plainly from 9999 on ("9999", "12345").
  static KorUnicodeString StreamCounter(unsigned int n);
  // Freezes / resumes the increments; both answer the current counter text.
  static KorUnicodeString StopIncrementForCompare();
  static KorUnicodeString ResumeIncrementForCompare();
  // "_PLMQL_REPLAY_FOR_COMPARE" while frozen, else "".
  static KorUnicodeString GetTraceNameSuffix();

  // ---- Dumps
  // Captures a massive copy's destinations (see above) under the processor "NRecordCheckoutProcessor"
  // when `checkout` is set, else "NRecordCheckinProcessor". Always S_OK. REQUIRES: call it after the
  // copy, so that the destinations hold what was copied.
  static HRESULT DumpUrlsAndStreams(const KorArkArray<KorOrbUrl>& sources,
                                    const KorArkArray<KorOrbUrl>& destinations, unsigned char checkout);
  static HRESULT DumpUrlsAndStreams(const KorListPtrKorOrbUrl& sources,
                                    const KorListPtrKorOrbUrl& destinations, unsigned char checkout);
  // Makes the next numbered request trace file and stream directory of the run for `processorName` (a
  // name without "/"; E_INVALIDARG otherwise, nothing made), `directory` being set to the latter before
  // they are made. S_OK when streams are captured; S_FALSE when there is nothing to capture (`directory`
  // unchanged when capture is off); the failure of making the file or the folder (said on standard
  // output).
  static HRESULT getStreamDirectory(KorUnicodeString& processorName, KorUnicodeString& directory);
  // Copies (when `copy` is set) each destination into the dump directory and writes the mapping file.
  // E_INVALIDARG for arrays of different sizes or a mapping file that cannot be written; S_OK for none.
  static HRESULT _dumpURLMAndStreams(const KorArkArray<KorOrbUrl>& sources,
                                     const KorArkArray<KorOrbUrl>& destinations, unsigned char copy);
  // Appends to `names` the URL text of each destination's captured file, copying the stream when `copy`
  // is set; stops at the first failure and answers it (E_FAIL for a failed copy).
  static HRESULT _dumpStreams(const KorArkArray<KorOrbUrl>& sources,
                              const KorArkArray<KorOrbUrl>& destinations, KorListValKorUnicodeString& names,
                              unsigned char copy);
  // The text after the last backslash of `path`: S_OK; E_FAIL (`name` unchanged, the reason written to
  // standard output) when there is no backslash or the name is empty, "." or "..".
  static HRESULT _getFileName(KorUnicodeString& path, KorUnicodeString& name);
  // The dump directory, and the mapping file path (directory + "/" + name).
  static void InitCaptureSrv(KorUnicodeString& dumpDirectory, KorUnicodeString& mappingFileName);
  static void setStreamDumpDir(KorUnicodeString& dumpDirectory);
  static void setMappingFile(KorUnicodeString& mappingFile);

  // ---- Path services
  // Paths this long (in characters) or longer keep their long-path prefix in FilterLongPath.
  static constexpr int kLongPathLength = 259;

  // Resolves *path (KorGetRealPath) and expands the environment references in the result
  // (KorExpandString). Answers the resolution's failure (*path unchanged), else the expansion's result.
  // A successful resolution that yields no path answers S_OK with *path unchanged. A null path answers
  // the resolution's E_INVALIDARG.
  static HRESULT ExpandPath(KorUnicodeString* path);

  // Removes every long-path prefix \\?\ from `path`, unless the result is kLongPathLength characters or
  // longer: such a path keeps its text as given.
  static void FilterLongPath(KorUnicodeString& path);

  // `out` receives the native path of `url` for the running system's operating-system code
  // (KorOrbUrlUtils::FromUrlToNativeFilePath), long-path prefix filtered, as UTF-8. Answers E_INVALIDARG
  // for an unset URL, otherwise the conversion's result; `out` is untouched on failure.
  static HRESULT FromUrlToPath(const KorOrbUrl& url, KorArkFilePath& out);

  // KorGetRealPath of `path`: the platform's failure code, or S_OK for every success. *realPath as the
  // platform leaves it; the caller deletes it. REQUIRES: realPath != nullptr.
  static HRESULT GetRealPathLnk(const KorUnicodeString* path, KorUnicodeString** realPath, void** reserved);

  // Deletes the file (or link) at `path`: 0 when deleted, -1 otherwise.
  static int DeleteHardLink(const KorUnicodeString& path);

 private:
  KorOrbUtils() = default;

  KorUnicodeString m_captureRoot;
  unsigned char m_captureOn = 0;
  KorUnicodeString m_streamsRoot;
  unsigned char m_streamsOn = 0;
  KorUnicodeString m_rejectedRoot;
};
