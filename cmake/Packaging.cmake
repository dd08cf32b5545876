# CPack settings: one Debian package with everything the build installs:
# the library, its headers and CMake/pkg-config files, the quillpack tool
# and its manual page, and the demo with its desktop entry and icons.
#   cpack -G DEB        (from the build directory)

set(QUILLPACK_PACKAGE_MAINTAINER "Quillpack developers <quillpack@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME quillpack)
set(CPACK_PACKAGE_VENDOR "Quillpack")
set(CPACK_PACKAGE_CONTACT "${QUILLPACK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description names only what this configuration builds.
set(quillpack_description
"Quillpack compresses a byte stream with an LZ77 match search over a sliding
dictionary of 1, 2 or 4 KiB and fixed prefix codes, and decodes it again.
This package holds the C-compatible library with its header, CMake package
(find_package(Quillpack), target Quillpack::compress) and pkg-config file
(quillpack), and the library that compresses and decompresses on several
threads with the same bytes (parallel.h, target Quillpack::parallel,
pkg-config file quillpack-parallel).")
if(TARGET quillpack)
  string(APPEND quillpack_description
    "\nThe quillpack command-line tool compresses and decompresses files.")
endif()
if(TARGET quillpack-demo)
  string(APPEND quillpack_description
    "\nThe quillpack-demo desktop program compresses a file the six possible ways"
    "\nand compares the sizes.")
endif()
set(CPACK_PACKAGE_DESCRIPTION "${quillpack_description}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLPACK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the ELF files actually packaged (dpkg-shlibdeps, dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(BUILD_SHARED_LIBS)
  # Declares libquillpack.so.N to other packages and runs ldconfig.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()

include(CPack)
