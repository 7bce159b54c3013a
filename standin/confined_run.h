// Runs code in a child process whose root directory is a DeviceRoot, so that
// the library, loaded beforehand and unchanged, reads the stand-in's entries
// through its own fixed paths.
#ifndef KESP_STANDIN_CONFINED_RUN_H
#define KESP_STANDIN_CONFINED_RUN_H

#include <functional>
#include <string>

namespace kesp_standin {

struct ConfinedRun {
  // False when the child could not be confined to the root; `problem` then
  // says why and what to do. Nothing of the body ran.
  bool confined = false;
  std::string problem;
  int exit_code = -1;        // of the child; -1 when a signal ended it
  int signal = 0;            // the signal that ended it, if one did
  std::string output;        // what the body returned
  std::string error_output;  // everything the child wrote to standard error
};

// Forks; the child chroots to `root` (inside a new user namespace when not
// root), runs `body` with "/" as the root to place entries under, and
// exits. Standard output is shared with the caller; standard error is
// captured. The body must not return into the caller's code: it runs to
// completion in the child, and an exception it throws ends the child.
ConfinedRun run_confined(const std::string& root, const std::function<std::string()>& body);

// The root as the body sees it.
inline constexpr const char* kConfinedRoot = "/";

}  // namespace kesp_standin

#endif  // KESP_STANDIN_CONFINED_RUN_H
