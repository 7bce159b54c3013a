// The samples as lines on standard output: the score alone, or with the
// time and the entries' first lines, tab-separated; or comma-separated
// values under a header line.
#ifndef KESP_TOOLS_SAMPLE_LINES_H
#define KESP_TOOLS_SAMPLE_LINES_H

#include "probe_options.h"
#include "sample.h"

namespace kesp_probe {

void print_header(const Options& options);

// Each line is flushed, so that it is seen as it comes, also through a
// pipe such as adb's.
void print_sample(const Sample& sample, const Options& options);

}  // namespace kesp_probe

#endif  // KESP_TOOLS_SAMPLE_LINES_H
