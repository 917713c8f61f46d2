# Installs the examples of unattended runs that start the program, naming
# it by the path it is installed at. That path is known only when the
# install runs: `make install` puts it in /usr/local/bin, `cmake --install
# --prefix DIR` in DIR/bin, the Debian package in /usr/bin. The examples in
# the tree name the default, in /usr/local/bin, only where they start it
# (their comments say where it is in other words). Run by cmake_install
# with MORVELTI_EXAMPLES (the folder of the examples), MORVELTI_STAGING (a
# folder of the build for the rewritten copies), MORVELTI_BINDIR and
# MORVELTI_DOCDIR (GNUInstallDirs' BINDIR and DOCDIR) set.
foreach(kind BINDIR DOCDIR)
  if(IS_ABSOLUTE "${MORVELTI_${kind}}")
    set(installed_${kind} "${MORVELTI_${kind}}")
  else()
    set(installed_${kind} "${CMAKE_INSTALL_PREFIX}/${MORVELTI_${kind}}")
  endif()
endforeach()
set(rewritten)
foreach(example IN ITEMS crontab morvelti.service)
  file(READ "${MORVELTI_EXAMPLES}/${example}" text)
  string(REPLACE "/usr/local/bin/morvelti" "${installed_BINDIR}/morvelti" text "${text}")
  file(WRITE "${MORVELTI_STAGING}/${example}" "${text}")
  list(APPEND rewritten "${MORVELTI_STAGING}/${example}")
endforeach()
file(INSTALL DESTINATION "${installed_DOCDIR}/examples" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES ${rewritten})
