// SPDX-License-Identifier: Apache-2.0
// Reading one entry from a file, in-process on a temporary directory: each
// text of the table, each reason an entry cannot be read, FIFOs and
// terminals that would block a reader that waits, entries far larger than
// a line; never a word on standard error, errno as the caller had it,
// no descriptor left open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "descriptors.h"
#include "entry_files.h"
#include "entry_texts.h"
#include "kesp_core/entry_reading.h"

namespace {

using kesp_tests::describe;
using kesp_tests::EntryFiles;
using kesp_tests::kLimit;
using kesp_tests::kSensor;

// No call the core makes sets errno to this, so any change shows.
constexpr int kSentinel = 12345;

// read_entry() as a caller sees it: the reading, and anything else the call
// changed described after it.
std::string read_as_caller(const std::string& path, int fields) {
  const kesp_tests::CapturedError error;
  const int descriptors = kesp_tests::open_descriptor_count();
  errno = kSentinel;
  const kesp::EntryReading reading = kesp::read_entry(path.c_str(), fields);
  const int errno_after = errno;
  std::string seen = describe(reading);
  if (errno_after != kSentinel) {
    seen += "; errno changed to " + std::to_string(errno_after);
  }
  if (kesp_tests::open_descriptor_count() != descriptors) {
    seen += "; a descriptor left open";
  }
  if (!error.text().empty()) {
    seen += "; wrote: " + error.text();
  }
  return seen;
}

TEST(ReadEntry, EachTextReadsAsItsRow) {
  const EntryFiles entries;
  for (const kesp_tests::EntryText& row : kesp_tests::kEntryTexts) {
    SCOPED_TRACE(row.what);
    kesp_tests::put_file(entries.sensor(), row.text);
    EXPECT_EQ(read_as_caller(entries.sensor(), row.fields), kesp_tests::expected_reading(row));
  }
}

TEST(ReadEntry, SaysWhyAnEntryCannotBeRead) {
  const EntryFiles entries;
  const std::string& path = entries.sensor();
  const std::string errno_of = " errno ";
  EXPECT_EQ(read_as_caller(path, kSensor), "missing" + errno_of + std::to_string(ENOENT));

  // The entry's directory is a file.
  kesp_tests::put_file(path, "45000\n");
  EXPECT_EQ(read_as_caller(path + "/under", kSensor),
            "missing" + errno_of + std::to_string(ENOTDIR));

  // A directory opens for reading, and the read fails.
  kesp_tests::put_directory(path);
  EXPECT_EQ(read_as_caller(path, kLimit), "unreadable" + errno_of + std::to_string(EISDIR));

  kesp_tests::put_socket(path);
  EXPECT_EQ(read_as_caller(path, kSensor), "unopenable" + errno_of + std::to_string(ENXIO));
}

// A FIFO or a device at the path returns at once, whatever its writer
// does: an open or a read that waited would end the test with SIGALRM.
TEST(ReadEntry, AFifoOrATerminalNeverMakesTheCallWait) {
  const kesp_tests::Deadline deadline(10);
  const EntryFiles entries;
  const std::string& path = entries.sensor();
  const std::string eagain = "unreadable errno " + std::to_string(EAGAIN);

  kesp_tests::put_fifo(path);
  EXPECT_EQ(read_as_caller(path, kSensor), "no_number") << "a FIFO without a writer";
  {
    kesp_tests::FifoWriter writer(path);
    EXPECT_EQ(read_as_caller(path, kSensor), eagain) << "a writer that has written nothing";
    writer.write("45000\n");
    EXPECT_EQ(read_as_caller(path, kSensor), "reading 45000") << "a writer's line";
    writer.write("45000");
    EXPECT_EQ(read_as_caller(path, kSensor), "reading 45000")
        << "a line the writer has not ended: the short read is its end";
  }

  const kesp_tests::Terminal terminal;
  if (terminal.path().empty()) {
    GTEST_SKIP() << "no pseudo-terminal to be had here";
  }
  kesp_tests::put_link(path, terminal.path());
  EXPECT_EQ(read_as_caller(path, kSensor), eagain) << "a terminal with nothing typed";
}

TEST(ReadEntry, AFileWithoutReadPermissionIsRefused) {
  const EntryFiles entries;
  const std::string& path = entries.sensor();
  kesp_tests::put_refused_file(path);
  const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    (void)::close(probe);
    GTEST_SKIP() << "this process may read a file without read permission (root): the refused "
                    "entry is checked by an unprivileged run";
  }
  EXPECT_EQ(read_as_caller(path, kSensor), "refused errno " + std::to_string(EACCES));
}

TEST(ReadEntry, NoDescriptorLeftIsUnopenableAndTheNextReadSucceeds) {
  const EntryFiles entries;
  kesp_tests::put_file(entries.sensor(), "45000\n");
  // Every descriptor below the limit is taken: the next open must fail.
  kesp_tests::NoDescriptorsLeft none;
  ASSERT_TRUE(none.ok());
  errno = kSentinel;
  const kesp::EntryReading starved = kesp::read_entry(entries.sensor().c_str(), kSensor);
  const int errno_after = errno;
  ASSERT_TRUE(none.restore());
  EXPECT_EQ(describe(starved), "unopenable errno " + std::to_string(EMFILE));
  EXPECT_EQ(errno_after, kSentinel);
  EXPECT_EQ(read_as_caller(entries.sensor(), kSensor), "reading 45000");
}

// A call reads at most 4096 bytes of an entry: a reading decided within
// them is read, anything else holds no number, however large the entry.
TEST(ReadEntry, AReadingMustBeDecidedWithinTheFirst4096Bytes) {
  const std::string megabyte(1 << 20, ' ');
  const struct {
    const char* what;
    std::string text;
    int fields;
    std::string reading;
  } cases[] = {
      {"a megabyte after the sensor reading", "45000\n" + megabyte + "99", kSensor,
       "reading 45000"},
      {"white space up to the line end at byte 4096", std::string(4090, ' ') + "45000\n", kSensor,
       "reading 45000"},
      {"the reading's last digit at byte 4096, with more after it",
       std::string(4091, ' ') + "45000" + megabyte, kSensor, "no_number"},
      {"a megabyte of white space before the sensor reading", megabyte + "45000\n", kSensor,
       "no_number"},
      {"the limit's fields spread over more than 4096 bytes",
       std::string(2048, ' ') + "1," + std::string(2048, ' ') + "2,3,4,55000\n", kLimit,
       "no_number"},
      {"a megabyte-long number", std::string(1 << 20, '7'), kSensor, "no_number"},
      {"a megabyte of digits in a skipped field", std::string(1 << 20, '9') + ",2,3,4,55000\n",
       kLimit, "no_number"},
  };
  const EntryFiles entries;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kesp_tests::put_file(entries.limit(), c.text);
    EXPECT_EQ(read_as_caller(entries.limit(), c.fields), c.reading);
  }
}

// The bytes this thread has read through read(2) so far, or -1 where the
// kernel does not count them.
long long bytes_read_by_this_thread() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") {
      return value;
    }
  }
  return -1;
}

// What a call takes from an entry of any size, and from a FIFO whose writer
// has filled it: at most 4096 bytes, whatever lies beyond. Before the bound
// a call read to the end, however far (64 MiB of digits took a quarter of
// a second a call; a streaming writer held it for minutes).
TEST(ReadEntry, ACallReadsAtMost4096BytesOfAnyEntry) {
  const EntryFiles entries;
  const std::string& path = entries.sensor();
  const long long before_nothing = bytes_read_by_this_thread();
  if (before_nothing < 0 || bytes_read_by_this_thread() < before_nothing) {
    GTEST_SKIP() << "the kernel does not count the bytes a thread reads";
  }
  // Reading the count costs a read of its own, the same each time.
  const long long first_count = bytes_read_by_this_thread();
  const long long counting = first_count - bytes_read_by_this_thread();
  const std::size_t sixty_four_mib = std::size_t{64} << 20;
  for (const char filler : {' ', '0'}) {
    SCOPED_TRACE(std::string("64 MiB of '") + filler + "'");
    kesp_tests::put_file(path, std::string(sixty_four_mib, filler));
    const long long before = bytes_read_by_this_thread();
    EXPECT_EQ(read_as_caller(path, kSensor), "no_number");
    const long long taken = bytes_read_by_this_thread() - before + counting;
    EXPECT_LE(taken, 4096 + 4096) << "bytes read, with those of the test's own bookkeeping";
  }

  // A FIFO full of spaces: what the call leaves in it shows what it took.
  kesp_tests::put_fifo(path);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string spaces(4096, ' ');
  std::size_t written = 0;
  for (ssize_t got = 0; (got = ::write(writer, spaces.data(), spaces.size())) > 0;) {
    written += static_cast<std::size_t>(got);
  }
  ASSERT_GT(written, std::size_t{8192}) << "a pipe that holds two reads' worth";
  EXPECT_EQ(read_as_caller(path, kSensor), "no_number");
  int left = 0;
  ASSERT_EQ(::ioctl(reader, FIONREAD, &left), 0);
  EXPECT_EQ(written - static_cast<std::size_t>(left), std::size_t{4096});
  (void)::close(writer);
  (void)::close(reader);
}

// A writer that streams spaces into a FIFO for as long as the calls go on:
// each call ends, with no reading, however fast the writer refills it.
TEST(ReadEntry, AWriterThatNeverStopsCannotHoldACall) {
  const kesp_tests::Deadline deadline(60);
  const EntryFiles entries;
  const std::string& path = entries.sensor();
  kesp_tests::put_fifo(path);
  // Opened for reading too, so that the open waits for no reader.
  const int writer_end = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer_end, 0);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    const std::string spaces(4096, ' ');
    pollfd room{writer_end, POLLOUT, 0};
    while (!done.load()) {
      // Woken as soon as a call makes room; the timeout only lets it see done.
      (void)::poll(&room, 1, 10);
      (void)::write(writer_end, spaces.data(), spaces.size());
    }
  });
  std::set<std::string> seen;
  for (int call = 0; call < 1000; ++call) {
    seen.insert(describe(kesp::read_entry(path.c_str(), kSensor)));
  }
  done.store(true);
  writer.join();
  (void)::close(writer_end);
  for (const std::string& outcome : seen) {
    EXPECT_TRUE(outcome == "no_number" || outcome == "unreadable errno " + std::to_string(EAGAIN))
        << outcome;
  }
}

}  // namespace
