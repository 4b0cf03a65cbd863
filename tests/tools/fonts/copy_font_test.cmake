# Runs tools/copy_font.cmake the way the build does: a font with its licence beside it arrives
# with the licence; a font without one is refused and nothing is copied.
# cmake -DSCRIPT=tools/copy_font.cmake -DWORK=FOLDER -P copy_font_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/fonts/Cinzel.ttf" "font bytes")
file(WRITE "${WORK}/fonts/Cinzel-OFL.txt" "SIL Open Font License")
file(WRITE "${WORK}/bare/Lonely.ttf" "font bytes")

execute_process(COMMAND ${CMAKE_COMMAND} -DFONT=${WORK}/fonts/Cinzel.ttf -DOUT=${WORK}/art
                        -P ${SCRIPT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a font with its licence was not copied (status ${status})")
endif()
foreach(name Cinzel.ttf Cinzel-OFL.txt)
  file(READ "${WORK}/art/${name}" copied)
  file(READ "${WORK}/fonts/${name}" original)
  if(NOT copied STREQUAL original)
    message(FATAL_ERROR "art/${name} is not the original")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DFONT=${WORK}/bare/Lonely.ttf -DOUT=${WORK}/art2
                        -P ${SCRIPT} RESULT_VARIABLE status ERROR_VARIABLE said)
if(status EQUAL 0 OR EXISTS "${WORK}/art2/Lonely.ttf")
  message(FATAL_ERROR "a font without its licence was copied")
endif()
# CMake wraps a long message at word breaks, so the words are compared with the breaks undone.
string(REGEX REPLACE "[ \n]+" " " said "${said}")
if(NOT said MATCHES "no licence beside it")
  message(FATAL_ERROR "the refusal does not say why: ${said}")
endif()
