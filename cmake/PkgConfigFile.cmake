# quillpack_install_pc(NAME [VAR...]): installs NAME.pc, made from
# cmake/NAME.pc.in when installing, so that its paths follow the prefix
# actually used (cmake --install --prefix, or CPack's /usr).  The template
# sees QUILLPACK_PC_PREFIX, _LIBDIR, _INCLUDEDIR and _VERSION, and each VAR
# with its value here.
function(quillpack_install_pc name)
  set(code "")
  foreach(var IN LISTS ARGN)
    string(APPEND code "set(${var} [[${${var}}]])\n")
  endforeach()
  set(paths [[
  set(QUILLPACK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(QUILLPACK_PC_LIBDIR "@CMAKE_INSTALL_LIBDIR@")
  set(QUILLPACK_PC_INCLUDEDIR "@CMAKE_INSTALL_INCLUDEDIR@")
  foreach(dir IN ITEMS QUILLPACK_PC_LIBDIR QUILLPACK_PC_INCLUDEDIR)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "\${prefix}/${${dir}}")
    endif()
  endforeach()
  set(QUILLPACK_PC_VERSION "@PROJECT_VERSION@")
  configure_file("@PROJECT_SOURCE_DIR@/cmake/@name@.pc.in"
                 "@CMAKE_CURRENT_BINARY_DIR@/@name@.pc" @ONLY)
]])
  string(CONFIGURE "${paths}" paths @ONLY)
  install(CODE "${code}${paths}")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
