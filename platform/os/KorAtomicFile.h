// KorAtomicFile: replaces a whole file at once. The new content is written into a temporary file in the
// target's folder; Commit renames it over the target. Readers, other writers and a crash at any moment
// see the old file whole or the new one whole, never a mix or a part; a failure, an Abort, the
// destructor without Commit and a killed process all leave the target as it was.
//
// A target that does not exist yet is written into a file without a name (O_TMPFILE) that Commit links
// at the target's name: one change of the folder instead of two (a name made, then renamed), and
// nothing to remove after a crash. Where the file system has no such files, or /proc is not mounted,
// the named temporary file is used. A file found at the target only at Commit (it appeared meanwhile,
// or Begin did not look: Options::targetLikelyNew) is checked and replaced by the same rules as one found
// by Begin.
//
//   KorAtomicFile file;
//   HRESULT hr = file.Begin("/home/u/.config/a.settings", {});
//   if (SUCCEEDED(hr)) hr = KorOs::WriteAll(file.Fd(), ...) == 0 ? S_OK : KorHResultFromLastErrno();
//   if (SUCCEEDED(hr)) hr = file.Commit();   // else the destructor removes the temporary file
//
// Temporary names are "." + the target's name (cut to fit) + ".kortmp-" + pid + "-" + a number, made
// with O_EXCL: never shared between threads or processes, and recognisable, so that a later run can
// remove what a killed process left (KorRemoveAtomicFileLeftovers).
//
// Rules of the replaced file:
// - a symbolic link at the target is followed: the file it names is replaced and the link stays; a link
//   that names nothing fails with 0x80070002;
// - an existing target that is not a regular file fails at once (a folder with 0x8007010B, a FIFO,
//   socket or device with KOR_E_NOT_REGULAR_FILE), and so does one that this process may not write
//   (E_ACCESSDENIED): a write-protected file is not replaced behind its owner's back;
// - permissions: see Options. Other names of a hard-linked target keep the old content.
// Every failure is a result code of KorHResultFromErrno. One object is used by one thread at a time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorAtomicFile {
 public:
  enum class Durability {
    kAlways,         // the content reaches the disk before the rename
    kWhenReplacing,  // only when a target existed: a power failure never costs the old content
    kNever,          // the page cache only (a killed process still never leaves a part)
  };
  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
  };
  struct Options {
    // Permission bits of a new target, masked by the process umask (a copy passes its source's bits).
    mode_t mode = 0666;
    // An existing target keeps its permission bits and, where the system allows, its owner and group
    // (a group that cannot be kept loses its permission bits: access is never widened). When false the
    // target always gets `mode` masked by the umask.
    bool keepTargetMode = true;
    Durability durability = Durability::kWhenReplacing;
    // Also flushes the folder after the rename, so that the new name itself survives a power failure.
    bool syncFolder = false;
    // Makes the target's missing folders (mode 0777 masked by the umask).
    bool createFolders = false;
    // The caller expects no file at the target (a copy into a tree it is making): Begin does not look at
    // the target, and a file found there at Commit is checked and replaced by the rules above; a target
    // refused by them then fails at Commit, after the content was written. Used only where files without
    // a name can be made; elsewhere Begin looks as always.
    bool targetLikelyNew = false;
    // The file a copy reads: a target found to be this very file is left as it is (Begin or Commit
    // answers S_FALSE; nothing is written or replaced).
    std::optional<FileId> copyOf;
  };

  KorAtomicFile() = default;
  ~KorAtomicFile() { Abort(); }
  KorAtomicFile(const KorAtomicFile&) = delete;
  KorAtomicFile& operator=(const KorAtomicFile&) = delete;

  // Creates the temporary file for replacing `target`. S_OK: Fd() is open for reading and writing at
  // offset 0 on an empty file. S_FALSE: the target is Options::copyOf, nothing is in progress. On
  // failure nothing is left behind and Fd() is -1.
  // REQUIRES: no Begin in progress (a committed or aborted object may begin again).
  HRESULT Begin(const std::string& target, const Options& options);

  // The temporary file's descriptor while a replacement is in progress, else -1. Owned by this object.
  int Fd() const { return fd_; }
  // The file that Commit replaces (the target, its symbolic links followed), while in progress.
  const std::string& TargetPath() const { return target_; }
  // The temporary file's name; empty when it has none (a new target, see above).
  const std::string& TemporaryPath() const { return temporary_; }
  // True when Begin (or a Commit that failed or succeeded since) found a file at the target; Replaced()
  // is then its status (links followed).
  bool Replaces() const { return replaces_; }
  const struct stat& Replaced() const { return replaced_; }
  // True when Commit flushes the file to disk before the rename (see Durability).
  bool FlushesAtCommit() const {
    return options_.durability == Durability::kAlways ||
           (options_.durability == Durability::kWhenReplacing && replaces_);
  }

  // Flushes as Options asks, closes the descriptor and renames the temporary file over the target.
  // S_OK: the target holds what was written. S_FALSE: the target found is Options::copyOf, left as it
  // was. On failure the temporary file is removed and the target is as it was.
  // REQUIRES: Begin answered S_OK and neither Commit nor Abort ran since.
  HRESULT Commit();

  // Closes and removes the temporary file; the target is not touched. Does nothing when no replacement
  // is in progress.
  void Abort();

 private:
  bool IsCopyOf(const struct stat& info) const;
  HRESULT Adopt(const struct stat& existing);
  HRESULT BeginUnnamed(const std::string& target, const Options& options, bool& madeFolders);
  HRESULT CommitUnnamed();
  HRESULT TakeOverFoundTarget();
  HRESULT NameUnnamed();
  HRESULT MoveIntoNamedFile();
  HRESULT CloseAndRename();

  int fd_ = -1;
  std::string target_;
  std::string temporary_;
  Options options_;
  bool replaces_ = false;
  bool unnamed_ = false;  // fd_ is a file without a name (O_TMPFILE)
  struct stat replaced_ {};
};

// A fresh temporary name beside `target` (same folder, the pattern above). Nothing is created: the
// caller makes the file (or link) with an exclusive call and asks again when the name is taken.
KOR_ORB_API std::string KorAtomicFileTemporaryPath(const std::string& target);

// True when the file name `name` (without folders) has the pattern of a temporary file of
// KorAtomicFile; *pid (when not null) receives the process that made it.
KOR_ORB_API bool KorIsAtomicFileLeftover(const std::string& name, long* pid = nullptr);

// Removes from `folder` (not below it) the temporary files of KorAtomicFile whose process has ended and
// that were last changed at least `minimumAgeSeconds` ago. S_OK with *removed (when not null) counting
// them; the failure of reading the folder otherwise (files removed before it stay removed).
KOR_ORB_API HRESULT KorRemoveAtomicFileLeftovers(const std::string& folder, std::time_t minimumAgeSeconds,
                                                 int* removed = nullptr);

// Writes `size` bytes as the whole new content of `path` with KorAtomicFile. S_OK, or the failure (the
// old file intact).
KOR_ORB_API HRESULT KorWriteFileAtomically(const std::string& path, const void* bytes, std::size_t size,
                                           const KorAtomicFile::Options& options);
