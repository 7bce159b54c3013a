// SPDX-License-Identifier: Apache-2.0
// The reading with its reason, in-process on entries in a temporary
// directory: which entry a failure is reported for, with which errno, which
// numbers are kept beside it, and that the score is the one the mapping
// gives; every row of the core's table of entry texts read as the core reads
// it and scored as kesp_score() scores it. The shipped library's statuses
// at the fixed paths: statuses_test.sh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "c_reading.h"
#include "entry_texts.h"
#include "kesp_core/entry_reading.h"
#include "kesp_core/headroom_score.h"
#include "kesp_core/reading.h"
#include "kesp_core/score.h"

namespace {

// What stands at an entry's path.
struct Entry {
  enum class Kind { file, missing, directory, socket, under_a_file, fifo, fifo_with_writer } kind;
  std::string text;
};

Entry file(std::string text) { return {Entry::Kind::file, std::move(text)}; }
const Entry kMissing{Entry::Kind::missing, ""};
const Entry kDirectory{Entry::Kind::directory, ""};
const Entry kSocket{Entry::Kind::socket, ""};
const Entry kUnderAFile{Entry::Kind::under_a_file, ""};  // its directory is a file: ENOTDIR
const Entry kFifo{Entry::Kind::fifo, ""};                // no writer: it reads as empty
// A writer holds it open and has written nothing: a read that waited would
// wait for ever.
const Entry kFifoWithWriter{Entry::Kind::fifo_with_writer, ""};

class Entries {
 public:
  Entries() {
    char name[] = "/tmp/kesp-reading-XXXXXX";
    dir_ = ::mkdtemp(name) != nullptr ? name : "";
  }
  ~Entries() {
    for (const int fd : writers_) {
      (void)::close(fd);
    }
    for (const std::string& path : made_) {
      (void)::unlink(path.c_str());
      (void)::rmdir(path.c_str());
    }
    (void)::rmdir(dir_.c_str());
  }
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;
  Entries(Entries&&) = delete;
  Entries& operator=(Entries&&) = delete;

  // The path of a new entry `name`, made as `entry` says.
  std::string make(const char* name, const Entry& entry) {
    std::string path = dir_ + "/" + name;
    switch (entry.kind) {
      case Entry::Kind::file: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, entry.text.data(), entry.text.size()),
                  static_cast<ssize_t>(entry.text.size()));
        (void)::close(fd);
        break;
      }
      case Entry::Kind::missing:
        return path;
      case Entry::Kind::directory:
        EXPECT_EQ(::mkdir(path.c_str(), 0755), 0);
        break;
      case Entry::Kind::socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        (void)::close(fd);
        break;
      }
      case Entry::Kind::fifo:
      case Entry::Kind::fifo_with_writer:
        EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
        if (entry.kind == Entry::Kind::fifo_with_writer) {
          // Read and write: Linux opens a FIFO so at once.
          writers_.push_back(::open(path.c_str(), O_RDWR | O_CLOEXEC));
          EXPECT_GE(writers_.back(), 0);
        }
        break;
      case Entry::Kind::under_a_file: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        (void)::close(fd);
        made_.push_back(path);
        return path + "/entry";
      }
    }
    made_.push_back(path);
    return path;
  }

 private:
  std::string dir_;
  std::vector<std::string> made_;
  std::vector<int> writers_;
};

struct ReadingCase {
  const char* what;
  Entry sensor;
  Entry limit;
  std::int32_t status;
  std::int32_t entry;
  int error;
  std::int32_t temperature;
  std::int32_t limit_value;
};

const char kLimit[] = "115000,110000,105000,95000,55000\n";

const ReadingCase kCases[] = {
    {"both read", file("45000\n"), file(kLimit), KESP_STATUS_READING, KESP_ENTRY_NONE, 0, 45000,
     55000},
    {"sensor missing", kMissing, file(kLimit), KESP_STATUS_MISSING, KESP_ENTRY_SENSOR, ENOENT, 0,
     55000},
    {"sensor under a file", kUnderAFile, file(kLimit), KESP_STATUS_MISSING, KESP_ENTRY_SENSOR,
     ENOTDIR, 0, 55000},
    {"limit a socket", file("45000\n"), kSocket, KESP_STATUS_UNOPENABLE, KESP_ENTRY_LIMIT, ENXIO,
     45000, 0},
    {"sensor a directory", kDirectory, file(kLimit), KESP_STATUS_UNREADABLE, KESP_ENTRY_SENSOR,
     EISDIR, 0, 55000},
    {"both fail: the sensor is named", kDirectory, kMissing, KESP_STATUS_UNREADABLE,
     KESP_ENTRY_SENSOR, EISDIR, 0, 0},
    {"sensor empty", file(""), file(kLimit), KESP_STATUS_NO_NUMBER, KESP_ENTRY_SENSOR, 0, 0, 55000},
    {"limit with four fields", file("45000\n"), file("1,2,3,4\n"), KESP_STATUS_NO_NUMBER,
     KESP_ENTRY_LIMIT, 0, 45000, 0},
    {"limit with a space before a comma", file("45000\n"), file("1 ,2,3,4,5\n"),
     KESP_STATUS_NO_NUMBER, KESP_ENTRY_LIMIT, 0, 45000, 0},
    {"sensor one past 32 bits", file("2147483648\n"), file(kLimit), KESP_STATUS_OUT_OF_RANGE,
     KESP_ENTRY_SENSOR, 0, 0, 55000},
    {"limit one below 32 bits", file("45000\n"), file("1,2,3,4,-2147483649\n"),
     KESP_STATUS_OUT_OF_RANGE, KESP_ENTRY_LIMIT, 0, 45000, 0},
    {"sensor negative: kept", file("-1\n"), file(kLimit), KESP_STATUS_NEGATIVE, KESP_ENTRY_SENSOR,
     0, -1, 55000},
    {"limit at the 32-bit bottom: kept", file("45000\n"), file("1,2,3,4,-2147483648\n"),
     KESP_STATUS_NEGATIVE, KESP_ENTRY_LIMIT, 0, 45000, INT32_MIN},
    {"sensor negative, limit missing: the sensor is named", file("-5\n"), kMissing,
     KESP_STATUS_NEGATIVE, KESP_ENTRY_SENSOR, 0, -5, 0},
    {"zero and the 32-bit top", file("0\n"), file("1,2,3,4,2147483647\n"), KESP_STATUS_READING,
     KESP_ENTRY_NONE, 0, 0, INT32_MAX},
    {"above the limit", file("90000\n"), file(kLimit), KESP_STATUS_READING, KESP_ENTRY_NONE, 0,
     90000, 55000},
    {"sensor a FIFO without a writer: no number, at once", kFifo, file(kLimit),
     KESP_STATUS_NO_NUMBER, KESP_ENTRY_SENSOR, 0, 0, 55000},
    {"limit a FIFO whose writer wrote nothing: unreadable, EAGAIN, at once", file("45000\n"),
     kFifoWithWriter, KESP_STATUS_UNREADABLE, KESP_ENTRY_LIMIT, EAGAIN, 45000, 0},
};

std::int64_t monotonic_ns() {
  timespec now{};
  (void)::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

TEST(Reading, EachFailureNamesItsEntryAndReasonAndKeepsTheOtherNumbers) {
  // A call that waits (on a FIFO) ends the test with SIGALRM.
  (void)::alarm(10);
  for (const ReadingCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Entries entries;
    const std::string sensor = entries.make("sensor", c.sensor);
    const std::string limit = entries.make("limit", c.limit);
    const std::int64_t before = monotonic_ns();
    errno = 4242;
    const kesp_reading reading = kesp::c_reading(kesp::reading_from(sensor.c_str(), limit.c_str()));
    EXPECT_EQ(errno, 4242);
    EXPECT_EQ(reading.size, KESP_READING_SIZE_V2);
    EXPECT_EQ(reading.status, c.status);
    EXPECT_EQ(reading.source,
              c.status == KESP_STATUS_READING ? KESP_SOURCE_DRIVER : KESP_SOURCE_NONE);
    EXPECT_EQ(reading.platform_status, KESP_PLATFORM_STATUS_NONE);
    EXPECT_NE(reading.platform_headroom, reading.platform_headroom) << "NaN: not asked";
    EXPECT_EQ(reading.entry, c.entry);
    EXPECT_EQ(reading.error, c.error);
    EXPECT_EQ(reading.temperature, c.temperature);
    EXPECT_EQ(reading.limit, c.limit_value);
    EXPECT_LE(before, reading.time_ns);
    EXPECT_LE(reading.time_ns, monotonic_ns());
    if (c.status == KESP_STATUS_READING) {
      EXPECT_EQ(reading.headroom, c.limit_value - c.temperature);
      EXPECT_EQ(reading.score, kesp::headroom_to_score(c.temperature, c.limit_value));
    } else {
      EXPECT_EQ(reading.headroom, 0);
      EXPECT_EQ(reading.score, 0);
    }
  }
  (void)::alarm(0);
}

// kesp_read()'s status for an entry's text, by the core's reason.
std::int32_t expected_status(kesp::EntryStatus status) {
  switch (status) {
    case kesp::EntryStatus::reading:
      return KESP_STATUS_READING;
    case kesp::EntryStatus::negative:
      return KESP_STATUS_NEGATIVE;
    case kesp::EntryStatus::missing:
      return KESP_STATUS_MISSING;
    case kesp::EntryStatus::refused:
      return KESP_STATUS_REFUSED;
    case kesp::EntryStatus::unopenable:
      return KESP_STATUS_UNOPENABLE;
    case kesp::EntryStatus::unreadable:
      return KESP_STATUS_UNREADABLE;
    case kesp::EntryStatus::no_number:
      return KESP_STATUS_NO_NUMBER;
    case kesp::EntryStatus::out_of_range:
      return KESP_STATUS_OUT_OF_RANGE;
  }
  return -1;
}

// Every row of the core's table of entry texts, as the sensor or the limit
// beside its partner entry: the status the row expects, its value kept, and
// the score that score_from(), kesp_score()'s own path, gives the same two
// entries.
TEST(Reading, EveryEntryTextReadsAsTheCoreSaysAndScoresAsTheScoreDoes) {
  for (const kesp_tests::EntryText& row : kesp_tests::kEntryTexts) {
    SCOPED_TRACE(row.what);
    const bool is_sensor = row.fields == kesp_tests::kSensor;
    Entries entries;
    const std::string sensor =
        entries.make("sensor", file(is_sensor ? row.text : kesp_tests::kPartnerSensor));
    const std::string limit =
        entries.make("limit", file(is_sensor ? kesp_tests::kPartnerLimit : row.text));
    const kesp_reading reading = kesp::c_reading(kesp::reading_from(sensor.c_str(), limit.c_str()));
    const bool has_value =
        row.status == kesp::EntryStatus::reading || row.status == kesp::EntryStatus::negative;
    EXPECT_EQ(reading.status, expected_status(row.status));
    EXPECT_EQ(reading.entry, row.status == kesp::EntryStatus::reading
                                 ? KESP_ENTRY_NONE
                                 : (is_sensor ? KESP_ENTRY_SENSOR : KESP_ENTRY_LIMIT));
    EXPECT_EQ(is_sensor ? reading.temperature : reading.limit, has_value ? row.value : 0);
    EXPECT_EQ(reading.score, kesp::score_from(sensor.c_str(), limit.c_str()));
  }
}

// Through libkesp_read.so's C interface, whatever the host's entries hold:
// a size below this version's, or above the bound every struct shares (up
// to SIZE_MAX, which no sizeof gives), refuses and writes nothing; a larger
// one within the bound gets the whole versions it has room for (version 1
// for a caller of the first header, as it always had them), the rest
// zeroed, and `size` says how much was filled.
TEST(ReadCall, TheCallersSizeDecidesWhatIsWritten) {
  EXPECT_EQ(kesp_read(nullptr, sizeof(kesp_reading)), KESP_STATUS_INVALID);
  constexpr unsigned char kUntouched = 0xa5;
  // Room for the largest size taken, and bytes past it that no call may reach.
  std::vector<std::uint64_t> room((KESP_STRUCT_SIZE_MAX + 64) / sizeof(std::uint64_t));
  auto* const bytes = reinterpret_cast<unsigned char*>(room.data());
  const std::size_t room_size = room.size() * sizeof room[0];
  auto* const reading = reinterpret_cast<kesp_reading*>(bytes);
  const auto written_from = [&](std::size_t from) {
    for (std::size_t at = from; at < room_size; ++at) {
      if (bytes[at] != kUntouched) {
        return at;
      }
    }
    return room_size;
  };
  const std::size_t refused[] = {0,
                                 KESP_READING_SIZE_V1 - 1,
                                 KESP_STRUCT_SIZE_MAX + 1,
                                 std::size_t{1} << 31U,
                                 SIZE_MAX / 2 + 1,
                                 SIZE_MAX};
  for (const std::size_t size : refused) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::memset(bytes, kUntouched, room_size);
    EXPECT_EQ(kesp_read(reading, size), KESP_STATUS_INVALID);
    EXPECT_EQ(written_from(0), room_size) << "a refused call wrote";
  }
  for (const std::size_t size :
       {std::size_t{KESP_READING_SIZE_V1}, std::size_t{KESP_READING_SIZE_V1 + 8},
        std::size_t{KESP_READING_SIZE_V2}, std::size_t{KESP_STRUCT_SIZE_MAX}}) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::memset(bytes, kUntouched, room_size);
    const std::int32_t status = kesp_read(reading, size);
    const std::size_t filled =
        size >= KESP_READING_SIZE_V2 ? KESP_READING_SIZE_V2 : KESP_READING_SIZE_V1;
    EXPECT_EQ(status, reading->status);
    EXPECT_EQ(reading->size, filled);
    for (std::size_t at = filled; at < size; ++at) {
      ASSERT_EQ(bytes[at], 0) << "byte " << at << " of the caller's larger struct";
    }
    EXPECT_EQ(written_from(size), room_size) << "a byte past the caller's size was written";
  }
}

}  // namespace
