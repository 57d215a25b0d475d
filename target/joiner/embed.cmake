# cmake -DINPUT=tvjoin.prg -DOUTPUT=tvjoin_program.cpp -P embed.cmake
# Writes the program file's bytes as a C++ array.
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
    "// TVJOIN as target/joiner/build assembled it; made by embed.cmake.\n"
    "#include <cstddef>\n#include <cstdint>\n\n"
    "extern const uint8_t TVJOIN_PROGRAM[];\nextern const size_t TVJOIN_PROGRAM_SIZE;\n\n"
    "const uint8_t TVJOIN_PROGRAM[] = {\n    ${bytes}\n};\n"
    "const size_t TVJOIN_PROGRAM_SIZE = ${size};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
