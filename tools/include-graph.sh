#!/usr/bin/env bash
# Draws the house from its includes: one line per folder -> folder arrow, with the number of
# #include lines behind it, for every C and C++ source the repository tracks. A quoted include is
# found beside the including file, then under the top folder or include/, then by its file name
# anywhere in the tree; system headers and headers from outside are left out. The public headers of
# include/morvalen/ count as their library's: "protocol", "engine" (with automata/ and imaging/)
# or "effect".
#
# Usage: tools/include-graph.sh [--dot | --files] [--all] [REVISION]
#   --dot     Graphviz instead of text (dot -Tsvg)
#   --files   one line per include behind an arrow: FROM -> TO FILE INCLUDED
#   --all     also tests/, bench/, fuzz/, tools/ and examples/ (left out by default)
#   REVISION  a git revision to draw instead of the work tree (e.g. main)
set -euo pipefail
cd "$(dirname "$0")/.."
dot=0 per_file=0 all=0 rev=
for arg in "$@"; do
  case "$arg" in
    --dot) dot=1 ;;
    --files) per_file=1 ;;
    --all) all=1 ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) rev=$arg ;;
  esac
done

if [ -n "$rev" ]; then
  files=$(git ls-tree -r --name-only "$rev")
  show() { git show "$rev:$1"; }
else
  files=$(git ls-files)
  show() { cat "$1"; }
fi
sources=$(grep -E '\.(h|hpp|c|cpp)$' <<<"$files")
if [ "$all" = 0 ]; then
  sources=$(grep -vE '^(tests|bench|fuzz|tools|examples)/' <<<"$sources")
fi

# "file<TAB>included name" for every quoted include.
for f in $sources; do
  show "$f" | sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' | sed "s|^|$f\t|"
done | awk -F'\t' -v all_files="$files" -v dot="$dot" -v per_file="$per_file" '
  BEGIN {
    n = split(all_files, list, "\n")
    for (i = 1; i <= n; i++) {
      known[list[i]] = 1
      base = list[i]; sub(/.*\//, "", base)
      count[base]++; byname[base] = list[i]
    }
  }
  function folder(path) { return (path ~ /\//) ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "." }
  # The public headers and the engine'"'"'s two folders are drawn as the library they belong to.
  function library(path,   f) {
    f = folder(path)
    if (f == "include/morvalen")
      return (path ~ /HostProtocol\.h$/) ? "protocol" : (path ~ /\/Effect[^\/]*\.h$/) ? "effect" : "engine"
    return (f ~ /^(automata|imaging)$/) ? "engine" : f
  }
  function norm(path,   parts, out, k, m) {
    m = split(path, parts, "/"); out = ""
    for (k = 1; k <= m; k++) {
      if (parts[k] == "..") sub(/\/?[^\/]*$/, "", out)
      else if (parts[k] != "." && parts[k] != "") out = (out == "") ? parts[k] : out "/" parts[k]
    }
    return out
  }
  {
    from = folder($1); name = $2; target = ""
    if (known[norm(from "/" name)]) target = norm(from "/" name)
    else if (known[name]) target = name
    else if (known["include/" name]) target = "include/" name
    else { base = name; sub(/.*\//, "", base); if (count[base] == 1) target = byname[base] }
    if (target == "") next
    from = library($1); to = library(target)
    if (to == from) next
    if (per_file) print from " -> " to " " $1 " " name
    else edges[from " -> " to]++
  }
  END {
    if (per_file) exit
    if (dot) print "digraph house {\n  rankdir=TB; node [shape=box, fontname=\"sans\"];"
    for (e in edges) {
      split(e, ft, " -> ")
      if (dot) printf "  \"%s\" -> \"%s\" [label=\"%d\"];\n", ft[1], ft[2], edges[e]
      else printf "%-22s -> %-22s %4d\n", ft[1], ft[2], edges[e]
    }
    if (dot) print "}"
  }' | { if [ "$dot" = 1 ]; then cat; else sort; fi; }
