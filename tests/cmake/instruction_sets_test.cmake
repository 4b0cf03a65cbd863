# cmake -DSOURCE=PROJECT_FOLDER -P instruction_sets_test.cmake: the options each source gets for
# each architecture (cmake/instruction_sets.cmake), for a build of one processor, a cross build
# and a Mac's universal build, where a missed -Xarch_ would give x86 options to the arm64 half.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/cmake/instruction_sets.cmake)

set(failures "")
# Compares `actual` with `expected` (both ";"-lists) and notes the case when they differ.
function(expect case actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    set(failures "${failures}  ${case}: got [${actual}], expected [${expected}]\n" PARENT_SCOPE)
  endif()
endfunction()

# Splits a table's row, "case|field|field...", into row_0 (the case), row_1... A list inside a
# field after the case is written with "," (a ";" would split the table itself). A row of another shape fails.
function(split_row row count)
  string(REPLACE "|" ";" fields "${row}")
  list(LENGTH fields got)
  if(NOT got EQUAL count)
    message(FATAL_ERROR "the test's row \"${row}\" has ${got} fields, not ${count}")
  endif()
  foreach(i RANGE 0 ${got})
    if(i LESS got)
      list(GET fields ${i} field)
      if(i GREATER 0)
        string(REPLACE "," ";" field "${field}")
      endif()
      set(row_${i} "${field}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Which architectures a configure compiles for: case | APPLE | CMAKE_OSX_ARCHITECTURES |
# CMAKE_SYSTEM_PROCESSOR | the architectures.
set(architecture_cases
  "Linux on x86_64|||x86_64|x86_64"
  "Linux on arm64|||aarch64|arm64"
  "cross toolchain file, upper case|||AARCH64|arm64"
  "Windows' name for x86_64|||AMD64|x86_64"
  "a processor with no accelerated path|||riscv64|riscv64"
  "Mac, no architectures named|1||arm64|arm64"
  "Mac, one architecture named|1|x86_64|arm64|x86_64"
  "Mac, universal|1|arm64,x86_64|x86_64|arm64,x86_64"
  "not a Mac: CMAKE_OSX_ARCHITECTURES ignored||arm64,x86_64|x86_64|x86_64")
foreach(row IN LISTS architecture_cases)
  split_row("${row}" 5)
  set(APPLE "${row_1}")
  set(CMAKE_OSX_ARCHITECTURES "${row_2}")
  set(CMAKE_SYSTEM_PROCESSOR "${row_3}")
  umbravel_architectures(got)
  expect("architectures: ${row_0}" "${got}" "${row_4}")
endforeach()

# The options of a file for one architecture: case | the file's architecture | the build's |
# the options.
set(option_cases
  "x86 file, x86 build|x86_64|x86_64|-msha,-msse4.1"
  "x86 file, arm64 build|x86_64|arm64|"
  "arm64 file, arm64 build|arm64|arm64|-march=armv8-a+crypto"
  "arm64 file, x86 build|arm64|x86_64|"
  "x86 file, universal build|x86_64|arm64,x86_64|-Xarch_x86_64,-msha,-Xarch_x86_64,-msse4.1"
  "arm64 file, universal build|arm64|arm64,x86_64|-Xarch_arm64,-march=armv8-a+crypto"
  "arm64 file, other universal build|arm64|x86_64,i386|")
foreach(row IN LISTS option_cases)
  split_row("${row}" 4)
  if(row_1 STREQUAL "x86_64")
    umbravel_arch_options(got ${row_1} "${row_2}" -msha -msse4.1)
  else()
    umbravel_arch_options(got ${row_1} "${row_2}" -march=armv8-a+crypto)
  endif()
  expect("options: ${row_0}" "${got}" "${row_3}")
endforeach()

if(failures)
  message(FATAL_ERROR "instruction sets chosen wrongly:\n${failures}")
endif()
