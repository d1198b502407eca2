# Stage timing for the test and check commands (sourced). When the script
# ends, successful or not, each stage's time is printed; a stage that was
# still running then is the one that failed.
#
#   source scripts/lib/stages.sh
#   stage build cmake --build build      # one command as a stage
#   stage_begin asan; ...; stage_end     # a block of commands as a stage
_stage_names=()
_stage_times=()
_stage_start=0

stage_begin() {
  _stage_names+=("$1")
  _stage_times+=("")
  _stage_start=$SECONDS
}

stage_end() {
  _stage_times[${#_stage_times[@]} - 1]="$((SECONDS - _stage_start)) s"
}

stage() {
  stage_begin "$1"
  shift
  "$@"
  stage_end
}

_print_stage_times() {
  local rc=$? i t
  ((${#_stage_names[@]})) || return $rc
  echo "== ${STAGES_TITLE:-$(basename "$0")}: time per stage"
  for i in "${!_stage_names[@]}"; do
    t=${_stage_times[$i]:-"$((SECONDS - _stage_start)) s, FAILED"}
    printf '   %-24s %s\n' "${_stage_names[$i]}" "$t"
  done
  printf '   %-24s %s s\n' total "$SECONDS"
  return $rc
}
trap _print_stage_times EXIT
