// SPDX-License-Identifier: Apache-2.0
// An entry rewritten while many threads read it, a million calls in all:
// release alone runs it, labelled slow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "entry_files.h"
#include "entry_texts.h"
#include "kesp_core/entry_reading.h"

namespace {

using kesp_tests::EntryFiles;
using kesp_tests::kSensor;

// An entry rewritten in place, without a line end, by a writer that cuts
// the file and writes the new text, while threads read it. Each reading is
// the old text's or the new one's, or none; a second read after a short
// one once joined the newer text onto the older, giving numbers the entry
// never held (123456 from 12345 and 450006). Cutting a file zeroes its page
// while a read may be copying it, so a read can also see the start of a
// text followed by NUL bytes, which the scan reads as a number that the NUL
// ends (a state of the file, not a join): such a prefix of either text is
// counted apart and allowed.
TEST(ReadEntry, AnEntryRewrittenInPlaceReadsAsOneVersionOrNone) {
  constexpr int kReaders = 16;
  constexpr int kCallsPerReader = 1000000 / kReaders;
  const EntryFiles entries;
  const std::string& path = entries.sensor();
  kesp_tests::put_file(path, "12345");
  const int rewriter_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(rewriter_fd, 0);
  std::atomic<bool> done{false};
  std::thread rewriter([&] {
    const std::string texts[] = {"12345", "450006"};
    for (std::size_t step = 0; !done.load(); ++step) {
      const std::string& text = texts[step % 2];
      (void)::ftruncate(rewriter_fd, 0);
      (void)::pwrite(rewriter_fd, text.data(), text.size(), 0);
    }
  });
  std::atomic<long long> wrong{0};
  std::atomic<long long> old_or_new{0};
  std::vector<std::thread> readers;
  readers.reserve(kReaders);
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      long long mine_wrong = 0;
      long long mine_read = 0;
      for (int call = 0; call < kCallsPerReader; ++call) {
        const kesp::EntryReading reading = kesp::read_entry(path.c_str(), kSensor);
        if (reading.status == kesp::EntryStatus::reading) {
          const bool known = reading.value == 12345 || reading.value == 450006;
          const std::string digits = std::to_string(reading.value);
          const bool cut = std::string("12345").rfind(digits, 0) == 0 ||
                           std::string("450006").rfind(digits, 0) == 0;
          if (!known && !cut) {
            ++mine_wrong;
            std::printf("a reading of neither version: %lld\n",
                        static_cast<long long>(reading.value));
          }
          mine_read += known ? 1 : 0;
        }
      }
      wrong += mine_wrong;
      old_or_new += mine_read;
    });
  }
  for (std::thread& reader : readers) {
    reader.join();
  }
  done.store(true);
  rewriter.join();
  (void)::close(rewriter_fd);
  EXPECT_EQ(wrong.load(), 0) << "readings of neither version, in " << kReaders * kCallsPerReader
                             << " calls";
  EXPECT_GT(old_or_new.load(), 0) << "no call found a version to read";
}

}  // namespace
