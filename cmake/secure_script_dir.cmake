# Run at install time, after the account script is in place.  The program runs
# the script as root, so whoever may write the script or any directory on its
# path may run anything as root: every directory from the top of the install
# tree ($DESTDIR, or /) down to the script's is made root's and closed to
# group and others' writes, and so is the script itself.  Run by another user
# (a DESTDIR install of a normal build) nothing is given to root; the modes
# are set all the same.
#
# Expects USER_APPLET_SCRIPT_DIR and USER_APPLET_SCRIPT_NAME.

execute_process(COMMAND id -u OUTPUT_VARIABLE ua_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(ua_root "$ENV{DESTDIR}")
set(ua_dir "${ua_root}")
string(REPLACE "/" ";" ua_parts "${USER_APPLET_SCRIPT_DIR}")
foreach(ua_part IN LISTS ua_parts)
  if(ua_part STREQUAL "")
    continue()
  endif()
  set(ua_dir "${ua_dir}/${ua_part}")
  if(IS_SYMLINK "${ua_dir}")
    message(FATAL_ERROR "${ua_dir} is a symbolic link: the account script's directories must be real ones")
  endif()
  if(NOT IS_DIRECTORY "${ua_dir}")
    message(FATAL_ERROR "${ua_dir} is missing or not a directory")
  endif()
  if(ua_uid STREQUAL "0")
    execute_process(COMMAND chown 0:0 "${ua_dir}" RESULT_VARIABLE ua_status)
    if(NOT ua_status EQUAL 0)
      message(FATAL_ERROR "cannot give ${ua_dir} to root")
    endif()
  endif()
  execute_process(COMMAND chmod go-w "${ua_dir}" RESULT_VARIABLE ua_status)
  if(NOT ua_status EQUAL 0)
    message(FATAL_ERROR "cannot close ${ua_dir} to the writes of others")
  endif()
endforeach()

set(ua_script "${ua_dir}/${USER_APPLET_SCRIPT_NAME}")
if(ua_uid STREQUAL "0")
  execute_process(COMMAND chown 0:0 "${ua_script}" RESULT_VARIABLE ua_status)
  if(NOT ua_status EQUAL 0)
    message(FATAL_ERROR "cannot give ${ua_script} to root")
  endif()
endif()
file(CHMOD "${ua_script}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
