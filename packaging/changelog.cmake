# sequence_report_read_changelog CHANGELOG: reads its latest entry, with
# CMake alone, so that a plain build needs no Debian tool, into
# SEQUENCE_REPORT_CHANGELOG_VERSION, the upstream version (such as 1.2~rc1),
# SEQUENCE_REPORT_CHANGELOG_DEBIAN_VERSION, the version as the first line
# gives it (the same, unless a distribution packages the release: 1.2~rc1-1),
# SEQUENCE_REPORT_CHANGELOG_NUMBERS, the numbers that lead the upstream
# version (1.2), SEQUENCE_REPORT_CHANGELOG_EPOCH, its trailer's date in
# seconds since 1970-01-01 00:00:00 UTC, and SEQUENCE_REPORT_CHANGELOG_DAY,
# that date's UTC day (YYYY-MM-DD). The project's own debian/ is a native
# package, whose version is the upstream one; where debian/source/format
# names another format, as a distribution that packages the release has it,
# the version may carry an epoch (1:) and a Debian revision (-1); and a
# binary-only entry, a binNMU's, adds +bN. The upstream version holds none
# of them. This is the one reading of the changelog: configure passes it on to
# the targets, and a script asks for one of a file's with
# cmake -DCHANGELOG=FILE -DFIELD=VERSION (or DEBIAN_VERSION, NUMBERS, EPOCH, DAY) -P changelog.cmake
# The versions test checks it against dpkg-parsechangelog's.

function(sequence_report_read_changelog changelog)
  # Read whole rather than by file(STRINGS), which would quote each ";".
  file(READ "${changelog}" text)
  string(REGEX MATCH "^[^\n]*" heading "${text}")
  if(NOT heading MATCHES "^sequence-report \\(([^()]*)\\) ")
    message(FATAL_ERROR "${changelog}: the latest entry's first line, '${heading}', "
      "does not begin with the name and a version in brackets, as in "
      "'sequence-report (1.1) unstable; urgency=medium'")
  endif()
  set(version "${CMAKE_MATCH_1}")
  set(debian_version "${version}")
  get_filename_component(debian "${changelog}" DIRECTORY)
  set(format "3.0 (native)")
  if(EXISTS "${debian}/source/format")
    file(STRINGS "${debian}/source/format" format LIMIT_COUNT 1)
  endif()
  # A binNMU's entry, binary-only, adds +bN to the version it rebuilds.
  if(heading MATCHES "[;,] *binary-only=yes")
    string(REGEX REPLACE "\\+b[0-9]+$" "" version "${version}")
  endif()
  if(NOT format STREQUAL "3.0 (native)")
    # A distribution's entry: the upstream version is what its epoch and
    # revision leave.
    string(REGEX REPLACE "^[0-9]+:" "" version "${version}")
    string(REGEX REPLACE "-[0-9A-Za-z.+~]+$" "" version "${version}")
  endif()
  # What a tag, a file name and Debian all carry, and what sorts right: a
  # hyphen would make Debian read a revision, and "1.2-rc1" sort after 1.2.
  if(NOT version MATCHES "^[0-9][0-9A-Za-z]*([.+~][0-9A-Za-z]+)*$" OR version MATCHES "\\.lock$")
    # Only a tag that the tag line made is named, to be deleted.
    string(REPLACE "~" "_" tag "v${version}")
    set(tagged "")
    find_program(SEQUENCE_REPORT_GIT git)
    if(SEQUENCE_REPORT_GIT)
      execute_process(COMMAND "${SEQUENCE_REPORT_GIT}" -C "${debian}" rev-parse --verify --quiet "refs/tags/${tag}"
        RESULT_VARIABLE no_tag OUTPUT_QUIET ERROR_QUIET)
      if(no_tag EQUAL 0)
        set(tagged " The tag line made a tag of it, ${tag}, which is no release: "
          "delete it (git tag -d ${tag}), unless you pushed it already "
          "(git ls-remote origin refs/tags/${tag} prints it if origin holds it).")
      endif()
    endif()
    message(FATAL_ERROR "${changelog}: the latest entry's first line, '${heading}', "
      "names a version, ${version}, that cannot be released. A version begins "
      "with a digit and holds letters, digits and single separators between "
      "them (a dot, a plus sign or a tilde), such as 1.2, 1.2.1 or 1.2+ds; a "
      "release candidate of 1.2 is 1.2~rc1, which sorts before 1.2 (not "
      "1.2-rc1, whose hyphen Debian reads as a revision that sorts after it). "
      "Take the entry out (git checkout debian/changelog, or, once committed, "
      "git revert the commit) and add it again with a version that can be "
      "released, as 'Add the entry' in README.md says.${tagged}")
  endif()
  set(SEQUENCE_REPORT_CHANGELOG_VERSION "${version}" PARENT_SCOPE)
  set(SEQUENCE_REPORT_CHANGELOG_DEBIAN_VERSION "${debian_version}" PARENT_SCOPE)
  # CMake's own version is numbers alone, up to four: those that lead.
  string(REGEX MATCH "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?" numbers "${version}")
  set(SEQUENCE_REPORT_CHANGELOG_NUMBERS "${numbers}" PARENT_SCOPE)

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  string(REGEX MATCH "\n -- [^\n]*" trailer "${text}")
  string(REGEX REPLACE "^\n" "" trailer "${trailer}")
  if(NOT trailer MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${changelog}: the latest entry's trailer, '${trailer}', "
      "does not end in a date as date -R prints it")
  endif()
  set(day ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} month)
  set(year ${CMAKE_MATCH_3})
  math(EXPR seconds "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: the latest entry's trailer names no month: '${trailer}'")
  endif()
  # Days since 1970-01-01 of a day in the proleptic Gregorian calendar, counted
  # in years that start on 1 March, so that a leap day ends its year.
  math(EXPR month "${month} + 1")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR days "${era} * 146097 + ${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year} - 719468")
  math(EXPR epoch "${days} * 86400 + ${seconds} - ${offset}")
  # string(TIMESTAMP) turns seconds into a day when SOURCE_DATE_EPOCH gives them.
  # The caller's value is put back as it was, set or not.
  set(caller_has_epoch OFF)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(caller_has_epoch ON)
    set(caller_epoch "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP day "%Y-%m-%d" UTC)
  if(caller_has_epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${caller_epoch}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(SEQUENCE_REPORT_CHANGELOG_EPOCH ${epoch} PARENT_SCOPE)
  set(SEQUENCE_REPORT_CHANGELOG_DAY ${day} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  sequence_report_read_changelog("${CHANGELOG}")
  # On standard output, where message() would write on standard error.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${SEQUENCE_REPORT_CHANGELOG_${FIELD}}")
endif()
