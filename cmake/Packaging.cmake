# `cpack -G DEB` in the build directory makes the Debian package.
#
# The package installs under /usr (the binary in /usr/sbin, the entry, the
# action and the manual under /usr/share) and the account script at its fixed
# path in /etc.  The script is a conffile, as every file a package puts in
# /etc is: an administrator's own changes to it survive an upgrade (dpkg asks
# first), "dpkg -r" keeps it and "dpkg -P" removes it.

set(CPACK_PACKAGE_NAME user-applet)
set(CPACK_PACKAGE_VENDOR "user_applet developers")
set(CPACK_PACKAGE_CONTACT "user_applet maintainers <maintainers@users.noreply.c-seed-63bed906.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "graphical manager of local users and groups")
set(CPACK_PACKAGE_DESCRIPTION
  "User Management lists the local users and groups of a workstation and adds,
modifies and deletes them; every change is made by an account script with the
shadow tools (useradd, usermod, groupadd, gpasswd, ...).  It runs as root and
is started from the desktop's settings menu through pkexec.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The script's path in /etc is absolute: the package's files are staged with
# DESTDIR, never installed on the machine that builds it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the account script runs (the shadow tools) and what starts the program
# from the desktop entry (pkexec); the libraries come from shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd, pkexec")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR DEB)
include(CPack)
