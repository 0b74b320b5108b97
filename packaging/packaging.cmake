# The Debian package: the program on the PATH, its menu entry, icons in the freedesktop sizes
# (drawn at build time by the trainer itself on the headless back-end), AppStream metadata, the
# manual page, the copyright file and the changelog, installed under /usr and packed by CPack's
# DEB generator, which works the dependencies out from the binary with dpkg-shlibdeps.
#
#   cmake --build BUILD --target package   ->   BUILD/logic-trainer_VERSION_ARCH.deb
if(NOT TARGET logic-trainer)
  return()
endif()
include(GNUInstallDirs)

# The names that tie the package to its makers: set them to an address and a domain the makers
# control before the package is handed out further than a school's own machines.
set(TRAINER_MAINTAINER "Logic trainer maintainers <logic-trainer@example.org>"
    CACHE STRING "Maintainer of the Debian package: name <mail address>")
set(TRAINER_HOMEPAGE "https://logic-trainer.example.org/"
    CACHE STRING "Home page of the program (AppStream metadata, package)")
set(TRAINER_SCREENSHOT_URL "${TRAINER_HOMEPAGE}screenshot-exercise.png"
    CACHE STRING "Address of the screenshot shown by software centres (docs/screenshot-exercise.png)")
set(TRAINER_APP_ID "org.example.logic_trainer"
    CACHE STRING "Reverse-domain identifier: the names of the desktop entry and AppStream data")

set(packaging_source ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_build ${CMAKE_BINARY_DIR}/packaging)

# --- The release: the changelog's latest entry must be the project version ---------------------
# Its date is the release date of the AppStream metadata and the manual page.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging_source}/changelog)
file(STRINGS ${packaging_source}/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
string(REGEX MATCH "^logic-trainer \\(([^)]+)\\)" _ "${changelog_head}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the latest entry is for ${CMAKE_MATCH_1}, the project "
                      "version is ${PROJECT_VERSION}; add an entry for the new version")
endif()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    list(FIND months ${CMAKE_MATCH_2} month)
    break()
  endif()
endforeach()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_length)
if(day_length EQUAL 1)
  set(day "0${day}")
endif()
if(month LESS 10)
  set(month "0${month}")
endif()
set(TRAINER_RELEASE_DATE "${year}-${month}-${day}")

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
# Debian wants the manual page and the changelog compressed at the highest level, with no time
# stamp in the gzip header, so that the same sources give the same package.
foreach(pair "logic-trainer.1;${packaging_build}/logic-trainer.1"
             "changelog;${packaging_source}/changelog")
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
install(TARGETS logic-trainer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
install(FILES ${packaging_source}/copyright ${packaging_build}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/logic-trainer)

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
