# Included by ctest once the POSIX build's GoogleTest tests are listed (a
# TEST_INCLUDE_FILES of the build directory), to give some of them their
# own properties. The install tests build the program, and pack it, in
# build directories of their own: that takes minutes when every core of the
# machine is busy, beyond the two minutes of the others.
set_tests_properties(InstallEndToEnd.MakeInstallAndUninstallHonourPrefixAndDestdir
                     InstallEndToEnd.TheDebianPackageIsLintianClean PROPERTIES TIMEOUT 600)
