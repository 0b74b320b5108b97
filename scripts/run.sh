#!/usr/bin/env bash
# Sets everything up (packages, build) and starts the trainer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
exec build/logic-trainer
