#!/usr/bin/env bash
# Sets up and builds, then starts Vorbel on the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/default/app/vorbel
