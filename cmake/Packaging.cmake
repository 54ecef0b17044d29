# Debian packages, made by `cpack` in a build directory of the i386 preset:
#   libstorvane0      the shared library                       (component library)
#   libstorvane-dev   headers, static libraries, pkg-config file
#                     and CMake package                         (component development)
#   storvane-refhost  the reference host storvanectl             (component refhost)
# The dependencies on the C and C++ runtimes and on pugixml come from dpkg-shlibdeps.

set(STORVANE_PACKAGE_MAINTAINER "storvane maintainers <maintainers@storvane.invalid>"
    CACHE STRING "Maintainer field of the Debian packages")
set(STORVANE_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME storvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${STORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development refhost)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${STORVANE_PACKAGE_RELEASE})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for the package that holds the shared library: hosts built against this
# version need at least this version, as entry points are only ever added.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(STORVANE_DEB_VERSION ${PROJECT_VERSION}-${STORVANE_PACKAGE_RELEASE})

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libstorvane${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "storage library of the media-center host (32-bit x86)
libstorvane gives a media-center application its storage: the partitions of the fixed
disks, mounted read-only, the optical drive, USB disks that come and go, virtual
folders, Windows-style drive paths and directory listings. The host loads it with
dlopen and reaches it through the entry-point table the library hands it.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libstorvane-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (= ${STORVANE_DEB_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "storage library of the media-center host - development files
The headers of the library's object, its entry-point table and the host components a
host implements, the static libraries (the whole library, and the platform interface's
code for hosts that load the shared one), a pkg-config file and a CMake package.")

set(CPACK_DEBIAN_REFHOST_PACKAGE_NAME storvane-refhost)
set(CPACK_DEBIAN_REFHOST_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_REFHOST_PACKAGE_DEPENDS "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_REFHOST_DESCRIPTION
    "reference host of the storage library, with storvanectl
Real implementations of every host component and storvanectl, a command-line front end
that loads the library and lists drives and directories, translates paths, reads
virtual folders and drives the disc tray.")

include(CPack)
