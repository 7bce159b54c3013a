# SPDX-License-Identifier: Apache-2.0
"""The project's own Python: the ELF reader, the digest of the sources, the
Android presets' reader, the AAR's and the engines' packers, and the
recording format's reader and plot. Imported as kesp_dev with packaging/ on
PYTHONPATH (packaging/py runs a module so); nothing here edits sys.path."""
