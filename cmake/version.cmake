# Writes OUTPUT, the definitions of host/version.h, with VERSION and the
# commit of the source tree SOURCE (a "-dirty" suffix when it has changes
# not committed; "unknown" outside a git tree). The file is rewritten only
# when its text changes, so that a build with nothing new recompiles
# nothing.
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
set(text "#include \"host/version.h\"\n\nnamespace host {\n\nconst char kVersion[] = \"${VERSION}\";\nconst char kCommit[] = \"${commit}\";\n\n}  // namespace host\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
