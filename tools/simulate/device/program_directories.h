// SPDX-License-Identifier: Apache-2.0
// What a program needs shared to start on a simulated device, read from its
// files on the host before the device is made: the program's own
// directory, and each directory its loader and libraries are loaded from,
// as the dynamic loader finds them.
#ifndef KESP_SIMULATED_DEVICE_PROGRAM_DIRECTORIES_H
#define KESP_SIMULATED_DEVICE_PROGRAM_DIRECTORIES_H

#include <string>
#include <vector>

namespace kesp_simulated_device {

// The host directories that `program` (a path, or a name looked up in
// `path_variable` as execvp does) needs at their own paths to start: its
// own directory (a script's too, and its interpreter's), and, from its ELF
// file and those of its libraries in turn, the directories of its
// interpreter (PT_INTERP) and of each library it needs (DT_NEEDED), found
// as the loader finds them: a path as it stands, else through DT_RPATH
// (where there is no DT_RUNPATH), `library_path` (LD_LIBRARY_PATH), then
// DT_RUNPATH, with $ORIGIN put in. A library found through a symbolic link
// gives the link's directory and its target's. Left out: the system's
// directories that every device shows (run_program's /usr, /lib and the
// like), /, /proc, /sys and /dev, a directory the host lacks, and a
// directory inside another one given.
// What cannot be read or found is passed over: the program's start then
// says what is missing. Libraries a program loads by name while it runs
// (dlopen) are not seen.
std::vector<std::string> program_directories(const std::string& program,
                                             const std::string& path_variable,
                                             const std::string& library_path);

// The same for a whole command line, and, where the program is a JVM (a
// file named java), what it loads as it runs from its command line: each
// class-path entry's directory (-cp, -classpath, --class-path, else
// `class_path`, CLASSPATH), -jar's jar, --module-path's entries and
// -Djava.library.path's directories, up to the main class. A jar gives
// its directory, a directory itself, "DIR/*" the directory.
std::vector<std::string> command_directories(const std::vector<std::string>& command,
                                             const std::string& path_variable,
                                             const std::string& library_path,
                                             const std::string& class_path);

}  // namespace kesp_simulated_device

#endif  // KESP_SIMULATED_DEVICE_PROGRAM_DIRECTORIES_H
