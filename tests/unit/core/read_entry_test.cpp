// Reading one entry from a file, in-process on a temporary directory: each
// text of the table, each reason an entry cannot be read, FIFOs and
// terminals that would block a reader that waits, entries far larger than
// a line; never a word on standard error, errno as the caller had it,
// no descriptor left open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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
    EXPECT_EQ(read_as_caller(path, kSensor), eagain) << "a line the writer has not ended";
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

TEST(ReadEntry, EntriesOfAMegabyteOrMore) {
  const std::string megabyte(1 << 20, ' ');
  const struct {
    const char* what;
    std::string text;
    int fields;
    std::string reading;
  } cases[] = {
      {"a megabyte after the sensor reading", "45000\n" + megabyte + "99", kSensor,
       "reading 45000"},
      {"a megabyte of white space before the sensor reading", megabyte + "45000\n", kSensor,
       "reading 45000"},
      {"a megabyte of white space before each limit field",
       megabyte + "1," + megabyte + "2,3,4," + megabyte + "55000\n", kLimit, "reading 55000"},
      {"a megabyte-long number", std::string(1 << 20, '7'), kSensor, "out_of_range"},
      {"a megabyte of digits in a skipped field", std::string(1 << 20, '9') + ",2,3,4,55000\n",
       kLimit, "reading 55000"},
  };
  const EntryFiles entries;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kesp_tests::put_file(entries.limit(), c.text);
    EXPECT_EQ(read_as_caller(entries.limit(), c.fields), c.reading);
  }
}

}  // namespace
