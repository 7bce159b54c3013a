// SPDX-License-Identifier: Apache-2.0
// Deliberately empty: built with the same settings as libkesp.so, it shows
// what the toolchain alone puts into a shared object, so the ELF checks can
// tell the library's own state and start-up code from the toolchain's.
