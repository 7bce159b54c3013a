// Entries on a temporary directory for the core's tests, in-process: no
// root, no namespace, no simulated device. The core reads from the paths it
// is given, so the entries may live anywhere and go by any name.
#ifndef KESP_TESTS_ENTRY_FILES_H
#define KESP_TESTS_ENTRY_FILES_H

#include <string>
#include <utility>
#include <vector>

namespace kesp_tests {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away. Its two entries are missing at first.
class EntryFiles {
 public:
  EntryFiles();
  ~EntryFiles();
  EntryFiles(const EntryFiles&) = delete;
  EntryFiles& operator=(const EntryFiles&) = delete;
  EntryFiles(EntryFiles&&) = delete;
  EntryFiles& operator=(EntryFiles&&) = delete;

  const std::string& directory() const { return directory_; }
  const std::string& sensor() const { return sensor_; }
  const std::string& limit() const { return limit_; }

 private:
  std::string directory_;
  std::string sensor_;
  std::string limit_;
};

// What stands at a path, in place of whatever stood there. A file appears
// whole: it is written under another name and renamed into place, so a
// concurrent reader sees the old file or the new, never a part of one.
void put_file(const std::string& path, const std::string& content);
void put_directory(const std::string& path);
// A socket, which open() refuses with ENXIO to every process, root included.
void put_socket(const std::string& path);
// Unreadable for its owner: open() fails with EACCES, except for a process
// that may override permissions (root).
void put_refused_file(const std::string& path);
void remove_entry(const std::string& path);

// How many descriptors this process has open.
int open_descriptor_count();

// The descriptor the next open would get.
int lowest_free_descriptor();

// Standard error goes to a file while the object lives.
class CapturedError {
 public:
  CapturedError();
  ~CapturedError();
  CapturedError(const CapturedError&) = delete;
  CapturedError& operator=(const CapturedError&) = delete;
  CapturedError(CapturedError&&) = delete;
  CapturedError& operator=(CapturedError&&) = delete;

  const std::string& path() const { return path_; }
  // Everything written to standard error so far.
  std::string text() const;

 private:
  std::string path_;
  int saved_ = -1;
};

// What a driver would see of its entries: each open, read and close, and
// each write to the files given as written-to, in the order they happened.
class EntryEvents {
 public:
  // Watches those of the named paths that are files at this moment: an
  // entry's opens, reads and closes, or, for `written`, its writes.
  EntryEvents(const std::vector<std::pair<std::string, std::string>>& entries,
              const std::vector<std::pair<std::string, std::string>>& written = {});
  ~EntryEvents();
  EntryEvents(const EntryEvents&) = delete;
  EntryEvents& operator=(const EntryEvents&) = delete;
  EntryEvents(EntryEvents&&) = delete;
  EntryEvents& operator=(EntryEvents&&) = delete;

  // Events since the last call, such as "open sensor", "read limit",
  // "close limit", "write diagnostic". Successive reads or writes of one
  // file show as one.
  std::vector<std::string> take();

 private:
  int fd_ = -1;
  std::vector<std::pair<int, std::string>> watches_;  // watch descriptor, name
};

}  // namespace kesp_tests

#endif  // KESP_TESTS_ENTRY_FILES_H
