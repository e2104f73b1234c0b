# SPDX-License-Identifier: GPL-2.0-or-later
# The header that gives every program its build (cmake/BuildVersion.cmake): the package
# version of the commit, nothing of the build's folder; the environment's version before the
# configured one before the history; rewritten only when it changes, so that a build at the
# same commit recompiles nothing; a version that could break the C string refused.
#   cmake -DSOURCE_DIR=... -DBASE_VERSION=... -DWORK_DIR=... -P BuildVersionCheck.cmake
include("${SOURCE_DIR}/cmake/PackageVersion.cmake")
set(ENV{VESPERON_PACKAGE_VERSION} "")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/one" "${WORK_DIR}/two/levels/deeper")

function(write_header output override result_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DBASE_VERSION=${BASE_VERSION}
      "-DOVERRIDE=${override}" -DOUTPUT=${output} -P ${SOURCE_DIR}/cmake/BuildVersion.cmake
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  set(${result_var} ${status} PARENT_SCOPE)
endfunction()

function(header_version output out)
  file(STRINGS "${output}" line REGEX "^#define VESPERON_BUILD_VERSION ")
  string(REGEX REPLACE "^#define VESPERON_BUILD_VERSION \"([^\"]*)\"$" "\\1" version "${line}")
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

# From the history: what the package of this commit is called, in any folder.
vesperon_package_version_of(expected "${SOURCE_DIR}" "${BASE_VERSION}" HEAD)
write_header("${WORK_DIR}/one/BuildVersion.h" "" status)
write_header("${WORK_DIR}/two/levels/deeper/BuildVersion.h" "" status_two)
if(NOT status EQUAL 0 OR NOT status_two EQUAL 0)
  message(FATAL_ERROR "the header was not written: ${status}, ${status_two}")
endif()
header_version("${WORK_DIR}/one/BuildVersion.h" got)
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "the header says \"${got}\", the package version is \"${expected}\"")
endif()
file(READ "${WORK_DIR}/one/BuildVersion.h" first)
file(READ "${WORK_DIR}/two/levels/deeper/BuildVersion.h" second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "two folders give two headers:\n${first}\n${second}")
endif()

# The same version again leaves the file alone (its time stays where it was put).
execute_process(COMMAND touch -d "2001-02-03 04:05:06" "${WORK_DIR}/one/BuildVersion.h" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "touch failed: ${status}")
endif()
write_header("${WORK_DIR}/one/BuildVersion.h" "" status)
file(TIMESTAMP "${WORK_DIR}/one/BuildVersion.h" stamp "%Y" UTC)
if(NOT stamp STREQUAL "2001")
  message(FATAL_ERROR "an unchanged version rewrote the header (its time is now of ${stamp})")
endif()

# The version the build directory was configured with, and the build's environment before it.
write_header("${WORK_DIR}/one/BuildVersion.h" "${BASE_VERSION}+1.gabc1234~deb12" status)
header_version("${WORK_DIR}/one/BuildVersion.h" got)
if(NOT got STREQUAL "${BASE_VERSION}+1.gabc1234~deb12")
  message(FATAL_ERROR "the configured version was not taken: \"${got}\"")
endif()
set(ENV{VESPERON_PACKAGE_VERSION} "${BASE_VERSION}+2.gdef5678~deb13")
write_header("${WORK_DIR}/one/BuildVersion.h" "${BASE_VERSION}+1.gabc1234~deb12" status)
set(ENV{VESPERON_PACKAGE_VERSION} "")
header_version("${WORK_DIR}/one/BuildVersion.h" got)
if(NOT got STREQUAL "${BASE_VERSION}+2.gdef5678~deb13")
  message(FATAL_ERROR "the environment's version did not win: \"${got}\"")
endif()

# A quote or a backslash would end the string early: refused, and the header left as it was.
write_header("${WORK_DIR}/one/BuildVersion.h" "1\"; int x; //" status)
header_version("${WORK_DIR}/one/BuildVersion.h" got)
if(status EQUAL 0 OR NOT got STREQUAL "${BASE_VERSION}+2.gdef5678~deb13")
  message(FATAL_ERROR "a version with a quote was taken (status ${status}, header \"${got}\")")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message("build version ${expected}: the same in two folders, rewritten only when it changes")
