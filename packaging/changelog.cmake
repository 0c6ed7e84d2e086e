# Reads the latest entry of packaging/changelog, as configure starts, into
# SEQUENCE_REPORT_CHANGELOG_VERSION, from its first line, and
# SEQUENCE_REPORT_CHANGELOG_DAY, the UTC day (YYYY-MM-DD) of its trailer's
# date. Only these two lines are read here, with CMake alone, so that a plain
# build needs no Debian tool; dpkg-parsechangelog reads the whole file where
# it is packaged (latest-entry.sh), and the versions test checks that both
# readings agree. Any change to the changelog configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/changelog")

function(sequence_report_read_changelog changelog)
  file(STRINGS "${changelog}" heading LIMIT_COUNT 1)
  if(NOT heading MATCHES "^sequence-report \\(([0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?)\\) ")
    message(FATAL_ERROR "${changelog}: the latest entry's first line, '${heading}', "
      "does not name a version of up to four numbers, as in "
      "'sequence-report (1.1) unstable; urgency=medium'")
  endif()
  set(SEQUENCE_REPORT_CHANGELOG_VERSION "${CMAKE_MATCH_1}" PARENT_SCOPE)

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  file(STRINGS "${changelog}" trailer REGEX "^ -- " LIMIT_COUNT 1)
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
  set(SEQUENCE_REPORT_CHANGELOG_DAY ${day} PARENT_SCOPE)
endfunction()

sequence_report_read_changelog("${CMAKE_CURRENT_LIST_DIR}/changelog")
