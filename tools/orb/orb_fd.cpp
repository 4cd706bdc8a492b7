// orb fd: file descriptions, the small records that let one stream stand for another:
//   create  writes a description of a URL (a managed one copies the data into the local storage);
//   show    tells what a description holds and whether the file it points to exists;
//   rm      deletes a description (and, asked to, its managed copy).
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbFileDescriptionRecord.h"
#include "OrbUtils/KorOrbFileDescriptionServices.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorUuid.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbJson.h"
#include "tools/orb/OrbLibrary.h"

namespace orb_fd {
namespace {

// Makes, reads and deletes file description records from the command line. AddFd declares three
// subcommands that all fill one State, and answers a function that picks Create, Show or Rm by
// which subcommand was parsed. Each of them checks the command line first, so that a usage error
// ends the run before lib::Start, and only then calls the library. Create and Show reach the
// description through a stream from DescriptionStream, while Rm hands its URL straight to the
// description services. A helper that fails has printed the message already and passes back the
// exit code to return.
constexpr const char* kName = "fd";

// Filled by the options of all three subcommands. `json` is bound by both create and show, and
// `words` by every one of them, which works because one function runs per call and reads the
// fields its own command bound.
struct State {
  std::string behaviour;
  std::string owner;
  bool json = false;
  bool withCopy = false;
  // The operands in the order typed: for create, words[0] is the data's URL and words[1] the
  // description's; for show and rm, words[0] is the description's.
  std::vector<std::string> words;
};

// The URLs of the operands (exactly `count` of them); false with the exit code when they are not right.
bool Operands(const std::string& action, const State& state, std::size_t count, std::vector<KorOrbUrl>& urls,
              int& exit) {
  using namespace orb;
  // The positional option takes a list of any length, so the count is checked here. After a true
  // answer callers may index words and urls up to count - 1 without another check.
  if (state.words.size() != count) {
    exit = cli::UsageError(action,
                           count == 1 ? "needs one DESCRIPTION_URL" : "needs a URL and a DESCRIPTION_URL");
    return false;
  }
  // URLs are appended in the order of the words, so urls[i] belongs to words[i] and a message can
  // show the text as typed. On a bad word `urls` may hold the earlier ones; callers return at once
  // and do not use it.
  for (const std::string& word : state.words) {
    KorOrbUrl url;
    std::string error;
    if (!lib::ToUrl(word, url, error)) {
      exit = cli::UsageError(action, error);
      return false;
    }
    urls.push_back(url);
  }
  return true;
}

// The description stream of `url`, not opened; false with the exit code when the connection fails.
bool DescriptionStream(const std::string& action, const std::string& word, const KorOrbUrl& url,
                       KorArkSR<KorILockBytes2>& stream, int& exit) {
  KorOrbURLConnection connection;
  HRESULT hr = KorOrbUrlAndStreamManager().OpenConnection(url, connection, nullptr);
  KorILockBytes2* raw = nullptr;
  if (SUCCEEDED(hr)) connection.GetILockBytes2(raw);
  // The result of GetILockBytes2 is judged by the pointer alone: a connection that opened but gave
  // no stream becomes E_UNEXPECTED. Callers dereference `stream` without a test, so a true answer
  // must never come with a null one.
  if (SUCCEEDED(hr) && raw == nullptr) hr = E_UNEXPECTED;
  if (FAILED(hr)) {
    exit = orb::lib::Failure(action, word, hr, &url);
    return false;
  }
  stream = KorArkSR<KorILockBytes2>::Adopt(raw);
  return true;
}

// The checks run from cheap to costly: operands, behaviour letter and owner, then the library
// start, the look whether the description exists, and the writing.
int Create(const State& state) {
  using namespace orb;
  const std::string action = "fd create";
  std::vector<KorOrbUrl> urls;
  int exit = cli::kExitOk;
  if (!Operands(action, state, 2, urls, exit)) return exit;
  const std::string& letter = state.behaviour;
  // The length is tested first, which both guards letter[0] against an empty string and refuses
  // longer words: "mi" fails on its length, "x" on the search, and "" gets the message that the
  // option is needed.
  if (letter.size() != 1 || std::string("miu").find(letter[0]) == std::string::npos) {
    return cli::UsageError(action, letter.empty() ? "needs --behaviour m, i or u"
                                                  : "--behaviour takes m, i or u, not '" + letter + "'");
  }
  const auto behaviour = static_cast<FD::FileDescriptionBehavior>(FileDescriptionBehaviorOf(letter[0]));
  KorUuid owner;
  // A null owner stands for "no --owner given" from here on and selects the overload without an
  // owner below. A null UUID typed by the user is therefore refused; otherwise it would silently
  // count as no owner.
  if (!state.owner.empty() && (!KorUuid::FromText(state.owner, &owner) || owner.IsNull()))
    return cli::UsageError(action, "--owner takes a UUID other than the null one, not '" + state.owner + "'");
  lib::Start();
  KorOrbUrlAndStreamManager manager;
  // Only S_OK, a stream that is there, stops the command. S_FALSE (absent) and failures go on, and
  // a connection that cannot be opened is then reported by DescriptionStream.
  if (manager.QueryUrl(urls[1], nullptr) == S_OK)
    return cli::Failure(action, state.words[1] + ": exists already (remove it first: orb fd rm)");
  KorArkSR<KorILockBytes2> stream;
  if (!DescriptionStream(action, state.words[1], urls[1], stream, exit)) return exit;
  const HRESULT hr =
      owner.IsNull()
          ? KorOrbFileDescriptionServices::CreateFileDescription(urls[0], behaviour, *stream)
          : KorOrbFileDescriptionServices::CreateFileDescription(owner, urls[0], behaviour, *stream);
  // E_FAIL is read as "in the local storage already" only for the managed behaviour, the one that
  // copies. With i or u the same code gets the general message.
  if (FAILED(hr)) {
    if (hr == E_FAIL && behaviour == FD::FileDescriptionManaged)
      return lib::Failure(action, state.words[0],
                          "lies in the local storage already (it is not copied onto itself)", hr);
    return lib::Failure(action, state.words[0], hr, &urls[0]);
  }
  // The pointed URL is asked back from the new description instead of being taken from urls[0],
  // because with m it names the copy, whose file name was made during the call.
  KorOrbUrl pointed;
  KorOrbFileDescriptionServices::GetPointedUrl(urls[1], pointed, nullptr);
  if (state.json) {
    cli::PrintJson(cli::Json{{"description", lib::Text(urls[1])}, {"pointed", lib::Text(pointed)}});
  } else {
    std::printf("%s -> %s\n", lib::Text(urls[1]).c_str(), lib::Text(pointed).c_str());
  }
  return cli::kExitOk;
}

// Takes two passes over one stream: the first reads the record for its fields, the second asks
// whether the pointed file exists.
int Show(const State& state) {
  using namespace orb;
  const std::string action = "fd show";
  std::vector<KorOrbUrl> urls;
  int exit = cli::kExitOk;
  if (!Operands(action, state, 1, urls, exit)) return exit;
  lib::Start();
  KorArkSR<KorILockBytes2> stream;
  if (!DescriptionStream(action, state.words[0], urls[0], stream, exit)) return exit;
  FileDescriptionRecord record;
  HRESULT hr = ReadFileDescriptionRecord(*stream, &record);
  // Closed before `hr` is looked at, so the failing path leaves the stream closed too and
  // GetPointedUrl below begins with a closed stream.
  stream->Close(0);
  if (FAILED(hr)) {
    if (hr == E_INVALIDARG) return cli::Failure(action, state.words[0] + ": not a file description");
    return lib::Failure(action, state.words[0], hr, &urls[0]);
  }
  KorOrbUrl pointed;
  // This call is made for its result code; the URL printed below comes from the record read above.
  hr = KorOrbFileDescriptionServices::GetPointedUrl(stream.get(), pointed, nullptr);
  stream->Close(0);
  // Any code besides the two named ones gives "not a local file". A missing file is an answer and
  // not a failure of show, so the exit code stays kExitOk.
  const char* file = hr == LS_S_POINTED_FILE             ? "exists"
                     : hr == LS_E_POINTED_FILE_NOT_FOUND ? "missing"
                                                         : "not a local file";
  // No owner becomes an empty string in the JSON and the word "none" in the text output.
  const std::string owner = record.owner.IsNull() ? std::string() : record.owner.ToString();
  if (state.json) {
    cli::PrintJson(cli::Json{{"description", lib::Text(urls[0])},
                             {"version", std::string(1, record.version)},
                             {"owner", owner},
                             {"pointed", lib::Text(record.url)},
                             {"behaviour", std::string(1, FileDescriptionLetterOf(record.behaviour))},
                             {"file", file}});
    return cli::kExitOk;
  }
  std::printf("version    %c\n", record.version);
  std::printf("owner      %s\n", owner.empty() ? "none" : owner.c_str());
  std::printf("pointed    %s\n", lib::Text(record.url).c_str());
  std::printf("behaviour  %c\n", FileDescriptionLetterOf(record.behaviour));
  std::printf("file       %s\n", file);
  return cli::kExitOk;
}

int Rm(const State& state) {
  using namespace orb;
  const std::string action = "fd rm";
  std::vector<KorOrbUrl> urls;
  int exit = cli::kExitOk;
  if (!Operands(action, state, 1, urls, exit)) return exit;
  // This must stay ahead of lib::Start. The last argument replaces a value inherited from the
  // environment; without --with-copy an inherited value is left as it is.
  if (state.withCopy) setenv("RUX_DELETE_MANAGED", "1", 1);  // read once, at the library's first use
  lib::Start();
  const HRESULT hr = KorOrbFileDescriptionServices::DeleteFileDescription(urls[0]);
  if (hr == E_INVALIDARG) return cli::Failure(action, state.words[0] + ": no such description");
  if (FAILED(hr)) return lib::Failure(action, state.words[0], hr, &urls[0]);
  // S_FALSE: the managed copy was gone already, and the library wrote the description back.
  if (hr == S_FALSE) {
    // S_FALSE is a success code and passes the FAILED test above, so it needs a test of its own to
    // end with a failing exit code.
    return cli::Failure(action, state.words[0] +
                                    ": its managed copy is gone already; the description was kept "
                                    "(remove it without --with-copy)");
  }
  return cli::kExitOk;
}

}  // namespace
}  // namespace orb_fd

// The options write into `state` during parsing, after this function has returned. The returned
// function shares ownership of it, which keeps the bound fields alive until then.
orb::Run orb::AddFd(CLI::App& orb) {
  using namespace orb_fd;
  auto state = std::make_shared<State>();
  cli::Command& cmd = cli::AddCommand(orb, kName, "create, show and remove file descriptions");
  cmd.About(
      "A file description is a small record in a stream of its own that names the stream holding\n"
      "the data (the pointed URL), an owner UUID and a behaviour.");

  cli::Command& create = cli::AddCommand(cmd, "create", "write a description of URL at DESCRIPTION_URL");
  create.Usage("orb fd create URL --behaviour m|i|u [--owner UUID] [--json] DESCRIPTION_URL")
      .About(
          "Writes at DESCRIPTION_URL (which must not exist yet) a description pointing to URL. With\n"
          "--behaviour m (managed) the data of URL is first copied into the local storage folder under\n"
          "a new name <uuid>.fd and the description points to the copy; i and u point to URL as it is.\n"
          "With --owner the description is of version 2 and names that owner, else of version 1.");
  create.add_option("--behaviour", state->behaviour, "m (managed copy), i or u (URL as it is)")
      ->type_name("m|i|u");
  create.add_option("--owner", state->owner, "the owning component's UUID")->type_name("UUID");
  create.add_flag("--json", state->json, "one JSON object: description, pointed");
  // This one list collects both operands, URL and then DESCRIPTION_URL; Operands checks that there
  // are exactly two.
  create.add_option("URL", state->words);

  cli::Command& show = cli::AddCommand(cmd, "show", "tell what a description holds");
  show.Usage("orb fd show [--json] DESCRIPTION_URL")
      .About(
          "Prints the version, the owner, the pointed URL, the behaviour and whether the pointed file\n"
          "exists (exists, missing, or not a local file).");
  show.add_flag("--json", state->json,
                "one JSON object: description, version, owner, pointed, behaviour, file");
  show.add_option("DESCRIPTION_URL", state->words);

  cli::Command& rm = cli::AddCommand(cmd, "rm", "delete a description");
  rm.Usage("orb fd rm [--with-copy] DESCRIPTION_URL")
      .About(
          "Deletes the description stream. With --with-copy the managed copy it points to goes too; when\n"
          "that copy cannot be deleted, the description is written back and the failure reported.");
  rm.add_flag("--with-copy", state->withCopy,
              "also delete the managed copy (RUX_DELETE_MANAGED for this run)");
  rm.add_option("DESCRIPTION_URL", state->words);

  // Comes after the three subcommands are declared because the list is put together from their
  // descriptions.
  cmd.Usage("orb fd COMMAND [ARGS...]")
      .Notes(
          "Commands:\n"
          "  create  " +
          create.get_description() + "\n" + "  show    " + show.get_description() + "\n" + "  rm      " +
          rm.get_description() + "\n" + "Run 'orb fd COMMAND --help' for a command's arguments and options.");
  // The subcommands are captured by reference, so `orb`, which holds them, must outlive this
  // function. It has to be called after parsing, when parsed() is settled; a bare "orb fd" falls
  // through to the usage error.
  return [state, &create, &show, &rm] {
    if (create.parsed()) return Create(*state);
    if (show.parsed()) return Show(*state);
    if (rm.parsed()) return Rm(*state);
    return cli::UsageError(kName, "needs a command (create, show, rm)");
  };
}
