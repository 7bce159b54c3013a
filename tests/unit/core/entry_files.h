// Entries on a temporary directory for the core's tests, in-process: no
// root, no namespace, no simulated device. The core reads from the paths it
// is given, so the entries may live anywhere and go by any name.
#ifndef KESP_TESTS_ENTRY_FILES_H
#define KESP_TESTS_ENTRY_FILES_H

#include <string>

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

}  // namespace kesp_tests

#endif  // KESP_TESTS_ENTRY_FILES_H
