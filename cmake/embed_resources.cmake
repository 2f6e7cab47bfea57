# Writes OUT, a C++ source holding the bytes of each resource file, for the table that HEADER
# declares. RESOURCES is a list of TYPE;ID;FILE triples.
set(body "")
set(table "")
set(index 0)
list(LENGTH RESOURCES count)
while(index LESS count)
  list(GET RESOURCES ${index} type)
  math(EXPR at "${index} + 1")
  list(GET RESOURCES ${at} id)
  math(EXPR at "${index} + 2")
  list(GET RESOURCES ${at} file)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "const BYTE kResource${index}[] = {${hex}};\n")
  string(APPEND table "    {\"${type}\", ${id}, kResource${index}, sizeof(kResource${index})},\n")
  math(EXPR index "${index} + 3")
endwhile()
file(WRITE ${OUT}.tmp "// Generated at build time from the module's resource files.
#include \"${HEADER}\"

namespace vx {

namespace {
${body}}  // namespace

const ModuleResource kEmbeddedResources[] = {
${table}};
const size_t kEmbeddedResourceCount = sizeof(kEmbeddedResources) / sizeof(kEmbeddedResources[0]);

}  // namespace vx
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
