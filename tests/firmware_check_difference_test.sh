#!/usr/bin/env bash
# The firmware check fails when a frame differs from the host build's, and
# says which frame and byte: here the host runner is wrapped so that one
# byte of its frame 5 is changed, as a host build drawing one pixel wrong
# would.
#   firmware_check_difference_test.sh SOURCE_DIR HOST_RUNNER
set -euo pipefail
cd "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frame_bytes=$((19360 + 32))
# The wrapper is told the runner and the byte to change through its
# environment, which the check passes on.
cat > "$work/host" <<'WRAPPER'
#!/usr/bin/env bash
set -euo pipefail
"$REAL_HOST" "$@"
raw=
while (( $# > 1 )); do
  [[ $1 == --raw-frames ]] && raw=$2
  shift
done
[[ -n $raw ]]
byte=$(od -An -tu1 -j "$CHANGED_BYTE" -N1 "$raw")
printf "$(printf '\\%03o' $(( byte ^ 0x11 )))" | dd of="$raw" bs=1 seek="$CHANGED_BYTE" conv=notrunc status=none
WRAPPER
chmod +x "$work/host"
status=0
REAL_HOST=$2 CHANGED_BYTE=$((5 * frame_bytes + 1000)) VORAN_HOST_RUNNER=$work/host VORAN_BUDGET=report \
  scripts/firmware-check.sh tests/data/menu-outro.txt 12 > "$work/out" 2>&1 || status=$?
if (( status == 0 )) || ! grep -qxF "frames:  DIFFERENT from frame 5 on (byte 1000 of that frame)" "$work/out"; then
  cat "$work/out"
  echo "firmware_check_difference_test: expected a failure naming frame 5, byte 1000 (status $status)" >&2
  exit 1
fi
echo "the check names frame 5, byte 1000, and fails (status $status)"
