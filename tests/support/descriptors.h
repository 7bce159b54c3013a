#ifndef KESP_TESTS_INSTRUMENTS_DESCRIPTORS_H
#define KESP_TESTS_INSTRUMENTS_DESCRIPTORS_H

namespace kesp_tests {

// How many file descriptors this process has open. Works inside a confined
// root, where there is no /proc to list them.
int open_descriptor_count();

// The descriptor the next open would get: two system calls, so cheap enough
// to check after every call of a fuzzing run: a leaked descriptor raises it.
int lowest_free_descriptor();

}  // namespace kesp_tests

#endif  // KESP_TESTS_INSTRUMENTS_DESCRIPTORS_H
