# Turns a binary file into a C++ source that defines one function returning its bytes.
# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DFUNCTION=<name> -DHEADER=<include> -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
set(source "// Generated from ${INPUT}; edit that file instead.\n")
string(APPEND source "#include \"${HEADER}\"\n\n")
string(APPEND source "namespace ${NAMESPACE} {\n\n")
string(APPEND source "std::span<const std::uint8_t> ${FUNCTION}() {\n")
string(APPEND source "  static constexpr std::uint8_t bytes[] = {\n    ${bytes}\n  };\n")
string(APPEND source "  return bytes;\n")
string(APPEND source "}\n\n")
string(APPEND source "}  // namespace ${NAMESPACE}\n")
# Replace only on change, so dependants do not rebuild needlessly.
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
