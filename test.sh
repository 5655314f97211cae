#!/usr/bin/env bash
# Installs what is missing, builds TavroFx with its tests and runs them (under Xvfb when
# there is no display). Extra arguments go to ctest, e.g. ./test.sh -R Routing
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
source "$root/tools/setup.sh"
source "$root/tools/ci_stages.sh"

tavro_install test
tavro_ccache_env "$root"

ci_release_build
ci_release_tests "$@"
