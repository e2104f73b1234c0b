# SPDX-License-Identifier: GPL-2.0-or-later
# The package version: the program's version followed by the number of commits and the
# commit's short hash (20190621+42.gabc1234), so every commit's package upgrades the one
# before it while the program itself still reports its own version. The environment
# variable VESPERON_PACKAGE_VERSION overrides it (the package check builds a second package
# that way); without git, or outside a git checkout, the program's version is used alone.
function(vesperon_package_version out source_dir base_version)
  if(DEFINED ENV{VESPERON_PACKAGE_VERSION} AND NOT "$ENV{VESPERON_PACKAGE_VERSION}" STREQUAL "")
    set(${out} "$ENV{VESPERON_PACKAGE_VERSION}" PARENT_SCOPE)
    return()
  endif()
  set(version "${base_version}")
  find_program(VESPERON_GIT git)
  if(VESPERON_GIT)
    execute_process(COMMAND ${VESPERON_GIT} -C "${source_dir}" rev-parse --show-toplevel
      OUTPUT_VARIABLE top RESULT_VARIABLE top_status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${VESPERON_GIT} -C "${source_dir}" rev-list --count HEAD
      OUTPUT_VARIABLE count RESULT_VARIABLE count_status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${VESPERON_GIT} -C "${source_dir}" rev-parse --short=7 HEAD
      OUTPUT_VARIABLE hash RESULT_VARIABLE hash_status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # Only the project's own history counts, not that of a repository it was unpacked into.
    if(top_status EQUAL 0 AND count_status EQUAL 0 AND hash_status EQUAL 0 AND count MATCHES "^[0-9]+$"
       AND hash MATCHES "^[0-9a-f]+$")
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source_dir}" source_real)
      if(top STREQUAL source_real)
        set(version "${base_version}+${count}.g${hash}")
      endif()
    endif()
  endif()
  if(version STREQUAL base_version)
    message(STATUS "No git history of ${source_dir}: the package version is ${base_version} alone")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
