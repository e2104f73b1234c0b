# SPDX-License-Identifier: GPL-2.0-or-later
# vesperon-voices breaks and replaces only the vesperond packages that still held the
# program: its pinned split version is the version of a commit that has the voices package
# when its first parent has not, and every commit in the history that does not descend from
# it has a version sorting below it, so none of their vesperond packages is left unbroken.
#   cmake -DSOURCE_DIR=... -DBASE_VERSION=... -DSPLIT_VERSION=... -P VoicesSplitCheck.cmake
# Says "no git history" and ends (the test is then skipped) without the history to check.
cmake_minimum_required(VERSION 3.18)
include("${SOURCE_DIR}/cmake/PackageVersion.cmake")
set(ENV{VESPERON_PACKAGE_VERSION} "")

if(NOT SPLIT_VERSION MATCHES "^${BASE_VERSION}\\+([0-9]+)\\.g([0-9a-f]+)$")
  message(FATAL_ERROR "the split version ${SPLIT_VERSION} is not of the form ${BASE_VERSION}+TIME.gHASH")
endif()
set(split_stamp "${CMAKE_MATCH_1}")
set(split_hash "${CMAKE_MATCH_2}")

vesperon_package_version(head_version "${SOURCE_DIR}" "${BASE_VERSION}")
if(head_version STREQUAL BASE_VERSION)
  message("no git history in ${SOURCE_DIR}: nothing to compare")
  return()
endif()
find_program(GIT git REQUIRED)
function(git out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${GIT} -C "${SOURCE_DIR}" ${ARGN}
    OUTPUT_VARIABLE output RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(${out} "${output}" PARENT_SCOPE)
  set(${out}_status "${status}" PARENT_SCOPE)
endfunction()

git(split rev-parse -q --verify "${split_hash}^{commit}")
git(split_parent rev-parse -q --verify "${split_hash}^1")
if(NOT split_status EQUAL 0 OR NOT split_parent_status EQUAL 0)
  git(shallow rev-parse --is-shallow-repository)
  if(shallow STREQUAL "true")
    message("no git history of the split commit ${split_hash} in the shallow clone ${SOURCE_DIR}: nothing to compare")
    return()
  endif()
  message(FATAL_ERROR "the history has no split commit ${split_hash} (with a parent)")
endif()

vesperon_package_version_of(version "${SOURCE_DIR}" "${BASE_VERSION}" "${split}")
if(NOT version STREQUAL SPLIT_VERSION)
  message(FATAL_ERROR "the split commit ${split_hash} has the version ${version}, not ${SPLIT_VERSION}")
endif()

# The split itself: the voices package first built there on the main line.
set(voices_package "set(CPACK_DEBIAN_VOICES_PACKAGE_NAME vesperon-voices)")
git(split_cmake show "${split}:CMakeLists.txt")
git(parent_cmake show "${split_parent}:CMakeLists.txt")
string(FIND "${split_cmake}" "${voices_package}" in_split)
string(FIND "${parent_cmake}" "${voices_package}" in_parent)
if(in_split EQUAL -1)
  message(FATAL_ERROR "the split commit ${split_hash} builds no vesperon-voices package")
endif()
if(NOT in_parent EQUAL -1)
  message(FATAL_ERROR "the first parent of ${split_hash} builds vesperon-voices already: the split is earlier")
endif()

git(head_is_later merge-base --is-ancestor "${split}" HEAD)
if(NOT head_is_later_status EQUAL 0)
  message(FATAL_ERROR "HEAD does not descend from the split commit ${split_hash}")
endif()

# Every commit that does not descend from the split: its time sorts below the split's.
git(descendants rev-list --ancestry-path "${split}..HEAD")
string(REPLACE "\n" ";" descendants "${descendants}")
git(commits log --format=%H:%cd --date=format-local:%Y%m%d%H%M%S HEAD)
string(REPLACE "\n" ";" commits "${commits}")
set(faults "")
set(checked 0)
foreach(entry IN LISTS commits)
  string(REPLACE ":" ";" fields "${entry}")
  list(GET fields 0 commit)
  list(GET fields 1 stamp)
  if(commit STREQUAL split OR commit IN_LIST descendants)
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  if(NOT stamp STRLESS split_stamp)
    string(APPEND faults "\n  ${commit} (${stamp})")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "commits without the split whose versions do not sort below ${SPLIT_VERSION}:${faults}")
endif()
message("${checked} commits before the split, all below ${SPLIT_VERSION}")
