#!/usr/bin/env bash
# Runs every shell example of the README whose fence opens with "```sh tested",
# each in a fresh temporary directory of its own, with the built programs on
# PATH and also at build/ as the README writes them; fails unless every one
# exits 0. Usage: readme_examples_test.sh README BUILD_DIR
set -euo pipefail
readme=$1
binaries=$(cd "$2" && pwd)

# The examples, one file each: example-1.sh, example-2.sh, ...
examples=$(mktemp -d)
trap 'rm -rf "$examples"' EXIT
awk -v dir="$examples" '
  /^```sh tested[ \t]*$/ { n++; file = dir "/example-" n ".sh"; printf "" > file; inside = 1; next }
  inside && /^```/      { inside = 0; close(file); next }
  inside                { print >> file }
' "$readme"

count=0
failed=0
for example in "$examples"/example-*.sh; do
  [ -e "$example" ] || break
  count=$((count + 1))
  work=$(mktemp -d)
  mkdir "$work/build"
  ln -s "$binaries/kartei" "$binaries/ixorder" "$work/build/"
  status=0
  (cd "$work" && PATH="$binaries:$PATH" timeout 60 bash -e "$example" </dev/null) \
    >"$work.out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "README example $count ended with status $status:"
    sed 's/^/  | /' "$example"
    sed 's/^/  > /' "$work.out"
  fi
  rm -rf "$work" "$work.out"
done
if [ "$count" -eq 0 ]; then
  echo "no example marked \"\`\`\`sh tested\" in $readme"
  exit 1
fi
echo "$count README examples run, $failed failed"
[ "$failed" -eq 0 ]
