#!/usr/bin/env bash
# Whole-process comparison of `vaultry-render -o json -j EXPR FILE` with `jp -f FILE EXPR`
# on a generated list answer of 10,000 secret resources (about 4 MB), for a filter, a
# projection and a sort_by, in one hyperfine run. Prints each median, the ratio of
# vaultry-render's median to jp's (the aim is at most 0.5) and vaultry-render's peak
# memory against the document's size (the aim is at most 3 times). Then the same data
# about 100 MB large, read through a pipe and by name (the aim: a pipe costs at most 1.5
# times the file).
# Usage: bench/render.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: render.sh BUILD_DIR}" && pwd)"
render="$build/tools/render/vaultry-render"
[ -x "$render" ] || { echo "render.sh: $render is not built" >&2; exit 1; }
for tool in hyperfine jp python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "render.sh: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LANG=en_US.UTF-8 LC_ALL= TARVEX_CONFIG_HOME="$work/config" TARVEX_COLOR=false
mkdir "$work/config"
doc="$work/secrets.json"

python3 - "$doc" <<'PY'
import json, random, sys
random.seed(7)
types = ["arbitrary", "username_password", "iam_credentials"]
resources = []
for i in range(10000):
    resources.append({
        "id": "%08x-aaaa-bbbb-cccc-%012x" % (i, i * 7919),
        "name": "secret-%05d-%s" % (random.randrange(100000), random.choice(["db", "api", "svc"])),
        "description": "Generated secret number %d for the render benchmark" % i,
        "secret_type": types[i % 3],
        "secret_group_id": "group-%03d" % (i % 50),
        "state": i % 5,
        "state_description": ["pre_activation", "active", "suspended", "deactivated", "destroyed"][i % 5],
        "crn": "crn:v1:vaultry:public:secrets:eu:a/1234567890:instance:secret:%d" % i,
        "creation_date": "2026-%02d-%02dT10:20:30Z" % (i % 12 + 1, i % 28 + 1),
        "created_by": "iam-ServiceId-%06d" % (i % 997),
        "labels": ["env:%s" % random.choice(["dev", "test", "prod"]), "team-%d" % (i % 9)],
        "versions_total": i % 4 + 1,
        "locks_total": 0,
        "downloaded": i % 2 == 0,
    })
json.dump({"metadata": {"collection_type": "application/vnd.vaultry.secret+json",
                        "collection_total": len(resources)},
           "resources": resources}, open(sys.argv[1], "w"), separators=(",", ":"))
PY
size=$(stat -c %s "$doc")
echo "document: $size bytes"

filter='resources[?state == `1`]'
projection='resources[*].name'
sortby='sort_by(resources, &name)[*].id'

hyperfine --warmup 2 --runs "${RENDER_RUNS:-15}" -N --export-json "$work/render.json" \
  -n "render filter" "$render -o json -j '$filter' $doc" \
  -n "jp filter" "jp -f $doc '$filter'" \
  -n "render projection" "$render -o json -j '$projection' $doc" \
  -n "jp projection" "jp -f $doc '$projection'" \
  -n "render sort_by" "$render -o json -j '$sortby' $doc" \
  -n "jp sort_by" "jp -f $doc '$sortby'" >/dev/null

status=0
python3 - "$work/render.json" "$render" "$doc" "$size" "$filter" "$projection" "$sortby" <<'PY' || status=1
import json, subprocess, sys
data, render, doc, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
queries = dict(zip(["filter", "projection", "sort_by"], sys.argv[5:8]))
results = {r["command"]: r for r in json.load(open(data))["results"]}
status = 0
for name, query in queries.items():
    ours = results["render " + name]["median"]
    theirs = results["jp " + name]["median"]
    ratio = ours / theirs
    # Peak resident memory of one run on its own.
    timed = subprocess.run(["/usr/bin/time", "-f", "%M", render, "-o", "json", "-j", query, doc],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    peak_kib = int(timed.stderr.strip().splitlines()[-1])
    memory = peak_kib * 1024 / size
    ok = ratio <= 0.5 and memory <= 3
    status |= 0 if ok else 1
    print("%-10s render %7.1f ms   jp %7.1f ms   ratio %.2f (aim <= 0.5)   peak %6.1f MB = %.2f x document (aim <= 3)%s"
          % (name, ours * 1000, theirs * 1000, ratio, peak_kib / 1024, memory, "" if ok else "   MISSED"))
sys.exit(status)
PY

# The same document about 100 MB large, read through a pipe and by name: reading a pipe
# should cost about what reading the file does.
big="$work/big.json"
python3 - "$doc" "$big" <<'PY'
import json, sys
resources = json.load(open(sys.argv[1]))["resources"]
copies = max(1, 100 * 1000 * 1000 // len(json.dumps(resources, separators=(",", ":"))))
json.dump({"resources": resources * copies}, open(sys.argv[2], "w"), separators=(",", ":"))
PY
echo "large document: $(stat -c %s "$big") bytes"
hyperfine --warmup 1 --runs "${RENDER_PIPE_RUNS:-7}" -N --export-json "$work/pipe.json" \
  -n "pipe" "sh -c \"cat $big | $render -o json -j 'length(resources)'\"" \
  -n "file" "$render -o json -j 'length(resources)' $big" >/dev/null
python3 - "$work/pipe.json" <<'PY' || status=1
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
ratio = results["pipe"] / results["file"]
ok = ratio <= 1.5
print("pipe/file  pipe %7.1f ms   file %7.1f ms   ratio %.2f (aim <= 1.5)%s"
      % (results["pipe"] * 1000, results["file"] * 1000, ratio, "" if ok else "   MISSED"))
sys.exit(0 if ok else 1)
PY
exit $status
