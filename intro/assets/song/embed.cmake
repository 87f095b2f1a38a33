# cmake -DIN=song.xm -DOUT=song.cpp -P embed.cmake: writes the file's bytes as the definitions
# that song.h declares. With -DPACKED_FROM=song.xm, IN is that file's zlib stream and the output
# is the definitions of song_packed.h.
if(NOT IN OR NOT OUT)
  message(FATAL_ERROR "embed.cmake needs -DIN=<file> -DOUT=<source>")
endif()
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "embed.cmake: ${IN} is empty")
endif()
# Sixteen bytes a line, each as 0xNN.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
get_filename_component(name ${IN} NAME)
if(PACKED_FROM)
  file(SIZE ${PACKED_FROM} unpacked)
  file(WRITE ${OUT}.tmp
       "// Generated from ${name} by embed.cmake; edit compose.cpp instead.\n"
       "#include \"intro/assets/song/song_packed.h\"\n\n"
       "namespace vex {\n\n"
       "const unsigned char intro_song_packed[] = {\n    ${bytes}\n};\n"
       "const unsigned intro_song_packed_size = ${size};\n"
       "unsigned char intro_song_unpacked[${unpacked}];\n"
       "const unsigned intro_song_unpacked_size = ${unpacked};\n\n"
       "} // namespace vex\n")
else()
  file(WRITE ${OUT}.tmp
       "// Generated from ${name} by embed.cmake; edit compose.cpp instead.\n"
       "#include \"intro/assets/song/song.h\"\n\n"
       "namespace vex {\n\n"
       "const unsigned char intro_song[] = {\n    ${bytes}\n};\n"
       "const unsigned intro_song_size = ${size};\n\n"
       "} // namespace vex\n")
endif()
file(RENAME ${OUT}.tmp ${OUT})
