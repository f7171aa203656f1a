// Replacing a file so that it is never seen half-written, and putting a new one in place
// without replacing a file the writer never agreed to replace.
#pragma once

#include "imaging/FileIdentity.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fq {

// A file's new content, written in full to a temporary file beside it and flushed to
// disc, waiting to be put in place under the target by one of the commits. Until then
// the target is as it was; a staged file dropped without a commit is removed. So several
// files can be written together: stage them all, and commit only when every one is
// ready.
class TStagedFile {
public:
  // Writes data beside target (a symbolic link is followed to the file it names; a
  // replaced file keeps its permissions, a new one gets 0666 less the umask). Throws
  // EFileError when it cannot be written, leaving nothing behind.
  TStagedFile(const std::filesystem::path& target, std::span<const std::uint8_t> data);
  ~TStagedFile();
  TStagedFile(TStagedFile&& other) noexcept;
  TStagedFile& operator=(TStagedFile&& other) noexcept;
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  // Renames the staged file over the target, whatever is there: for the program's own
  // files, which no one else writes. Throws EFileError when the rename fails; the target
  // is then as it was and the staged file is removed with this object.
  void Commit();

  // Puts the staged file in place only when nothing bears the target's name
  // (RenameNoReplace): also a file that another process puts there at the same instant
  // is never replaced. Returns false when something does; the staged file then waits
  // for another commit or is removed with this object. Throws EFileError as Commit.
  [[nodiscard]] bool CommitNew();
  // The same under another path in the target's folder, a name taken instead of the
  // target's; once the file is there, that path is the target.
  [[nodiscard]] bool CommitNew(const std::filesystem::path& target);
  // Replaces the file under the target's name only while it is the file seen (its
  // identity as IdentifyFile gave it when the writer agreed to replace it); when none is
  // there any more, as CommitNew. Returns false when another file is there, which is
  // left alone. The look and the rename are two steps: a file put there in the
  // microseconds between them by another writer that replaces files would be replaced.
  [[nodiscard]] bool CommitReplacing(const TFileIdentity& seen);

  // The target as the caller named it (or as CommitNew with a path renamed it).
  [[nodiscard]] const std::filesystem::path& Target() const { return FTarget; }
  // The staged file's identity, which it keeps once in place: a writer knows its own
  // file by it.
  [[nodiscard]] const TFileIdentity& Identity() const { return FIdentity; }

private:
  void Discard() noexcept;
  // Throws EFileError, naming target, when nothing is staged (committed or moved from).
  void RequireStaged(const std::filesystem::path& target) const;
  void Committed();

  std::filesystem::path FTarget;    // as the caller named it, for messages
  std::filesystem::path FFinalPath; // the file renamed over: the target, or what its link names
  std::string FStagedPath;          // empty once committed or moved from
  TFileIdentity FIdentity;
};

// Writes data to a temporary file beside target, flushes it to disc and renames it over
// target, so that target holds either its old content or all of the new one, also when
// the disc fills or the program dies half-way. A symbolic link is followed to the file
// it names. A replaced file keeps its permissions; a new one gets 0666 less the umask.
// Throws EFileError when the file cannot be written; target is then as it was.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data);
void WriteFileAtomically(const std::filesystem::path& target, std::string_view data);

} // namespace fq
