// Capture of transferred streams: the settings read from the environment, the run directory made once,
// the trace counter and its freeze, generated names and the mapping file. Cases that depend on what the
// process reads once run in a child of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "OrbUtils/KorOrbUtils.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

// Gives a std::string, so that checks can use == against literals and join the text into failure
// messages.
std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

// Keeps the order of the texts, which matters because sources and destinations are paired by
// position. An empty list gives an empty array, as the "nothing to do" case needs.
KorArkArray<KorOrbUrl> Urls(const std::vector<std::string>& texts) {
  KorArkArray<KorOrbUrl> urls;
  for (const std::string& text : texts) urls.Append(KorOrbUrl(KorUnicodeString(text)));
  return urls;
}

// The text of the "file" URL of `path`, as a captured file is named in the mapping file.
std::string CapturedUrl(const std::string& path) {
  KorOrbUrl url;
  // The expected text comes from the library's own path-to-URL conversion, so the tests check
  // which file is named and do not fix how a "file" URL is spelled.
  KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(path), url);
  return U8(url.ToUnicodeString());
}

// The names of the entries of `folder`, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // A default-constructed iterator marks the end, so an empty folder gives an empty vector.
  // Several tests rely on that to show that nothing was made.
  for (QenSysDirectoryIterator it{QenSysPath(KorUnicodeString(folder))}; it != QenSysDirectoryIterator();
       ++it)
    names.push_back(U8(it->GetName()));
  return names;
}

TEST(KorOrbUtilsCounterTest, CounterTexts) {
  struct Case {
    unsigned int n;
    const char* text;
  };
  // Four digits is a minimum width, not a limit: 7 is padded to "0007", while 12345 keeps its five
  // digits. UINT_MAX shows that the number is formatted as unsigned.
  for (const Case& c : {Case{0, "0000"}, Case{7, "0007"}, Case{9998, "9998"}, Case{9999, "9999"},
                        Case{12345, "12345"}, Case{UINT_MAX, "4294967295"}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(U8(KorOrbUtils::StreamCounter(c.n)), c.text);
  }
}

// The counter belongs to the process, so it is sure to start at 0 only in a fresh child. Checks
// made there are gathered in KorChildFailures and handed back as text when the child's function
// returns.
TEST(KorOrbUtilsCounterTest, AFrozenCounterStaysUntilResumed) {
  KorExpectInChild([] {
    KorChildFailures f;
    f.Expect(KorOrbUtils::GetTraceCounterAsUInt32(0) == 0, "starts at 0");
    // The argument 1 increments before answering, so the first text is "0001". The argument 0 only
    // reads, as the checks around this one show.
    f.Expect(U8(KorOrbUtils::GetTraceCounter(1)) == "0001", "incremented");
    unsigned int value = 0;
    f.Expect(U8(KorOrbUtils::GetTraceCounter(0, value)) == "0001" && value == 1, "read without increment");
    f.Expect(U8(KorOrbUtils::StopIncrementForCompare()) == "0001", "freeze answers the counter");
    // Increments asked for during the freeze are dropped, not saved up: after these three calls
    // the first increment that follows the resume gives 2, not 5.
    for (int i = 0; i < 3; ++i) f.Expect(U8(KorOrbUtils::GetTraceCounter(1)) == "0001", "frozen");
    f.Expect(U8(KorOrbUtils::GetTraceNameSuffix()) == "_PLMQL_REPLAY_FOR_COMPARE", "suffix while frozen");
    f.Expect(U8(KorOrbUtils::ResumeIncrementForCompare()) == "0001", "resume answers the counter");
    f.Expect(KorOrbUtils::GetTraceCounterAsUInt32(1) == 2, "increments resume from the frozen value");
    f.Expect(U8(KorOrbUtils::GetTraceNameSuffix()).empty(), "no suffix");
    return f.Text();
  });
}

// With neither variable set, a dump still answers S_OK but prints nothing, makes no run directory
// and leaves the counter alone.
TEST(KorOrbUtilsCaptureTest, WithoutCaptureNothingIsMade) {
  KorExpectInChild([] {
    KorChildFailures f;
    // The environment must be set before the first call into KorOrbUtils, because the process
    // reads these settings once. That is also why this case needs its own child.
    KorApplyEnv({{"NetRecordCapture", std::nullopt}, {"NetRecordCaptureWithStreams", std::nullopt}});
    testing::internal::CaptureStdout();
    f.Expect(KorOrbUtils::DumpUrlsAndStreams(Urls({"pel://s/a"}), Urls({"file:///x/b"}), 1) == S_OK, "S_OK");
    f.Expect(testing::internal::GetCapturedStdout().empty(), "silent");
    f.Expect(KorOrbUtils::s().IsCaptureOn() == 0 && KorOrbUtils::s().IsStreamCaptureOn() == 0, "off");
    // The text starts as "stale" so that the check can tell an output that was cleared from one
    // that was never touched.
    KorUnicodeString path("stale");
    f.Expect(KorOrbUtils::GetNewDirectoryPath(path) == E_FAIL && path.IsEmpty(), "no run directory");
    f.Expect(KorOrbUtils::GetNewDirectoryPath().IsEmpty(), "empty text");
    f.Expect(KorOrbUtils::IsNewDirectoryPathFilled() == 0 && KorOrbUtils::IsNewDirectoryPathSet() == 0,
             "unset");
    // The name "a/b" is refused with E_INVALIDARG when capture is on. Getting S_FALSE here shows
    // that the capture setting is tested before the name, and "kept" shows that the output is left
    // as it was.
    KorUnicodeString processor("a/b"), out("kept");
    f.Expect(KorOrbUtils::getStreamDirectory(processor, out) == S_FALSE && U8(out) == "kept",
             "nothing to capture, whatever the processor");
    f.Expect(KorOrbUtils::GetTraceCounterAsUInt32(0) == 0, "no dump counted");
    return f.Text();
  });
}

// One bad root turns off both kinds of capture, even though the other variable names a folder that
// exists. The bad path stays readable through RejectedRoot while CaptureRoot is empty.
TEST(KorOrbUtilsCaptureTest, AMissingRootTurnsCaptureOff) {
  KorExpectInChild([] {
    KorChildFailures f;
    KorTestTempFolder dir;
    const std::string missing = dir.Path("missing");
    KorApplyEnv({{"NetRecordCapture", dir.Root()}, {"NetRecordCaptureWithStreams", missing}});
    f.Expect(KorOrbUtils::s().IsCaptureOn() == 0 && KorOrbUtils::s().CaptureRoot().IsEmpty(), "capture off");
    f.Expect(KorOrbUtils::s().IsStreamCaptureOn() == 0, "streams off");
    f.Expect(U8(KorOrbUtils::s().RejectedRoot()) == missing, "rejected root kept");
    // The dump is made on purpose with capture off: the existing root must stay empty, which shows
    // that it is not used as a fallback.
    KorOrbUtils::DumpUrlsAndStreams(Urls({"pel://s/a"}), Urls({"file:///x/b"}), 1);
    f.Expect(Entries(dir.Root()).empty(), "nothing made in the other root");
    return f.Text();
  });
}

TEST(KorOrbUtilsCaptureTest, CaptureWithoutStreamsNumbersTheDumpsOfOneRunDirectory) {
  KorExpectInChild([] {
    KorChildFailures f;
    KorTestTempFolder dir;
    KorApplyEnv({{"NetRecordCapture", dir.Root()}, {"NetRecordCaptureWithStreams", std::nullopt}});
    testing::internal::CaptureStdout();
    // The last argument picks the processor name: 1 gives NRecordCheckoutProcessor and 0 gives
    // NRecordCheckinProcessor. The two dumps take the numbers 0001 and 0002 in the same run
    // directory.
    KorOrbUtils::DumpUrlsAndStreams(Urls({"pel://s/a"}), Urls({"file:///x/b"}), 1);
    KorOrbUtils::DumpUrlsAndStreams(Urls({"pel://s/a"}), Urls({"file:///x/b"}), 0);
    f.Expect(testing::internal::GetCapturedStdout().empty(), "nothing said without streams");
    const std::vector<std::string> runs = Entries(dir.Root());
    f.Expect(runs.size() == 1, "one run directory, got " + std::to_string(runs.size()));
    // Leaves early because runs[0] below would read outside an empty vector.
    if (runs.size() != 1) return f.Text();
    // regex_match needs the whole name to fit, so nothing may follow the last underscore. The name
    // holds a day, then a time written with h, m and s.
    f.Expect(std::regex_match(runs[0], std::regex(R"(\d{4}-\d\d-\d\d_\d\dh\d\dm\d\ds_)")), "name " + runs[0]);
    const std::string run = dir.Path(runs[0]);
    // A dump leaves a pair: a directory for its streams and, beside it, a .plmql request trace
    // file with the same numbered name.
    f.Expect(
        Entries(run) ==
            std::vector<std::string>{"0001_NRecordCheckoutProcessor", "0001_NRecordCheckoutProcessor.plmql",
                                     "0002_NRecordCheckinProcessor", "0002_NRecordCheckinProcessor.plmql"},
        "the numbered dumps");
    f.Expect(Entries(run + "/0001_NRecordCheckoutProcessor").empty(), "no stream, no mapping file");
    // Read after the dumps, since making the run directory is what sets the variable. The null
    // test must come first, because comparing a null pointer with a std::string is undefined.
    const char* exported = std::getenv("RUX_ASYNC_TRACE_DIR");
    f.Expect(exported != nullptr && exported == run, "RUX_ASYNC_TRACE_DIR names the run directory");
    f.Expect(U8(KorOrbUtils::GetNewDirectoryPath()) == run, "the run directory");
    return f.Text();
  });
}

TEST(KorOrbUtilsCaptureTest, AnExplicitRunDirectoryReplacesTheBuild) {
  KorExpectInChild([] {
    KorChildFailures f;
    KorTestTempFolder dir;
    KorApplyEnv({{"NetRecordCaptureWithStreams", dir.Root()}});
    // The last argument says whether a missing folder may be made. With 0 the call fails and
    // leaves the run directory unset, so the next call can still set it.
    f.Expect(KorOrbUtils::SetNewDirectoryPath(KorUnicodeString(dir.Path("none")), 0) == E_FAIL, "missing");
    f.Expect(KorOrbUtils::IsNewDirectoryPathSet() == 0, "still unset");
    // Trailing slashes are dropped: "run//" is stored as "run", which keeps the paths built from
    // it free of doubled separators.
    f.Expect(KorOrbUtils::SetNewDirectoryPath(KorUnicodeString(dir.Path("run//")), 1) == S_OK, "made");
    f.Expect(U8(KorOrbUtils::GetNewDirectoryPath()) == dir.Path("run"), "normalised");
    KorUnicodeString processor("a/b"), out;
    // A refused name uses up no number: the valid call that follows still gets 0001.
    f.Expect(KorOrbUtils::getStreamDirectory(processor, out) == E_INVALIDARG, "a processor name with /");
    processor = KorUnicodeString("P");
    f.Expect(KorOrbUtils::getStreamDirectory(processor, out) == S_OK && U8(out) == dir.Path("run/0001_P"),
             "stream directory " + U8(out));
    // Asking for a stream directory used the folder set above, so no time-stamped one was made
    // beside it.
    f.Expect(Entries(dir.Root()) == std::vector<std::string>{"run"}, "no time-stamped directory");
    return f.Text();
  });
}

TEST(KorOrbUtilsCaptureTest, AStreamDirectoryThatCannotBeMadeIsSaidAndNamed) {
  KorExpectInChild([] {
    KorChildFailures f;
    KorTestTempFolder dir;
    KorApplyEnv({{"NetRecordCaptureWithStreams", dir.Root()}});
    f.Expect(KorOrbUtils::SetNewDirectoryPath(KorUnicodeString(dir.Path("run")), 1) == S_OK, "run made");
    const std::string run = U8(KorOrbUtils::GetNewDirectoryPath());
    ::mkdir((run + "/0001_P.plmql").c_str(), 0777);  // a folder in the way of the request trace file
    // A plain file already has the name that the second dump needs for its directory, so that
    // directory cannot be made.
    dir.WriteFile("run/0002_P", "a file in the way of the stream directory");
    struct Case {
      const char* dump;
      std::string said;
    };
    // The order of the cases matters. Each request takes the next number even when it fails, so
    // the first pass meets the blocked 0001_P, the second meets 0002_P, and the dump after the
    // loop gets 0003.
    const Case cases[] = {
        {"0001_P", "Cannot open request trace file " + run + "/0001_P.plmql\n"},
        {"0002_P", "ERROR: New trace directory creation failed " + run + "/0002_P\n"},
    };
    for (const Case& c : cases) {
      KorUnicodeString processor("P"), out("stale");
      testing::internal::CaptureStdout();
      const HRESULT hr = KorOrbUtils::getStreamDirectory(processor, out);
      // The captured output is fetched before the checks so that the capture has ended by then.
      // Google Test allows one stdout capture at a time, and the next pass starts another.
      const std::string said = testing::internal::GetCapturedStdout();
      f.Expect(FAILED(hr), std::string(c.dump) + ": failed");
      f.Expect(said == c.said, std::string(c.dump) + " said: " + said);
      // Even on failure the output is overwritten with the directory that was attempted, so a
      // caller cannot take a filled path as a sign of success.
      f.Expect(U8(out) == run + "/" + c.dump, std::string(c.dump) + ": named " + U8(out));
    }
    const std::string blocked = run + "/0003_NRecordCheckoutProcessor.plmql";
    ::mkdir(blocked.c_str(), 0777);
    testing::internal::CaptureStdout();
    // Unlike getStreamDirectory, the dump hides the failure from its result. The printed message
    // is the only sign of it, and the exact comparison below shows that nothing else was said.
    f.Expect(KorOrbUtils::DumpUrlsAndStreams(Urls({"pel://s/a"}), Urls({"pel://s/b"}), 1) == S_OK,
             "a dump still answers S_OK");
    const std::string said = testing::internal::GetCapturedStdout();
    f.Expect(said == "Cannot open request trace file " + blocked + "\n", "nothing captured: " + said);
    return f.Text();
  });
}

TEST(KorOrbUtilsCaptureTest, ARelativeRootGivesAnAbsoluteRunDirectory) {
  KorExpectInChild([] {
    KorChildFailures f;
    KorTestTempFolder dir;
    // The temporary folder may itself be reached through a link, while a path made absolute from
    // the working directory has its links resolved. realpath allocates the text, hence the free
    // once it is copied.
    char* real = ::realpath(dir.Root().c_str(), nullptr);
    const std::string root = real != nullptr ? real : dir.Root();
    std::free(real);
    ::mkdir(dir.Path("capture").c_str(), 0777);
    // Changes the working directory of the child only, so the other tests are not affected. It
    // must come before the first use of the relative root.
    f.Expect(::chdir(root.c_str()) == 0, "in the folder");
    KorApplyEnv({{"NetRecordCaptureWithStreams", std::string("./capture/")}});
    const std::string run = U8(KorOrbUtils::GetNewDirectoryPath());
    // rfind with position 0 tests for a prefix. The root "./capture/" has to become the full path
    // of the capture folder, with no "/./" left inside.
    f.Expect(run.rfind(root + "/capture/", 0) == 0 && run.find("/./") == std::string::npos,
             "absolute: " + run);
    KorUnicodeString processor("P"), out;
    f.Expect(KorOrbUtils::getStreamDirectory(processor, out) == S_OK && U8(out) == run + "/0001_P",
             "stream directory " + U8(out));
    KorUnicodeString mapping("orburlmapping.txt");
    // Tells the capture service which folder receives the streams and what the mapping file is
    // called. It has to come before _dumpStreams, which builds the captured names from both.
    KorOrbUtils::InitCaptureSrv(out, mapping);
    KorListValKorUnicodeString names;
    KorOrbUtils::_dumpStreams(Urls({"pel://s/a"}), Urls({"pel://s/d/a.bin"}), names, 0);
    // The list counts from 1, so names[1] is its first entry. The size is tested first to keep
    // that access in range.
    f.Expect(names.Size() == 1 && U8(names[1]) == CapturedUrl(run + "/0001_P/a.bin"),
             "captured as the file in the run directory");
    return f.Text();
  });
}

TEST(KorOrbUtilsCaptureTest, CapturedNamesAndTheMappingFile) {
  KorExpectInChild([] {
    KorChildFailures f;
    KorTestTempFolder dir;
    KorUnicodeString dump(dir.Root()), mapping("orburlmapping.txt");
    KorOrbUtils::InitCaptureSrv(dump, mapping);
    // "f.bin" and "top" keep their last path part. The other three get generated names: "dir/"
    // ends in nothing, ".." is no usable file name, and the second "f.bin" would collide with the
    // first.
    const KorArkArray<KorOrbUrl> destinations =
        Urls({"pel://srv/PLMIDv2(a,b,c,d,e)/f.bin", "pel://srv/dir/", "pel://srv/a/..", "pel://srv/x/f.bin",
              "pel://srv/top"});
    KorListValKorUnicodeString names;
    testing::internal::CaptureStdout();
    f.Expect(KorOrbUtils::_dumpStreams(destinations, destinations, names, 0) == S_OK, "names made");
    const std::string said = testing::internal::GetCapturedStdout();
    // The message shows the URL with backslashes in place of its slashes, so the expected text is
    // spelled that way.
    f.Expect(said.find("KorFileInputStreamSource::_getFileName Empty filename in pel:\\\\srv\\dir\\\n") !=
                 std::string::npos,
             "empty name said: " + said);
    const std::vector<std::string> expected = {"f.bin", "0.streamGenerated", "1.streamGenerated",
                                               "2.streamGenerated", "top"};
    // Both bounds are needed: a short or long list must not read past the names or the five
    // expected texts. The list counts from 1 and the vector from 0, hence i - 1.
    for (int i = 1; i <= names.Size() && i <= 5; ++i)
      f.Expect(U8(names[i]) == CapturedUrl(dir.Path(expected[i - 1])), "captured as " + U8(names[i]));
    f.Expect(names.Size() == 5, "one name per destination");

    names.RemoveAll();  // a stream named like the mapping file would be overwritten by it
    // The number of generated names runs on between calls: 0, 1 and 2 were used above, so this one
    // gets 3.
    KorOrbUtils::_dumpStreams(destinations, Urls({"pel://srv/d/orburlmapping.txt"}), names, 0);
    f.Expect(names.Size() == 1 && U8(names[1]) == CapturedUrl(dir.Path("3.streamGenerated")),
             "the mapping file's name is not a captured file's");

    // The file written below holds two lines for each pair, first the source URL and then the URL
    // of the captured file. Two pairs therefore give four lines, in the order of the arrays.
    const KorArkArray<KorOrbUrl> sources = Urls({"pel://srv/one", "pel://srv/two"});
    const KorArkArray<KorOrbUrl> two = Urls({"pel://srv/d/one.bin", "pel://srv/d/two.bin"});
    f.Expect(KorOrbUtils::_dumpURLMAndStreams(sources, two, 0) == S_OK, "mapping written");
    f.Expect(dir.ReadFile("orburlmapping.txt") == "pel://srv/one\n" + CapturedUrl(dir.Path("one.bin")) +
                                                      "\npel://srv/two\n" + CapturedUrl(dir.Path("two.bin")) +
                                                      "\n",
             "four lines: " + dir.ReadFile("orburlmapping.txt"));
    return f.Text();
  });
}

TEST(KorOrbUtilsCaptureTest, TheMappingFileHoldsNoAccessKeyOrTicket) {
  KorExpectInChild([] {
    KorChildFailures f;
    KorTestTempFolder dir;
    KorUnicodeString dump(dir.Root()), mapping("orburlmapping.txt");
    KorOrbUtils::InitCaptureSrv(dump, mapping);
    // The three sources cover a user and password with a key inside a pavo address, a ticket in a
    // plain https address, and a harmless query that must survive.
    const KorArkArray<KorOrbUrl> sources =
        Urls({"pavo:///https://u:p@h/o/1?key=K", "https://h/o/2?t=T", "pel://srv/three?v=1"});
    const KorArkArray<KorOrbUrl> targets =
        Urls({"pel://srv/d/1.bin", "pel://srv/d/2.bin", "pel://srv/d/3.bin"});
    // The output is captured and dropped, because this case looks only at the file.
    testing::internal::CaptureStdout();
    f.Expect(KorOrbUtils::_dumpURLMAndStreams(sources, targets, 0) == S_OK, "mapping written");
    testing::internal::GetCapturedStdout();
    const std::string text = dir.ReadFile("orburlmapping.txt");
    f.Expect(text.find("key=K") == std::string::npos && text.find("t=T") == std::string::npos &&
                 text.find("u:p@") == std::string::npos,
             "no secret: " + text);
    f.Expect(text.rfind("pavo:///https://h/o/1\n", 0) == 0, "the pavo source named: " + text);
    f.Expect(text.find("\nhttps://h/o/2\n") != std::string::npos, "the ticket address named: " + text);
    // The array counts from 0, so sources[2] is the third URL, the one with "?v=1". It is compared
    // in the form that KorOrbUrl itself gives back.
    f.Expect(text.find("\n" + U8(sources[2].ToUnicodeString()) + "\n") != std::string::npos,
             "other URLs keep their text: " + text);
    return f.Text();
  });
}

TEST(KorOrbUtilsCaptureTest, ArraysOfDifferentSizesWriteNothing) {
  KorExpectInChild([] {
    KorChildFailures f;
    KorTestTempFolder dir;
    KorUnicodeString dump(dir.Root()), mapping("orburlmapping.txt");
    KorOrbUtils::InitCaptureSrv(dump, mapping);
    testing::internal::CaptureStdout();
    // Sources and destinations are paired by position, so two against one is refused as a whole
    // and the first pair is not written either. Two empty arrays do match and count as success.
    f.Expect(KorOrbUtils::_dumpURLMAndStreams(Urls({"pel://s/a", "pel://s/b"}), Urls({"pel://s/c"}), 1) ==
                 E_INVALIDARG,
             "refused");
    f.Expect(KorOrbUtils::_dumpURLMAndStreams(Urls({}), Urls({}), 1) == S_OK, "nothing to do");
    f.Expect(testing::internal::GetCapturedStdout() ==
                 "KorPLMxOrbCaptureServices nbfileURLs != nbpelURLs \n"
                 "KorPLMxOrbCaptureServices nothing to do leaving\n",
             "messages");
    // Neither call may leave even an empty mapping file behind.
    f.Expect(Entries(dir.Root()).empty(), "nothing written");
    return f.Text();
  });
}

}  // namespace
