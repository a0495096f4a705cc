#!/usr/bin/env bash
# Whole-process start-up cost: `vaultry SendMetadata` and `vaultry --help` against a
# program that does nothing, measured in the same run. Prints each median and its ratio to
# the empty program's median (the aim is at most 1.5), measured twice:
#  - by hyperfine, which runs each command's runs as one block, one block after another;
#  - by bench/startup_compare, which alternates the commands run by run. On a shared or
#    virtual machine the state drifts between blocks, and the first figure with it; the
#    second compares runs made under the same conditions.
# Usage: bench/startup.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: startup.sh BUILD_DIR}" && pwd)"
vaultry="$build/vaultry"
empty="$build/bench/empty_program"
compare="$build/bench/startup_compare"
for exe in "$vaultry" "$empty" "$compare"; do
  [ -x "$exe" ] || { echo "startup.sh: $exe is not built" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "startup.sh: hyperfine is missing" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/config"
# An empty host configuration and a fixed locale, so every run does the same work.
export TARVEX_CONFIG_HOME="$work/config" LANG=en_US.UTF-8 LC_ALL= TARVEX_COLOR=false

hyperfine --warmup 20 --runs "${STARTUP_RUNS:-300}" -N \
  --export-json "$work/startup.json" \
  -n empty "$empty" \
  -n metadata "$vaultry SendMetadata" \
  -n help "$vaultry --help" >/dev/null

python3 - "$work/startup.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = results["empty"]["median"]
print("hyperfine, one block of runs per command:")
print(f"{'command':<10} {'median':>10} {'ratio':>7}")
for name in ("empty", "metadata", "help"):
    median = results[name]["median"]
    print(f"{name:<10} {median * 1e3:>8.3f}ms {median / base:>7.2f}")
PY

echo "alternating runs:"
"$compare" "${STARTUP_RUNS:-300}" "empty=$empty" "metadata=$vaultry SendMetadata" \
  "help=$vaultry --help"
