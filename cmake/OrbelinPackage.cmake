# The Debian package: `cpack -G DEB` in a build folder (scripts/package does it all) packs
# exactly what `cmake --install` installs, below /usr.

# Manual pages and change logs are installed gzipped, as Debian wants them: then the package
# and a plain `cmake --install` hold the same files. -n keeps the time and name out of the
# header, so the same source gives the same bytes.
if(UNIX)
    find_program(ORBELIN_GZIP gzip REQUIRED)
endif()
function(orbelin_install_gzipped source destination)
    get_filename_component(name ${source} NAME)
    if(NOT UNIX)
        install(FILES ${source} DESTINATION ${destination})
        return()
    endif()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name})
    add_custom_command(OUTPUT ${out}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}
        COMMAND ${ORBELIN_GZIP} -9nf ${out}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER ${name} target)
    add_custom_target(orbelin_gzip_${target} ALL DEPENDS ${out}.gz)
    # Building the program alone is enough for `cmake --install`.
    add_dependencies(orbelin orbelin_gzip_${target})
    install(FILES ${out}.gz DESTINATION ${destination})
endfunction()

set(ORBELIN_PACKAGE_MAINTAINER "Kelvaro <orbelin@kelvaro.net>" CACHE STRING
    "the Maintainer of the Debian package: whoever builds and hands it on")

# The copyright and the change log of the package; a native package's log is changelog.gz.
set(doc ${CMAKE_INSTALL_DATADIR}/doc/orbelin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${doc})
orbelin_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${doc})

# Directories the install step makes itself (the link's bin/) take the umask: a package
# wants 0755 whatever the builder's umask is.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbelin)
set(CPACK_PACKAGE_VENDOR Kelvaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture viewer with a file panel beside the picture")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # orbelin_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORBELIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's readers of WebP, TIFF and TGA are plugins, loaded rather than linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
