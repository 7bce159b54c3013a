// SPDX-License-Identifier: Apache-2.0
// A simulated device for this process alone. Processes started inside one
// simulated device share its entries; a program that starts workers of its
// own (a fuzzer's -jobs, say) gives each of them a device of its own, so
// that the entries one worker writes are never the ones another reads.
#ifndef KESP_SIMULATED_DEVICE_PRIVATE_DEVICE_H
#define KESP_SIMULATED_DEVICE_PRIVATE_DEVICE_H

#include <string>

namespace kesp_simulated_device {

// Puts a fresh, empty /proc in place of the simulated device's one, in a
// mount namespace of this process's own; the entries written there are
// seen by this process and the children it starts from now on, and by no
// other. The driver's entries must be in /proc, as entry_paths.h has them
// (their directories are made there). Must be called on a simulated
// device. Returns why not, or "".
std::string take_private_device();

}  // namespace kesp_simulated_device

#endif  // KESP_SIMULATED_DEVICE_PRIVATE_DEVICE_H
