# What `cmake --install` and the Debian package (`cpack -G DEB` in the build tree) install
# besides the programs and the data: the man pages in section 6, compressed as Debian
# ships them, and the bash completions; then the package itself.

find_program(LVLSHIFT_GZIP gzip)
set(man_pages lvlshift.6 lvlshift-check.6)
set(man_outputs "")
foreach(page IN LISTS man_pages)
    set(source ${PROJECT_SOURCE_DIR}/doc/${page})
    if(LVLSHIFT_GZIP)
        # -n: no name or time in the header, so the same page gives the same bytes.
        set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND ${LVLSHIFT_GZIP} -9n < ${source} > ${output}
            DEPENDS ${source})
        list(APPEND man_outputs ${output})
    else()
        list(APPEND man_outputs ${source})
    endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})
# Whatever builds the programs (scripts/convert-sample.sh builds only those) leaves what
# `cmake --install` needs.
add_dependencies(lvlshift man_pages)
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# bash-completion loads a command's completion from the file of the command's name in its
# completions directory. That directory is asked of bash-completion's pkg-config file with
# its data directory (or prefix) left open, so that it lies under whatever prefix installs:
# /usr/share/bash-completion/completions for the package.
set(completions_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    execute_process(
        COMMAND ${PKG_CONFIG_EXECUTABLE} --define-variable=datadir=/DATADIR
                --define-variable=prefix=/PREFIX --variable=completionsdir bash-completion
        OUTPUT_VARIABLE asked OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND asked MATCHES "^/DATADIR/(.+)$")
        set(completions_dir ${CMAKE_INSTALL_DATADIR}/${CMAKE_MATCH_1})
    elseif(NOT failed AND asked MATCHES "^/PREFIX/(.+)$")
        set(completions_dir ${CMAKE_MATCH_1})
    endif()
endif()
set(LVLSHIFT_BASH_COMPLETION_DIR ${completions_dir}
    CACHE STRING "Where under the prefix the bash completions are installed")
foreach(command lvlshift lvlshift-check)
    install(FILES ${PROJECT_SOURCE_DIR}/completions/lvlshift.bash
            DESTINATION ${LVLSHIFT_BASH_COMPLETION_DIR} RENAME ${command})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lvlshift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert DOOM I level PWADs in place so that DOOM II loads them")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "lvlshift renames the level, music, demo and patch lumps of a DOOM I level PWAD\n"
    "and replaces its DOOM I-only wall textures, in place, with a backup and a\n"
    "journal from which it restores the WAD byte for byte. lvlshift-check tells\n"
    "whether the levels load and play as designed in DOOM II engines.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(LVLSHIFT_PACKAGE_MAINTAINER "LvlShift developers <lvlshift@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LVLSHIFT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link come from dpkg-shlibdeps (none for the static default).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chocolate-doom | dsda-doom | woof-doom, freedoom")
include(CPack)
