# add_dos_test(NAME PROGRAM.COM [DOSBOX] [PCSIM_OPTIONS opt...])
# Registers a DOS-side test program with CTest: always in pcsim, and in
# DOSBox too when DOSBOX is given.  PROGRAM.COM is the name add_dos_program
# gave it, found in build/dos/.
function(add_dos_test name program)
    cmake_parse_arguments(T "DOSBOX" "" "PCSIM_OPTIONS" ${ARGN})
    set(runner ${CMAKE_SOURCE_DIR}/tests/run_dos_test.sh)
    if(TARGET pcsim)
        add_test(NAME ${name}_pcsim
                 COMMAND ${runner} pcsim $<TARGET_FILE:pcsim> ${DOS_OUTPUT_DIR}/${program} ${T_PCSIM_OPTIONS})
        set_tests_properties(${name}_pcsim PROPERTIES TIMEOUT 300)
    endif()
    if(T_DOSBOX)
        add_test(NAME ${name}_dosbox COMMAND ${runner} dosbox ${DOS_OUTPUT_DIR}/${program})
        set_tests_properties(${name}_dosbox PROPERTIES TIMEOUT 300 RESOURCE_LOCK dosbox_display)
    endif()
endfunction()
