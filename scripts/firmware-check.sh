#!/usr/bin/env bash
# Builds the firmware for the console's Cortex-M0+ (and the host build it is
# compared with), plays a scripted game under QEMU, and checks that it fits,
# draws the same frames as the host build, and that the display, rebuilt
# from what the firmware's display driver wrote to it, shows the host
# build's frame after every frame. It keeps each frame's drawing within 5 %
# of the 2,400,000 cycles one frame has at 20 frames a second on 48 MHz, and
# the whole frame (drawing and display transfer, measured apart) within
# 7.5 % on average and 11 % in the worst frame. The figures of every frame go to
# build/firmware/check/figures.txt ("frame screen drawing transfer whole
# pixels-sent", cycles estimated), which a later run replaces.
#
#   scripts/firmware-check.sh [--update-readme] [SCRIPT [FRAMES]]
#
# SCRIPT defaults to tests/data/full-game.txt (the whole game); FRAMES to the
# script's last frame line plus 100. Exit status 0 when every check passes.
# The memory limits are the linker script's (platform/firmware/voran.ld).
# Run on the whole game, it also checks that the README's block of firmware
# figures is what this run printed; --update-readme writes it there instead.
# With VORAN_BUDGET=report a frame over the budget is reported but does not
# fail the check, for trying out changes; a frame that differs or memory
# that overflows, or a display unlike the host's frame, fails it all the
# same. CI enforces the budget. The host
# build compared with is build/release, or VORAN_HOST_RUNNER when set.
# Needs gcc-arm-none-eabi, libnewlib-arm-none-eabi,
# libstdc++-arm-none-eabi-newlib and qemu-system-arm.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD
fail() { echo "firmware-check: $*" >&2; exit 1; }

# The frame budget: 48 MHz at 20 frames a second, and the share a frame may use.
budget=2400000
limit_percent=5
limit=$((budget * limit_percent / 100))
# The whole frame's limits, in tenths of a per cent, hold what the display
# driver reaches beside the drawing the game needs: the drawing alone
# averages 3.5 % and the driver's check of every span of a fully redrawn
# buffer 1.2 %, before a pixel is sent; the level-complete screen's outline
# and the outro change a good part of the screen in every frame, and a new
# palette sends all of it, beside the scattered board's dearest drawing.
whole_mean_permille=75
whole_worst_permille=110
whole_mean_limit=$((budget * whole_mean_permille / 1000))
whole_worst_limit=$((budget * whole_worst_permille / 1000))
permille() { printf '%d.%d %%' $(($1 / 10)) $(($1 % 10)); }

update_readme=0
if [[ ${1:-} == --update-readme ]]; then
  update_readme=1
  shift
fi
full_game_script=$(realpath tests/data/full-game.txt)
script=${1:-$full_game_script}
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
full_game=0
[[ $script == "$full_game_script" && -z ${2:-} ]] && full_game=1
(( update_readme == 0 || full_game == 1 )) || fail "--update-readme writes the figures of the whole game: give no SCRIPT or FRAMES"

for tool in arm-none-eabi-g++ arm-none-eabi-size arm-none-eabi-nm qemu-system-arm cmake; do
  command -v "$tool" >/dev/null || fail "$tool is missing (see the packages above)"
done

echo "== building the host runner and the firmware"
if [[ -n ${VORAN_HOST_RUNNER:-} ]]; then
  host=$VORAN_HOST_RUNNER
  [[ -x $host ]] || fail "VORAN_HOST_RUNNER '$host' is not a program"
else
  cmake --preset release >/dev/null
  cmake --build --preset release -j4 --target voran >/dev/null
  host=build/release/platform/voran
fi
cmake --preset firmware >/dev/null
cmake --build --preset firmware -j4 >/dev/null

elf=build/firmware/platform/firmware/voran-firmware.elf
plugin=build/firmware/host-tools/tools/qemu-frame-plugin/libvoran-frame-plugin.so
out=build/firmware/check
mkdir -p "$out"
rm -f "$out"/*

# No unit of the firmware's platform sees a header of the game.
cmake -DSOURCE_DIR="$root" -DCOMPILE_COMMANDS=build/firmware/compile_commands.json -P cmake/CheckLayers.cmake |
  sed 's/^-- CheckLayers: /layers:  /'

# No heap: the link renames malloc and its kin to symbols nothing defines,
# so an allocation cannot link; this makes sure no allocator came in anyway.
if arm-none-eabi-nm "$elf" | awk '$3 ~ /^(_?malloc|_malloc_r|_?free|_free_r|_sbrk|_sbrk_r|calloc|realloc)$/' | grep -q .; then
  fail "the firmware links an allocator: $(arm-none-eabi-nm "$elf" | grep -wE 'malloc|_malloc_r|free|_sbrk')"
fi

# The shared script reader as the firmware runs it, on the table of refused
# scripts that the host's tests read too.
tests/firmware_script_test.sh "$elf" || fail "the firmware does not refuse the table's scripts as it should"
# The console's own Thumb rows for bitmaps, held to the rule in shapes the
# scripts' frames need not reach.
tests/firmware_self_check.sh "$elf" --check-bitmaps bitmaps "every bitmap row drawn by the rule" ||
  fail "the firmware does not draw its bitmap check by the rule"
# The display driver's span hash against changes of two pixels.
tests/firmware_self_check.sh "$elf" --check-display-hash display \
  "every change of two pixels in two words of a span changes its check" ||
  fail "the firmware's span hash misses a change of two pixels"

symbol() { arm-none-eabi-nm "$elf" | awk -v s="$1" '$3 == s { print "0x" $1 }'; }
begin=$(symbol voran_frame_begin)
end=$(symbol voran_frame_end)
[[ -n $begin && -n $end ]] || fail "the frame markers are missing from $elf"
# The display transfer's extent, whose cycles the plugin counts apart.
read -r transfer transfer_size < <(arm-none-eabi-nm -S "$elf" | awk '$4 == "voran_display_transfer" { print "0x" $1, "0x" $2 }')
[[ -n ${transfer_size:-} ]] || fail "the display transfer is missing from $elf"
# It must call nothing: the plugin counts and watches only the code in its
# extent (the compiler's long branches within it are BL too).
outside=
while IFS=$'\t' read -r _ _ op target; do
  target=${target%% *}
  if [[ $op == blx* || ! $target =~ ^[0-9a-f]+$ ]] || (( 0x$target < transfer || 0x$target >= transfer + transfer_size )); then
    outside+=" $op $target"
  fi
done < <(arm-none-eabi-objdump -d --start-address=$((transfer)) --stop-address=$((transfer + transfer_size)) "$elf" |
         grep -P '\tblx?\t' || true)
[[ -z $outside ]] || fail "the display transfer calls out of itself: $outside"
# The memory limits, as the linker script defines them for the link.
limit_of() {
  local v
  v=$(symbol "$1")
  [[ -n $v ]] || fail "$1 is missing from $elf (platform/firmware/voran.ld defines it)"
  echo $((v))
}
# The display controller's two registers, whose writes the plugin follows.
# They are DisplayRegisters of platform/firmware/DisplayTransfer.h: 64
# bytes of data register, then the command register.
read -r display_data display_size < <(arm-none-eabi-nm -S "$elf" | awk '$4 == "voranDisplay" { print "0x" $1, "0x" $2 }')
[[ -n ${display_size:-} && $((display_size)) -eq 68 ]] || fail "the display registers are missing from $elf, or not 68 bytes"
display_data_size=64
display_command=$(printf '0x%x' $((display_data + 64)))
flash_size=$(limit_of __flash_size)
ram_size=$(limit_of __ram_size)
stack_reserve=$(limit_of __stack_reserve_size)

# VORAN_LOSE_DISPLAY_WRITE=F, for the check's own test, has the plugin lose
# the first pixel write of frame F, as a display driver's fault would.
lose_write=
if [[ -n ${VORAN_LOSE_DISPLAY_WRITE:-} ]]; then
  [[ $VORAN_LOSE_DISPLAY_WRITE =~ ^[0-9]+$ ]] || fail "VORAN_LOSE_DISPLAY_WRITE must be a frame number, not '$VORAN_LOSE_DISPLAY_WRITE'"
  lose_write=",drop_write=$VORAN_LOSE_DISPLAY_WRITE"
fi
run_firmware() {  # extra plugin arguments...
  local extra=$lose_write${1:-}
  timeout 900 qemu-system-arm -M microbit -global nrf51-soc.sram-size="$ram_size" \
    -nographic -monitor none -serial none -kernel "$elf" \
    -plugin "$plugin,begin=$begin,end=$end,part=$transfer,part_size=$((transfer_size)),out=$root/$out/cycles.txt,command=$display_command,data=$display_data,data_size=$((display_data_size)),expect=$root/$out/host.raw,display_out=$root/$out/display.txt$extra" \
    -semihosting-config "enable=on,target=native,arg=voran,arg=--frames,arg=$frames,arg=--input,arg=$script,arg=--raw-frames,arg=$root/$out/firmware.raw,arg=--screens,arg=$root/$out/screens.txt"
}

echo "== playing $(realpath --relative-to="$root" "$script"), $frames frames"
"$host" --headless --frames "$frames" --input "$script" --raw-frames "$out/host.raw"
status=0
run_firmware > "$out/firmware.log" 2>&1 || status=$?
cat "$out/firmware.log"
[[ $status -eq 0 ]] || fail "the firmware ended with status $status"

frame_bytes=$((19360 + 32))
result=0
if cmp -s "$out/host.raw" "$out/firmware.raw"; then
  echo "frames:  all $frames identical to the host build's"
else
  # cmp's status 1 would end the script here (pipefail) before it says which frame.
  first=$(cmp "$out/host.raw" "$out/firmware.raw" 2>&1 | awk '/differ/ { sub(",", "", $5); print $5 }' || true)
  if [[ -n $first ]]; then
    echo "frames:  DIFFERENT from frame $(((first - 1) / frame_bytes)) on (byte $(( (first - 1) % frame_bytes )) of that frame)"
  else
    echo "frames:  DIFFERENT: $(cmp "$out/host.raw" "$out/firmware.raw" 2>&1)"
  fi
  result=1
fi

# The display as the plugin rebuilt it from the driver's writes, after
# every frame, against the host's frame.
[[ -f $out/display.txt ]] || fail "the plugin wrote no display check"
display_error=$(sed -n 's/^error: //p' "$out/display.txt")
if [[ -n $display_error ]]; then
  echo "display: the driver's writes broke the protocol: $display_error"
  result=1
elif [[ $(grep -vc '^error: ' "$out/display.txt") -ne $frames ]]; then
  fail "the plugin checked the display after $(wc -l < "$out/display.txt") frames, not $frames"
else
  read -r bad_frame bad_line < <(awk '$2 > 0 { print NR - 1, $0; exit }' "$out/display.txt") || true
  if [[ -n ${bad_frame:-} ]]; then
    read -r _ count x y shown expected <<< "$bad_line"
    echo "display: DIFFERENT after frame $bad_frame: $count pixels, the first at x $x, y $y showing $shown where the host's frame has $expected"
    result=1
  else
    echo "display: after every frame the host build's frame, rebuilt from the driver's writes"
  fi
fi

# Flash: everything loaded from it (code, constants, .data's initial image);
# RAM: .data and .bss, with the frame buffer. The stack takes what is left.
read -r flash ram < <(arm-none-eabi-size -A "$elf" | awk '
  $1 == ".vectors" || $1 == ".text" || $1 == ".ARM.exidx" { f += $2 }
  $1 == ".data" { f += $2; r += $2 } $1 == ".bss" { r += $2 }
  END { print f, r }')
read -r stack_peak stack_room < <(sed -n 's/^voran: .*stack peak \([0-9]*\) bytes of \([0-9]*\) (reserve [0-9]*).*/\1 \2/p' "$out/firmware.log")
[[ -n ${stack_room:-} ]] || fail "the firmware did not report its stack peak"
printf 'flash:   %d of %d bytes (%.1f %%)\n' "$flash" "$flash_size" "$(echo "100 * $flash / $flash_size" | bc -l)"
printf 'RAM:     %d of %d bytes (%.1f %%) for .data and .bss, the frame buffer among them\n' "$ram" "$ram_size" "$(echo "100 * $ram / $ram_size" | bc -l)"
(( flash <= flash_size && ram + stack_reserve <= ram_size )) || { echo "memory:  OVERFLOW"; result=1; }
echo "stack:   peak $stack_peak bytes of the $stack_room left above .bss (the link keeps at least $stack_reserve)"

[[ $(wc -l < "$out/cycles.txt") -eq $frames && $(wc -l < "$out/screens.txt") -eq $frames ]] ||
  fail "the plugin measured $(wc -l < "$out/cycles.txt") frames and the firmware logged $(wc -l < "$out/screens.txt"), not $frames"
# One line a frame: instructions and cycles of the whole frame, those of its
# display transfer, and the screen's name as the game labels it. The drawing
# is the frame without the transfer: the game's work. figures.txt keeps each
# frame's drawing, transfer, whole and pixels sent. Screens are listed in the
# order the game first shows them, with the worst and the mean of each
# figure; the same figures go to the README's block (readme-frames.md) with
# thousands marked.
paste -d' ' "$out/cycles.txt" "$out/screens.txt" > "$out/frames.txt"
awk 'NR == FNR { px[FNR] = $1; next }
     { s = $0; sub(/^[^ ]* [^ ]* [^ ]* [^ ]* /, "", s); gsub(/ /, "_", s)
       print FNR - 1, s, $2 - $4, $4, $2, px[FNR] }' "$out/display.txt" "$out/frames.txt" > "$out/figures.txt"
awk -v budget=$budget -v md="$out/readme-frames.md" -v worst="$out/worst.txt" '
  function th(n,   s) { s = sprintf("%d", n); while (s ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]($|,)/, ",&", s); return s }
  function pc(c) { return sprintf("%.1f %%", 100 * c / budget) }
  function wm(w, m) { return sprintf("%s / %s", th(w), th(m)) }
  { s = $2; gsub(/_/, " ", s); d = $3; t = $4; a = $5; p = $6; n++
    if (!(s in cnt)) order[++screens] = s
    cnt[s]++; sd[s] += d; st[s] += t; sa[s] += a; sp[s] += p
    if (d > wd[s]) { wd[s] = d; fd[s] = $1 } if (t > wt[s]) wt[s] = t; if (a > wa[s]) { wa[s] = a; fa[s] = $1 }
    td += d; tt += t; ta += a; tp += p
    if (d > WD) { WD = d; FD = $1; SD = s } if (t > WT) WT = t; if (a > WA) { WA = a; FA = $1; SA = s } }
  END {
    printf "mean:    drawing %d cycles (%s of the frame budget), display transfer %d (%s), whole frame %d (%s); %d pixels sent\n", td / n, pc(td / n), tt / n, pc(tt / n), ta / n, pc(ta / n), tp / n
    printf "worst:   drawing %d cycles (%s) in frame %d (%s); transfer %d (%s); whole frame %d (%s) in frame %d (%s)\n", WD, pc(WD), FD, SD, WT, pc(WT), WA, pc(WA), FA, SA
    printf "         %-15s %6s %17s %17s %17s %7s\n", "screen", "frames", "drawing", "transfer", "whole", "pixels"
    printf "| all frames | %s | %s (%s) | %s | %s (%s) | %s |\n", th(n), wm(WD, td / n), pc(td / n), wm(WT, tt / n), wm(WA, ta / n), pc(ta / n), th(tp / n) > md
    for (k = 1; k <= screens; k++) { s = order[k]; c = cnt[s]
      printf "         %-15s %6d %8d/%8d %8d/%8d %8d/%8d %7d\n", s, c, wd[s], sd[s] / c, wt[s], st[s] / c, wa[s], sa[s] / c, sp[s] / c
      printf "| %s | %s | %s | %s | %s | %s |\n", s, th(c), wm(wd[s], sd[s] / c), wm(wt[s], st[s] / c), wm(wa[s], sa[s] / c), th(sp[s] / c) > md }
    print "         (worst/mean estimated cycles; pixels: the mean sent a frame)"
    # What the budget is held to: the worst drawing, the worst whole frame
    # and the mean whole frame.
    printf "%d %d %d %d %d\n", FD, WD, FA, WA, ta / n > worst
  }' "$out/figures.txt"
read -r worst_frame worst_cycles whole_frame whole_worst whole_mean < "$out/worst.txt"

# Where the worst frame's cycles go: the frame again, counted per address and
# summed per function of the firmware.
# VORAN_PROFILE_FRAME=N breaks down frame N instead. The top 8 are taken by
# awk, which reads to the end: head would stop early, sort would then die of
# SIGPIPE when its output passes a pipe write, and pipefail would end the
# script there without a word.
profile_frame=${VORAN_PROFILE_FRAME:-$worst_frame}
[[ $profile_frame =~ ^[0-9]+$ ]] || fail "VORAN_PROFILE_FRAME must be a frame number, not '$profile_frame'"
run_firmware ",profile=$profile_frame,profile_out=$root/$out/profile.txt" > /dev/null 2>&1 || fail "the profiling run failed"
echo "frame $profile_frame by function (cycles):"
{ arm-none-eabi-nm -C -n --defined-only "$elf" | awk '$2 ~ /^[tTwW]$/ { a = $1; $1 = ""; $2 = ""; sub(/^  /, ""); print a " S " $0 }'
  sed 's/^0x//; s/ / P /' "$out/profile.txt"; } | LC_ALL=C sort -s -k1,1 |
  awk '$2 == "S" { fn = substr($0, 12) } $2 == "P" { c[fn] += $3; t += $3 }
       END { for (f in c) printf "%10d %5.1f %%  %s\n", c[f], 100 * c[f] / t, f }' | sort -rn | awk 'NR <= 8'

budget_mode=${VORAN_BUDGET:-enforce}
[[ $budget_mode == enforce || $budget_mode == report ]] || fail "VORAN_BUDGET must be 'enforce' or 'report', not '$budget_mode'"
over=0
if (( worst_cycles > limit )); then
  echo "budget:  OVER: frame $worst_frame draws in $worst_cycles estimated cycles, more than $limit ($limit_percent % of a frame)"
  over=1
fi
if (( whole_mean > whole_mean_limit )); then
  echo "budget:  OVER: the mean whole frame takes $whole_mean estimated cycles, more than $whole_mean_limit ($(permille $whole_mean_permille) of a frame)"
  over=1
fi
if (( whole_worst > whole_worst_limit )); then
  echo "budget:  OVER: frame $whole_frame takes $whole_worst estimated cycles in all, more than $whole_worst_limit ($(permille $whole_worst_permille) of a frame)"
  over=1
fi
if (( over == 0 )); then
  echo "budget:  every frame draws within $limit_percent % of a frame; whole frames within $(permille $whole_mean_permille) on average, $(permille $whole_worst_permille) at worst"
elif [[ $budget_mode == enforce ]]; then
  result=1
else
  echo "budget:  reported only (VORAN_BUDGET=report)"
fi

# The README's figures are this run's, written between its two markers.
(( full_game )) || exit $result
th() { sed ':a; s/\([0-9]\)\([0-9]\{3\}\)\($\|[^0-9]\)/\1,\2\3/; ta' <<< "$1"; }
pct() { printf '%.1f %%' "$(echo "100 * $1 / $2" | bc -l)"; }
{
  echo "Figures of the whole game, $(th "$frames") frames of \`tests/data/full-game.txt\`:"
  echo
  echo "| | |"
  echo "|---|---|"
  echo "| frames | all identical to the host build's |"
  echo "| flash | $(th "$flash") of $(th "$flash_size") bytes ($(pct "$flash" "$flash_size")) |"
  echo "| RAM | $(th "$ram") of $(th "$ram_size") bytes ($(pct "$ram" "$ram_size")) for .data and .bss (the frame buffer is 19,360) |"
  echo "| stack | peak $(th "$stack_peak") bytes of the $(th "$stack_room") above .bss |"
  echo
  echo "Estimated cycles a frame, worst / mean, of the $(th "$budget") a frame has (20 frames a second at 48 MHz); the"
  echo "transfer is the display driver's, which sends only the 40-pixel spans that changed:"
  echo
  echo "| screen | frames | drawing | display transfer | whole frame | pixels sent |"
  echo "|---|---:|---:|---:|---:|---:|"
  cat "$out/readme-frames.md"
} > "$out/readme.md"
begin_mark='<!-- figures of scripts/firmware-check.sh: begin -->'
end_mark='<!-- figures of scripts/firmware-check.sh: end -->'
(( $(grep -cxF "$begin_mark" README.md) == 1 && $(grep -cxF "$end_mark" README.md) == 1 )) ||
  fail "README.md needs the lines '$begin_mark' and '$end_mark', once each"
if (( update_readme )); then
  (( result == 0 )) || fail "a check failed: the README keeps its figures"
  awk -v b="$begin_mark" -v e="$end_mark" -v block="$out/readme.md" '
    $0 == e { skip = 0 }
    !skip { print }
    $0 == b { while ((getline line < block) > 0) print line; skip = 1 }' README.md > "$out/README.md"
  cp "$out/README.md" README.md
  echo "readme:  figures written into README.md"
elif awk -v b="$begin_mark" -v e="$end_mark" '$0 == e { f = 0 } f { print } $0 == b { f = 1 }' README.md |
     diff -u --label "README.md" --label "this run" - "$out/readme.md" > "$out/readme.diff"; then
  echo "readme:  the README's figures are this run's"
else
  cat "$out/readme.diff"
  echo "readme:  DIFFERENT from this run's figures (scripts/firmware-check.sh --update-readme writes them)"
  result=1
fi
exit $result
