#!/bin/sh
# The C++ of the run-time and the two programs issues no INT of its own:
# every DOS and BIOS call goes through a wrapper of runtime/core/system_calls.h,
# and only code whose stack or registers must be exactly so (the assembly
# files, and the keep-process call of StayResident, which never returns)
# writes the instruction itself.  Fails with each INT found elsewhere.
#   check_system_calls.sh SOURCE_DIR
set -u
cd "$1"
found=$(grep -n -E '\bint[[:space:]]+\$|\bint[[:space:]]+0x[0-9a-fA-F]+|\.byte[[:space:]]+0x[cC][dD]\b' \
            $(find runtime kavrel ostrum -name '*.cpp' -o -name '*.h') |
        grep -v '^runtime/core/system_calls\.h:' |
        grep -v -E '^[^:]+:[0-9]+:[[:space:]]*//')
# The one INT stay_resident.cpp may hold is function 31h's.
keep=$(printf '%s\n' "$found" | grep -c '^runtime/resident/stay_resident\.cpp:')
others=$(printf '%s\n' "$found" | grep -v '^runtime/resident/stay_resident\.cpp:' | sed '/^$/d')
status=0
if [ -n "$others" ]; then
    echo "FAIL: an INT outside runtime/core/system_calls.h (add a wrapper there):"
    printf '%s\n' "$others" | sed 's/^/    /'
    status=1
fi
if [ "$keep" -gt 1 ]; then
    echo "FAIL: runtime/resident/stay_resident.cpp issues $keep INTs; only the keep-process call may be there"
    status=1
fi
[ $status -eq 0 ] && echo "no INT outside the system calls and the keep-process call"
exit $status
