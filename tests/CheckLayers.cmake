# SPDX-License-Identifier: GPL-2.0-or-later
# Logging is a layer below the daemon and the tools: nothing in log/ includes a header of
# theirs (or of any other folder of the project), so that each of them can use it.
#   cmake -DSOURCE_DIR=... -P CheckLayers.cmake
file(GLOB sources "${SOURCE_DIR}/log/*.h" "${SOURCE_DIR}/log/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no sources in ${SOURCE_DIR}/log")
endif()
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "\"log/[^\"/]+\"")
      string(APPEND faults "\n  ${source}: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "log/ includes headers from outside log/:${faults}")
endif()
