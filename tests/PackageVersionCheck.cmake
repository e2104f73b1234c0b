# SPDX-License-Identifier: GPL-2.0-or-later
# The package version of a shallow clone (git clone --depth 1) is the version of the same
# commit in the full history, and sorts above every version that counted commits; the
# version of a later commit never sorts below an earlier one's.
#   cmake -DSOURCE_DIR=... -DBASE_VERSION=... -DWORK_DIR=... -P PackageVersionCheck.cmake
# Says "no git history" and ends (the test is then skipped) when the source is not a git
# checkout.
include("${SOURCE_DIR}/cmake/PackageVersion.cmake")
set(ENV{VESPERON_PACKAGE_VERSION} "")

vesperon_package_version(full "${SOURCE_DIR}" "${BASE_VERSION}")
if(full STREQUAL BASE_VERSION)
  message("no git history in ${SOURCE_DIR}: nothing to compare")
  return()
endif()
find_program(GIT git REQUIRED)
find_program(DPKG dpkg)

function(check_order lower higher what)
  if(DPKG)
    execute_process(COMMAND ${DPKG} --compare-versions "${lower}" lt "${higher}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${what}: ${higher} does not sort above ${lower}")
    endif()
  endif()
endfunction()

# A shallow clone of the same commit.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" rev-parse HEAD OUTPUT_VARIABLE head
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git rev-parse HEAD failed: ${status}")
endif()
execute_process(COMMAND ${GIT} init -q "${WORK_DIR}/shallow" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git init failed: ${status}")
endif()
execute_process(COMMAND ${GIT} -C "${WORK_DIR}/shallow" fetch -q --depth 1 "file://${SOURCE_DIR}" ${head}
  RESULT_VARIABLE fetched ERROR_VARIABLE fetch_error)
if(NOT fetched EQUAL 0)
  message(FATAL_ERROR "cannot make a shallow clone of ${SOURCE_DIR}: ${fetch_error}")
endif()
execute_process(COMMAND ${GIT} -C "${WORK_DIR}/shallow" checkout -q FETCH_HEAD RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git checkout failed: ${status}")
endif()
execute_process(COMMAND ${GIT} -C "${WORK_DIR}/shallow" rev-list --count HEAD OUTPUT_VARIABLE shallow_count
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT shallow_count STREQUAL "1")
  message(FATAL_ERROR "the clone is not shallow: ${shallow_count} commits")
endif()
vesperon_package_version(shallow "${WORK_DIR}/shallow" "${BASE_VERSION}")
file(REMOVE_RECURSE "${WORK_DIR}")
message("full history: ${full}; shallow clone: ${shallow}")
if(NOT shallow STREQUAL full)
  message(FATAL_ERROR "the shallow clone's version ${shallow} differs from ${full}")
endif()

# Above what counting commits gave for this commit and any earlier one.
execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" rev-list --count HEAD OUTPUT_VARIABLE count
  OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" rev-parse --short=7 HEAD OUTPUT_VARIABLE hash
  OUTPUT_STRIP_TRAILING_WHITESPACE)
check_order("${BASE_VERSION}+${count}.g${hash}" "${shallow}" "a version that counted commits")

# The commit before, where the history has it: never above.
execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" rev-parse -q --verify HEAD~1 RESULT_VARIABLE has_parent
  OUTPUT_QUIET ERROR_QUIET)
if(has_parent EQUAL 0)
  vesperon_package_version_of(parent "${SOURCE_DIR}" "${BASE_VERSION}" HEAD~1)
  string(REGEX REPLACE "^[^+]*\\+([0-9]+)\\..*" "\\1" parent_stamp "${parent}")
  string(REGEX REPLACE "^[^+]*\\+([0-9]+)\\..*" "\\1" stamp "${full}")
  if(parent_stamp STRGREATER stamp)
    message(FATAL_ERROR "the parent commit's version ${parent} sorts above ${full}")
  endif()
endif()
