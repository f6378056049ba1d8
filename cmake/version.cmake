# Writes OUTPUT, the definition of host/version.h, with VERSION and the
# commit of the source tree SOURCE (a "-dirty" suffix when it has changes
# not committed; "unknown" outside a git tree). The file is rewritten only
# when its text changes, so that a build with nothing new links nothing.
execute_process(
  COMMAND git describe --always --dirty --abbrev=12 --exclude=*
  WORKING_DIRECTORY ${SOURCE}
  OUTPUT_VARIABLE commit
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit unknown)
endif()
set(text "#include \"host/version.h\"

namespace host {

std::string version_text() {
  return \"tavimor ${VERSION} (commit ${commit})\\n\"
         \"Copyright (c) 2026 the tavimor developers. License: MIT (the LICENSE file).\\n\";
}

}  // namespace host
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
