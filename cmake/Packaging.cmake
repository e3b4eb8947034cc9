# Packages of the installed programs and man pages: `cpack` in the build directory writes a
# Debian package (vaduvav_VERSION_ARCH.deb) and a .tar.gz of the same files. The version is
# the project's, the one both programs print for --version.
set(CPACK_PACKAGE_NAME vaduvav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VADUVAV maintainers")
# The Debian maintainer field; no public address exists yet, hence the reserved domain.
set(CPACK_PACKAGE_CONTACT "VADUVAV maintainers <maintainers@vaduvav.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepare the plot description file of one measured chamber run")
set(CPACK_PACKAGE_DESCRIPTION [[
Given a run identifier and up to eight model result set names, vaduvav
reads the site configuration MODELING.PRM, the run's binary data file
(.PKD) and a species list, chooses for every listed species and side the
channel of the run to plot, and writes a plot description file (.SPL) for
a separate plotting program.]])
# pkdtool's commands end it, from the built program's command table.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/CPackProject.cmake
     CONTENT "set(VADUVAV_PKDTOOL \"$<TARGET_FILE:pkdtool>\")
include(\"${CMAKE_CURRENT_LIST_DIR}/PackageDescription.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProject.cmake)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "vaduvav-${PROJECT_VERSION}-linux")
# The packages land in the build directory wherever cpack is run from.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")

# Debian: the file name and the architecture (dpkg --print-architecture) come from CPack's
# defaults. vaduvav is linked statically; pkdtool too unless it renders PNG and PDF, when it
# links the C library dynamically and loads librsvg (and cairo with it) on its first PNG or
# PDF. dpkg-shlibdeps computes the dependencies of the binaries (the C library's), stated as
# libc6 without a version where dpkg-shlibdeps is missing; the libraries that pkdtool loads
# at run time appear in no binary's needs, so the package names them itself (render_document
# and the size in pixels are librsvg 2.52's).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(VADUVAV_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(VADUVAV_FILE file)
set(vaduvav_depends)
if(VADUVAV_DPKG_SHLIBDEPS AND VADUVAV_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  list(APPEND vaduvav_depends libc6)
endif()
if(VADUVAV_RENDER_FOUND)
  list(APPEND vaduvav_depends "librsvg2-2 (>= 2.52)" libcairo2 libpng16-16)
endif()
list(JOIN vaduvav_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

# Man pages are compressed in the staging tree, as Debian installs them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CompressManPages.cmake)

include(CPack)

# What `cmake --install` (and so every package) holds, and the version the installed programs
# print.
if(VADUVAV_TESTS)
  add_test(NAME install.tree_and_version
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_BINARY_DIR}/install-check -DVERSION=${PROJECT_VERSION}
                   -DCONFIG=$<CONFIG> -P ${CMAKE_CURRENT_LIST_DIR}/CheckInstall.cmake)
endif()
