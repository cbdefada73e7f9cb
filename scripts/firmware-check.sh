#!/usr/bin/env bash
# Builds the firmware for the console's Cortex-M0+ (and the host build it is
# compared with), plays a scripted game under QEMU, and checks that it fits,
# draws the same frames as the desktop build, and keeps each frame within
# 10 % of the 2,400,000 cycles one frame has at 20 frames a second on 48 MHz.
#
#   scripts/firmware-check.sh [SCRIPT [FRAMES]]
#
# SCRIPT defaults to tests/data/full-game.txt (the whole game), or to
# platform/firmware/playthrough.txt while that does not exist; FRAMES to the
# script's last frame line plus 100. Exit status 0 when every check passes.
# With VORAN_BUDGET=report a frame over the budget is reported but does not
# fail the check, for trying out changes; a frame that differs or memory
# that overflows fails it all the same. CI enforces the budget.
# Needs gcc-arm-none-eabi, libnewlib-arm-none-eabi,
# libstdc++-arm-none-eabi-newlib and qemu-system-arm.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD
fail() { echo "firmware-check: $*" >&2; exit 1; }

script=${1:-}
if [[ -z $script ]]; then
  script=tests/data/full-game.txt
  [[ -f $script ]] || script=platform/firmware/playthrough.txt
fi
[[ -f $script ]] || fail "no input script '$script'"
script=$(realpath "$script")
if [[ -n ${2:-} ]]; then
  frames=$2
else
  last=$(awk '$1 ~ /^[0-9]+$/ { f = $1 } END { print f + 0 }' "$script")
  frames=$((last + 100))
fi
[[ $frames =~ ^[1-9][0-9]*$ ]] || fail "FRAMES must be a whole number above 0, not '$frames'"
[[ $script != *" "* && $script != *","* ]] || fail "the script's path may not contain spaces or commas (QEMU's argument syntax)"

for tool in arm-none-eabi-g++ arm-none-eabi-size arm-none-eabi-nm qemu-system-arm cmake; do
  command -v "$tool" >/dev/null || fail "$tool is missing (see the packages above)"
done

echo "== building the host runner and the firmware"
cmake --preset release >/dev/null
cmake --build --preset release -j4 --target voran >/dev/null
cmake --preset firmware >/dev/null
cmake --build --preset firmware -j4 >/dev/null

elf=build/firmware/platform/firmware/voran-firmware.elf
plugin=build/firmware/host-tools/tools/qemu-frame-plugin/libvoran-frame-plugin.so
out=build/firmware/check
mkdir -p "$out"
rm -f "$out"/*

# No heap: the link renames malloc and its kin to symbols nothing defines,
# so an allocation cannot link; this makes sure no allocator came in anyway.
if arm-none-eabi-nm "$elf" | awk '$3 ~ /^(_?malloc|_malloc_r|_?free|_free_r|_sbrk|_sbrk_r|calloc|realloc)$/' | grep -q .; then
  fail "the firmware links an allocator: $(arm-none-eabi-nm "$elf" | grep -wE 'malloc|_malloc_r|free|_sbrk')"
fi

# The shared script reader as the firmware runs it, on the table of refused
# scripts that the host's tests read too.
tests/firmware_script_test.sh "$elf" || fail "the firmware does not refuse the table's scripts as it should"

symbol() { arm-none-eabi-nm "$elf" | awk -v s="$1" '$3 == s { print "0x" $1 }'; }
begin=$(symbol voran_frame_begin)
end=$(symbol voran_frame_end)
[[ -n $begin && -n $end ]] || fail "the frame markers are missing from $elf"

run_firmware() {  # extra plugin arguments...
  local extra=${1:-}
  timeout 900 qemu-system-arm -M microbit -global nrf51-soc.sram-size=36864 \
    -nographic -monitor none -serial none -kernel "$elf" \
    -plugin "$plugin,begin=$begin,end=$end,out=$root/$out/cycles.txt$extra" \
    -semihosting-config "enable=on,target=native,arg=voran,arg=--frames,arg=$frames,arg=--input,arg=$script,arg=--raw-frames,arg=$root/$out/firmware.raw,arg=--screens,arg=$root/$out/screens.txt"
}

echo "== playing $(realpath --relative-to="$root" "$script"), $frames frames"
build/release/platform/voran --headless --frames "$frames" --input "$script" --raw-frames "$out/host.raw"
status=0
run_firmware > "$out/firmware.log" 2>&1 || status=$?
cat "$out/firmware.log"
[[ $status -eq 0 ]] || fail "the firmware ended with status $status"

frame_bytes=$((19360 + 32))
result=0
if cmp -s "$out/host.raw" "$out/firmware.raw"; then
  echo "frames:  all $frames identical to the host build's"
else
  first=$(cmp "$out/host.raw" "$out/firmware.raw" 2>&1 | awk '/differ/ { sub(",", "", $5); print $5 }')
  if [[ -n $first ]]; then
    echo "frames:  DIFFERENT from frame $(((first - 1) / frame_bytes)) on (byte $(( (first - 1) % frame_bytes )) of that frame)"
  else
    echo "frames:  DIFFERENT: $(cmp "$out/host.raw" "$out/firmware.raw" 2>&1)"
  fi
  result=1
fi

# Flash: everything loaded from it (code, constants, .data's initial image);
# RAM: .data and .bss, with the frame buffer. The stack takes what is left.
read -r flash ram < <(arm-none-eabi-size -A "$elf" | awk '
  $1 == ".vectors" || $1 == ".text" || $1 == ".ARM.exidx" { f += $2 }
  $1 == ".data" { f += $2; r += $2 } $1 == ".bss" { r += $2 }
  END { print f, r }')
printf 'flash:   %d of 262144 bytes (%.1f %%)\n' "$flash" "$(echo "100 * $flash / 262144" | bc -l)"
printf 'RAM:     %d of 36864 bytes (%.1f %%) for .data and .bss, the frame buffer among them\n' "$ram" "$(echo "100 * $ram / 36864" | bc -l)"
(( flash <= 262144 && ram + 4096 <= 36864 )) || { echo "memory:  OVERFLOW"; result=1; }
sed -n 's/^voran: .*stack peak \([0-9]*\) bytes of \([0-9]*\) (reserve \([0-9]*\)).*/stack:   peak \1 bytes of the \2 left above .bss (the link keeps at least \3)/p' "$out/firmware.log"

[[ $(wc -l < "$out/cycles.txt") -eq $frames && $(wc -l < "$out/screens.txt") -eq $frames ]] ||
  fail "the plugin measured $(wc -l < "$out/cycles.txt") frames and the firmware logged $(wc -l < "$out/screens.txt"), not $frames"
paste -d' ' "$out/screens.txt" "$out/cycles.txt" > "$out/frames.txt"
worst_frame=$(awk -v budget=2400000 -v limit=240000 '
  BEGIN { split("title,set-up,play,menu,level complete,outro,final screen", name, ",") }
  { s = $1; i = $2; c = $3; ti += i; tc += c; n++
    if (c > wc) { wc = c; wi = i; wf = NR - 1; ws = s }
    if (c > sc[s]) { sc[s] = c; sf[s] = NR - 1 }
    cnt[s]++ }
  END {
    printf "mean:    %d instructions, %d cycles (%.1f %% of the frame budget)\n", ti / n, tc / n, 100 * tc / n / budget > "/dev/stderr"
    printf "worst:   frame %d (%s): %d instructions, %d cycles (%.1f %% of %d, limit %d)\n", wf, name[ws + 1], wi, wc, 100 * wc / budget, budget, limit > "/dev/stderr"
    for (s = 0; s <= 6; s++) if (cnt[s])
      printf "         %-15s %5d frames, worst %8d cycles (%.1f %%) in frame %d\n", name[s + 1], cnt[s], sc[s], 100 * sc[s] / budget, sf[s] > "/dev/stderr"
    print wf
  }' "$out/frames.txt" 2>&1 >/dev/null; awk '{ if ($3 > w) { w = $3; f = NR - 1 } } END { print "#" f }' "$out/frames.txt")
echo "${worst_frame%#*}" | sed '/^$/d'
worst_frame=${worst_frame##*#}
worst_cycles=$(awk -v f="$worst_frame" 'NR - 1 == f { print $3 }' "$out/frames.txt")

# Where the worst frame's cycles go: the frame again, counted per address and
# summed per function of the firmware.
# VORAN_PROFILE_FRAME=N breaks down frame N instead.
profile_frame=${VORAN_PROFILE_FRAME:-$worst_frame}
[[ $profile_frame =~ ^[0-9]+$ ]] || fail "VORAN_PROFILE_FRAME must be a frame number, not '$profile_frame'"
run_firmware ",profile=$profile_frame,profile_out=$root/$out/profile.txt" > /dev/null 2>&1 || fail "the profiling run failed"
echo "frame $profile_frame by function (cycles):"
{ arm-none-eabi-nm -C -n --defined-only "$elf" | awk '$2 ~ /^[tTwW]$/ { a = $1; $1 = ""; $2 = ""; sub(/^  /, ""); print a " S " $0 }'
  sed 's/^0x//; s/ / P /' "$out/profile.txt"; } | LC_ALL=C sort -s -k1,1 |
  awk '$2 == "S" { fn = substr($0, 12) } $2 == "P" { c[fn] += $3; t += $3 }
       END { for (f in c) printf "%10d %5.1f %%  %s\n", c[f], 100 * c[f] / t, f }' | sort -rn | head -8

budget_mode=${VORAN_BUDGET:-enforce}
[[ $budget_mode == enforce || $budget_mode == report ]] || fail "VORAN_BUDGET must be 'enforce' or 'report', not '$budget_mode'"
if (( worst_cycles > 240000 )); then
  echo "budget:  OVER: frame $worst_frame needs $worst_cycles estimated cycles, more than 240000 (10 % of a frame)"
  if [[ $budget_mode == enforce ]]; then
    result=1
  else
    echo "budget:  reported only (VORAN_BUDGET=report)"
  fi
else
  echo "budget:  within 10 % of a frame"
fi
exit $result
