# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# What the Kotlin tests share, sourced after `here` is set to their folder:
# the test helpers, their arguments KOTLINC JAVA CLASSES_JAR LIBRARY_PATH
# SHARED_DIR as $kotlinc, $java, $classes, $library_path and $shared, a skip
# where there is no kotlinc, and $work, a directory removed on exit.
# shellcheck disable=SC2154  # $here is the sourcing test's
source "$here/../../../support/common.sh"
# shellcheck disable=SC2034  # read by the sourcing test
kotlinc=$1 java=$2 classes=$3 library_path=$4 shared=$5
if [ ! -x "$kotlinc" ]; then
  echo "no kotlinc ($kotlinc): scripts/install-deps installs kotlin"
  exit 77
fi
work=$(mktemp -d "$shared/kesp-kotlin-XXXXXX")
trap 'rm -rf "$work"' EXIT
