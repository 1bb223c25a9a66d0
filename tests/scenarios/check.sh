# The counting that the check scripts share; sourced, not run.
#   check "what is checked" command [args...]   runs the command, says ok or FAILED
#   check_summary NAME                          prints the counts, fails if any failed
# The closing line, "NAME: N passed, N failed", is the one CI reads.
passed=0
failed=0

check() {
	local what=$1
	shift
	if "$@"; then
		echo "ok: $what"
		passed=$((passed + 1))
	else
		echo "FAILED: $what"
		failed=$((failed + 1))
	fi
}

check_summary() {
	echo "$1: $passed passed, $failed failed"
	[ "$failed" -eq 0 ]
}
