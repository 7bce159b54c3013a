// SPDX-License-Identifier: Apache-2.0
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
// A FIFO, which nothing writes to until a FifoWriter opens it.
void put_fifo(const std::string& path);
// A symbolic link to `target`, as a path to a device node can be.
void put_link(const std::string& path, const std::string& target);
void remove_entry(const std::string& path);

// The writing end of the FIFO at `path`, held while the object lives, so
// that a reader finds a writer that may write at any moment: read(2) then
// waits for it, unless the reader opened the FIFO with O_NONBLOCK.
class FifoWriter {
 public:
  explicit FifoWriter(const std::string& path);
  ~FifoWriter();
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  FifoWriter(FifoWriter&&) = delete;
  FifoWriter& operator=(FifoWriter&&) = delete;

  void write(const std::string& text) const;

 private:
  int fd_ = -1;
};

// A terminal with nothing to read: the subordinate side of a new
// pseudo-terminal, whose other side this object holds. path() is "" where
// the system has no pseudo-terminals to give.
class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  Terminal(Terminal&&) = delete;
  Terminal& operator=(Terminal&&) = delete;

  const std::string& path() const { return path_; }

 private:
  int main_ = -1;
  std::string path_;
};

// A call that waits for ever ends the test process with SIGALRM once
// `seconds` have passed while the object lives, so that the test fails
// rather than hangs.
class Deadline {
 public:
  explicit Deadline(unsigned seconds);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  Deadline(Deadline&&) = delete;
  Deadline& operator=(Deadline&&) = delete;
};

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
