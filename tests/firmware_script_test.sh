#!/usr/bin/env bash
# The firmware's input-script reader held to the table of refused scripts
# that the host's tests read too: each script is given to the firmware under
# QEMU, which must stop before the first frame with exit status 2 and the
# table's message on standard error, naming the file and the line.
#   firmware_script_test.sh FIRMWARE.elf [TABLE]
set -euo pipefail
elf=$1
table=${2:-$(dirname "$0")/data/refused-scripts.txt}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cases=0 failed=0
while IFS=$'\t' read -r line reason text; do
  [[ -z $line || $line == \#* ]] && continue
  cases=$((cases + 1))
  script="$dir/case$cases.txt"
  printf '%b' "$text" > "$script"
  expected="voran: $script:$line: $reason"
  status=0
  timeout 60 qemu-system-arm -M microbit -global nrf51-soc.sram-size=36864 \
    -nographic -monitor none -serial none -kernel "$elf" \
    -semihosting-config "enable=on,target=native,arg=voran,arg=--frames,arg=1,arg=--input,arg=$script" \
    > "$dir/out" 2> "$dir/err" || status=$?
  if [[ $status -ne 2 || $(< "$dir/err") != "$expected" ]]; then
    failed=$((failed + 1))
    echo "refused script $cases ($text): status $status, expected 2"
    echo "  expected: $expected"
    echo "  got:      $(< "$dir/err")"
  fi
done < "$table"
(( cases > 0 )) || { echo "no case in $table"; exit 1; }
if (( failed > 0 )); then
  echo "scripts: $failed of the table's $cases refused scripts got the wrong answer from the firmware"
  exit 1
fi
echo "scripts: the firmware refuses all $cases of the table's scripts with their messages"
