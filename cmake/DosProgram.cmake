# Building DOS .COM programs with the host's g++ in 16-bit mode.
#
#   add_dos_library(NAME SOURCES...)         a static archive of DOS objects
#   add_dos_program(NAME OUTPUT FILE.COM SOURCES... [LIBS lib...]
#                   [START_UP_ONLY_OBJECTS source.cpp...]
#                   [RESIDENT_ONLY_OBJECTS source.cpp...]
#                   [WHOLE_PROGRAM] [EXCLUDE_FROM_ALL])
#
# A program may add run-time sources (by file name, as in runtime/core/) to
# either side of its start-up code (runtime/core/startup_only.h):
# START_UP_ONLY_OBJECTS whose code, constants and variables it uses only at
# start-up, placed with its start-up code (their zeroed variables past it);
# RESIDENT_ONLY_OBJECTS whose zeroed variables it uses only once resident
# and writes before it reads them, laid over that code.
# Whether a source is either depends on the program, so it is said here and
# not in the run-time's sources.
#
# Every program is checked once it is linked (check_startup_code.sh): code
# that runs once it is resident must not reach start-up code, and the
# start-up code must not use resident-only variables.  A fault fails the
# build with a line that names the functions.  EXCLUDE_FROM_ALL builds the
# program only when it is asked for by name (the tests of the check).
#
# The archive lets a program pull in only what it references; together with
# function/data sections and --gc-sections an unused run-time routine costs
# nothing in the final image.
#
# WHOLE_PROGRAM optimises the program at link time, across its own sources
# and the run-time's: calls made once are folded into their caller, and
# arguments that are always the same stop being passed.  Every DOS object
# carries both its compiled code and what that optimisation reads, so that
# any other program links as compiled, with each function named where the
# source has it (the benchmarks and tests count by function and by object).
# Three kinds of sources stay out of it (-fno-lto), since it would lose what
# they need: the START_UP_ONLY_OBJECTS of any program (the linker script
# places them by archive member), sources whose instructions a benchmark
# counts (DOS_MEASURED_SOURCES, runtime/CMakeLists.txt) and sources whose
# variables only assembly reaches (the optimisation sees no use of them).

set(DOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/link/tiny.ld.in)

set(DOS_COMPILE_OPTIONS
    -m16 -march=i386 -Os
    -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    -ffunction-sections -fdata-sections
    -fno-pic -fno-pie -fno-stack-protector -fno-threadsafe-statics
    # No frame pointer: a function keeps EBP only when it needs the
    # register, and pays no push, move and pop for it.  Inline assembly
    # that pushes must therefore not reach a stack operand after the push
    # (its address is taken from ESP).
    -fomit-frame-pointer
    -fno-common -mpreferred-stack-boundary=2 -mregparm=3 -mrtd -malign-data=abi -fno-tree-loop-distribute-patterns -fno-tree-loop-optimize -fno-ivopts
    -Wall -Wextra -Wno-unused-parameter
    # __FILE__ (in the test programs' failure lines) names the file from the
    # top of the tree, so an image does not depend on where the tree is.
    -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=
    -flto -ffat-lto-objects)

# For code where no count of instructions matters (what runs in a pop-up,
# at start-up, or only on a command), and which is kept resident for its
# size alone: add it to a source's COMPILE_OPTIONS.  Beyond -Oz, each option
# takes out a transformation that, in this 16-bit code, mostly adds bytes:
# hoisting loop invariants and the extra passes of the expensive
# optimisations keep more values live (a push and pop each), range
# propagation and the full redundancy elimination duplicate tests and
# loads into paths of their own, shrink-wrapping copies a prologue into
# each branch, and forward propagation folds addresses into 67h-prefixed
# operands.  Measured together over the programs' resident code, they take
# about 2% more off it than -Oz alone; -fno-inline-small-functions,
# -finline-limit, -fconserve-stack and -fipa-icf change nothing here.
set(DOS_SIZE_OPTIONS
    -Oz -fno-move-loop-invariants -fno-expensive-optimizations -fno-tree-vrp
    -fno-shrink-wrap -fno-tree-fre -fno-forward-propagate)

set(DOS_LINK_OPTIONS
    -m16 -nostdlib -static -no-pie
    -Wl,-m,elf_i386 -Wl,--gc-sections -Wl,--build-id=none -Wl,--emit-relocs
    -Wl,--no-warn-rwx-segments -Wl,-z,noexecstack)

function(_dos_target_setup target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${DOS_COMPILE_OPTIONS} -std=gnu++17>
        $<$<COMPILE_LANGUAGE:ASM>:-m16 -march=i386>)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

function(add_dos_library name)
    add_library(${name} STATIC ${ARGN})
    _dos_target_setup(${name})
    set_target_properties(${name} PROPERTIES
        ARCHIVE_OUTPUT_DIRECTORY ${DOS_OUTPUT_DIR}/lib)
endfunction()

function(add_dos_program name)
    cmake_parse_arguments(P "EXCLUDE_FROM_ALL;WHOLE_PROGRAM" "OUTPUT"
        "SOURCES;LIBS;START_UP_ONLY_OBJECTS;RESIDENT_ONLY_OBJECTS" ${ARGN})
    # A run-time source that any program places by name stays out of every
    # whole-program link.
    foreach(source IN LISTS P_START_UP_ONLY_OBJECTS)
        foreach(part core resident serial)
            if(EXISTS ${CMAKE_SOURCE_DIR}/runtime/${part}/${source})
                set_property(SOURCE ${CMAKE_SOURCE_DIR}/runtime/${part}/${source}
                    DIRECTORY ${CMAKE_SOURCE_DIR}/runtime APPEND PROPERTY COMPILE_OPTIONS -fno-lto)
            endif()
        endforeach()
    endforeach()
    # Archive members are named after their sources: string_tokens.cpp is
    # the member string_tokens.cpp.o.
    foreach(side START_UP_ONLY_OBJECTS RESIDENT_ONLY_OBJECTS)
        set(members "")
        foreach(source IN LISTS P_${side})
            if(NOT source MATCHES "\\.o$")
                string(APPEND source ".o")
            endif()
            list(APPEND members ${source})
        endforeach()
        set(P_${side} ${members})
    endforeach()
    if(NOT P_OUTPUT)
        string(TOUPPER ${name} P_OUTPUT)
        set(P_OUTPUT ${P_OUTPUT}.COM)
    endif()
    set(elf ${name}.elf)
    set(DOS_STARTUP_EXCLUDE "")
    set(DOS_STARTUP_INPUTS "")
    set(DOS_STARTUP_BSS_INPUTS "")
    set(DOS_REUSE_INPUTS "")
    if(P_START_UP_ONLY_OBJECTS)
        list(TRANSFORM P_START_UP_ONLY_OBJECTS PREPEND "*:")
        list(JOIN P_START_UP_ONLY_OBJECTS " " members)
        set(DOS_STARTUP_EXCLUDE "EXCLUDE_FILE(${members}) ")
        list(JOIN P_START_UP_ONLY_OBJECTS "(.text .text.* .rodata .rodata.* .data .data.*) " DOS_STARTUP_INPUTS)
        string(APPEND DOS_STARTUP_INPUTS "(.text .text.* .rodata .rodata.* .data .data.*)")
        list(JOIN P_START_UP_ONLY_OBJECTS "(.bss .bss.*) " DOS_STARTUP_BSS_INPUTS)
        string(APPEND DOS_STARTUP_BSS_INPUTS "(.bss .bss.*)")
    endif()
    # The zeroed data takes no variable of either kind: the first rule of
    # the script that matches a section places it.
    set(DOS_BSS_EXCLUDE "${DOS_STARTUP_EXCLUDE}")
    if(P_RESIDENT_ONLY_OBJECTS)
        list(TRANSFORM P_RESIDENT_ONLY_OBJECTS PREPEND "*:")
        list(JOIN P_RESIDENT_ONLY_OBJECTS "(.bss .bss.*) " DOS_REUSE_INPUTS)
        string(APPEND DOS_REUSE_INPUTS "(.bss .bss.*)")
        set(excluded ${P_START_UP_ONLY_OBJECTS} ${P_RESIDENT_ONLY_OBJECTS})
        list(JOIN excluded " " members)
        set(DOS_BSS_EXCLUDE "EXCLUDE_FILE(${members}) ")
    endif()
    set(script ${DOS_OUTPUT_DIR}/ld/${name}.ld)
    configure_file(${DOS_LINKER_SCRIPT} ${script} @ONLY)
    if(P_EXCLUDE_FROM_ALL)
        add_executable(${elf} EXCLUDE_FROM_ALL ${P_SOURCES})
    else()
        add_executable(${elf} ${P_SOURCES})
    endif()
    _dos_target_setup(${elf})
    target_link_options(${elf} PRIVATE ${DOS_LINK_OPTIONS} -Wl,-T,${script}
        -Wl,-Map,${DOS_OUTPUT_DIR}/elf/${name}.map)
    # The code is made at link time, with the options it was compiled with
    # (a source's own, such as DOS_SIZE_OPTIONS, go with its functions), as
    # one unit, so that no function is renamed.
    if(P_WHOLE_PROGRAM)
        target_link_options(${elf} PRIVATE ${DOS_COMPILE_OPTIONS} -flto-partition=one)
    else()
        target_link_options(${elf} PRIVATE -fno-lto)
    endif()
    # The run-time archive comes last, and twice, so that the libraries a
    # program names may use it in any order.
    target_link_libraries(${elf} PRIVATE ${P_LIBS} dosrt_core ${P_LIBS} dosrt_core)
    set_target_properties(${elf} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${DOS_OUTPUT_DIR}/elf
        LINK_DEPENDS ${script})
    # A faulty image is removed, so that the next build checks it again.
    add_custom_command(TARGET ${elf} POST_BUILD
        COMMAND sh -c "\"$1\" \"$2\" \"$3\" || { rm -f \"$2\"; exit 1; }" check
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_startup_code.sh $<TARGET_FILE:${elf}> ${P_OUTPUT}
        COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${elf}> ${DOS_OUTPUT_DIR}/${P_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -DCOM=${DOS_OUTPUT_DIR}/${P_OUTPUT} -DELF=$<TARGET_FILE:${elf}>
                -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/report_size.cmake
        VERBATIM)
    if(P_EXCLUDE_FROM_ALL)
        add_custom_target(${name} DEPENDS ${elf})
    else()
        add_custom_target(${name} ALL DEPENDS ${elf})
        set_property(GLOBAL APPEND PROPERTY DOS_PROGRAMS ${DOS_OUTPUT_DIR}/${P_OUTPUT})
    endif()
endfunction()
