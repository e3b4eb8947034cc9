# What an installation holds, relative to its prefix: the two programs and their man pages
# (no test program, no library). The install check and the package check hold the
# installation and both packages to this list; the packages hold the man pages gzipped.
set(VADUVAV_INSTALLED_FILES
    bin/pkdtool
    bin/vaduvav
    share/man/man1/pkdtool.1
    share/man/man1/vaduvav.1)
