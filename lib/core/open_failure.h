// SPDX-License-Identifier: Apache-2.0
// The diagnostic of an entry that cannot be opened.
#ifndef KESP_CORE_OPEN_FAILURE_H
#define KESP_CORE_OPEN_FAILURE_H

namespace kesp {

// Writes "Failed to open Tj path:: <reason of errno>" to standard error
// through perror, `open_errno` being the failed open's errno, without the
// write ever raising SIGPIPE in the caller. Leaves errno changed.
void report_open_failure(int open_errno);

}  // namespace kesp

#endif  // KESP_CORE_OPEN_FAILURE_H
