# Install rules and the Debian package: the program goes to games/ under the prefix, as Debian
# places games, its manual page to section 6, the copyright and changelog to the package's doc
# directory. Also registers the tests of both, and of klavo.sh's build for a player.
include(GNUInstallDirs)

set(KLAVO_INSTALL_GAMESDIR games CACHE STRING
    "Where the program is installed, relative to the prefix (games, or bin where games/ is not on PATH)")

install(TARGETS klavo RUNTIME DESTINATION ${KLAVO_INSTALL_GAMESDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/klavo.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The copyright and the changelog (in Debian's form) beside it, as every Debian package has them.
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${PROJECT_SOURCE_DIR}/doc/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klavo)
# The Maintainer field; doc/changelog's entries are signed with the same.
set(CPACK_PACKAGE_CONTACT "KLAVOR-STADIA maintainers <maintainers@klavor-stadia.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-minute typing game for an 80 x 25 terminal")
# One line of the control file each; Debian keeps them within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "KLAVOR-STADIA 1.40: after a start signal of three lamps the player\n\
copies lines of random English words and digit strings for one minute.\n\
Large digits show the time and the score, a bar chart the speed.\n\
Every player's statistics are kept in the current directory, and all\n\
players are ranked after the last game.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries the binary was linked with, as dpkg finds them: terminfo's libtinfo and the C and C++
# runtimes; nothing of the build or test tools.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The package's files as Debian ships them, the plain install keeping them as they are: the
# program stripped as dh_strip strips it (the .comment and .note sections too), the manual page
# and the changelog compressed.
set(klavo_debian_files ${PROJECT_BINARY_DIR}/debian-files.cmake)
file(CONFIGURE OUTPUT ${klavo_debian_files} @ONLY CONTENT [[
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/klavo")
foreach(program IN LISTS programs)
  execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE texts "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/klavo.6"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/changelog")
foreach(text IN LISTS texts)
  execute_process(COMMAND gzip -9nf "${text}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]])
set(CPACK_PRE_BUILD_SCRIPTS ${klavo_debian_files})

include(CPack)

# Tests of the manual page, of both installs and of klavo.sh's build. The tools they run are in
# tools/ensure-packages; a missing one fails its test rather than skipping it.
if(BUILD_TESTING)
  set(klavo_manpage ${PROJECT_SOURCE_DIR}/doc/klavo.6)
  add_test(NAME ManPage.MandocLint COMMAND mandoc -T lint -W style ${klavo_manpage})
  # groff reports its warnings but still exits 0.
  add_test(NAME ManPage.GroffWarnings COMMAND groff -man -ww -z ${klavo_manpage})
  set_tests_properties(ManPage.GroffWarnings PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  set_tests_properties(ManPage.MandocLint ManPage.GroffWarnings PROPERTIES LABELS unit)
  foreach(kind install deb)
    add_test(NAME Package.E2E.${kind}
             COMMAND sh ${PROJECT_SOURCE_DIR}/tools/package-e2e-test ${kind} ${PROJECT_BINARY_DIR})
  endforeach()
  # Both install through the build tree, which notes what it installed in install_manifest.txt.
  set_tests_properties(Package.E2E.install Package.E2E.deb PROPERTIES
                       TIMEOUT 120 RESOURCE_LOCK klavo_install_manifest LABELS e2e)
  # ./klavo.sh play for a player in a checkout that root built: a build of the player's own.
  add_test(NAME Checkout.E2E.builtByAnother
           COMMAND sh ${PROJECT_SOURCE_DIR}/tools/checkout-e2e-test ${PROJECT_SOURCE_DIR})
  set_tests_properties(Checkout.E2E.builtByAnother PROPERTIES TIMEOUT 600 LABELS e2e)
endif()
