// SPDX-License-Identifier: Apache-2.0
// An entry rewritten while many threads read it, a million calls in all:
// release alone runs it, labelled slow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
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
// never held (123456 from 12345 and 450006).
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
          mine_wrong += known ? 0 : 1;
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
