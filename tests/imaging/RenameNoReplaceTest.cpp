// Putting a file under a name only while the name is free: the system's refusing rename
// and the two ways taken where the file system lacks it, each on its own, and writers
// racing for one name.
#include "imaging/RenameNoReplace.h"

#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fq {
namespace {

namespace fs = std::filesystem;
using test::FilesIn;

struct TWay {
  const char* name;
  std::function<bool(const fs::path&, const fs::path&)> rename;
};

std::vector<TWay> Ways() {
  return {{"renameat2", RenameNoReplace},
          {"link and unlink",
           [](const fs::path& from, const fs::path& to) {
             const std::optional<bool> placed = RenameByLink(from, to);
             // Every file system the tests run on has hard links.
             EXPECT_TRUE(placed.has_value());
             return placed.value_or(false);
           }},
          {"over a reservation", RenameOverReservation}};
}

// What is under the name decides: a free name takes the file; a file, a folder or a
// symbolic link (also one that points nowhere) keeps it, and the file stays where it was.
TEST(RenameNoReplace, TakesOnlyAFreeName) {
  const std::vector<std::uint8_t> mine{1, 2, 3};
  const std::vector<std::uint8_t> theirs{9, 9};
  enum class TThere { Nothing, File, Folder, DanglingLink };
  struct Case {
    const char* what;
    TThere there;
  };
  for (const TWay& way : Ways())
    for (const Case& c : {Case{"free", TThere::Nothing}, Case{"a file", TThere::File},
                          Case{"a folder", TThere::Folder}, Case{"a link to nothing", TThere::DanglingLink}}) {
      SCOPED_TRACE(std::string(way.name) + ", " + c.what);
      test::TempDir folder;
      const fs::path from = folder / ".staged";
      const fs::path to = folder / "photo.jpg";
      test::WriteBytes(from, mine);
      if (c.there == TThere::File)
        test::WriteBytes(to, theirs);
      else if (c.there == TThere::Folder)
        fs::create_directory(to);
      else if (c.there == TThere::DanglingLink)
        fs::create_symlink(folder / "nowhere.jpg", to);

      const bool placed = way.rename(from, to);

      EXPECT_EQ(placed, c.there == TThere::Nothing);
      if (placed) {
        EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"photo.jpg"});
        EXPECT_EQ(test::ReadBytes(to), mine);
        continue;
      }
      EXPECT_EQ(test::ReadBytes(from), mine);
      if (c.there == TThere::File) {
        EXPECT_EQ(test::ReadBytes(to), theirs);
      }
      if (c.there == TThere::Folder) {
        EXPECT_TRUE(fs::is_directory(to));
      }
      if (c.there == TThere::DanglingLink) {
        EXPECT_TRUE(fs::is_symlink(to));
        EXPECT_FALSE(fs::exists(folder / "nowhere.jpg"));
      }
    }
}

// Anything else that goes wrong is an error naming the target; the file stays put and
// nothing is left under the name.
TEST(RenameNoReplace, OtherFailuresThrowAndLeaveTheFile) {
  for (const TWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    test::TempDir folder;
    const fs::path from = folder / ".staged";
    test::WriteBytes(from, {4});
    const fs::path to = folder / "missing" / "photo.jpg";
    try {
      (void)way.rename(from, to);
      ADD_FAILURE() << "no error";
    } catch (const EFileError& error) {
      EXPECT_NE(std::string(error.what()).find(to.string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{".staged"});
  }
  // A reservation whose rename fails goes again: the staged file is gone from under it.
  test::TempDir folder;
  EXPECT_THROW((void)RenameOverReservation(folder / "gone", folder / "photo.jpg"), EFileError);
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

// Writers racing for one name: exactly one gets it, and the name holds that writer's
// file; every other writer's file is still where it was.
TEST(RenameNoReplace, OfWritersRacingForANameExactlyOneGetsIt) {
  constexpr int kWriters = 8;
  constexpr int kRounds = 25;
  for (const TWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    for (int round = 0; round < kRounds; ++round) {
      test::TempDir folder;
      const fs::path to = folder / "s_1.jpg";
      for (int w = 0; w < kWriters; ++w)
        test::WriteBytes(folder / (".staged" + std::to_string(w)), {static_cast<std::uint8_t>(w)});
      std::atomic<int> ready{0};
      std::vector<char> placed(kWriters, 0);
      std::vector<std::thread> writers;
      for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
          ++ready;
          while (ready < kWriters)
            std::this_thread::yield();
          placed[w] = way.rename(folder / (".staged" + std::to_string(w)), to) ? 1 : 0;
        });
      for (std::thread& writer : writers)
        writer.join();

      int winners = 0;
      for (int w = 0; w < kWriters; ++w) {
        const fs::path staged = folder / (".staged" + std::to_string(w));
        if (placed[w]) {
          ++winners;
          EXPECT_EQ(test::ReadBytes(to), std::vector<std::uint8_t>{static_cast<std::uint8_t>(w)});
          EXPECT_FALSE(fs::exists(staged));
        } else {
          EXPECT_EQ(test::ReadBytes(staged), std::vector<std::uint8_t>{static_cast<std::uint8_t>(w)});
        }
      }
      ASSERT_EQ(winners, 1) << "round " << round;
    }
  }
}

} // namespace
} // namespace fq
