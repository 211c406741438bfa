# Bounded libFuzzer runs, sourced by the CI stages that build fuzz targets.
# Each target of tests/fuzz/<folder> starts from its seed corpus in
# tests/fuzz/<folder>/corpus/<name>/ (hex text, decoded into a scratch folder,
# where new inputs go too). Two targets run at a time.

# fuzz_targets BIN_DIR FOLDER SECONDS [FOLDER SECONDS ...]: every target of
# each folder for its seconds; non-zero when any target found something.
fuzz_targets() {
  local bin=$1
  shift
  local scratch
  scratch=$(mktemp -d)
  local names=() times=()
  while (($#)); do
    local folder=$1 seconds=$2
    shift 2
    local f
    for f in tests/fuzz/"$folder"/*_fuzz.cpp; do
      [ -e "$f" ] || continue
      names+=("$(basename "$f" _fuzz.cpp)")
      times+=("$seconds")
    done
    local d
    for d in tests/fuzz/"$folder"/corpus/*/; do
      [ -d "$d" ] || continue
      local name
      name=$(basename "$d")
      mkdir -p "$scratch/seeds/$name"
      for f in "$d"*.hex; do
        [ -e "$f" ] || continue
        perl -ne 'chomp; print pack("H*", $_)' "$f" >"$scratch/seeds/$name/$(basename "$f" .hex)"
      done
    done
  done
  local status=0 i
  for ((i = 0; i < ${#names[@]}; i += 2)); do
    local pids=()
    fuzz_one "$bin" "$scratch" "${names[i]}" "${times[i]}" &
    pids+=($!)
    if ((i + 1 < ${#names[@]})); then
      fuzz_one "$bin" "$scratch" "${names[i + 1]}" "${times[i + 1]}" &
      pids+=($!)
    fi
    local p
    for p in "${pids[@]}"; do wait "$p" || status=1; done
  done
  rm -rf "$scratch"
  return $status
}

fuzz_one() {
  local bin=$1 scratch=$2 name=$3 seconds=$4
  mkdir -p "$scratch/$name" "$scratch/seeds/$name"
  # -close_fd_mask=1: the readers print an error line for every short read.
  # -timeout: one input that takes this long is a hang, and a finding.
  if ! "$bin/${name}_fuzz" -max_total_time="$seconds" -timeout=25 -close_fd_mask=1 \
    -artifact_prefix="$scratch/$name-" "$scratch/$name" "$scratch/seeds/$name" \
    >"$scratch/$name.log" 2>&1; then
    tail -n 40 "$scratch/$name.log"
    local a
    for a in "$scratch/$name"-*; do
      [ -e "$a" ] && echo "failing input: $(od -An -tx1 "$a" | head -c 600)"
    done
    return 1
  fi
  echo "fuzz $name (${seconds} s): $(grep -o 'Done [0-9]* runs' "$scratch/$name.log" || true)"
}
