# Instruction sets per source file. A file that uses a processor's optional instructions (the
# SHA-256 compressions) is compiled with that processor's options, and only for that processor,
# while the rest of the program runs on any model of it. One configure may compile for several
# processors at once: on a Mac, CMAKE_OSX_ARCHITECTURES="arm64;x86_64" compiles every file for
# both in one compiler call (a universal binary), so the options are chosen per architecture, not
# for the build as a whole. The files themselves compile to nothing for another architecture.
# Used by launcher/update/feed/sha256.cmake; tests/cmake/instruction_sets_test.cmake checks it.

# umbravel_architectures(<out>): the architectures this configure compiles for, as Apple names
# them (x86_64, arm64): CMAKE_OSX_ARCHITECTURES on a Mac when it is set, otherwise the one
# CMAKE_SYSTEM_PROCESSOR names (the host's, or the toolchain file's when cross compiling).
function(umbravel_architectures out)
  if(APPLE AND CMAKE_OSX_ARCHITECTURES)
    set(names ${CMAKE_OSX_ARCHITECTURES})
  else()
    set(names ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(architectures "")
  foreach(name IN LISTS names)
    string(TOLOWER "${name}" name)
    if(name MATCHES "^(x86_64|amd64)$")
      list(APPEND architectures x86_64)
    elseif(name MATCHES "^(arm64|aarch64)$")
      list(APPEND architectures arm64)
    else()
      list(APPEND architectures ${name})
    endif()
  endforeach()
  set(${out} ${architectures} PARENT_SCOPE)
endfunction()

# umbravel_arch_options(<out> <arch> <architectures> <options>...): the compile options that give
# <options> to <arch>'s compilation alone: none when <arch> is not among <architectures>, the
# options themselves when it is the only one, and each behind clang's -Xarch_<arch> when one call
# compiles for several. A source file's options are passed as they are, the repeated -Xarch_
# words included (CMake merges repeated words only in a target's options, and its "SHELL:"
# grouping is not read in a source file's).
function(umbravel_arch_options out arch architectures)
  set(result "")
  list(LENGTH architectures count)
  if(arch IN_LIST architectures)
    foreach(option IN LISTS ARGN)
      if(count EQUAL 1)
        list(APPEND result "${option}")
      else()
        list(APPEND result "-Xarch_${arch}" "${option}")
      endif()
    endforeach()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# umbravel_source_instruction_sets(<target> <source> <arch> <options>...): compiles <source> (an
# absolute path) with <options> when compiling for <arch>, as part of <target>. The options belong
# to the source in the target's folder, so each target that compiles the file says so again.
function(umbravel_source_instruction_sets target source arch)
  umbravel_architectures(architectures)
  umbravel_arch_options(options ${arch} "${architectures}" ${ARGN})
  if(options)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target}
      PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()
