# Included at the end of project() (CMAKE_PROJECT_INCLUDE) when run.sh configures the build for
# Darwin on Debian: the libraries are Debian's, so they are looked for with Linux's names and in
# Debian's multiarch folder. Only the compile commands of that configure are used, never a link.
set(CMAKE_FIND_LIBRARY_SUFFIXES .so .a)
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CMAKE_LIBRARY_ARCHITECTURE ${multiarch})
