// What an interrupt does to a trace being written: SIGINT, SIGTERM, SIGHUP
// and SIGPIPE (standard output gone, as with a closed adb connection)
// complete the JSON array before the probe dies of the signal, so that a
// recording stopped by hand is valid JSON.
#ifndef KESP_TOOLS_STOP_SIGNALS_H
#define KESP_TOOLS_STOP_SIGNALS_H

namespace kesp_probe {

// From now on a stop signal writes the trace's closing text to `trace_fd`
// and then ends the process with that signal's default action.
void end_trace_on_stop_signals(int trace_fd);

// Holds the stop signals back while a sample is written, so the closing
// text never lands inside one; release delivers any that came meanwhile.
void hold_stop_signals();
void release_stop_signals();

}  // namespace kesp_probe

#endif  // KESP_TOOLS_STOP_SIGNALS_H
