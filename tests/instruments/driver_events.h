// What the driver's side sees of its entries: each open, read and close, in
// the order they happened, whichever process made them. This is how the
// tests tell that an entry was opened, read and closed, and in which order.
#ifndef KESP_TESTS_INSTRUMENTS_DRIVER_EVENTS_H
#define KESP_TESTS_INSTRUMENTS_DRIVER_EVENTS_H

#include <string>
#include <utility>
#include <vector>

#include "simulated_device.h"

namespace kesp_simulated_device {

class DriverEvents {
 public:
  // Watches those of the two entries that are files at this moment.
  explicit DriverEvents(const SimulatedDevice& root);
  ~DriverEvents();
  DriverEvents(const DriverEvents&) = delete;
  DriverEvents& operator=(const DriverEvents&) = delete;
  DriverEvents(DriverEvents&&) = delete;
  DriverEvents& operator=(DriverEvents&&) = delete;

  // Events since the last call, such as "open sensor", "read limit",
  // "close limit". Successive reads of one entry show as one "read".
  std::vector<std::string> take();

 private:
  int fd_ = -1;
  std::vector<std::pair<int, std::string>> watches_;  // watch descriptor, entry name
};

}  // namespace kesp_simulated_device

#endif  // KESP_TESTS_INSTRUMENTS_DRIVER_EVENTS_H
