# Packages of the programs and their manual (cpack in a build folder): a .deb for Debian, with the
# programs in /usr/bin and the manual in /usr/share/doc/tamblo; a .zip for Windows, with the .exe
# files, README.md and docs/ side by side in one folder.
install(FILES README.md DESTINATION ${TAMBLO_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${TAMBLO_DOC_DIR}/docs)

set(CPACK_PACKAGE_NAME tamblo)
set(CPACK_PACKAGE_VENDOR "Tamblo")
set(CPACK_PACKAGE_CONTACT "Tamblo developers <tamblo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line programs that prepare chip music (SN76489, AY-3-8910, SID)")
set(CPACK_PACKAGE_DESCRIPTION "Channel files, PSG files, SBF banks, VGM files and TI sound lists: the tools clean up and
reshape songs, fold them into chip registers, pack, export, import, identify, draw and
preview them.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tamblo-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # The libraries the programs load (the C++ runtime, zlib, SDL2), found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
