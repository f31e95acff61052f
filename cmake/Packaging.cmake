# The Debian package (scripts/package.sh): the program folder
# /opt/telvo/contasreceber, both commands linked into /usr/bin, Admin.ini a
# conffile in /etc/contasreceber linked into the program folder.
set(CR_PKG_DIR opt/telvo/contasreceber)
install(TARGETS ContasReceber ContasReceberRelatorio RUNTIME DESTINATION ${CR_PKG_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/Admin.ini DESTINATION etc/contasreceber
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)

# Links are made in the build tree and installed as links.
set(_links ${CMAKE_BINARY_DIR}/package-links)
file(MAKE_DIRECTORY ${_links}/bin ${_links}/prog)
foreach(exe ContasReceber ContasReceberRelatorio)
  file(CREATE_LINK /${CR_PKG_DIR}/${exe} ${_links}/bin/${exe} SYMBOLIC)
  install(FILES ${_links}/bin/${exe} DESTINATION usr/bin)
endforeach()
file(CREATE_LINK /etc/contasreceber/Admin.ini ${_links}/prog/Admin.ini SYMBOLIC)
install(FILES ${_links}/prog/Admin.ini DESTINATION ${CR_PKG_DIR})

# Debian's changelog and copyright in the package's doc folder.
set(_changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  OUTPUT_FILE ${_changelog})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
install(FILES ${_changelog} ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
  DESTINATION usr/share/doc/contasreceber PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME contasreceber)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Manutenção Contas a Receber (Telvo)")
set(CPACK_PACKAGE_CONTACT "Telvo Sistemas <suporte@telvo.com.br>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs load at run time, which dpkg-shlibdeps cannot see:
#   libqt6sql6-mysql      the Qt SQL driver plugin (QMYSQL)
#   qt6-qpa-plugins       the display plugin of the window program (xcb)
#   qt6-translations-l10n Qt's Brazilian Portuguese texts ("Sim", "Não", "Cancelar")
#   fonts-dejavu-core     DejaVu Sans, the font the reports embed in their PDFs
#   ca-certificates       the system's CAs for SMTPS and for TLSBANCO
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-mysql, qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
