# CPack makes the Debian package from the install rules (dist/). Its dependencies are worked out by
# dpkg-shlibdeps from the libraries the program links, which also carry the Qt plugins it loads.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varelta)
set(CPACK_PACKAGE_VENDOR "Varelta")
set(CPACK_PACKAGE_CONTACT "Varelta developers <varelta@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touch-screen audio player for a catalogue of recorded readings")
set(CPACK_PACKAGE_DESCRIPTION
    "Browse the catalogue of sermons, letters and sayings, download a recording once and play it with\n\
its position remembered, and build playlists from them.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY varelta)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt draws no text without a font; fontconfig's own dependency leaves the choice open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
