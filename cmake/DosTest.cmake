# DOS-side tests: programs that print one line per failed case and a closing
# count ("cases: P passed, F failed"), run by tests/support/host/run_dos.sh
# in pcsim (NAME_pcsim) and, with DOSBOX, in a headless DOSBox
# (NAME_dosbox).  Programs are named as add_dos_program gave them, found in
# build/dos/.  Each run gets an empty scratch drive C: of its own.
#
#   add_dos_test(NAME PROGRAM.COM [DOSBOX] [PCSIM_OPTIONS opt...] [DRIVE_FILES FILE.COM...])
#       one program; it must print one closing count without a failure.
#   add_sequence_test(NAME SUMMARIES [DOSBOX] [PCSIM_OPTIONS opt...] [DRIVE_FILES FILE.COM...]
#                     PROGRAMS PROGRAM.COM...)
#       the programs one after another in one machine; SUMMARIES of them
#       print a closing count, every one without a failure.
#   add_same_output_test(NAME PROGRAM.COM [DOSBOX] BEFORE PROGRAM.COM...)
#       PROGRAM prints the same (and something) alone and after the BEFORE
#       programs in one machine.
#
#   add_build_fault_test(NAME TARGET MESSAGE)
#       building TARGET (an add_dos_program ... EXCLUDE_FROM_ALL) fails and
#       says MESSAGE (a regular expression).  One such build at a time.
#
# DRIVE_FILES are copied onto the scratch drive first; PCSIM_OPTIONS go to
# pcsim only.

set(DOS_TEST_RUNNER ${CMAKE_SOURCE_DIR}/tests/support/host/run_dos.sh)

function(_add_dos_run name dosbox)
    cmake_parse_arguments(R "" "" "RUNNER_OPTIONS;PCSIM_OPTIONS;DRIVE_FILES;PROGRAMS" ${ARGN})
    set(options ${R_RUNNER_OPTIONS})
    foreach(file ${R_DRIVE_FILES})
        list(APPEND options --drive-file ${DOS_OUTPUT_DIR}/${file})
    endforeach()
    set(programs)
    foreach(program ${R_PROGRAMS})
        list(APPEND programs ${DOS_OUTPUT_DIR}/${program})
    endforeach()
    add_test(NAME ${name}_pcsim
             COMMAND ${DOS_TEST_RUNNER} ${options} pcsim $<TARGET_FILE:pcsim> ${R_PCSIM_OPTIONS} -- ${programs})
    set_tests_properties(${name}_pcsim PROPERTIES TIMEOUT 300)
    if(dosbox)
        add_test(NAME ${name}_dosbox COMMAND ${DOS_TEST_RUNNER} ${options} dosbox - -- ${programs})
        set_tests_properties(${name}_dosbox PROPERTIES TIMEOUT 300 RESOURCE_LOCK dosbox_display)
    endif()
endfunction()

function(add_dos_test name program)
    cmake_parse_arguments(T "DOSBOX" "" "PCSIM_OPTIONS;DRIVE_FILES" ${ARGN})
    _add_dos_run(${name} "${T_DOSBOX}" RUNNER_OPTIONS --summaries 1
                 PCSIM_OPTIONS ${T_PCSIM_OPTIONS} DRIVE_FILES ${T_DRIVE_FILES} PROGRAMS ${program})
endfunction()

function(add_sequence_test name summaries)
    cmake_parse_arguments(T "DOSBOX" "" "PCSIM_OPTIONS;DRIVE_FILES;PROGRAMS" ${ARGN})
    _add_dos_run(${name} "${T_DOSBOX}" RUNNER_OPTIONS --summaries ${summaries}
                 PCSIM_OPTIONS ${T_PCSIM_OPTIONS} DRIVE_FILES ${T_DRIVE_FILES} PROGRAMS ${T_PROGRAMS})
endfunction()

function(add_same_output_test name program)
    cmake_parse_arguments(T "DOSBOX" "" "BEFORE" ${ARGN})
    _add_dos_run(${name} "${T_DOSBOX}" RUNNER_OPTIONS --same-alone PROGRAMS ${T_BEFORE} ${program})
endfunction()

function(add_build_fault_test name target message)
    # The image goes first, so that the link and its checks run every time.
    add_test(NAME ${name} COMMAND sh -c "rm -f \"$1\"; exec \"$2\" --build \"$3\" --target \"$4\"" fault
             $<TARGET_FILE:${target}.elf> ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${target})
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${message}"
        RESOURCE_LOCK dos_build_tree TIMEOUT 120)
endfunction()
