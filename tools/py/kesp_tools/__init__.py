# SPDX-License-Identifier: Apache-2.0
"""The Python tools a user runs: the recording format's reader and the plot
behind scripts/plot. Imported as kesp_tools with tools/py on PYTHONPATH
(scripts/plot runs the plot so); nothing here edits sys.path."""
