#!/bin/sh
# Fails when the monitor's image holds any of what it must not: the serial
# driver, file operations, the pop-up scheduler (or any other part of the
# resident kernel than staying resident), the error-message table.
#   check_monitor_map.sh MAP ELF
set -u
map=$1; elf=$2
members=$(awk '/^Linker script and memory map/ { on = 1 } on' "$map" |
          grep -oE '[A-Za-z_]+\.a\([^)]+\)' | sort -u)
[ -n "$members" ] || { echo "check_monitor_map: no archive members in $map" >&2; exit 1; }
echo "linked from the run-time:"
printf '  %s\n' $members
status=0
forbidden=$(printf '%s\n' $members | grep -E \
    '^libdosrt_serial\.a|\((file_|printed_output|dos_file_name|error_messages)' || true)
kernel=$(printf '%s\n' $members | grep -E '^libdosrt_resident\.a' | grep -v '(stay_resident\.cpp\.o)' || true)
if [ -n "$forbidden$kernel" ]; then
    echo "check_monitor_map: must not be linked:" $forbidden $kernel >&2
    status=1
fi
symbols=$(nm -C "$elf" | awk '{ print $NF }' |
          grep -E '^(PopUp|Com[A-Z]|File[A-Z]|ErrorMessage|KernelCodeState|RemoveInstalled|FindInstalled)' || true)
if [ -n "$symbols" ]; then
    echo "check_monitor_map: must not be present:" $symbols >&2
    status=1
fi
exit $status
