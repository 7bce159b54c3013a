# SPDX-License-Identifier: Apache-2.0
# Warnings are errors in the project's own code; third-party code (GoogleTest,
# Google Benchmark) is built with its own settings.
function(kesp_strict_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wcast-qual -Wformat=2 -Wundef -Werror)
endfunction()
