# What `cmake --install` puts where, and the packages CPack makes of it
# (scripts/package.sh): on Linux the program in bin/, the progress window
# library in lib/kovra/ (the program looks there, relative to itself) and the
# documents in share/doc/kovra/; on Windows everything in one folder, the
# library beside the program, for a zip that runs wherever it is unpacked.
# Installing (and so CPack) takes what is built and does not build the
# tests and benchmarks first: the packages hold only the program and the
# library, which scripts/package.sh builds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS kovra RUNTIME DESTINATION ${KOVRA_INSTALL_BINDIR})
if(KOVRA_HAVE_PROGRESS_LIBRARY AND WIN32)
  # The DLL alone: nothing links to it, so its import library stays behind.
  install(PROGRAMS $<TARGET_FILE:qvspbar> DESTINATION ${KOVRA_INSTALL_LIBRARYDIR})
elseif(KOVRA_HAVE_PROGRESS_LIBRARY)
  install(TARGETS qvspbar LIBRARY DESTINATION ${KOVRA_INSTALL_LIBRARYDIR})
endif()
install(FILES README.md DESTINATION ${KOVRA_INSTALL_DOCDIR})
install(DIRECTORY docs DESTINATION ${KOVRA_INSTALL_DOCDIR})
install(DIRECTORY examples DESTINATION ${KOVRA_INSTALL_DOCDIR} USE_SOURCE_PERMISSIONS)

set(CPACK_PACKAGE_NAME kovra)
set(CPACK_PACKAGE_VENDOR "Kovra")
set(CPACK_PACKAGE_CONTACT "Kovra developers <maintainers@kovra.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Modifies the packed file systems of PC football games")
set(CPACK_PACKAGE_DESCRIPTION
    "Adds, replaces, deletes and extracts files inside the BIG archives of PC football games, keeps their FAT and .bh indexes consistent, compresses with RefPack and runs mod scripts.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kovra-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The program's own libraries. The window's toolkit is only recommended:
  # without it the program runs with the log alone.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1, libstdc++6 (>= 12), zlib1g, libpugixml1v5")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgtk-3-0")
endif()
include(CPack)
