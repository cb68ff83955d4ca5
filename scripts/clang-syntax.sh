#!/usr/bin/env bash
# Parses the program's sources (src/) with clang (-fsyntax-only), as the fuzz build
# compiles them, so code that only GCC reads as meant fails the suite, not the fuzz build.
# Takes the build directory whose compile_commands.json names the sources (one unity
# file per folder batch, so each header is parsed once a batch); prints its cost.
set -uo pipefail
build=${1:?usage: clang-syntax.sh BUILD_DIR}
src=$(cd "$(dirname "$0")/../src" && pwd)
command -v clang++ >/dev/null || { echo "clang-syntax: clang++ is missing (scripts/install-deps.sh)"; exit 1; }

commands() {
    python3 - "$build/compile_commands.json" "$src/" <<'EOF'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    source = entry["file"]
    if not (source.startswith(sys.argv[2]) or "/unity/qvgame/" in source or "/unity/qvplatform/" in source):
        continue
    words = shlex.split(entry["command"])
    kept = [w for i, w in enumerate(words)
            if w.startswith(("-I", "-D", "-std=")) or w == "-isystem" or words[i - 1] == "-isystem"]
    command = ["clang++", "-fsyntax-only", "-w", *kept, source]
    sys.stdout.write("cd %s && %s\0" % (shlex.quote(entry["directory"]), shlex.join(command)))
EOF
}

start=$SECONDS
status=0
commands | xargs -0 -n 1 bash -c 'eval "$0"' || status=1
echo "clang-syntax: src/ parsed by clang in $((SECONDS - start)) s"
exit $status
