# What `cmake --install <tree> [--prefix DIR] [--strip]` puts where: the library under lib/
# (a DLL under bin/, where Windows looks for it), tallyvane-gen under bin/ and the Java side
# under share/java/. A release tree installs its jar with every platform's library inside;
# any other tree the class alone, which then loads the library from java.library.path.
include_guard(GLOBAL)
include(GNUInstallDirs)

install(TARGETS tallyvane
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS tallyvane-gen RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

set(TALLYVANE_INSTALL_JAVADIR "${CMAKE_INSTALL_DATADIR}/java")
if(TARGET tallyvane_release)
  get_target_property(_tallyvane_release_jar tallyvane_release TALLYVANE_JAR)
  install(FILES "${_tallyvane_release_jar}" DESTINATION "${TALLYVANE_INSTALL_JAVADIR}")
elseif(TARGET tallyvane_service_java)
  install_jar(tallyvane_service_java DESTINATION "${TALLYVANE_INSTALL_JAVADIR}")
endif()
