# cmake -DSOURCE=PROJECT_FOLDER -P only_here_test.cmake: fails when product code outside
# launcher/platform/ makes a call that only Linux has, or flushes data other than through
# platform::FlushFile. The launcher's target is macOS: such calls belong in the platform layer,
# with a body for each system (and a flush there is F_FULLFSYNC). The tests, benchmarks and
# developer tools run only here and are not searched.
set(folders launcher lang tools/publish tools/lang_check)

# Appends "  FILE: CALL" to the variable named `out` for every product file outside the layer
# that names one of the calls.
function(find_calls out)
  set(found "")
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.h")
    foreach(source IN LISTS sources)
      if(source MATCHES "/launcher/platform/")
        continue()
      endif()
      file(READ "${source}" text)
      foreach(call IN LISTS ARGN)
        string(FIND "${text}" "${call}" at)
        if(NOT at EQUAL -1)
          file(RELATIVE_PATH name "${SOURCE}" "${source}")
          string(APPEND found "  ${name}: ${call}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

find_calls(linux_only
  "/proc/" "syncfs" "MSG_NOSIGNAL" "prctl" "close_range" "epoll_" "inotify_" "sendfile"
  "eventfd" "O_PATH" "getrandom" "__linux__" "memfd_create" "pipe2" "accept4" "SOCK_CLOEXEC"
  "SOCK_NONBLOCK" "dup3" "fallocate" "sync_file_range" "statfs(" "mremap" "O_TMPFILE"
  "renameat2" "copy_file_range" "fdatasync" "getauxval" "HWCAP_")
find_calls(flushes "fsync(" "fdatasync(" "F_FULLFSYNC")
if(linux_only)
  message(FATAL_ERROR "calls only Linux has, outside launcher/platform/:\n${linux_only}")
endif()
if(flushes)
  message(FATAL_ERROR "flushes that do not go through platform::FlushFile:\n${flushes}")
endif()
