# What a user installs: the driver, the simulator, the page library, mivexctl, mivexd (with its
# manual, the protocol and, on Linux, a systemd user unit), the Python client (Linux), the
# public headers, the CMake package, wynmivex.pc and the examples; and the packages made from
# that install by CPack (a Debian package set for i386, a zip for Windows). The version is the
# project's. Binaries are installed stripped, each with its debug information in a separate
# file beside it, linked by .gnu_debuglink.

# The header-only client and its loader, as consumers link it.
add_library(mivex_client INTERFACE)
target_include_directories(mivex_client INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                                  $<INSTALL_INTERFACE:include>)
target_link_libraries(mivex_client INTERFACE ${CMAKE_DL_LIBS})
set_target_properties(mivex_client PROPERTIES EXPORT_NAME client)
# The client of mivexd (mivex/service_client.hpp, POSIX): of any pointer width, so no -m32.
if(NOT WIN32)
  add_library(mivex_service_client INTERFACE)
  target_include_directories(mivex_service_client INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                                            $<INSTALL_INTERFACE:include>)
  set_target_properties(mivex_service_client PROPERTIES EXPORT_NAME service_client)
  install(TARGETS mivex_service_client EXPORT wynmivexTargets)
endif()
set_target_properties(wynmivex PROPERTIES EXPORT_NAME driver)
set_target_properties(mivexsim PROPERTIES EXPORT_NAME sim)
target_include_directories(mivexsim INTERFACE $<INSTALL_INTERFACE:include>)

if(WIN32)
  # One flat folder: the DLLs beside mivexctl.exe, where a host program puts them too.
  set(MIVEX_BIN_DIR .)
  set(MIVEX_PLUGIN_DIR .)
  set(MIVEX_LIB_DIR lib)
  set(MIVEX_INCLUDE_DIR include)
  set(MIVEX_CMAKE_DIR cmake)
  set(MIVEX_PKGCONFIG_DIR lib/pkgconfig)
  set(MIVEX_EXAMPLES_DIR examples)
else()
  if(NOT DEFINED CMAKE_INSTALL_LIBDIR)
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
  endif()
  include(GNUInstallDirs)
  set(MIVEX_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  # The driver is loaded by path, the simulator and the page library by name from the driver's
  # folder: a private folder of the multiarch library folder, not the linker's search path.
  set(MIVEX_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/wynmivex)
  set(MIVEX_LIB_DIR ${MIVEX_PLUGIN_DIR})
  set(MIVEX_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR})
  # Found by a consumer configured for 64-bit as well, whose search skips lib/i386-linux-gnu.
  set(MIVEX_CMAKE_DIR ${CMAKE_INSTALL_DATAROOTDIR}/cmake/wynmivex)
  set(MIVEX_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  set(MIVEX_EXAMPLES_DIR ${CMAKE_INSTALL_DOCDIR}/examples)
  # mivexctl (its session lives in mivex_session) finds the driver beside itself in the build
  # tree, here once installed. Public, so that every caller of the client sees one definition.
  file(RELATIVE_PATH mivexctl_driver_dir /${MIVEX_BIN_DIR} /${MIVEX_PLUGIN_DIR})
  target_compile_definitions(mivex_session PUBLIC MIVEX_DRIVER_DIR="${mivexctl_driver_dir}")
endif()

# install(TARGETS) for a shipped binary, stripped. Its debug information goes, on Windows,
# into NAME.debug beside it (linked by .gnu_debuglink); on Linux into the debug component as
# lib/debug/.build-id/xx/yyyy.debug, where a debugger finds it by the binary's build ID.
function(mivex_install_binary target component)
  install(TARGETS ${target} EXPORT wynmivexTargets
          RUNTIME DESTINATION ${MIVEX_BIN_DIR} COMPONENT ${component}
          LIBRARY DESTINATION ${MIVEX_PLUGIN_DIR} COMPONENT ${component}
          ARCHIVE DESTINATION ${MIVEX_LIB_DIR} COMPONENT dev)
  get_target_property(type ${target} TYPE)
  if(WIN32 OR type STREQUAL EXECUTABLE)
    set(dir ${MIVEX_BIN_DIR})
  else()
    set(dir ${MIVEX_PLUGIN_DIR})
  endif()
  set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/$<TARGET_FILE_NAME:${target}>")
  if(WIN32)
    install(CODE "
      execute_process(COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${installed} ${installed}.debug COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded ${installed} COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${installed}.debug ${installed} COMMAND_ERROR_IS_FATAL ANY)
    " COMPONENT ${component})
  else()
    install(CODE "
      execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment ${installed} COMMAND_ERROR_IS_FATAL ANY)
    " COMPONENT ${component})
    install(CODE "
      execute_process(COMMAND ${CMAKE_READELF} -n $<TARGET_FILE:${target}> OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
      if(NOT notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
        message(FATAL_ERROR \"$<TARGET_FILE_NAME:${target}> has no build ID\")
      endif()
      set(debug_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}/\${CMAKE_MATCH_2}.debug\")
      get_filename_component(folder \${debug_file} DIRECTORY)
      file(MAKE_DIRECTORY \${folder})
      execute_process(COMMAND ${CMAKE_OBJCOPY} --only-keep-debug --compress-debug-sections $<TARGET_FILE:${target}> \${debug_file} COMMAND_ERROR_IS_FATAL ANY)
      file(CHMOD \${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      message(STATUS \"Installing: \${debug_file}\")
    " COMPONENT debug)
  endif()
endfunction()

mivex_install_binary(wynmivex runtime)
mivex_install_binary(mivexsim runtime)
mivex_install_binary(adcmivexsrvdlg runtime)
mivex_install_binary(mivexctl tools)
mivex_install_binary(mivexd service)
install(TARGETS mivex_client EXPORT wynmivexTargets)

file(GLOB public_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/mivex/*)
install(FILES ${public_headers} ${CMAKE_SOURCE_DIR}/sim/sim_board.h DESTINATION ${MIVEX_INCLUDE_DIR}/mivex COMPONENT dev)
file(GLOB example_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*)
install(FILES ${example_files} DESTINATION ${MIVEX_EXAMPLES_DIR} COMPONENT dev)

# The CMake package: imported targets wynmivex::client, wynmivex::sim, wynmivex::driver and
# (POSIX) wynmivex::service_client.
include(CMakePackageConfigHelpers)
install(EXPORT wynmivexTargets NAMESPACE wynmivex:: DESTINATION ${MIVEX_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/wynmivexConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/wynmivexConfig.cmake
                              INSTALL_DESTINATION ${MIVEX_CMAKE_DIR} PATH_VARS MIVEX_PLUGIN_DIR)
# The config file itself checks the pointer width: a 64-bit consumer gets the -m32 flags.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/wynmivexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/package/wynmivexConfig.cmake ${CMAKE_BINARY_DIR}/package/wynmivexConfigVersion.cmake
        DESTINATION ${MIVEX_CMAKE_DIR} COMPONENT dev)

# pkg-config: the prefix is found from the file's own place, so that an unpacked tree works.
file(RELATIVE_PATH pc_to_prefix /${MIVEX_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
if(WIN32)
  set(pc_flags "")
  set(pc_driver_define "")
  set(pc_libs "")
  set(pc_sim_libs "-L\${libdir} -lmivexsim")
else()
  set(pc_flags "-m32 ")
  # The client's default driver, as the CMake package defines it (quoted for the shell that
  # runs the compiler: make, or eval).
  set(pc_driver_define " -DMIVEX_DRIVER_DIR=\\\"\${driverdir}\\\"")
  set(pc_libs "-ldl")
  set(pc_sim_libs "-L\${libdir} -Wl,-rpath,\${libdir} -lmivexsim")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/wynmivex.pc.in ${CMAKE_BINARY_DIR}/package/wynmivex.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/wynmivex.pc DESTINATION ${MIVEX_PKGCONFIG_DIR} COMPONENT dev)

if(WIN32)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/README-windows.txt.in ${CMAKE_BINARY_DIR}/package/README-windows.txt @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/README-windows.txt DESTINATION . COMPONENT runtime)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/protocol.md DESTINATION . COMPONENT service)
else()
  # mivexd: its manual page, the protocol and a systemd user unit that serves the user's
  # default socket. The unit names mivexd where this install puts it.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/mivexd.1.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
                     COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/docs/mivexd.1 > ${CMAKE_BINARY_DIR}/package/mivexd.1.gz
                     DEPENDS ${CMAKE_SOURCE_DIR}/docs/mivexd.1)
  add_custom_target(mivexd_man ALL DEPENDS ${CMAKE_BINARY_DIR}/package/mivexd.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/package/mivexd.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT service)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/protocol.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/wynmivex-service
          COMPONENT service)
  install(CODE "
    set(bindir \"\${CMAKE_INSTALL_PREFIX}/${MIVEX_BIN_DIR}\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/mivexd.service\")
    configure_file(${CMAKE_SOURCE_DIR}/cmake/mivexd.service.in \${unit} @ONLY)
    message(STATUS \"Installing: \${unit}\")
  " COMPONENT service)
  # The Python client, where Debian's python3 finds it (PYTHONPATH=PREFIX/lib/python3/dist-packages
  # for another prefix).
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/mivex DESTINATION lib/python3/dist-packages COMPONENT python
          FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
  # mivexctl's manual page (gzipped, as Debian has them) and bash completion, both written
  # from the tool's own tables.
  set(pages ${CMAKE_BINARY_DIR}/share)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/mivexctl.1.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
                     COMMAND gzip -9nc ${pages}/man/man1/mivexctl.1 > ${CMAKE_BINARY_DIR}/package/mivexctl.1.gz
                     DEPENDS mivexctl_pages ${pages}/man/man1/mivexctl.1)
  add_custom_target(mivexctl_man ALL DEPENDS ${CMAKE_BINARY_DIR}/package/mivexctl.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/package/mivexctl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  install(FILES ${pages}/bash-completion/completions/mivexctl
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT tools)
  # What Debian asks of every package: its copyright and its changelog.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.Debian.in ${CMAKE_BINARY_DIR}/package/changelog.Debian @ONLY)
  execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/package/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
  foreach(entry wynmivex:runtime wynmivex-dev:dev wynmivex-tools:tools wynmivex-service:service
                python3-mivex:python wynmivex-dbg:debug)
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 pkg)
    list(GET entry 1 component)
    install(FILES ${CMAKE_SOURCE_DIR}/cmake/copyright ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${pkg} COMPONENT ${component})
  endforeach()
endif()

include(${CMAKE_SOURCE_DIR}/cmake/cpack.cmake)
