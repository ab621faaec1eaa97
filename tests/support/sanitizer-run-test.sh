#!/usr/bin/env bash
# scripts/sanitizer-run runs a program again only when LeakSanitizer's tracer
# died after every test passed; every other failure stands after one run.
set -u
run=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0

# A fake test program: prints what `outcome` says for each of its runs, in
# turn, and counts its runs in $dir/runs.
fake() {
  cat >"$dir/prog" <<PROG
#!/usr/bin/env bash
n=\$(( \$(cat "$dir/runs" 2>/dev/null || echo 0) + 1 ))
echo \$n >"$dir/runs"
outcome=\$(sed -n "\${n}p" "$dir/outcomes")
case \$outcome in
  pass) echo '[  PASSED  ] 1 test.'; exit 0 ;;
  tls) case :\${ASAN_OPTIONS-}: in
         *:intercept_tls_get_addr=0:*) echo '[  PASSED  ] 1 test.'; exit 0 ;;
       esac
       echo '[  PASSED  ] 1 test.'
       echo 'Tracer caught signal 11: addr=0x1960' >&2
       echo '==1==LeakSanitizer has encountered a fatal error.' >&2; exit 1 ;;
  tracer) echo '[  PASSED  ] 1 test.'
          echo 'Tracer caught signal 11: addr=0x15f0' >&2
          echo '==1==LeakSanitizer has encountered a fatal error.' >&2; exit 1 ;;
  failed) echo '[  FAILED  ] 1 test.'
          echo 'Tracer caught signal 11: addr=0x15f0' >&2
          echo '==1==LeakSanitizer has encountered a fatal error.' >&2; exit 1 ;;
  leak) echo '[  PASSED  ] 1 test.'
        echo '==1==ERROR: LeakSanitizer: detected memory leaks' >&2; exit 23 ;;
esac
PROG
  chmod +x "$dir/prog"
  rm -f "$dir/runs"
  printf '%s\n' "$@" >"$dir/outcomes"
}

expect() { # <case> <outcomes...> -- <wanted status: 0 or fail> <wanted runs>
  local name=$1; shift
  local outcomes=()
  while [[ $1 != -- ]]; do outcomes+=("$1"); shift; done
  shift
  fake "${outcomes[@]}"
  "$run" "$dir/prog" >/dev/null 2>&1
  local rc=$? runs
  runs=$(cat "$dir/runs")
  if { [[ $1 == 0 ]] && (( rc != 0 )); } || { [[ $1 == fail ]] && (( rc == 0 )); } || [[ $runs != "$2" ]]; then
    echo "FAIL $name: status $rc after $runs runs, wanted $1 after $2"
    status=1
  else
    echo "ok   $name"
  fi
}

expect "a pass runs once"                        pass -- 0 1
expect "a dead tracer after passing runs again"  tracer pass -- 0 2
expect "a tracer that keeps dying fails at last" tracer tracer tracer tracer tracer -- fail 4
expect "the last run goes without the TLS watch" tls tls tls tls -- 0 4
expect "a failed test is not run again"          failed pass -- fail 1
expect "a leak report is not run again"          leak pass -- fail 1
exit $status
