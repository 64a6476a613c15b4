#!/usr/bin/env bash
# Runs scripts/setup.sh against stand-ins for apt-get and sudo (and, for the missing-package
# cases, dpkg-query and apt-cache) and checks which apt-get calls it makes.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# stub <name> <body>: a command in $work/bin.
stub() {
  mkdir -p "$work/bin"
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

reset_stubs() {
  rm -rf "$work/bin" "$work/apt.log"
  stub apt-get 'echo "apt-get $*" >>"'"$work"'/apt.log"'
  stub sudo '"$@"'
}

run_setup() { PATH="$work/bin:$PATH" bash "$root/scripts/setup.sh" >"$work/out" 2>&1; }

# dpkg_stub <package> <abbreviated status>: a dpkg-query that answers the whole list in one call,
# every package installed but the one named (whose status is given; "" for a name dpkg has never
# seen, which it leaves out of its output), and counts its calls.
dpkg_stub() {
  stub dpkg-query 'echo call >>"'"$work"'/dpkg.log"; shift 2
for p in "$@"; do
  if [ "$p" != "'"$1"'" ]; then echo "ii  $p"; elif [ -n "'"$2"'" ]; then echo "'"$2"' $p"; else echo "dpkg-query: no packages found matching $p" >&2; fi
done'
}

# 1. Everything installed (the machine the tests run on was set up by setup.sh): two runs
#    and not one apt-get call.
reset_stubs
if ! run_setup || ! run_setup; then fail "setup.sh failed with every package installed: $(cat "$work/out")"; fi
[ -s "$work/apt.log" ] && fail "setup.sh called apt-get although every package is installed: $(cat "$work/apt.log")"

# 1b. The check on a set-up machine is a single query of the package database, not one a package.
reset_stubs
rm -f "$work/dpkg.log"
dpkg_stub none ""
run_setup || fail "setup.sh failed with every package installed: $(cat "$work/out")"
[ "$(wc -l <"$work/dpkg.log")" -eq 1 ] || fail "setup.sh asked dpkg-query $(wc -l <"$work/dpkg.log") times"

# 2. One package missing, and the index has no such name: a loud failure naming it, no install.
reset_stubs
dpkg_stub qt6-5compat-dev ""
stub apt-cache 'echo "$2:"; echo "  Installed: (none)"; echo "  Candidate: (none)"'
if run_setup; then fail "setup.sh succeeded although a package name is unknown"; fi
grep -q "qt6-5compat-dev" "$work/out" || fail "the unknown package is not named: $(cat "$work/out")"
grep -q "apt-get install" "$work/apt.log" 2>/dev/null && fail "setup.sh installed despite an unknown name"

# 3. One package missing that the index knows: it is installed, and only it.
reset_stubs
dpkg_stub xauth "rc "
stub apt-cache 'echo "$2:"; echo "  Installed: (none)"; echo "  Candidate: 1:3.20160805.1-5"'
run_setup || fail "setup.sh failed to install a known package: $(cat "$work/out")"
grep -q "apt-get install .* xauth$" "$work/apt.log" 2>/dev/null || fail "xauth was not installed: $(cat "$work/apt.log" 2>/dev/null)"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "setup.sh: all cases passed"
