/* SPDX-License-Identifier: Apache-2.0 */
/* The fixture library of the packaging test: one exported function, as
   libkesp.so has, built for every Android ABI without an NDK. */
int kesp_score(void) { return 0; }
