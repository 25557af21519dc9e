# cmake -DIN=<file> -DOUT=<file.cpp> -P embed_bytes.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.tmp
  "// Generated from catalog.json at build time.\n"
  "#include <cstddef>\n"
  "namespace mcp::embedded {\n"
  "extern const unsigned char catalog[];\n"
  "extern const std::size_t catalog_size;\n"
  "const unsigned char catalog[] = {\n${bytes}0x00};\n"
  "const std::size_t catalog_size = ${size};\n"
  "}  // namespace mcp::embedded\n")
file(RENAME ${OUT}.tmp ${OUT})
