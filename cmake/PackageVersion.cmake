# SPDX-License-Identifier: GPL-2.0-or-later
# The package version: the program's version followed by the commit's time (UTC, to the
# second) and its short hash (20190621+20261214093000.gabc1234), so the package of every
# later commit upgrades the one before it while the program itself still reports its own
# version. The commit's time is part of the commit itself, so a shallow clone (git clone
# --depth 1) gives the same version as a full one; a count of commits would restart at 1
# there and sort below every earlier build. The environment variable
# VESPERON_PACKAGE_VERSION overrides it (the package check builds a second package that
# way); without git, or outside a git checkout, the program's version is used alone.
function(vesperon_package_version_of out source_dir base_version revision)
  set(version "${base_version}")
  find_program(VESPERON_GIT git)
  if(VESPERON_GIT)
    execute_process(COMMAND ${VESPERON_GIT} -C "${source_dir}" rev-parse --show-toplevel
      OUTPUT_VARIABLE top RESULT_VARIABLE top_status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # The committer's time, which moves on with every commit made on top of another.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
        ${VESPERON_GIT} -C "${source_dir}" log -1 --format=%cd --date=format-local:%Y%m%d%H%M%S "${revision}"
      OUTPUT_VARIABLE stamp RESULT_VARIABLE stamp_status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${VESPERON_GIT} -C "${source_dir}" rev-parse --short=7 "${revision}"
      OUTPUT_VARIABLE hash RESULT_VARIABLE hash_status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # Only the project's own history counts, not that of a repository it was unpacked into.
    if(top_status EQUAL 0 AND stamp_status EQUAL 0 AND hash_status EQUAL 0 AND stamp MATCHES "^[0-9]+$"
       AND hash MATCHES "^[0-9a-f]+$")
      get_filename_component(top "${top}" REALPATH)
      get_filename_component(source_real "${source_dir}" REALPATH)
      if(top STREQUAL source_real)
        set(version "${base_version}+${stamp}.g${hash}")
      endif()
    endif()
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(vesperon_package_version out source_dir base_version)
  if(DEFINED ENV{VESPERON_PACKAGE_VERSION} AND NOT "$ENV{VESPERON_PACKAGE_VERSION}" STREQUAL "")
    set(${out} "$ENV{VESPERON_PACKAGE_VERSION}" PARENT_SCOPE)
    return()
  endif()
  vesperon_package_version_of(version "${source_dir}" "${base_version}" HEAD)
  if(version STREQUAL base_version)
    message(STATUS "No git history of ${source_dir}: the package version is ${base_version} alone")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
