# What is installed and packaged: on Linux the program, its manual page, the copyright file and
# the changelog, as a Debian package; on Windows koridok.exe with README.txt and LICENSE.txt, as a
# zip. Both are built the same byte for byte from the same commit: every time stamp in them is
# the commit's (SOURCE_DATE_EPOCH), and compressed files carry no name or time.

# The release date stands beside the version in CHANGELOG.md; the two must agree with project().
file(STRINGS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" changelog_lines ENCODING UTF-8)
set(KORIDOK_DATE "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([^ ]+) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
      message(FATAL_ERROR "CHANGELOG.md begins with ${CMAKE_MATCH_1}, project() says ${PROJECT_VERSION}")
    endif()
    set(KORIDOK_DATE "${CMAKE_MATCH_2}")
    break()
  endif()
endforeach()
if(NOT KORIDOK_DATE)
  message(FATAL_ERROR "CHANGELOG.md has no release line such as '## ${PROJECT_VERSION} - 2026-01-31'")
endif()

# Seconds since 1970 and the RFC 5322 form of an ISO date (YYYY-MM-DD), midnight UTC, so that
# no tool outside CMake is needed.
function(koridok_date iso out_epoch out_rfc5322)
  string(REPLACE "-" ";" ymd "${iso}")
  list(GET ymd 0 y)
  list(GET ymd 1 mm)
  list(GET ymd 2 dd)
  math(EXPR m "${mm} + 0")
  math(EXPR d "${dd} + 0")
  math(EXPR month_index "${m} - 1")
  set(months "Jan;Feb;Mar;Apr;May;Jun;Jul;Aug;Sep;Oct;Nov;Dec")
  list(GET months ${month_index} month)
  # Days from the civil date, counting the year from March so that a leap day falls last.
  set(year ${y})
  if(m LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR days
       "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + (153 * ${m} + 2) / 5 + ${d} - 1 - 719468")
  math(EXPR weekday_index "(${days} + 4) % 7")  # 1 January 1970 was a Thursday
  set(weekdays "Sun;Mon;Tue;Wed;Thu;Fri;Sat")
  list(GET weekdays ${weekday_index} weekday)
  math(EXPR epoch "${days} * 86400")
  set(${out_epoch} ${epoch} PARENT_SCOPE)
  set(${out_rfc5322} "${weekday}, ${dd} ${month} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

set(CPACK_PACKAGE_NAME koridok)
set(CPACK_PACKAGE_VENDOR "the koridok developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "finds the racer with the most laps under 90 in result files")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

# Time stamps come from the commit, or from the release date outside a git checkout.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                  OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR NOT source_date_epoch)
    koridok_date("${KORIDOK_DATE}" source_date_epoch unused)
  endif()
  set(package_environment "set(ENV{SOURCE_DATE_EPOCH} ${source_date_epoch})\n")
endif()
file(WRITE "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake" "${package_environment}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  install(TARGETS koridok RUNTIME DESTINATION .)
  # Text files with CR LF line ends, as Windows editors expect. The Hungarian read-me is UTF-8 and
  # starts with a byte-order mark: Notepad on Windows 10 before version 1903 reads a file without
  # one in the ANSI code page, which has no ő or ű in Western Europe, while every Notepad of
  # Windows 10 and 11 reads UTF-8 by its mark.
  foreach(pair "README.md;README.txt" "LICENSE;LICENSE.txt" "windows/OLVASSEL.txt;OLVASSEL.txt")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ "${PROJECT_SOURCE_DIR}/${from}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${PROJECT_BINARY_DIR}/${to}" "${text}")
    install(FILES "${PROJECT_BINARY_DIR}/${to}" DESTINATION .)
  endforeach()
  # The example result files, to try the program on in a folder of their own, with CR LF line ends
  # too, so that every Notepad shows their lines.
  file(GLOB examples RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/examples/*.txt")
  foreach(example IN LISTS examples)
    file(READ "${PROJECT_SOURCE_DIR}/${example}" text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${PROJECT_BINARY_DIR}/${example}" "${text}")
    install(FILES "${PROJECT_BINARY_DIR}/${example}" DESTINATION examples)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "koridok-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS koridok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, with the version and date of this release.
configure_file(koridok.1.in koridok.1 @ONLY)

# The Hungarian manual page, made by po4a from the English one and its translation in po/hu.po.
# po4a writes it only when the translation is complete, so that an English change cannot ship
# without its Hungarian: the package builds stop then, other builds go without it.
option(KORIDOK_MANUAL_HU "Require the Hungarian manual page (po4a, apt-get install po4a)" OFF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             koridok.1.in po/hu.po po/po4a.cfg)
find_program(PO4A po4a)
set(manual_hu "")
if(PO4A)
  file(REMOVE "${PROJECT_BINARY_DIR}/koridok.hu.1.in")
  execute_process(COMMAND ${PO4A} --no-update --srcdir "${PROJECT_SOURCE_DIR}"
                          --destdir "${PROJECT_BINARY_DIR}" po/po4a.cfg
                  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                  OUTPUT_VARIABLE po4a_said ERROR_VARIABLE po4a_said)
  if(EXISTS "${PROJECT_BINARY_DIR}/koridok.hu.1.in")
    configure_file("${PROJECT_BINARY_DIR}/koridok.hu.1.in" koridok.hu.1 @ONLY)
    set(manual_hu koridok.hu.1)
  else()
    set(po4a_problem "the translation in po/hu.po is not complete: ${po4a_said}Update it with "
                     "'po4a --no-translations po/po4a.cfg' and translate what is new or fuzzy")
  endif()
else()
  set(po4a_problem "po4a is not installed (apt-get install po4a)")
endif()
if(NOT manual_hu AND KORIDOK_MANUAL_HU)
  message(FATAL_ERROR "No Hungarian manual page: ${po4a_problem}")
elseif(NOT manual_hu)
  message(STATUS "The Hungarian manual page is left out: ${po4a_problem}")
endif()

# The Debian changelog, made from CHANGELOG.md. Each release must be dated after the one before it,
# and several may share a day: a release is dated a minute past midnight of its day for each
# release of that day before it, and the newest at the time of its commit when that falls on its
# day.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${source_date_epoch}")
string(TIMESTAMP commit_day "%Y-%m-%d" UTC)
string(TIMESTAMP commit_time "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(release_days "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([^ ]+) - ([0-9-]+)$")
    list(APPEND release_days "${CMAKE_MATCH_2}")
  endif()
endforeach()
set(debian_changelog "")
set(entry "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([^ ]+) - ([0-9-]+)$")
    if(entry)
      string(APPEND debian_changelog "${entry}\n\n${trailer}\n\n")
    endif()
    set(version "${CMAKE_MATCH_1}")
    set(day "${CMAKE_MATCH_2}")
    # What is left in the list after this release are the ones before it.
    list(REMOVE_AT release_days 0)
    set(before 0)
    foreach(other IN LISTS release_days)
      if(other STREQUAL day)
        math(EXPR before "${before} + 1")
      endif()
    endforeach()
    koridok_date("${day}" unused date)
    math(EXPR hours "${before} / 60")
    math(EXPR minutes "${before} % 60")
    string(REGEX REPLACE "^([0-9])$" "0\\1" hours "${hours}")
    string(REGEX REPLACE "^([0-9])$" "0\\1" minutes "${minutes}")
    string(REPLACE "00:00:00" "${hours}:${minutes}:00" date "${date}")
    if(NOT entry AND day STREQUAL commit_day)
      set(date "${commit_time}")
    endif()
    set(entry "koridok (${version}) unstable; urgency=medium\n")
    set(trailer " -- the koridok developers <dev@koridok.invalid>  ${date}")
  elseif(entry AND line MATCHES "^- (.*)$")
    string(APPEND entry "\n  * ${CMAKE_MATCH_1}")
  elseif(entry AND line MATCHES "^  (.*)$")
    string(APPEND entry "\n    ${CMAKE_MATCH_1}")
  endif()
endforeach()
string(APPEND debian_changelog "${entry}\n\n${trailer}\n")
file(WRITE "${PROJECT_BINARY_DIR}/changelog" "${debian_changelog}")

configure_file(cmake/copyright.in copyright @ONLY)

# gzip -9n: the smallest file, with no name or time stamp in it.
find_program(GZIP gzip REQUIRED)
set(compressed "")
foreach(file koridok.1 ${manual_hu} changelog)
  list(APPEND compressed ${file}.gz)
  add_custom_command(OUTPUT ${file}.gz
                     COMMAND ${GZIP} -9n -c ${file} > ${file}.gz
                     DEPENDS "${PROJECT_BINARY_DIR}/${file}"
                     WORKING_DIRECTORY "${PROJECT_BINARY_DIR}" VERBATIM)
endforeach()
add_custom_target(koridok_docs ALL DEPENDS ${compressed})
install(FILES "${PROJECT_BINARY_DIR}/koridok.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(manual_hu)
  install(FILES "${PROJECT_BINARY_DIR}/koridok.hu.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/hu/man1
          RENAME koridok.1.gz)
endif()
install(FILES "${PROJECT_BINARY_DIR}/copyright" "${PROJECT_BINARY_DIR}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The example result files, to try the program on; the manual pages show their session.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples FILES_MATCHING
        PATTERN "*.txt")

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the koridok developers <dev@koridok.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION
    "koridok asks for the names of result files, each a table of lap times
with one line per racer, and for every file prints the position of the
racer with the most laps under 90, or a line saying that no racer had one.
Files it cannot read are reported and skipped. The dialogue is in
Hungarian; a batch of names can also come from a pipe.")
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps cannot read the target's libraries on this host, so the dependencies are stated:
  # the packages of what the binary links (readelf -d: libstdc++.so.6, libgcc_s.so.1, libc.so.6 and
  # its loader), at the versions that bring the newest symbols it takes from each (GLIBCXX_3.4.21,
  # GCC_3.0 or GCC_3.5, GLIBC_2.34). The binary for amd64 links the same and needs the same of the
  # C and C++ runtimes, and there dpkg-shlibdeps finds these versions; CI compares the two.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "armv7l")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "s390x")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE s390x)
  else()
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  # On 32-bit ARM, libgcc_s brings the EABI's unwinding with the symbols of version GCC_3.5.
  set(libgcc_version 3.0)
  if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "armhf")
    set(libgcc_version 3.5)
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libgcc-s1 (>= ${libgcc_version}), libstdc++6 (>= 5.2)")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends filled in from what the binary links
endif()
include(CPack)
