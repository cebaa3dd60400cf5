# Included by the suites whose tests are case files (golden transcripts, link
# sessions, zuvsim's own tests) or the rows of a table of cases (the fault
# matrix, the one-shot commands).

# zuv_add_case_tests(OUT PREFIX DIR
#                    CASES GLOB... [RECURSE] [STRIP SUFFIX] [EXCLUDE NAME...]
#                    COMMAND ARG...)
# One test per file that a GLOB (relative to DIR, e.g. common/*.in) finds; a
# case added later is a test at the next build. Its name is PREFIX.PATH: the
# file's path below DIR without its extension and SUFFIX, / written as . (so
# link/common/baud_changes.in in DIR link is link.common.baud_changes). An
# EXCLUDE names a PATH left out. The test runs COMMAND with @CASE@ replaced by
# the file's full path. OUT is set to the names of the tests made, for
# set_tests_properties.
function(zuv_add_case_tests out prefix dir)
  cmake_parse_arguments(PARSE_ARGV 3 arg "RECURSE" "STRIP" "CASES;EXCLUDE;COMMAND")
  if(NOT arg_CASES OR NOT arg_COMMAND)
    message(FATAL_ERROR "zuv_add_case_tests(${prefix}): CASES and COMMAND are both needed")
  endif()
  set(globs "")
  foreach(glob IN LISTS arg_CASES)
    list(APPEND globs ${dir}/${glob})
  endforeach()
  if(arg_RECURSE)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${globs})
  else()
    file(GLOB files CONFIGURE_DEPENDS ${globs})
  endif()
  list(SORT files)
  set(names "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH path ${dir} ${file})
    string(REGEX REPLACE "\\.[^./]*$" "" path ${path})
    if(arg_STRIP)
      string(REGEX REPLACE "${arg_STRIP}$" "" path ${path})
    endif()
    if(path IN_LIST arg_EXCLUDE)
      continue()
    endif()
    string(REPLACE "/" "." name ${prefix}.${path})
    list(TRANSFORM arg_COMMAND REPLACE "@CASE@" ${file} OUTPUT_VARIABLE command)
    add_test(NAME ${name} COMMAND ${command})
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# zuv_add_table_tests(OUT PREFIX TABLE [ON WHERE] COMMAND ARG...)
# One test per row of a TABLE of cases, NAME | WHERE | ... (the fault matrix,
# tests/e2e/faults/cases.txt, and the one-shot commands'), or per row whose
# second column is WHERE (both: the cases the Windows build runs too); a row
# added later is a test at the next build. Its name is
# PREFIX.CASE; it runs COMMAND with @CASE@ replaced by the case's name. OUT is
# set to the names of the tests made.
function(zuv_add_table_tests out prefix table)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "ON" "COMMAND")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  set(on "[a-z0-9_]+")
  if(arg_ON)
    set(on ${arg_ON})
  endif()
  file(STRINGS ${table} rows REGEX "^[a-z0-9_]+[ \t]*\\|[ \t]*${on}[ \t]*\\|")
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^[a-z0-9_]+" case "${row}")
    list(TRANSFORM arg_COMMAND REPLACE "@CASE@" ${case} OUTPUT_VARIABLE command)
    add_test(NAME ${prefix}.${case} COMMAND ${command})
    list(APPEND names ${prefix}.${case})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
