# Writes Commit.h with the commit the sources are at ("+dirty" when they differ from it; "unknown"
# outside a git checkout), only when that changed, so that a build rebuilds what shows it then only.
execute_process(COMMAND git -C "${SOURCE}" describe --always --dirty=+dirty --abbrev=12 --exclude=*
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
endif()
set(text "#pragma once\n// The commit this build was made from.\n#define VORBEL_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
