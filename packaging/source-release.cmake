# Lays out what the source release, NAME-VERSION.tar.gz, holds: the files that
# git tracks, as they stand in the work tree, under NAME-VERSION/, each with
# mode 644, or 755 where git records a run bit. finish-packages.cmake then
# packs that tree.
set(src "${CPACK_SEQUENCE_REPORT_SOURCE_DIR}")
set(name "${CPACK_PACKAGE_FILE_NAME}")
set(stage "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/source-release")

# git_output(VAR ARGS...): VAR is what `git ARGS...` prints in the sources.
function(git_output var)
  execute_process(COMMAND git -C "${src}" ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "package_source: a source release is made from a git "
      "checkout, and `git ${ARGN}` failed in ${src}: ${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

git_output(listing -c core.quotePath=off ls-files --stage)
file(REMOVE_RECURSE "${stage}")
string(REGEX MATCHALL "[^\n]+" entries "${listing}")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(100644|100755) [0-9a-f]+ 0\t([^\"\\;]+)$")
    message(FATAL_ERROR "package_source: cannot pack '${entry}': only plain "
      "files with plain names go into a source release")
  endif()
  set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(CMAKE_MATCH_1 STREQUAL "100755")
    list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  get_filename_component(dir "${name}/${CMAKE_MATCH_2}" DIRECTORY)
  file(COPY "${src}/${CMAKE_MATCH_2}" DESTINATION "${stage}/${dir}" FILE_PERMISSIONS ${mode})
endforeach()

# The work tree's last commit dates the release where SOURCE_DATE_EPOCH does
# not.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  git_output(date log -1 --format=%ct)
  set(ENV{SOURCE_DATE_EPOCH} "${date}")
endif()
set(CPACK_SEQUENCE_REPORT_SOURCE_TREE "${stage}")
set(CPACK_INSTALLED_DIRECTORIES "${stage}/${name};/")
