#!/usr/bin/env bash
# A command's whole round trip against fetching the same answer with curl alone, and
# against what a user would reach for instead to narrow a large listing: curl piped into
# jp or into jq. All sides ask the same local server in the same run:
#  - a static nginx on a free loopback port serves fixed answers (5 groups; 5000 secrets
#    of about 2 MB, 50000 of about 22 MB) to a fixed bearer token;
#  - vaultry-emulator serves the API-key case, where a token must be issued first.
# Before timing, each plug-in answer is checked against the yardstick's (parsed JSON);
# a difference fails the script. Then the commands run in alternation: each round runs
# every case once, plug-in then yardstick, after a warm-up run of each, so that all cases
# see the machine at the same moments. The script prints, per case, the median of the
# rounds' ratios plug-in / yardstick against its target (a drift of the machine's speed
# between rounds cancels out of each pair), and the plug-in's peak memory on each large
# answer against 3 times the answer's size plus 12 MiB. A missed target is reported, not
# failed.
# Usage: bench/command.sh BUILD_DIR   (COMMAND_ROUNDS=N for more than 11 rounds)
set -euo pipefail
build="$(cd "${1:?usage: command.sh BUILD_DIR}" && pwd)"
vaultry="$build/vaultry"
emulator="$build/tools/emulator/vaultry-emulator"
rounds="${COMMAND_ROUNDS:-11}"
for exe in "$vaultry" "$emulator"; do
  [ -x "$exe" ] || { echo "command.sh: $exe is not built" >&2; exit 1; }
done
for tool in nginx hyperfine curl jp jq python3; do
  command -v "$tool" >/dev/null || { echo "command.sh: $tool is missing" >&2; exit 1; }
done
nginx_bin="$(command -v nginx)"

work="$(mktemp -d)"
nginx_pid=""
emulator_pid=""
stop() {
  for pid in "$nginx_pid" "$emulator_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The plug-in reads only what this script gives it.
export TARVEX_CONFIG_HOME="$work/tarvex" HOME="$work/home" LANG=en_US.UTF-8 LC_ALL=
export TARVEX_COLOR=false
mkdir -p "$TARVEX_CONFIG_HOME" "$HOME"
unset TARVEX_TRACE CORVELLE_TRACE ZELVOR_CREDENTIALS_FILE VCAP_SERVICES
for name in $(env | sed -n 's/^\(VAULTRY_[A-Z_]*\)=.*/\1/p'); do unset "$name"; done

token="bench-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
apikey="bench-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"

# ---- Fixed answers, in the service's list-answer shape.
mkdir -p "$work/www"
python3 - "$work/www" 5000 50000 <<'PY'
import json, random, sys, uuid

out, sizes = sys.argv[1], [int(n) for n in sys.argv[2:]]
rng = random.Random(18)
def uid():
    return str(uuid.UUID(int=rng.getrandbits(128), version=4))
def date(day):
    return f"2026-{1 + day % 12:02d}-{1 + day % 28:02d}T{day % 24:02d}:{day % 60:02d}:07.000Z"

groups = [{"id": uid(), "name": f"team-{i}", "description": f"Team {i} <ops> & friends",
           "creation_date": date(i), "last_update_date": date(i + 3),
           "type": "application/vnd.zelvor.vaultry.secret.group+json"} for i in range(5)]
json.dump({"metadata": {"collection_type": "application/vnd.zelvor.vaultry.secret.group+json",
                        "collection_total": len(groups)}, "resources": groups},
          open(f"{out}/secret_groups.json", "w"), separators=(",", ":"))

types = ["arbitrary", "username_password", "iam_credentials"]
secrets = []
for i in range(max(sizes)):
    kind = types[i % 3]
    state = [1, 1, 1, 0, 2, 3, 5][i % 7]
    secret = {
        "id": uid(), "name": f"{kind}-{i:05d}",
        "description": f"Secret {i} for service {i % 37}",
        "secret_group_id": groups[i % 5]["id"],
        "labels": [f"env-{('dev', 'test', 'prod')[i % 3]}"],
        "state": state,
        "state_description": {0: "Pre-activation", 1: "Active", 2: "Suspended",
                              3: "Deactivated", 5: "Destroyed"}[state],
        "secret_type": kind,
        "crn": f"crn:v1:zelvor:vaultry:eu-de::secret:{i}",
        "creation_date": date(i), "last_update_date": date(i + 1),
    }
    if i % 10 == 0:
        secret["created_by"] = f"iam-ServiceId-{i % 13}"
        secret["versions"] = [{"id": uid(), "creation_date": date(i),
                               "created_by": "iam-ServiceId-1", "auto_rotated": i % 20 == 0}]
    if kind == "arbitrary" and i % 4 == 0:
        secret["expiration_date"] = date(i + 100)
    if kind == "username_password":
        secret["username"] = f"user{i}"
    if kind == "iam_credentials":
        secret["ttl"] = "1h" if i % 2 else 3600
        secret["reuse_api_key"] = i % 2 == 0
    secrets.append(secret)
# Each answer holds the first secrets of the longest list.
for n in sizes:
    json.dump({"metadata": {"collection_type": "application/vnd.zelvor.vaultry.secret+json",
                            "collection_total": n}, "resources": secrets[:n]},
              open(f"{out}/secrets-{n}.json", "w"), separators=(",", ":"))
PY
sizes=(5000 50000)

# ---- nginx as the current user, everything under $work.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
write_nginx_conf() {
  # Workers run as the current user too (nginx started by root would switch to nobody).
  cat >"$work/nginx.conf" <<EOF
user $(id -un) $(id -gn);
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx-tmp/body;
  proxy_temp_path $work/nginx-tmp/proxy;
  fastcgi_temp_path $work/nginx-tmp/fastcgi;
  uwsgi_temp_path $work/nginx-tmp/uwsgi;
  scgi_temp_path $work/nginx-tmp/scgi;
  types { }
  default_type application/json;
  server {
    listen 127.0.0.1:$1;
    location = /api/v1/secret_groups {
      if (\$http_authorization != "Bearer $token") { return 401; }
      alias $work/www/secret_groups.json;
    }
    location = /api/v1/secrets {
      if (\$http_authorization != "Bearer $token") { return 401; }
      if (\$args !~ "^limit=(5000|50000)\$") { return 404; }
      alias $work/www/secrets-\$arg_limit.json;
    }
  }
}
EOF
}
mkdir -p "$work/nginx-tmp"
for _ in 1 2 3 4 5; do
  port="$(free_port)"
  write_nginx_conf "$port"
  "$nginx_bin" -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" \
    2>>"$work/nginx-error.log" &
  nginx_pid=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$nginx_pid" 2>/dev/null && break
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
done
if [ -z "$nginx_pid" ]; then
  echo "command.sh: nginx did not start:" >&2
  cat "$work/nginx-error.log" >&2
  exit 1
fi
static="http://127.0.0.1:$port"

# ---- The emulator, for the API-key case, with the same 5 groups.
"$emulator" --apikey "$apikey" --quiet >"$work/emulator.out" 2>"$work/emulator.err" &
emulator_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/emulator.out" 2>/dev/null && break
  kill -0 "$emulator_pid" 2>/dev/null || { cat "$work/emulator.err" >&2; exit 1; }
  sleep 0.05
done
emulated="$(sed -n 's/^listening on //p' "$work/emulator.out")"
token_request=(-s "$emulated/identity/token"
  -d grant_type=urn:zelvor:params:oauth:grant-type:apikey -d "apikey=$apikey")
emulator_token="$(curl "${token_request[@]}" | jp -u access_token)"
group_type=application/vnd.zelvor.vaultry.secret.group+json
for i in 0 1 2 3 4; do
  curl -s -o /dev/null -H "Authorization: Bearer $emulator_token" \
    -H "Content-Type: application/json" "$emulated/api/v1/secret_groups" -d '{
    "metadata": {"collection_type": "'$group_type'", "collection_total": 1},
    "resources": [{"name": "team-'$i'", "description": "Team '$i' <ops> & friends"}]}'
done

# ---- The commands. Yardsticks with a pipe run as sh scripts (the shell a user would
# use); neither side writes anywhere but to hyperfine's /dev/null.
query='resources[?state==`1`].{id: id, name: name}'
jq_query='[.resources[] | select(.state == 1) | {id, name}]'
for n in "${sizes[@]}"; do
  cat >"$work/jp-$n.sh" <<EOF
curl -s -H 'Authorization: Bearer $token' '$static/api/v1/secrets?limit=$n' | jp '$query'
EOF
  cat >"$work/jq-$n.sh" <<EOF
curl -s -H 'Authorization: Bearer $token' '$static/api/v1/secrets?limit=$n' | jq -c '$jq_query'
EOF
done
# The token is cut out of the answer by the shell itself, so the yardstick pays for no
# third program.
cat >"$work/apikey.sh" <<EOF
answer=\$(curl ${token_request[*]})
token=\${answer#*\"access_token\":\"}
token=\${token%%\"*}
curl -s -H "Authorization: Bearer \$token" '$emulated/api/v1/secret_groups'
EOF

bearer_env=(VAULTRY_URL="$static" VAULTRY_AUTH_TYPE=bearerToken VAULTRY_BEARER_TOKEN="$token")
apikey_env=(VAULTRY_URL="$emulated" VAULTRY_AUTH_URL="$emulated" VAULTRY_APIKEY="$apikey")

names=()
declare -A plugin yardstick target environment label
# bench_case NAME LABEL PLUGIN_COMMAND YARDSTICK_COMMAND TARGET_RATIO ENVIRONMENT
bench_case() {
  names+=("$1")
  label[$1]=$2
  plugin[$1]=$3
  yardstick[$1]=$4
  target[$1]=$5
  environment[$1]=$6
}
bench_case small "small answer (5 groups, json) vs curl" "$vaultry secret-groups --output json" \
  "curl -s -H 'Authorization: Bearer $token' $static/api/v1/secret_groups" 1.2 bearer
for n in "${sizes[@]}"; do
  # Fetching the answer and nothing else: what the plug-in's own work is measured against.
  curl_alone="curl -s -o /dev/null -H 'Authorization: Bearer $token' $static/api/v1/secrets?limit=$n"
  limit=$([ "$n" -le 5000 ] && echo 2 || echo 5)
  plugin_query="$vaultry all-secrets --limit $n --output json -j '$query'"
  bench_case "query-$n" "$n secrets, -j query vs curl alone" "$plugin_query" "$curl_alone" \
    "$limit" bearer
  bench_case "table-$n" "$n secrets, table vs curl alone" "$vaultry all-secrets --limit $n" \
    "$curl_alone" "$limit" bearer
  bench_case "jp-$n" "$n secrets, -j query vs curl | jp" "$plugin_query" "sh $work/jp-$n.sh" \
    0.6 bearer
  bench_case "jq-$n" "$n secrets, -j query vs curl | jq" "$plugin_query" "sh $work/jq-$n.sh" \
    0.6 bearer
done
bench_case apikey "API key + 5 groups vs 2 curl calls" "$vaultry secret-groups" \
  "sh $work/apikey.sh" 1.2 apikey

with_env() {
  local -n vars="${1}_env"
  shift
  env "${vars[@]}" "$@"
}

# ---- The same answers on both sides.
same_json() {
  python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' "$1" "$2"
}
check() {
  if ! same_json "$2" "$3"; then
    echo "command.sh: $1: the plug-in's answer differs from the yardstick's" >&2
    exit 1
  fi
}
with_env bearer "$vaultry" secret-groups --output json >"$work/p-small.json"
curl -s -H "Authorization: Bearer $token" "$static/api/v1/secret_groups" >"$work/y-small.json"
check "small answer" "$work/p-small.json" "$work/y-small.json"
for n in "${sizes[@]}"; do
  with_env bearer "$vaultry" all-secrets --limit "$n" --output json >"$work/p-all.json"
  check "$n secrets" "$work/p-all.json" "$work/www/secrets-$n.json"
  with_env bearer "$vaultry" all-secrets --limit "$n" --output json -j "$query" >"$work/p-query.json"
  sh "$work/jp-$n.sh" >"$work/y-query.json"
  check "$n secrets, query" "$work/p-query.json" "$work/y-query.json"
  sh "$work/jq-$n.sh" >"$work/y-query.json"
  check "$n secrets, jq query" "$work/p-query.json" "$work/y-query.json"
  # The table: the progress line, the header and one line per secret.
  lines="$(with_env bearer "$vaultry" all-secrets --limit "$n" | wc -l)"
  if [ "$lines" -ne $((n + 2)) ]; then
    echo "command.sh: $n secrets, table: $lines lines instead of $((n + 2))" >&2
    exit 1
  fi
done
with_env apikey "$vaultry" secret-groups --output json >"$work/p-apikey.json"
sh "$work/apikey.sh" >"$work/y-apikey.json"
check "API-key credentials" "$work/p-apikey.json" "$work/y-apikey.json"

# ---- Timing: per round and case one warm-up and one measured run of each side.
for ((round = 0; round < rounds; round++)); do
  for name in "${names[@]}"; do
    with_env "${environment[$name]}" hyperfine -N --style none --warmup 1 --runs 1 \
      --export-json "$work/$name-$round.json" \
      -n plugin "${plugin[$name]}" -n yardstick "${yardstick[$name]}" >/dev/null 2>&1
  done
done

# ---- Peak memory of the plug-in on the 5000-secret answer, in each form.
peak_kib() {
  if [ -x /usr/bin/time ]; then
    with_env bearer /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null
    cat "$work/peak"
  else
    with_env bearer python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  fi
}
peaks=()
for n in "${sizes[@]}"; do
  peaks+=("$n" "$(stat -c %s "$work/www/secrets-$n.json")"
    "$(peak_kib "$vaultry" all-secrets --limit "$n" --output json)"
    "$(peak_kib "$vaultry" all-secrets --limit "$n" --output json -j "$query")"
    "$(peak_kib "$vaultry" all-secrets --limit "$n")")
done

cases=()
for name in "${names[@]}"; do cases+=("$name" "${label[$name]}" "${target[$name]}"); done
python3 - "$work" "$rounds" "${#names[@]}" "${cases[@]}" "${peaks[@]}" <<'PY'
import json, statistics, sys

work, rounds, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
args = sys.argv[4:]
cases = [args[i:i + 3] for i in range(0, 3 * count, 3)]
peaks = [args[i:i + 5] for i in range(3 * count, len(args), 5)]
print(f"{rounds} alternating rounds; medians of wall time and of the rounds' ratios:")
print(f"{'case':<40} {'plug-in':>9} {'yardstick':>10} {'ratio':>6} {'target':>7}")
for name, label, target in cases:
    times = {"plugin": [], "yardstick": []}
    for r in range(rounds):
        for result in json.load(open(f"{work}/{name}-{r}.json"))["results"]:
            times[result["command"]] += result["times"]
    p, y = statistics.median(times["plugin"]), statistics.median(times["yardstick"])
    ratio = statistics.median(a / b for a, b in zip(times["plugin"], times["yardstick"]))
    verdict = "met" if ratio <= float(target) else "MISSED"
    print(f"{label:<40} {p * 1e3:>7.1f}ms {y * 1e3:>8.1f}ms {ratio:>6.2f} "
          f"{'<=' + target:>7} {verdict}")
for n, answer, *kibs in peaks:
    answer = int(answer)
    limit_kib = (3 * answer + 12 * 1024 * 1024) / 1024
    print(f"peak memory on the {n}-secret answer ({answer / 1e6:.2f} MB), "
          f"limit 3 x answer + 12 MiB = {limit_kib / 1024:.1f} MiB:")
    for form, kib in zip(("json", "query", "table"), map(int, kibs)):
        verdict = "met" if kib <= limit_kib else "MISSED"
        print(f"  {form:<6} {kib / 1024:>6.1f} MiB {verdict}")
PY
