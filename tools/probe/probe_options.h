// The command line of kesp-probe.
#ifndef KESP_TOOLS_PROBE_OPTIONS_H
#define KESP_TOOLS_PROBE_OPTIONS_H

namespace kesp_probe {

struct Options {
  long watch_ms = 0;  // 0: one round of samples, no schedule
  long count = 0;     // 0: the default, 1 or unlimited with --watch
  bool raw = false;
  bool time = false;
  bool csv = false;
  const char* trace_path = nullptr;
};

// Parses argv into `options`. Returns -1 to go on, or the status to exit
// with: 0 after --help, 2 after one line on standard error.
int parse_options(int argc, char** argv, Options* options);

// Writes "kesp-probe: <what><value>" and returns the usage error status.
int usage_error(const char* what, const char* value);

}  // namespace kesp_probe

#endif  // KESP_TOOLS_PROBE_OPTIONS_H
