#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The version is written once, in CMakeLists.txt; debian/changelog and the
# newest release of the AppStream metainfo must carry the same one.
# Usage: version_test.sh VERSION CHANGELOG METAINFO
set -euo pipefail
version=$1
failures=0

# "korvel (1:0.1.0-2) unstable; ..." carries the upstream version 0.1.0.
changelog=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$2")
upstream=${changelog#*:}
upstream=${upstream%-*}
if [[ $upstream != "$version" ]]; then
  echo "$2 is at $changelog (upstream $upstream), the project at $version"
  failures=$((failures + 1))
fi

release=$(grep -oE '<release [^>]*version="[^"]*"' "$3" | head -n 1 | sed 's/.*version="\([^"]*\)"/\1/')
if [[ $release != "$version" ]]; then
  echo "$3's newest release is ${release:-missing}, the project at $version"
  failures=$((failures + 1))
fi

((failures == 0)) || exit 1
echo "version $version: CMakeLists.txt, debian/changelog and the metainfo agree"
