# SHA-256's sources and the instruction sets of its compressions, for every target that compiles
# them: the update engine, the ThreadSanitizer test (tests/launcher/update/tsan) and the arm64
# cross build (tests/arm64). sha256.cpp chooses a compression at run time, so only the file of a
# compression may use its instructions: the rest of the program runs on processors without them.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/instruction_sets.cmake)

set(UMBRAVEL_SHA256_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256_armv8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256_shani.cpp)

# umbravel_sha256_instruction_sets(<target>): the compressions' options in <target>, each for its
# own processor (sha256_compress.h says why per processor, not per build).
function(umbravel_sha256_instruction_sets target)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  umbravel_source_instruction_sets(${target} ${here}/sha256_shani.cpp x86_64 -msha -msse4.1)
  umbravel_source_instruction_sets(${target} ${here}/sha256_armv8.cpp arm64 -march=armv8-a+crypto)
endfunction()
