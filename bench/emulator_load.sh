#!/usr/bin/env bash
# vaultry-emulator under load, in memory and with --data: runs bench/emulator_load.cpp
# (built as emulator_load) against a fresh emulator for each.
# Usage: bench/emulator_load.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
seconds="${2:-20}"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

status=0
for store in memory data; do
  args=(--auth none --quiet)
  if [ "$store" = data ]; then args+=(--data "$work/bench.db"); fi
  "$build/tools/emulator/vaultry-emulator" "${args[@]}" >"$work/out" &
  pid=$!
  until grep -q '^listening on ' "$work/out" 2>/dev/null; do sleep 0.05; done
  port="$(sed -n 's/^listening on http:\/\/127.0.0.1://p' "$work/out")"
  echo "-- $store"
  "$build/bench/emulator_load" 127.0.0.1 "$port" "$seconds" || status=1
  kill "$pid"
  wait "$pid" || true
  pid=""
done
exit $status
