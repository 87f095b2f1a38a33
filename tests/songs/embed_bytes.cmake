# cmake -DIN=FILE -DOUT=SOURCE -DNAME=FUNCTION -P embed_bytes.cmake: a source defining
# std::vector<uint8_t> vex::songs::FUNCTION() that returns the file's bytes.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
get_filename_component(name ${IN} NAME)
file(WRITE ${OUT}.tmp
     "// Generated from ${name} by embed_bytes.cmake.\n"
     "#include \"tests/songs/parts.h\"\n\n"
     "namespace vex::songs {\n\n"
     "std::vector<uint8_t> ${NAME}() {\n"
     "    static const uint8_t bytes[] = {\n    ${bytes}\n    };\n"
     "    return {bytes, bytes + sizeof bytes};\n"
     "}\n\n"
     "} // namespace vex::songs\n")
file(RENAME ${OUT}.tmp ${OUT})
