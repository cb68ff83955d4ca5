#!/usr/bin/env bash
# Rules the compiler cannot check. Prints each offending line; fails if any.
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
status=0

# The program's own random generator is the only one: no C library rand()/srand().
code_lines() { grep -rnE "$1" src --include='*.cpp' --include='*.h' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//'; }

if code_lines '(^|[^A-Za-z0-9_:.>])s?rand[[:space:]]*\('; then
    echo "source-checks: use qvplat::Rand / qvplat::SeedRand instead of the C library generator"
    status=1
fi

# Game code reaches SDL, OpenGL and OpenAL only through the platform layer.
if grep -rnE '#include[[:space:]]*[<"](SDL|epoxy/|GL/|AL/|al\.h|alc\.h)' \
    src/app src/engine src/mesh src/render src/physics src/audio src/player src/characters src/game src/minigames; then
    echo "source-checks: game code must not include platform libraries"
    status=1
fi

# Files are opened through the resolver, never with a bare fopen.
if code_lines '(^|[^A-Za-z0-9_:.>])fopen[[:space:]]*\(' | grep -v 'src/platform/win/paths.cpp'; then
    echo "source-checks: open files with qvplat::FileOpen"
    status=1
fi

[ $status -eq 0 ] && echo "source checks passed"
exit $status
