# cmake -DIN=song.xm -DOUT=song.cpp -P embed.cmake: writes the file's bytes as the definitions
# that song.h declares.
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
file(WRITE ${OUT}.tmp
     "// Generated from ${name} by embed.cmake; edit compose.cpp instead.\n"
     "#include \"intro/assets/song/song.h\"\n\n"
     "namespace vex {\n\n"
     "const unsigned char intro_song[] = {\n    ${bytes}\n};\n"
     "const unsigned intro_song_size = ${size};\n\n"
     "} // namespace vex\n")
file(RENAME ${OUT}.tmp ${OUT})
