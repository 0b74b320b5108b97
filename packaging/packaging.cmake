# The Debian package: the program on the PATH, its menu entry, icons in the freedesktop sizes
# (drawn at build time by the trainer itself on the headless back-end), AppStream metadata, the
# manual page, and in the doc folder the copyright file, the changelog, a README and a screenshot,
# installed under /usr, with the system-wide settings file in /etc, and packed by CPack's DEB
# generator, which works the dependencies out from the binary with dpkg-shlibdeps.
# packaging/cross.cmake makes the same package for arm64 or armhf.
#
#   cmake --build BUILD --target package   ->   BUILD/logic-trainer_VERSION_ARCH.deb
#
# The packages of a release are built with Debian's build flags (tests/e2e/deb_build.sh, which
# scripts/release.sh and the package checks use); a build configured without them packs a program
# without Debian's hardening.

# The notices name the font whose glyphs the build embeds, and carry its source's notice word for
# word: a check of the unit tests compares them with the font in use and its package's own notice.
if(BUILD_TESTING)
  add_test(NAME notices_name_the_embedded_font
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/notices.sh "${TRAINER_FONT_FILE}"
                   ${CMAKE_SOURCE_DIR}/packaging/copyright)
endif()

if(NOT TARGET logic-trainer)
  return()
endif()
include(GNUInstallDirs)
# The version agrees with the changelog, and the program, its manual page and its AppStream
# releases say it.
if(BUILD_TESTING)
  add_test(NAME version_agrees_with_changelog
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/version.sh ${CMAKE_BINARY_DIR})
endif()

# The names that tie the package to its makers, each one setting. The project has no home page,
# bug tracker or hosted screenshot yet, so those are empty and left out of the package and its
# AppStream data; set one to a real address (the screenshot's: where docs/screenshot-exercise.png
# is served) and it appears. The maintainer field cannot be left out of a Debian package: until
# the makers have an address, it names one under the reserved top-level domain "invalid", which
# no mail system delivers to and which no reader takes for a real one.
#
# Build folders configured before kept the made-up example.org addresses that used to be the
# defaults; those give way to the present defaults, a value someone chose stays.
foreach(pair "TRAINER_MAINTAINER|Logic trainer maintainers <logic-trainer@example.org>"
             "TRAINER_HOMEPAGE|https://logic-trainer.example.org/"
             "TRAINER_SCREENSHOT_URL|https://logic-trainer.example.org/screenshot-exercise.png")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 old_default)
  if("$CACHE{${name}}" STREQUAL old_default)
    unset(${name} CACHE)
  endif()
endforeach()
set(TRAINER_MAINTAINER "The logic-trainer developers <no-address-yet@maintainer.invalid>"
    CACHE STRING "Maintainer of the Debian package: name <mail address>")
set(TRAINER_HOMEPAGE "" CACHE STRING "Home page of the program (package, AppStream); empty: none")
set(TRAINER_BUG_TRACKER_URL "" CACHE STRING "Where users report problems (AppStream); empty: none")
set(TRAINER_SCREENSHOT_URL "" CACHE STRING
    "Web address of docs/screenshot-exercise.png for software centres (AppStream); empty: none")
set(TRAINER_APP_ID "org.example.logic_trainer"
    CACHE STRING "Reverse-domain identifier: the names of the desktop entry and AppStream data")

set(packaging_source ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_build ${CMAKE_BINARY_DIR}/packaging)

# --- The releases, from the changelog ----------------------------------------------------------
# Every entry becomes a release of the AppStream metadata, newest first, with its items; the latest
# must be the project version, and its date is the release date of the manual page.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging_source}/changelog)
# Read whole and split into lines by hand: a semicolon in a line stands for itself, not for a
# list's separator.
file(READ ${packaging_source}/changelog changelog_text)
string(REPLACE ";" "<semicolon>" changelog_text "${changelog_text}")
string(REPLACE "\n" ";" changelog_lines "${changelog_text}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(TRAINER_METAINFO_RELEASES "")
set(release_version "")
set(release_items "")
set(item "")
macro(end_item)
  if(NOT item STREQUAL "")
    string(REPLACE "&" "&amp;" item "${item}")
    string(REPLACE "<" "&lt;" item "${item}")
    string(REPLACE ">" "&gt;" item "${item}")
    string(REPLACE "&lt;semicolon&gt;" ";" item "${item}")
    string(APPEND release_items "          <li>${item}</li>\n")
    set(item "")
  endif()
endmacro()
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^logic-trainer \\(([^)]+)\\) ")
    set(release_version ${CMAKE_MATCH_1})
    if(NOT DEFINED latest_version)
      set(latest_version ${release_version})
    endif()
  elseif(line MATCHES "^  \\* (.*)$")
    end_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    +(.*)$")
    string(APPEND item " ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    end_item()
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    list(FIND months ${CMAKE_MATCH_2} month)
    # The day as written, with or without its leading zero ("Sun, 03 Jan" or "Sun, 3 Jan").
    string(REGEX REPLACE "^0" "" day ${day})
    math(EXPR month "${month} + 1")
    if(day LESS 10)
      set(day "0${day}")
    endif()
    if(month LESS 10)
      set(month "0${month}")
    endif()
    if(NOT DEFINED TRAINER_RELEASE_DATE)
      set(TRAINER_RELEASE_DATE "${year}-${month}-${day}")
    endif()
    string(APPEND TRAINER_METAINFO_RELEASES
           "    <release version=\"${release_version}\" date=\"${year}-${month}-${day}\">\n"
           "      <description>\n        <ul>\n${release_items}        </ul>\n"
           "      </description>\n    </release>\n")
    set(release_items "")
  endif()
endforeach()
if(NOT latest_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the latest entry is for ${latest_version}, the project "
                      "version is ${PROJECT_VERSION}; add an entry for the new version")
endif()
string(STRIP "${TRAINER_METAINFO_RELEASES}" TRAINER_METAINFO_RELEASES)

# The addresses that exist, as AppStream elements.
set(TRAINER_METAINFO_URLS "")
if(TRAINER_HOMEPAGE)
  string(APPEND TRAINER_METAINFO_URLS "  <url type=\"homepage\">${TRAINER_HOMEPAGE}</url>\n")
endif()
if(TRAINER_BUG_TRACKER_URL)
  string(APPEND TRAINER_METAINFO_URLS "  <url type=\"bugtracker\">${TRAINER_BUG_TRACKER_URL}</url>\n")
endif()
set(TRAINER_METAINFO_SCREENSHOTS "")
if(TRAINER_SCREENSHOT_URL)
  string(CONCAT TRAINER_METAINFO_SCREENSHOTS
         "  <screenshots>\n    <screenshot type=\"default\">\n"
         "      <caption>An exercise of stage 4: a tree of three elements</caption>\n"
         "      <caption xml:lang=\"ru\">Задание четвёртого этапа: дерево из трёх элементов</caption>\n"
         "      <image>${TRAINER_SCREENSHOT_URL}</image>\n    </screenshot>\n  </screenshots>\n")
endif()

# --- Files made at build time ---------------------------------------------------------------------
add_executable(draw-icon tools/draw_icon.cpp)
target_link_libraries(draw-icon PRIVATE trainer headless_backend PNG::PNG)
set(icon_sizes 16 22 24 32 48 64 128 256)
set(icon_files)
foreach(size IN LISTS icon_sizes)
  list(APPEND icon_files ${packaging_build}/icons/${size}x${size}/apps/logic-trainer.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND draw-icon ${packaging_build}/icons
  DEPENDS draw-icon
  COMMENT "Drawing the icon in ${icon_sizes} pixels")

configure_file(${packaging_source}/logic-trainer.desktop
               ${packaging_build}/${TRAINER_APP_ID}.desktop COPYONLY)
configure_file(${packaging_source}/logic-trainer.metainfo.xml.in
               ${packaging_build}/${TRAINER_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging_source}/logic-trainer.1.in ${packaging_build}/logic-trainer.1 @ONLY)
set(compressed_pairs "logic-trainer.1|${packaging_build}/logic-trainer.1"
                     "changelog|${packaging_source}/changelog")
# The class server goes into the package where the build has it and the web page it serves is
# given: TRAINER_CLASS_PAGE_FOLDER, a page folder as scripts/web.sh builds it (the package build,
# tests/e2e/deb_build.sh, builds its own), installed beside the server. Without a page the
# package leaves the server out rather than hold one that cannot serve.
set(TRAINER_CLASS_PAGE_FOLDER "" CACHE PATH
    "The web page folder the class server of the package serves; empty: no class server")
if(TARGET logic-trainer-class AND TRAINER_CLASS_PAGE_FOLDER)
  set(package_class_server ON)
  configure_file(${packaging_source}/logic-trainer-class.desktop
                 ${packaging_build}/${TRAINER_APP_ID}.class.desktop COPYONLY)
  configure_file(${packaging_source}/logic-trainer-class.1.in ${packaging_build}/logic-trainer-class.1
                 @ONLY)
  list(APPEND compressed_pairs "logic-trainer-class.1|${packaging_build}/logic-trainer-class.1")
else()
  set(package_class_server OFF)
endif()
# The package build reads it to know whether to build the page.
set(TRAINER_PACKAGE_CLASS_SERVER ${package_class_server} CACHE INTERNAL "")
# Debian wants the manual pages and the changelog compressed at the highest level, with no time
# stamp in the gzip header, so that the same sources give the same package.
foreach(pair IN LISTS compressed_pairs)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  add_custom_command(
    OUTPUT ${packaging_build}/${name}.gz
    COMMAND gzip -9nc ${source} > ${packaging_build}/${name}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  list(APPEND compressed_files ${packaging_build}/${name}.gz)
endforeach()
add_custom_target(package_files ALL DEPENDS ${icon_files} ${compressed_files})

# --- Where everything goes ---------------------------------------------------------------------
# Folders get Debian's permissions whatever the builder's umask.
set(directory_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${directory_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${directory_permissions})
install(TARGETS logic-trainer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs of the package, which the package build builds.
add_custom_target(package_programs DEPENDS logic-trainer)
# A stripped install (the package's) also drops the sections that only name the compiler, as
# Debian's own packaging tools do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/logic-trainer\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${packaging_build}/${TRAINER_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_build}/${TRAINER_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${packaging_build}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${packaging_build}/logic-trainer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The doc folder: the notices, the changelog, a teacher's README (keys, the web option) and the
# screenshot of an exercise that the README and a software centre can show.
install(FILES ${packaging_source}/copyright ${packaging_build}/changelog.gz
              ${packaging_source}/README ${CMAKE_SOURCE_DIR}/docs/screenshot-exercise.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/logic-trainer)

# The class server, its menu entry (which opens it in a terminal, where it shows its addresses and
# the QR code), its manual page and the drill's web page that it serves, in
# share/logic-trainer/page beside it, where it looks first.
if(package_class_server)
  add_dependencies(package_programs logic-trainer-class)
  install(TARGETS logic-trainer-class RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/logic-trainer-class\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  install(FILES ${packaging_build}/${TRAINER_APP_ID}.class.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${packaging_build}/logic-trainer-class.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(DIRECTORY ${TRAINER_CLASS_PAGE_FOLDER}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/logic-trainer/page)
  # Lintian takes the page's HTML and text files for documentation; they are what it serves.
  install(FILES ${packaging_source}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME logic-trainer)
endif()

# Examples for a lab: an autostart entry that starts the drill at log-in, and a kiosk account's
# session (its session entry and the script that starts the drill again whenever it ends).
install(FILES ${packaging_source}/examples/logic-trainer-autostart.desktop
              ${packaging_source}/examples/logic-trainer-kiosk.desktop
              ${packaging_source}/examples/logic-trainer-kiosk
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/logic-trainer/examples)
# The system-wide settings file, every key commented out: a configuration file of the package, so
# that an upgrade keeps what the school wrote there and only a purge removes it.
install(FILES ${packaging_source}/logic-trainer.conf DESTINATION /etc)
file(WRITE ${packaging_build}/conffiles "/etc/logic-trainer.conf\n")

# --- The package ----------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME logic-trainer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${TRAINER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRAINER_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TRAINER_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_build}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A cross build (packaging/cross.cmake) packs for the architecture it builds for.
if(TRAINER_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TRAINER_DEBIAN_ARCH})
endif()
# Every date in the package is the sources' date (see source_date_epoch.cmake), taken when the
# package is made, so that two builds of one commit give the same bytes.
set(TRAINER_SOURCE_DIR ${CMAKE_SOURCE_DIR})
configure_file(${packaging_source}/cpack_project.cmake.in ${packaging_build}/cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${packaging_build}/cpack_project.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drill for school pupils on logic elements")
set(CPACK_PACKAGE_DESCRIPTION "The pupil works through 24 exercises in four stages of six: a single OR, AND
or XOR element; the same elements with an inverted output; a chain of two
elements; a tree of three. For every element the pupil types its output
signal. Right answers are praised and wrong ones flagged with a tune; at the
end the program shows the percentage of correctly solved exercises and the
school mark it earns.

The screen texts are Russian. The program runs full-screen with its own
16-colour 640x480 screen and square-wave sound.")
include(CPack)
