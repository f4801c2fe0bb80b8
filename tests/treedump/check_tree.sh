#!/bin/sh
# Compiles one tree-dump fixture with -vp in a fresh directory and checks the tree.log it writes
# against the fixture's own FileCheck patterns (its "// CHECK" lines).
# Usage: check_tree.sh <kqcarm> <system-unit-dir> <FileCheck> <fixture.pas>
set -eu
compiler=$1 system_dir=$2 filecheck=$3 fixture=$4
dir=$(mktemp -d /tmp/kqc-tree-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$fixture" "$dir/"
name=$(basename "$fixture")
cd "$dir"
if ! "$compiler" -n -s -Fu"$system_dir" -FE"$dir/" -FU"$dir/" -vp "$name"; then
  echo "check_tree.sh: $name did not compile"
  exit 1
fi
"$filecheck" --input-file tree.log "$dir/$name"
