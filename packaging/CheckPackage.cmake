# Run by cpack once it has made the package (CPACK_POST_BUILD_SCRIPTS): a package whose Depends
# lacks a library its programs link is removed again and cpack fails, so no package that cannot
# start is left behind. That happens when dpkg-shlibdeps (package dpkg-dev) is missing: CPack then
# only prints "Using only user-provided dependencies" and goes on.
foreach (package IN LISTS CPACK_PACKAGE_FILES)
    if (NOT package MATCHES "\\.deb$")
        continue()
    endif()

    execute_process (COMMAND "${CPACK_TAVRO_CHECK_DEPENDS}" "${package}"
                     RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    message (STATUS "${out}")

    if (NOT result EQUAL 0)
        file (REMOVE "${package}")
        find_program (TAVRO_SHLIBDEPS dpkg-shlibdeps)
        set (why "")
        if (NOT TAVRO_SHLIBDEPS)
            set (why "dpkg-shlibdeps is not installed (package dpkg-dev), so the libraries were left out of Depends. ")
        elseif (NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
            set (why "CPACK_DEBIAN_PACKAGE_SHLIBDEPS is off, so the libraries were left out of Depends. ")
        endif()
        # Another package in the folder is one an earlier run made, not this build: say so, so
        # that nobody installs it thinking it is the new one.
        # The package is made in cpack's staging folder and copied out after this script: the
        # folder the user looks in is the output folder.
        if (CPACK_PACKAGE_DIRECTORY)
            set (folder "${CPACK_PACKAGE_DIRECTORY}")
        else()
            get_filename_component (folder "${package}" DIRECTORY)
        endif()
        file (GLOB left "${folder}/*.deb")
        if (left)
            list (JOIN left "\n  " left)
            set (remains "What the folder still holds is from an earlier run, not this build:\n  ${left}\n")
        else()
            set (remains "No package is left in ${folder}.\n")
        endif()
        message (FATAL_ERROR "${err}\n${why}The package was removed: apt would install a TavroFx that cannot start. "
                             "${remains}tools/package.sh installs what the package step needs (file, dpkg-dev) and makes it.")
    endif()
endforeach()
