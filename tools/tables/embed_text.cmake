# Writes OUT, a C++ source that defines NAME as the bytes of the file IN (a
# NUL after them) and NAME_SIZE as their count: the shipped settings file,
# built into the game.
# Usage: cmake -DIN=<file> -DOUT=<source> -DNAME=<identifier> -P embed_text.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}.tmp
  "// Made by tools/tables/embed_text.cmake from ${IN}.\n"
  "#include <cstddef>\n"
  "extern const unsigned char ${NAME}[] = {${bytes}0};\n"
  "extern const std::size_t ${NAME}_SIZE = ${size};\n")
file(RENAME ${OUT}.tmp ${OUT})
