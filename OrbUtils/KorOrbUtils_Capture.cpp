// KorOrbUtils: capture settings, run directory, trace counter and dumps of transferred streams.
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbLogSafeText.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "OrbUtils/KorOrbUtils.h"
#include "OrbUtils/OrbConversions.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/os/KorAtomicFile.h"
#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorFileServices.h"
#include "platform/sysbase0/KorRealPathCache.h"
#include "platform/sysbase0/KorTime.h"

namespace {

const char kCheckoutProcessor[] = "NRecordCheckoutProcessor";
const char kCheckinProcessor[] = "NRecordCheckinProcessor";
const char kMappingFileName[] = "orburlmapping.txt";
const char kReplaySuffix[] = "_PLMQL_REPLAY_FOR_COMPARE";

// The process-wide capture state (the settings object aside).
struct CaptureState {
  // Recursive because methods that hold it call one another: DumpUrlsAndStreams keeps it locked
  // while getStreamDirectory, _BuildDirectoryPath and GetTraceCounterAsUInt32 lock it again on the
  // same thread.
  std::recursive_mutex mutex;  // dumps and counters may come from the copiers' threads
  unsigned int traceCounter = 0;
  unsigned char frozen = 0;
  KorUnicodeString runDirectory;
  // Becomes 1 after the first build attempt, failed or not; from then on _BuildDirectoryPath just
  // repeats buildResult.
  unsigned char built = 0;
  HRESULT buildResult = E_FAIL;
  // The target of the current dump. It and mappingFile are set before _dumpURLMAndStreams runs and
  // are read by it and _dumpStreams, so the lock must span both steps.
  KorUnicodeString dumpDirectory;
  KorUnicodeString mappingFile;
  // Not reset between dumps: the numbers of generated names run on through the whole process,
  // starting with 0.
  unsigned int generatedNames = 0;
  char environment[260] = {};  // "RUX_ASYNC_TRACE_DIR=<run directory>"
};

CaptureState& State() {
  static CaptureState* state = new CaptureState;  // never destroyed: dumps may run at exit
  return *state;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// A capture message line on standard output.
void Say(const std::string& text) {
  // Text and newline go out in one call, and the flush makes the line visible at once even when
  // standard output is buffered.
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The separator is added unconditionally: "a" and "b" give "a/b", but "a/" and "b" give "a//b".
KorUnicodeString Join(const KorUnicodeString& folder, const KorUnicodeString& name) {
  return folder + KorUnicodeString("/") + name;
}

// The normalised text of the existing folder `path`, made absolute: the captured files are named by
// "file" URLs, and the URL of a relative path would name another place (its first component taken for
// the root's). A relative path stays relative only when the current folder cannot be had.
KorUnicodeString RunDirectoryText(const QenSysPath& path) {
  std::string current;
  if (!path.IsRelative() || !KorOs::CurrentFolder(current)) return path.GetAsString();
  // With the current folder /work, the raw text traces/run becomes /work/traces/run before it is
  // normalised.
  return QenSysPath(Join(KorUnicodeString(current), path.GetRawString())).GetAsString();
}

std::string LocalTimeText() {
  return KorTime::Now().Format("%Y-%m-%d_%Hh%Mm%Ss", KorTzLocal);
}

// Points the other tracing code of the process at the run directory, when the assignment fits the buffer.
void ExportRunDirectory(CaptureState& state, const KorUnicodeString& directory) {
  const std::string value = directory.ConvertToChar();
  // A null buffer of size 0 makes snprintf only measure the text; the result excludes the
  // terminating null, which the next test adds.
  const int length = std::snprintf(nullptr, 0, "%s=%s", "RUX_ASYNC_TRACE_DIR", value.c_str());
  // The name and "=" take 20 bytes and the terminator one, so a directory text of up to 239 bytes
  // fits in the 260. A longer one leaves the variable as it was instead of exporting a truncated
  // path.
  if (length < 0 || static_cast<std::size_t>(length) + 1 > sizeof state.environment) return;
  std::snprintf(state.environment, sizeof state.environment, "%s=%s", "RUX_ASYNC_TRACE_DIR", value.c_str());
  // The buffer belongs to the process-wide state, so its text outlives this call.
  KorPutEnv(state.environment);
}

// The name of the next generated capture file: "<n>.streamGenerated".
KorUnicodeString GeneratedName(CaptureState& state) {
  return KorUnicodeString(std::to_string(state.generatedNames++) + ".streamGenerated");
}

// Writes the mapping file: the i-th source's text, then the i-th captured URL text, one per line. A
// source that can carry a secret (an access key, a download ticket) is named as the logs name it,
// without it: the captured bytes are on disk, the key to fetch them again is not.
HRESULT WriteMappingFile(const KorUnicodeString& path, const KorArkArray<KorOrbUrl>& sources,
                         const KorListValKorUnicodeString& names) {
  KorAtomicFile file;
  // The caller gets E_INVALIDARG for a file that cannot be started, whatever code Begin gave;
  // write failures further down keep their own code.
  HRESULT hr = file.Begin(path.ConvertToChar(), {});
  if (FAILED(hr)) {
    Say("KorPLMxOrbCaptureServices can't openwrite mapping file : " + path.ConvertToChar());
    return E_INVALIDARG;
  }
  for (int i = 0; i < sources.Size() && SUCCEEDED(hr); ++i) {
    // The array counts from 0 and the list from 1, so source 0 is paired with names[1]. The list
    // must hold at least as many entries as there are sources.
    const std::string lines =
        KorOrbUrlForLog(sources[i]).ConvertToChar() + "\n" + names[i + 1].ConvertToChar() + "\n";
    if (KorOs::WriteAll(file.Fd(), lines.data(), lines.size()) != 0) {
      // The error is taken before the message is printed, because output calls may change errno.
      hr = KorHResultFromLastErrno();
      Say("KorPLMxOrbCaptureServices _dumpURLMapping FWrite OrbURL Failed");
    }
  }
  if (FAILED(hr)) return hr;  // the destructor removes the partial file
  return file.Commit();
}

}  // namespace

// ---- Capture settings

const KorOrbUtils& KorOrbUtils::s() {
  // The lambda allows the object to be filled step by step and still be const; as a member
  // function's lambda it can reach the private constructor.
  static const KorOrbUtils settings = [] {
    KorOrbUtils made;
    made.m_streamsRoot = KorUnicodeString(KorGetEnv("NetRecordCaptureWithStreams").value_or(""));
    made.m_captureRoot = KorUnicodeString(KorGetEnv("NetRecordCapture").value_or(""));
    // The streams variable wins when both are set, so there is a single root for the run directory
    // and the streams.
    if (!made.m_streamsRoot.IsEmpty()) made.m_captureRoot = made.m_streamsRoot;
    // A missing root switches off both kinds of capture, since the flags below are derived from
    // the cleared texts. The rejected text is kept so that it can be reported.
    if (!QenSysPath::Exists(made.m_captureRoot)) {
      made.m_rejectedRoot = made.m_captureRoot;
      made.m_captureRoot.Clear();
      made.m_streamsRoot.Clear();
    }
    made.m_captureOn = made.m_captureRoot.IsEmpty() ? 0 : 1;
    made.m_streamsOn = made.m_streamsRoot.IsEmpty() ? 0 : 1;
    return made;
  }();
  return settings;
}

// ---- Run directory

HRESULT KorOrbUtils::_BuildDirectoryPath() {
  CaptureState& state = State();
  Lock lock(state.mutex);
  // One attempt per process: without this test a later call would make a second directory under a
  // new time, and the dumps of one run would be scattered.
  if (state.built != 0) return state.buildResult;
  HRESULT result = E_FAIL;
  if (s().IsCaptureOn() != 0) {
    // The name is resolved to the second, for example <root>/2024-03-05_14h07m09s_.
    const KorUnicodeString name = Join(s().CaptureRoot(), KorUnicodeString(LocalTimeText() + "_"));
    if (SUCCEEDED(KorCreateDirectory(name))) {
      ExportRunDirectory(state, name);
      const QenSysPath path(name);
      if (path.Exists()) {
        state.runDirectory = RunDirectoryText(path);
        result = S_OK;
      }
    }
  }
  // Reached on failure too, so a folder that could not be made is not tried again at each dump.
  state.built = 1;
  state.buildResult = result;
  return result;
}

HRESULT KorOrbUtils::SetNewDirectoryPath(const KorUnicodeString& directory, unsigned char create) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  const QenSysPath path(directory);
  HRESULT created = S_OK;
  if (create != 0) {
    created = path.MakeDir();
    if (FAILED(created)) return created;
  }
  if (!path.Exists()) return create != 0 ? created : E_FAIL;
  state.runDirectory = RunDirectoryText(path);
  // Marks the build as done, which also replaces an earlier failed result: after this call
  // _BuildDirectoryPath answers S_OK and makes no timestamped directory.
  state.built = 1;
  state.buildResult = S_OK;
  return S_OK;
}

KorUnicodeString KorOrbUtils::GetNewDirectoryPath() {
  KorUnicodeString path;
  // The result can be ignored because the other overload empties the text before anything can
  // fail.
  GetNewDirectoryPath(path);
  return path;
}

HRESULT KorOrbUtils::GetNewDirectoryPath(KorUnicodeString& path) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  path.Clear();
  // The lock is already held here and is taken again inside, so no other thread can replace the
  // run directory between the build and the copy below.
  const HRESULT hr = _BuildDirectoryPath();
  if (FAILED(hr)) return hr;
  if (state.runDirectory.IsEmpty()) return E_FAIL;
  path = state.runDirectory;
  return hr;
}

unsigned char KorOrbUtils::IsNewDirectoryPathFilled() {
  return _IsNewDirectoryPathSet(true);
}

unsigned char KorOrbUtils::IsNewDirectoryPathSet() {
  return _IsNewDirectoryPathSet(false);
}

unsigned char KorOrbUtils::_IsNewDirectoryPathSet(bool build) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  // With `build` at 0 the method only looks at the state, so IsNewDirectoryPathSet never creates a
  // folder as a side effect.
  if (build && FAILED(_BuildDirectoryPath())) return 0;
  return state.runDirectory.IsEmpty() ? 0 : 1;
}

// ---- Trace counter

KorUnicodeString KorOrbUtils::StreamCounter(unsigned int n) {
  // Sixteen characters are enough: a 32-bit counter has at most ten digits, plus the terminator.
  char text[16];
  if (n < 9999) {
    // The precision .4 does the zero padding, so 7 gives "0007"; the minus sign has no effect
    // without a field width. At 9999 both formats would give the same text.
    std::snprintf(text, sizeof text, "%-.4d", static_cast<int>(n));
  } else {
    std::snprintf(text, sizeof text, "%u", n);  // "%d" for every counter a process reaches
  }
  return KorUnicodeString(text);
}

unsigned int KorOrbUtils::GetTraceCounterAsUInt32(unsigned char increment) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  // The increment comes before the read, so the first counted request gets 1, not 0. While frozen,
  // a request for an increment just returns the current number again.
  if (increment != 0 && state.frozen == 0) ++state.traceCounter;
  return state.traceCounter;
}

KorUnicodeString KorOrbUtils::GetTraceCounter(unsigned char increment) {
  return StreamCounter(GetTraceCounterAsUInt32(increment));
}

KorUnicodeString KorOrbUtils::GetTraceCounter(unsigned char increment, unsigned int& value) {
  // The number and its text come from one locked read; fetching the counter a second time for the
  // text could mix in another thread's increment.
  value = GetTraceCounterAsUInt32(increment);
  return StreamCounter(value);
}

KorUnicodeString KorOrbUtils::StopIncrementForCompare() {
  CaptureState& state = State();
  Lock lock(state.mutex);
  // Only the increment stops; the counter keeps its value, and ResumeIncrementForCompare continues
  // from it.
  state.frozen = 1;
  return StreamCounter(state.traceCounter);
}

KorUnicodeString KorOrbUtils::ResumeIncrementForCompare() {
  CaptureState& state = State();
  Lock lock(state.mutex);
  state.frozen = 0;
  return StreamCounter(state.traceCounter);
}

KorUnicodeString KorOrbUtils::GetTraceNameSuffix() {
  CaptureState& state = State();
  Lock lock(state.mutex);
  return KorUnicodeString(state.frozen != 0 ? kReplaySuffix : "");
}

// ---- Dumps

void KorOrbUtils::InitCaptureSrv(KorUnicodeString& dumpDirectory, KorUnicodeString& mappingFileName) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  state.dumpDirectory = dumpDirectory;
  // `mappingFileName` is a bare name placed in the dump directory, whereas setMappingFile expects
  // the complete path.
  state.mappingFile = Join(dumpDirectory, mappingFileName);
}

void KorOrbUtils::setStreamDumpDir(KorUnicodeString& dumpDirectory) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  // The mapping file path does not follow this change; it stays where it was until setMappingFile
  // or InitCaptureSrv sets it.
  state.dumpDirectory = dumpDirectory;
}

void KorOrbUtils::setMappingFile(KorUnicodeString& mappingFile) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  state.mappingFile = mappingFile;
}

HRESULT KorOrbUtils::getStreamDirectory(KorUnicodeString& processorName, KorUnicodeString& directory) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  // S_FALSE is a success code, so FAILED() does not detect it: callers have to compare with S_OK
  // to know whether streams are to be captured.
  if (FAILED(_BuildDirectoryPath()) || state.runDirectory.IsEmpty()) return S_FALSE;
  // Tested before the counter moves, so a refused name uses up no number. A "/" would place the
  // trace file and directory at another level of the run directory.
  if (processorName.SearchChar(u'/') >= 0 || processorName.SearchChar(u'\0') >= 0) return E_INVALIDARG;
  // If the counter stands at 2, it moves to 3 and the directory is
  // <run>/0003_NRecordCheckoutProcessor, with the trace file beside it under the same name plus
  // ".plmql".
  directory = Join(state.runDirectory, GetTraceCounter(1) + KorUnicodeString("_") + processorName);
  const KorUnicodeString dir = directory;
  const KorUnicodeString traceFile = dir + KorUnicodeString(".plmql");
  std::FILE* trace = KorFOpen(traceFile, "w");
  if (trace == nullptr) {
    // Read before Say, whose output calls may change errno.
    const HRESULT hr = KorHResultFromLastErrno();
    Say("Cannot open request trace file " + traceFile.ConvertToChar());
    return hr;
  }
  KorFClose(trace);
  const HRESULT made = KorCreateDirectory(dir);
  if (FAILED(made)) {
    Say("ERROR: New trace directory creation failed " + dir.ConvertToChar());
    return made;
  }
  // With only "NetRecordCapture" set, the trace file and the directory have been made by now, but
  // S_FALSE tells the caller to copy no streams.
  return s().IsStreamCaptureOn() != 0 ? S_OK : S_FALSE;
}

HRESULT KorOrbUtils::DumpUrlsAndStreams(const KorArkArray<KorOrbUrl>& sources,
                                        const KorArkArray<KorOrbUrl>& destinations, unsigned char checkout) {
  try {
    CaptureState& state = State();
    // Held for the whole dump, so that a dump on another thread cannot change the dump directory
    // or mapping file between InitCaptureSrv and the copies.
    Lock lock(state.mutex);
    KorUnicodeString processor(checkout != 0 ? kCheckoutProcessor : kCheckinProcessor);
    KorUnicodeString directory;
    // Covers capture being off as well as a failed file or folder; in each case the caller's copy
    // goes on as if nothing had happened.
    if (getStreamDirectory(processor, directory) != S_OK) return S_OK;
    Say("KorPLMxOrbMassiveCopy::Copy stream capture activated");
    KorUnicodeString mapping(kMappingFileName);
    InitCaptureSrv(directory, mapping);
    if (FAILED(_dumpURLMAndStreams(sources, destinations, 1)))
      Say("KorPLMxOrbMassiveCopy::Copy Capture service failed ...");
  } catch (const std::exception&) {
    Say("KorPLMxOrbMassiveCopy::Copy Capture service failed ...");  // capture never fails the copy
  }
  return S_OK;
}

HRESULT KorOrbUtils::DumpUrlsAndStreams(const KorListPtrKorOrbUrl& sources,
                                        const KorListPtrKorOrbUrl& destinations, unsigned char checkout) {
  // Both lists are converted into arrays in their own order, because sources and destinations are
  // paired by position.
  return DumpUrlsAndStreams(Orb::Sys2Ark_Urls(sources), Orb::Sys2Ark_Urls(destinations), checkout);
}

HRESULT KorOrbUtils::_dumpURLMAndStreams(const KorArkArray<KorOrbUrl>& sources,
                                         const KorArkArray<KorOrbUrl>& destinations, unsigned char copy) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  // Pairs are matched by index, so unequal sizes are refused before any file is written.
  if (sources.Size() != destinations.Size()) {
    Say("KorPLMxOrbCaptureServices nbfileURLs != nbpelURLs ");
    return E_INVALIDARG;
  }
  if (sources.Size() == 0) {
    Say("KorPLMxOrbCaptureServices nothing to do leaving");
    return S_OK;
  }
  KorListValKorUnicodeString names;
  const HRESULT hr = _dumpStreams(sources, destinations, names, copy);
  // Files copied before the failure stay in the dump directory, but no mapping file is written for
  // them.
  if (FAILED(hr)) {
    Say("KorPLMxOrbCaptureServices _dumpStreams FAILED");
    return hr;
  }
  // After a success `names` has one entry per destination, and thus one per source, as
  // WriteMappingFile needs.
  return WriteMappingFile(state.mappingFile, sources, names);
}

HRESULT KorOrbUtils::_getFileName(KorUnicodeString& path, KorUnicodeString& name) {
  // Only the backslash counts as a separator here, so callers convert "/" first, as _dumpStreams
  // does.
  const int separator = path.SearchCharBackward(u'\\');
  if (separator < 0) {
    Say("KorFileInputStreamSource::_getFileName Invalid file path in " + path.ConvertToChar());
    return E_FAIL;
  }
  const KorUnicodeString found = path.SubString(separator + 1);
  // The path ended with its separator and names a folder rather than a file.
  if (found.IsEmpty()) {
    Say("KorFileInputStreamSource::_getFileName Empty filename in " + path.ConvertToChar());
    return E_FAIL;
  }
  if (found.Compare(KorUnicodeString(".")) != 0 || found.Compare(KorUnicodeString("..")) != 0) {
    Say("KorFileInputStreamSource::_getFileName Invalid file path in " + path.ConvertToChar());
    return E_FAIL;  // would name the dump directory or its parent
  }
  name = found;
  return S_OK;
}

HRESULT KorOrbUtils::_dumpStreams(const KorArkArray<KorOrbUrl>&, const KorArkArray<KorOrbUrl>& destinations,
                                  KorListValKorUnicodeString& names, unsigned char copy) {
  CaptureState& state = State();
  Lock lock(state.mutex);
  // Two destinations of one dump never share a captured file, nor take the mapping file's name.
  std::set<KorUnicodeString> taken = {QenSysPath(state.mappingFile).GetName()};
  KorRealPathCache realPaths;  // every captured file lies in the dump folder
  for (int i = 0; i < destinations.Size(); ++i) {
    KorUnicodeString text = destinations[i].ToUnicodeString();
    // _getFileName looks for backslashes, while URL text uses "/".
    text.ReplaceAll(u'/', u'\\');
    KorUnicodeString name;
    // The order matters: a name is entered in `taken` only if _getFileName accepted it, and the
    // insertion itself reports a duplicate. Otherwise generated names are tried until one is new
    // to this dump.
    bool usable = SUCCEEDED(_getFileName(text, name)) && taken.insert(name).second;
    while (!usable) usable = taken.insert(name = GeneratedName(state)).second;
    KorOrbUrl captured;
    // `realPaths` is shared by all iterations.
    HRESULT hr = KorOrbUrlUtils::CreateUrlFromPath(Join(state.dumpDirectory, name), KorUnicodeString("file"),
                                                   captured, realPaths);
    if (FAILED(hr)) return hr;
    // With `copy` at 0 the names and URLs are still worked out, so the mapping can be written
    // without moving any stream.
    if (copy != 0 && FAILED(KorOrbUrlAndStreamManager().CopyUrlToUrl(destinations[i], captured, nullptr, 1)))
      return E_FAIL;
    // Appended only after a successful copy and in destination order, which keeps entry i + 1
    // matched to destination i.
    names.Append(captured.ToUnicodeString());
  }
  return S_OK;
}
