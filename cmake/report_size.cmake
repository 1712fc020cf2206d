# Prints a program's file size, its size in memory while it starts (image,
# zeroed data, stack and the start-up code above them) and what of it stays
# if the program stays resident, and fails when either would not fit in one
# 64 KB segment.
file(SIZE ${COM} file_size)
execute_process(COMMAND nm ${ELF} OUTPUT_VARIABLE symbols)
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __image_end" _ "${symbols}")
math(EXPR memory_size "0x${CMAKE_MATCH_1} - 0x100")
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __program_end" _ "${symbols}")
math(EXPR resident_size "0x${CMAKE_MATCH_1} - 0x100")
get_filename_component(name ${COM} NAME)
message(STATUS "${name}: ${file_size} bytes on disk, ${memory_size} bytes in memory, ${resident_size} kept resident")
if(file_size GREATER 65280 OR memory_size GREATER 65280)
    message(FATAL_ERROR "${name} does not fit in a 64 KB segment")
endif()
