// The diagnostic of an entry that cannot be opened.
#ifndef KESP_CORE_OPEN_FAILURE_H
#define KESP_CORE_OPEN_FAILURE_H

namespace kesp {

// Writes "Failed to open Tj path:: <reason of errno>" to standard error
// through perror, without the write ever raising SIGPIPE in the caller.
// Call it with errno as the failed open left it.
void report_open_failure();

}  // namespace kesp

#endif  // KESP_CORE_OPEN_FAILURE_H
