# SPDX-License-Identifier: Apache-2.0
"""The project's own Python for packing: the ELF reader, the digest of the
sources, the Android presets' reader, the AAR's and the engines' packers.
Imported as kesp_dev with packaging/ and tools/py/ (the recording reader,
kesp_tools) on PYTHONPATH, as packaging/py runs a module; nothing here
edits sys.path."""
