# What `cmake --install` puts where, and the Debian package cpack builds from it. An installed app
# finds its PDF text program in <prefix>/libexec/tavrofx (src/platform/documents/PdfTextProcess.cpp
# looks there, relative to the running executable), so any prefix works, with or without DESTDIR.

set (TAVRO_APP_ID "org.tavrofx.TavroFx" CACHE STRING
     "The desktop entry's, icon's and AppStream component's id")

set (TAVRO_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}")

install (TARGETS TavroFx RUNTIME DESTINATION bin)
install (TARGETS tavro-pdf-text RUNTIME DESTINATION libexec/tavrofx)

configure_file ("${TAVRO_PACKAGING_DIR}/tavrofx.metainfo.xml.in"
                "${CMAKE_CURRENT_BINARY_DIR}/${TAVRO_APP_ID}.metainfo.xml" @ONLY)
install (FILES "${CMAKE_CURRENT_BINARY_DIR}/${TAVRO_APP_ID}.metainfo.xml" DESTINATION share/metainfo)

# The desktop entry's "User Guide" action opens the installed guide by its full path, which is
# known only when installing (cmake --install --prefix, or the package's /usr): so the entry is
# written then. @TAVRO_GUIDE_PATH@ waits in the configured copy for that moment.
set (TAVRO_GUIDE_PATH "@TAVRO_GUIDE_PATH@")
configure_file ("${TAVRO_PACKAGING_DIR}/tavrofx.desktop.in" "${CMAKE_CURRENT_BINARY_DIR}/${TAVRO_APP_ID}.desktop.in" @ONLY)
install (CODE "
    set (TAVRO_GUIDE_PATH \"\${CMAKE_INSTALL_PREFIX}/share/doc/tavrofx/user-guide.html\")
    configure_file (\"${CMAKE_CURRENT_BINARY_DIR}/${TAVRO_APP_ID}.desktop.in\"
                    \"${CMAKE_CURRENT_BINARY_DIR}/installed/${TAVRO_APP_ID}.desktop\" @ONLY)")
install (FILES "${CMAKE_CURRENT_BINARY_DIR}/installed/${TAVRO_APP_ID}.desktop" DESTINATION share/applications)

# The icon: the drawing, and the sizes tools/render_icons.sh renders from it.
install (FILES "${TAVRO_PACKAGING_DIR}/icons/tavrofx.svg"
         DESTINATION share/icons/hicolor/scalable/apps RENAME "${TAVRO_APP_ID}.svg")
foreach (size 16 22 24 32 48 64 128 256 512)
    install (FILES "${TAVRO_PACKAGING_DIR}/icons/${size}/tavrofx.png"
             DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME "${TAVRO_APP_ID}.png")
endforeach()

# What Debian asks of every package's documentation folder.
set (TAVRO_DOC_DIR "share/doc/tavrofx")
install (FILES "${TAVRO_PACKAGING_DIR}/copyright" DESTINATION "${TAVRO_DOC_DIR}")
set (TAVRO_CHANGELOG "${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz")
configure_file ("${TAVRO_PACKAGING_DIR}/changelog.Debian.in" "${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian" @ONLY)
add_custom_command (OUTPUT "${TAVRO_CHANGELOG}"
                    COMMAND sh -c "gzip -9nc '${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian' > '${TAVRO_CHANGELOG}'"
                    DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian" VERBATIM)
add_custom_target (tavro_changelog DEPENDS "${TAVRO_CHANGELOG}")
install (FILES "${TAVRO_CHANGELOG}" DESTINATION "${TAVRO_DOC_DIR}")
# The user guide with its pictures, beside it as in the source's docs/ (the man page, the desktop
# entry's action and `TavroFx --help` name it there). Its links stay inside this folder. The
# Markdown is the source; the HTML page is made from it at build time, for a browser.
install (FILES "${TAVRO_PACKAGING_DIR}/../docs/user-guide.md" DESTINATION "${TAVRO_DOC_DIR}")
install (DIRECTORY "${TAVRO_PACKAGING_DIR}/../docs/images" DESTINATION "${TAVRO_DOC_DIR}"
         FILES_MATCHING PATTERN "*.png")
# The system's interpreter first: Debian's python3-markdown is its module, not a pyenv's.
find_program (TAVRO_GUIDE_PYTHON python3 HINTS /usr/bin)
execute_process (COMMAND "${TAVRO_GUIDE_PYTHON}" -c "import markdown"
                 RESULT_VARIABLE TAVRO_GUIDE_MARKDOWN OUTPUT_QUIET ERROR_QUIET)
if (TAVRO_GUIDE_PYTHON AND TAVRO_GUIDE_MARKDOWN EQUAL 0)
    set (TAVRO_GUIDE_HTML "${CMAKE_CURRENT_BINARY_DIR}/user-guide.html")
    add_custom_command (OUTPUT "${TAVRO_GUIDE_HTML}"
                        COMMAND "${TAVRO_GUIDE_PYTHON}" "${TAVRO_PACKAGING_DIR}/../tools/guide_html.py"
                                "${TAVRO_PACKAGING_DIR}/../docs/user-guide.md" "${TAVRO_GUIDE_HTML}"
                        DEPENDS "${TAVRO_PACKAGING_DIR}/../docs/user-guide.md" "${TAVRO_PACKAGING_DIR}/../tools/guide_html.py"
                        VERBATIM)
    add_custom_target (tavro_guide_html DEPENDS "${TAVRO_GUIDE_HTML}")
    add_dependencies (TavroFx tavro_guide_html)
    install (FILES "${TAVRO_GUIDE_HTML}" DESTINATION "${TAVRO_DOC_DIR}")
else()
    message (WARNING "python3-markdown is not installed (tools/setup.sh installs it): the install will lack "
                     "the user guide's HTML page")
endif()
set (TAVRO_MANPAGE "${CMAKE_CURRENT_BINARY_DIR}/TavroFx.1.gz")
add_custom_command (OUTPUT "${TAVRO_MANPAGE}"
                    COMMAND sh -c "gzip -9nc '${TAVRO_PACKAGING_DIR}/TavroFx.1' > '${TAVRO_MANPAGE}'"
                    DEPENDS "${TAVRO_PACKAGING_DIR}/TavroFx.1" VERBATIM)
add_custom_target (tavro_manpage DEPENDS "${TAVRO_MANPAGE}")
# Built with the app, so that an install after building only the app finds them.
add_dependencies (TavroFx tavro_changelog tavro_manpage)
install (FILES "${TAVRO_MANPAGE}" DESTINATION share/man/man1)

# The way back from `cmake --install`: `cmake -P <build>/tavrofx-uninstall.cmake` removes the files
# the last install listed in install_manifest.txt and then the app's own folders (not the shared
# ones such as share/applications), which `xargs rm < install_manifest.txt` leaves behind.
configure_file ("${TAVRO_PACKAGING_DIR}/uninstall.cmake.in" "${CMAKE_BINARY_DIR}/tavrofx-uninstall.cmake" @ONLY)

# cpack -G DEB in the build tree: tavrofx_<version>_<arch>.deb, its dependencies from dpkg-shlibdeps.
set (CPACK_GENERATOR "DEB")
set (CPACK_PACKAGE_NAME "tavrofx")
set (CPACK_PACKAGE_VENDOR "TavroFx")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio effects workstation with macro knobs, sampler and recorder")
set (CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set (CPACK_STRIP_FILES ON)
set (CPACK_DEBIAN_PACKAGE_NAME "tavrofx")
# A Debian revision: the package is built from the upstream source as it is, not a native package.
set (CPACK_DEBIAN_PACKAGE_RELEASE 1)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_MAINTAINER "TavroFx maintainers <maintainers@users.noreply.c-seed-ab57ee5d.example>")
set (CPACK_DEBIAN_PACKAGE_SECTION "sound")
set (CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only what the programs link. The framework opens the X libraries by name
# when the window is made (and JACK's when that device type is asked), and the interface's fonts
# map to these families.
set (CPACK_DEBIAN_PACKAGE_DEPENDS
     "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2, fonts-dejavu-core, fonts-liberation2 | fonts-liberation, fonts-urw-base35")
# xdg-open opens the guide from the desktop entry's action. Names and texts in other scripts are
# drawn with whatever installed font has their characters: Noto covers most scripts, and the small
# WenQuanYi face Chinese and Japanese unless a larger CJK face is there already.
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS
     "libjack-jackd2-0 | libjack0, xdg-utils, fonts-noto-core, fonts-wqy-microhei | fonts-noto-cjk | fonts-droid-fallback")
set (CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog, jackd2")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis is the summary above; this is the long description under it.
set (CPACK_DEBIAN_PACKAGE_DESCRIPTION
"TavroFx plays an audio file through nine effect slots in serial, parallel
or grouped routing: a distortion suite, a six-band dynamic equalizer,
transient and spectral shaping, delay and reverb, stereo tools, twelve
time effects and a mastering finalizer with a loudness display. Animated
macro knobs draw new effect settings while the music plays.

It also records the output or the sound card's input, plays the loaded
file as a keyboard sampler from MIDI or the computer keyboard, detects
tempo, and drives effects from the words of a document or from a picture.
It runs on ALSA or JACK.")
# A package whose Depends lacks a library the programs link is removed and cpack fails.
set (CPACK_TAVRO_CHECK_DEPENDS "${TAVRO_PACKAGING_DIR}/check_depends.sh")
set (CPACK_POST_BUILD_SCRIPTS "${TAVRO_PACKAGING_DIR}/CheckPackage.cmake")
include (CPack)
