#!/bin/sh
# The run-time and the two programs are C++; assembly files are kept to what
# must control the exact CPU state: the program's entry, interrupt entry and
# exit, stack switches and jumps to a previous handler.  Each file allowed
# is listed here with what it controls.  A new one fails this check: write
# the code in C++ (a single instruction the compiler cannot give, such as a
# string instruction, goes in an asm statement beside it), or, when it must
# control the CPU state itself, add it here with its reason.  Size is not
# such a reason: a routine the compiler makes large is made smaller in C++.
#   check_assembly_files.sh SOURCE_DIR
set -u
cd "$1"
allowed='
runtime/core/program_entry.S          the entry: segments, stack, the start-up move, the 386 check
runtime/core/interrupt_hooks.S        a hooked routine entered from an interrupt, its stack switch and return
runtime/core/issue_interrupt.S        an interrupt entered as INT enters it, with every register loaded
runtime/resident/popup_handlers.S     the pop-up'\''s interrupt handlers, the foreground stack switch, chaining
runtime/resident/break_trap_handlers.S  the break-key handlers, chaining
runtime/resident/keyboard_acknowledge.S the keyboard port taken inside a keyboard interrupt
runtime/serial/receive_handler.S      the serial receive interrupt handler
'
status=0
for file in $(find runtime kavrel ostrum -name '*.S' -o -name '*.s' -o -name '*.asm' | sort); do
    if ! printf '%s\n' "$allowed" | awk -v f="$file" '$1 == f { found = 1 } END { exit !found }'; then
        echo "FAIL: $file is assembly, and it is not one of the files that must control the CPU state"
        echo "      (entry, interrupt entry and exit, stack switches, chaining): write it in C++."
        status=1
    fi
done
[ $status -eq 0 ] && echo "assembly only where the CPU state must be exactly so"
exit $status
