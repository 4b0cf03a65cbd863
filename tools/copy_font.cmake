# cmake -DFONT=DIR/NAME.ttf -DOUT=FOLDER -P copy_font.cmake
# Copies a font into FOLDER together with its licence, DIR/NAME-OFL.txt (where
# tools/fetch-cinzel.sh puts it). The SIL Open Font License asks that the licence go wherever the
# font goes, so a font without its licence beside it is not copied at all.
get_filename_component(font_dir "${FONT}" DIRECTORY)
get_filename_component(font_stem "${FONT}" NAME_WE)
set(licence "${font_dir}/${font_stem}-OFL.txt")
if(NOT EXISTS "${FONT}")
  message(FATAL_ERROR "copy_font: ${FONT} does not exist")
endif()
if(NOT EXISTS "${licence}")
  message(FATAL_ERROR "copy_font: ${FONT} has no licence beside it (${licence}); "
                      "the font is not copied without it")
endif()
file(COPY "${FONT}" "${licence}" DESTINATION "${OUT}")
