#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# CHANGELOG.md against the version the header carries: its newest release is
# that version, its release headings are in Keep a Changelog's form with ISO
# dates, newest first, and an Unreleased section heads them.
# Usage: changelog_test.sh SOURCE_DIR VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
changelog=$1/CHANGELOG.md version=$2

headings=$(grep '^## ' "$changelog" || true)
expect "the first section is Unreleased" "$(head -1 <<<"$headings")" "## [Unreleased]"
releases=$(tail -n +2 <<<"$headings")
malformed=$(grep -vE '^## \[[0-9]+\.[0-9]+\.[0-9]+\] - [0-9]{4}-[0-9]{2}-[0-9]{2}$' <<<"$releases" || true)
expect "every release heading reads ## [X.Y.Z] - YYYY-MM-DD" "$malformed" ""
newest=$(sed -n '1s/^## \[\([^]]*\)\].*/\1/p' <<<"$releases")
expect "the newest release is the header's version $version" "$newest" "$version"
versions=$(sed 's/^## \[\([^]]*\)\].*/\1/' <<<"$releases")
expect "releases newest first, each once" "$versions" "$(sort -t. -k1,1nr -k2,2nr -k3,3nr -u <<<"$versions")"
finish
