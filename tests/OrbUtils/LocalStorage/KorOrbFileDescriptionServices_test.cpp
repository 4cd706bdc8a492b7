// File descriptions through the real file site: creation in both versions,
// managed copies in the managed directory, the pointed URL and its checks, the
// guard of the pointed data, and deletion. Each case runs in a process of its
// own on temporary per-user folders (KorLocalStorageChild.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbFileDescriptionServices.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorFileILockBytes2.h"
#include "tests/support/KorFakeILockBytes2.h"
#include "tests/support/KorLocalStorageChild.h"
#include "tests/support/KorLogCapture.h"

namespace {

using Services = KorOrbFileDescriptionServices;

std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

KorOrbUrl FileUrl(const std::string& path) {
  KorOrbUrl url;
  KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(path), url);
  return url;
}

KorArkSR<KorILockBytes2> FileStream(const std::string& path) {
  // Starts null, so a creation that sets nothing yields an empty pointer. Making the stream must
  // not leave a file behind, since a later test takes a missing file as proof that nothing was
  // written.
  KorILockBytes2* raw = nullptr;
  KorCreateFileILockBytes2(KorUnicodeString(path), &raw);
  return KorArkSR<KorILockBytes2>::Adopt(raw);
}

KorUuid Owner() {
  unsigned char bytes[16];
  // Bytes 0xA0 to 0xAF, each different, so a swapped or shortened owner shows up when record bytes
  // are compared.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i);
  return KorUuid(bytes);
}

// The record bytes of a description of `urlText` (version, letter, owner as
// given).
std::string RecordBytes(char version, const std::string& urlText, char letter, const KorUuid* owner) {
  // Built by hand, without the code under test. The layout is 16 magic characters, the version, a
  // 4-byte count, the URL in UTF-16, the letter, 16 filler bytes and, if an owner is given, its 16
  // bytes. A URL of n units makes 38 + 2n bytes without an owner and 54 + 2n with one.
  std::string b = "FD_MAGIC_HEADER_";
  b += version;
  const std::u16string units = KorUnicodeString(urlText).Units();
  const std::uint32_t n = static_cast<std::uint32_t>(units.size());
  // The count is in UTF-16 units, not bytes, lowest byte first: 300 units (0x012C) give 2C 01 00
  // 00 and are followed by 600 bytes.
  for (int i = 0; i < 4; ++i) b += static_cast<char>((n >> (8 * i)) & 0xFF);
  for (char16_t u : units) {
    b += static_cast<char>(u & 0xFF);
    b += static_cast<char>(u >> 8);
  }
  b += letter;
  b += std::string(16, 'F');
  if (owner) b.append(reinterpret_cast<const char*>(owner->Bytes()), 16);
  return b;
}

// The ".fd" files of a folder.
std::vector<std::string> FdFiles(const std::string& folder) {
  std::vector<std::string> names;
  // With an error code passed, a folder that does not exist gives an empty range instead of an
  // exception, so a missing managed directory and one without copies both answer an empty list.
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
    if (e.path().extension() == ".fd") names.push_back(e.path().string());
  }
  return names;
}

TEST(FileDescriptions, AnInPlaceVersion1DescriptionPointsToTheUrlAsGiven) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    // Checks made in the child process would not reach the gtest results of the parent, so they
    // are gathered here and handed back as text.
    KorChildFailures failures;
    const std::string data = f.WriteFile("work/a.bin", "the data");
    KorOrbUrl url = FileUrl(data);
    const std::string description = f.root + "/work/a.desc";
    auto stream = FileStream(description);
    KorExpectEq(failures, Services::CreateFileDescription(url, FD::FileDescriptionInPlace, *stream), S_OK,
                "create");
    // The bytes are read from disk while the stream object is still alive, so the record has to be
    // in the file by the time the creation returns.
    KorExpectEq(failures, KorReadFileBytes(description),
                RecordBytes('1', U8(url.ToUnicodeString()), 'i', nullptr), "bytes");
    failures.Expect(FdFiles(f.DefaultManaged()).empty(), "nothing copied");

    KorOrbUrl descriptionUrl = FileUrl(description);
    KorOrbUrl pointed;
    // Used in both directions: the caller asks for a mask of 4 (read) and 2 (write), and gets back
    // the part that the file grants.
    int access = 6;
    KorExpectEq(failures, Services::GetPointedUrl(descriptionUrl, pointed, &access), LS_S_POINTED_FILE,
                "pointed");
    failures.Expect(pointed == url, "pointed URL");
    KorExpectEq(failures, access, 6, "readable and writable");
    // The file is writable as well, yet a request for 4 must not come back as 6.
    access = 4;
    Services::GetPointedUrl(descriptionUrl, pointed, &access);
    KorExpectEq(failures, access, 4, "only what was asked");
    KorExpectEq(failures, Services::GetPointedUrl(descriptionUrl, pointed, nullptr), LS_S_POINTED_FILE,
                "no access");
    return failures.Text();
  });
}

TEST(FileDescriptions, TheAccessAnswerFollowsThePermissionsOfThePointedFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not refuse root";
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    const std::string data = f.WriteFile("a.bin", "the data");
    auto stream =
        KorFakeILockBytes2::Create(RecordBytes('1', U8(FileUrl(data).ToUnicodeString()), 'u', nullptr));
    struct Case {
      mode_t mode;
      int answer;
    };
    // The mode gives the owner read, write or nothing. LS_S_POINTED_FILE is expected even at 0000,
    // because finding a file depends on the permissions of its folder and not on its own.
    for (const Case& c : {Case{0400, 4}, Case{0200, 2}, Case{0000, 0}}) {
      chmod(data.c_str(), c.mode);
      KorOrbUrl pointed;
      // Set anew in each round because the call overwrites it: left at 4 after the first mode, the
      // second would ask for read only and answer 0 instead of 2.
      int access = 6;
      stream->ClearCalls();
      KorExpectEq(failures, Services::GetPointedUrl(stream.get(), pointed, &access), LS_S_POINTED_FILE,
                  "still there");
      // GetPointedUrl leaves a stream passed in open, so it is closed here before the next round
      // uses it again.
      stream->Close(0);
      // std::to_string prints the mode in decimal: 0400 appears as 256 in a failure text.
      KorExpectEq(failures, access, c.answer, "mode " + std::to_string(c.mode));
    }
    return failures.Text();
  });
}

TEST(FileDescriptions, AManagedVersion2DescriptionPointsToACopyInTheManagedDirectory) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    const std::string data = f.WriteFile("work/a.bin", "the data");
    KorOrbUrl url = FileUrl(data);
    // Taken before the call, to show that creation leaves the caller's URL on the original file
    // and does not switch it to the copy.
    const KorOrbUrl given = url;
    const std::string description = f.root + "/work/a.desc";
    auto stream = FileStream(description);
    const KorUuid owner = Owner();
    KorExpectEq(failures, Services::CreateFileDescription(owner, url, FD::FileDescriptionManaged, *stream),
                S_OK, "create");
    failures.Expect(url == given, "the caller's URL is kept");
    const std::vector<std::string> copies = FdFiles(f.DefaultManaged());
    if (copies.size() != 1)
      return failures.Text() + "; one copy expected, found " + std::to_string(copies.size());
    // stem() drops the .fd, and what is left must parse as a UUID: the copy does not keep the name
    // a.bin.
    const std::string name = std::filesystem::path(copies[0]).stem().string();
    KorUuid parsed;
    failures.Expect(KorUuid::FromText(name, &parsed), "the copy is named by a UUID: " + name);
    KorExpectEq(failures, KorReadFileBytes(copies[0]), std::string("the data"), "copy content");
    const KorOrbUrl copyUrl = FileUrl(copies[0]);
    // The record names the copy and not work/a.bin, so changing or removing the original
    // afterwards does not affect what the description points to.
    KorExpectEq(failures, KorReadFileBytes(description),
                RecordBytes('2', U8(copyUrl.ToUnicodeString()), 'm', &owner), "bytes");

    KorOrbUrl descriptionUrl = FileUrl(description);
    KorOrbUrl pointed;
    KorExpectEq(failures, Services::GetPointedUrl(descriptionUrl, pointed, nullptr), LS_S_POINTED_FILE,
                "pointed");
    failures.Expect(pointed == copyUrl, "points to the copy");

    // The copy itself lies in the managed directory: it is not copied onto
    // itself.
    KorOrbUrl inside = copyUrl;
    const std::string second = f.root + "/work/b.desc";
    auto secondStream = FileStream(second);
    // A managed creation refuses data that already lies in the managed directory. The refusal
    // leaves no output: no description file, and still only the first copy.
    KorExpectEq(failures,
                Services::CreateFileDescription(owner, inside, FD::FileDescriptionManaged, *secondStream),
                E_FAIL, "data already in the managed directory");
    failures.Expect(!KorPathExists(second), "nothing written");
    KorExpectEq(failures, FdFiles(f.DefaultManaged()).size(), std::size_t{1}, "no second copy");
    return failures.Text();
  });
}

TEST(FileDescriptions, CreationRefusals) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    KorOrbUrl url = FileUrl(f.WriteFile("a.bin", "x"));
    auto stream = KorFakeILockBytes2::Create();
    // The owner overload refuses a null owner with E_FAIL, while the internal form and the
    // descriptor form below answer E_INVALIDARG. Version and owner must agree: '1' goes without an
    // owner, '2' needs one, and '3' is refused even with one.
    KorExpectEq(failures,
                Services::CreateFileDescription(KorUuid(), url, FD::FileDescriptionInPlace, *stream), E_FAIL,
                "owner form without owner");
    KorExpectEq(
        failures,
        Services::CreateFileDescriptionInternal('1', Owner(), url, FD::FileDescriptionInPlace, *stream),
        E_INVALIDARG, "version 1 with an owner");
    KorExpectEq(
        failures,
        Services::CreateFileDescriptionInternal('2', KorUuid(), url, FD::FileDescriptionInPlace, *stream),
        E_INVALIDARG, "version 2 without owner");
    KorExpectEq(
        failures,
        Services::CreateFileDescriptionInternal('3', Owner(), url, FD::FileDescriptionInPlace, *stream),
        E_INVALIDARG, "version 3");
    KorExpectEq(failures, Services::CreateDescriptorFile(KorUuid(), url, FD::FileDescriptionManaged, *stream),
                E_INVALIDARG, "descriptor without owner");
    KorExpectEq(failures, Services::CreateDescriptorFile(Owner(), url, FD::FileDescriptionInPlace, *stream),
                E_INVALIDARG, "descriptor not managed");
    // The six calls above share this stream, so an empty call list proves that the arguments are
    // checked before anything is opened or written.
    failures.Expect(stream->Calls().empty(), "the stream is never touched");

    // A descriptor file points to the URL as it is: nothing copied.
    const KorUuid owner = Owner();
    KorExpectEq(failures, Services::CreateDescriptorFile(owner, url, FD::FileDescriptionManaged, *stream),
                S_OK, "descriptor");
    KorExpectEq(failures, stream->Contents(), RecordBytes('2', U8(url.ToUnicodeString()), 'm', &owner),
                "descriptor bytes");
    failures.Expect(FdFiles(f.DefaultManaged()).empty(), "no copy");

    // A managed copy whose description cannot be written is released again.
    auto failing = KorFakeILockBytes2::Create();
    // The copy is made before the record is written, so a failed write has to undo it; the caller
    // gets the stream's own error code unchanged.
    failing->FailOn(KorFakeOp::kWriteAt, STG_E_MEDIUMFULL);
    KorExpectEq(failures, Services::CreateFileDescription(url, FD::FileDescriptionManaged, *failing),
                STG_E_MEDIUMFULL, "write failure");
    failures.Expect(FdFiles(f.DefaultManaged()).empty(), "the copy is removed");
    return failures.Text();
  });
}

TEST(FileDescriptions, ThePointedUrlMustBeAnExistingLocalFile) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    struct Case {
      const char* what;
      std::string url;  // "" : unset
      HRESULT code;
      std::string message;
    };
    const std::string missing = f.root + "/missing.bin";
    // The logged text for the pavo URL stops before the query, so the access key stays out of the
    // log, while the returned URL keeps it. The unset URL gets a code of its own instead of the
    // one for a path that is not a file.
    const std::vector<Case> cases = {
        {"missing file", U8(FileUrl(missing).ToUnicodeString()), LS_E_POINTED_FILE_NOT_FOUND,
         "File not found: " + missing},
        {"not a file URL", "pel://server/a/b", LS_E_NOT_A_FILE_PATH, "Not a file path: pel://server/a/b"},
        {"a remote object with its access key", "pavo:///https://h/o/1?key=SECRET", LS_E_NOT_A_FILE_PATH,
         "Not a file path: pavo:///https://h/o/1"},
        {"no URL", "", LS_E_POINTED_URL_UNSET, "File path unset"},
    };
    for (const Case& c : cases) {
      auto stream = KorFakeILockBytes2::Create(RecordBytes('1', c.url, 'u', nullptr));
      KorLogCapture log;
      // Filled with another URL first, to show that the output is overwritten even when the call
      // fails; in the unset case the expected text is that of a default URL.
      KorOrbUrl pointed{KorUnicodeString("file://tmp/stale")};
      KorExpectEq(failures, Services::GetPointedUrl(stream.get(), pointed, nullptr), c.code,
                  std::string(c.what) + ": code");
      KorExpectEq(failures, U8(pointed.ToUnicodeString()),
                  c.url.empty() ? U8(KorOrbUrl().ToUnicodeString()) : c.url,
                  std::string(c.what) + ": the pointed URL is the description's");
      const std::vector<KorLogRecord> records = log.Records();
      failures.Expect(records.size() == 1 && records[0].messageId == "LSFDPATH01" &&
                          records[0].severity == 1 && records[0].text == c.message,
                      std::string(c.what) + ": one LSFDPATH01 line \"" + c.message + "\"");
      // Closing a stream passed in is the caller's job, after a failure too.
      KorExpectEq(failures, stream->OpenDepth(), 1,
                  std::string(c.what) + ": the stream is left open for the caller");
    }
    // These bytes lack the magic header, so they are refused as a description and none of the
    // codes about the pointed file appears.
    auto damaged = KorFakeILockBytes2::Create("not a description");
    KorOrbUrl pointed;
    KorExpectEq(failures, Services::GetPointedUrl(damaged.get(), pointed, nullptr), E_INVALIDARG, "damaged");
    KorOrbUrl missingDescription = FileUrl(f.root + "/no.desc");
    // A description that cannot be opened answers with the error of its own stream and not with
    // LS_E_POINTED_FILE_NOT_FOUND, which concerns the file pointed to.
    KorExpectEq(failures, Services::GetPointedUrl(missingDescription, pointed, nullptr),
                KorHResultFromWin32(2), "missing description stream");
    return failures.Text();
  });
}

TEST(FileDescriptions, ThePointedDataIsTheLibrarysOwn) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    const KorUuid owner = Owner();
    const std::string data = f.WriteFile("a.bin", "x");
    auto stream =
        KorFakeILockBytes2::Create(RecordBytes('2', U8(FileUrl(data).ToUnicodeString()), 'i', &owner));
    KorArkSR<FileDescriptionData> out;
    KorLogCapture log;
    // Asking for the data directly is refused here, because neither of the variables used in the
    // second half of this test is set.
    KorExpectEq(failures, Services::GetPointedData(stream.get(), out), E_NOTIMPL, "outside the library");
    const std::vector<std::string> lines = log.ErrorTexts("LSPNDATA01");
    failures.Expect(lines.size() == 1 && lines[0] ==
                                             "Trying to access LocalStorage pointed "
                                             "data out of infrastructure dedicated API",
                    "the LSPNDATA01 message");
    failures.Expect(!out, "no data");
    // GetPointedUrl needs the same data and still succeeds. The _GetDataInternal flag must read 0
    // afterwards, so that the way past the guard does not stay open for later direct calls.
    KorOrbUrl pointed;
    KorExpectEq(failures, Services::GetPointedUrl(stream.get(), pointed, nullptr), LS_S_POINTED_FILE,
                "through GetPointedUrl");
    KorExpectEq(failures, Services::_GetDataInternal, static_cast<unsigned char>(0), "flag back to 0");
    return failures.Text();
  });
  // A second child process, because the two variables have to be in its environment; with them the
  // same kind of call succeeds and fills in the data.
  KorExpectLocalStorageInChild(
      {{"KOR_TEST_NAME", "t"}, {"KOR_TEST_CONTEXT", "c"}}, [](const KorLocalStorageFolders& f) {
        KorChildFailures failures;
        const KorUuid owner = Owner();
        const KorOrbUrl url = FileUrl(f.WriteFile("a.bin", "x"));
        auto stream = KorFakeILockBytes2::Create(RecordBytes('2', U8(url.ToUnicodeString()), 'i', &owner));
        KorArkSR<FileDescriptionData> out;
        KorExpectEq(failures, Services::GetPointedData(stream.get(), out), S_OK, "in a test context");
        // The pointer is tested first, so that a null result is reported as a failure and not
        // dereferenced.
        failures.Expect(out && out->GetLocalOwner() == owner && out->GetLocalUrl() == url, "owner and URL");
        KorExpectEq(failures, Services::GetPointedData(nullptr, out), E_FAIL, "null stream");
        return failures.Text();
      });
}

TEST(FileDescriptions, TheLockTableMigrationTestRebasesThePointedUrlOntoItsTemporaryFolder) {
  KorExpectLocalStorageInChild(
      {{"KOR_DEVELOPMENT_STAGE", "1"},
       {"KOR_ARK_FLAGS", "16"},
       {"KOR_TEST_NAME", "KorLuneLocalStorageMigrateLockTable_PLM1"}},
      [](const KorLocalStorageFolders& f) {
        KorChildFailures failures;
        const std::string now = f.WriteFile("new/WEX_BRIX_2/ls/x.fd", "copy");
        // Set inside the child, since the path depends on its temporary root, which is unknown
        // when the variable list above is built.
        setenv("KOR_TEST_TEMPORARY_FOLDER", (f.root + "/new/WEX_BRIX_2").c_str(), 1);
        // Nothing is created at this old path, so only a rebased URL can find a file. The part
        // below the folder stays the same: old/WEX_BRIX_1/ls/x.fd becomes new/WEX_BRIX_2/ls/x.fd.
        const std::string recorded = f.root + "/old/WEX_BRIX_1/ls/x.fd";
        KorOrbUrl recordedUrl{KorUnicodeString("file:/" + recorded)};
        auto stream =
            KorFakeILockBytes2::Create(RecordBytes('1', U8(recordedUrl.ToUnicodeString()), 'm', nullptr));
        KorOrbUrl pointed;
        KorExpectEq(failures, Services::GetPointedUrl(stream.get(), pointed, nullptr), LS_S_POINTED_FILE,
                    "the rebased file exists");
        KorExpectEq(failures, U8(pointed.ToUnicodeString()), U8(FileUrl(now).ToUnicodeString()),
                    "rebased URL");
        return failures.Text();
      });
}

TEST(FileDescriptions, DeletingADescription) {
  // Without RUX_DELETE_MANAGED the managed copy stays.
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    KorOrbUrl url = FileUrl(f.WriteFile("a.bin", "x"));
    const std::string description = f.root + "/a.desc";
    auto stream = FileStream(description);
    // The result is not checked here; the copy counted below would be missing if the creation had
    // failed.
    Services::CreateFileDescription(url, FD::FileDescriptionManaged, *stream);
    KorOrbUrl descriptionUrl = FileUrl(description);
    KorExpectEq(failures, Services::DeleteFileDescription(descriptionUrl), S_OK, "deleted");
    failures.Expect(!KorPathExists(description), "description gone");
    KorExpectEq(failures, FdFiles(f.DefaultManaged()).size(), std::size_t{1}, "copy kept");
    // A second deletion finds no description and answers E_INVALIDARG, where GetPointedUrl passes
    // on the file error in the same situation.
    KorExpectEq(failures, Services::DeleteFileDescription(descriptionUrl), E_INVALIDARG,
                "no such description");
    return failures.Text();
  });
  // With it both streams go.
  KorExpectLocalStorageInChild({{"RUX_DELETE_MANAGED", "1"}}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    KorOrbUrl url = FileUrl(f.WriteFile("a.bin", "x"));
    const std::string description = f.root + "/a.desc";
    auto stream = FileStream(description);
    Services::CreateFileDescription(Owner(), url, FD::FileDescriptionManaged, *stream);
    KorOrbUrl descriptionUrl = FileUrl(description);
    KorExpectEq(failures, Services::DeleteFileDescription(descriptionUrl), S_OK, "deleted");
    failures.Expect(!KorPathExists(description), "description gone");
    failures.Expect(FdFiles(f.DefaultManaged()).empty(), "copy gone");
    failures.Expect(KorPathExists(f.root + "/a.bin"), "the original data stays");

    // An in-place description never deletes what it points to.
    const std::string inPlace = f.root + "/b.desc";
    auto inPlaceStream = FileStream(inPlace);
    Services::CreateFileDescription(url, FD::FileDescriptionInPlace, *inPlaceStream);
    KorOrbUrl inPlaceUrl = FileUrl(inPlace);
    KorExpectEq(failures, Services::DeleteFileDescription(inPlaceUrl), S_OK, "in place deleted");
    failures.Expect(KorPathExists(f.root + "/a.bin"), "its data stays");
    return failures.Text();
  });
  // A copy that cannot be deleted: the description is written again and the
  // failure answered.
  KorExpectLocalStorageInChild({{"RUX_DELETE_MANAGED", "1"}}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    const std::string folderCopy = f.MakeFolder("copy.fd");  // the file site never deletes a folder
    const std::string description = f.root + "/a.desc";
    auto stream = FileStream(description);
    KorOrbUrl copyUrl = FileUrl(folderCopy);
    // CreateDescriptorFile records the URL as given, without copying, which makes it possible to
    // have a managed description that points to a folder.
    Services::CreateDescriptorFile(Owner(), copyUrl, FD::FileDescriptionManaged, *stream);
    const std::string before = KorReadFileBytes(description);
    KorOrbUrl descriptionUrl = FileUrl(description);
    // Which code comes back is left open; what counts is that it is a failure and that the record
    // equals, byte for byte, the one read before.
    const HRESULT hr = Services::DeleteFileDescription(descriptionUrl);
    failures.Expect(FAILED(hr), "the copy's failure is answered: " + KorShow(hr));
    KorExpectEq(failures, KorReadFileBytes(description), before, "the description is written again");
    failures.Expect(KorPathExists(folderCopy), "the copy stays");
    return failures.Text();
  });
}

}  // namespace
