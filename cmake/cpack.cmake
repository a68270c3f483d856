# Packages made in the build tree from the install rules: `cpack -G DEB` (Linux: one package
# per component) and `cpack -G ZIP` (Windows: one flat folder). The install rules have already
# stripped the binaries and split off their debug information.
set(CPACK_PACKAGE_NAME wynmivex)
set(CPACK_PACKAGE_VENDOR "wynmivex developers")
set(CPACK_PACKAGE_CONTACT "wynmivex maintainers <maintainers@wynmivex.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME wynmivex-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime dev tools service python debug)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # What the i386 binaries link: the C and C++ runtime of the same architecture.
  set(runtime_depends "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
  # Each description: the synopsis, then the text, in lines of at most 80 columns.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME wynmivex)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${runtime_depends}")
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "driver library of the WYNMivex two-channel ADC submodule
The 32-bit driver library, its property-page library and the simulated base
module, a library of the base-module interface.")
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME wynmivex-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "wynmivex (= ${PROJECT_VERSION}-1)")
  set(CPACK_DEBIAN_DEV_DESCRIPTION "development files of the WYNMivex driver
The C contract, the base-module interface, the header-only C++ client, the
simulator's header, the CMake package, the pkg-config file and the examples.")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME wynmivex-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "wynmivex (= ${PROJECT_VERSION}-1), ${runtime_depends}")
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line host of the WYNMivex driver
mivexctl drives the ADC submodule through its driver library, on the simulated
board or on any base-module library.")
  set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME wynmivex-service)
  set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "wynmivex (= ${PROJECT_VERSION}-1), ${runtime_depends}")
  set(CPACK_DEBIAN_SERVICE_PACKAGE_RECOMMENDS "python3-mivex (= ${PROJECT_VERSION}-1)")
  set(CPACK_DEBIAN_SERVICE_DESCRIPTION "WYNMivex ADC submodule served to programs of any pointer width
mivexd keeps the submodule open through the 32-bit driver and serves it, one
JSON request per line, on a socket only its user can reach; with its manual
page, the protocol and a systemd user unit (systemctl --user start mivexd).")
  # The client is pure Python and speaks to any mivexd, this machine's or one over TCP: a
  # package of its own, for every architecture, as Debian packages Python modules.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-mivex)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.9)")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "wynmivex-service")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python client of mivexd, the WYNMivex ADC submodule's service
The mivex package: typed calls with units, errors and warnings by kind, the
settings as the service describes them; python3 -m mivex runs the steps of
mivexctl against the service.")
  set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME wynmivex-dbg)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "wynmivex (= ${PROJECT_VERSION}-1)")
  set(CPACK_DEBIAN_DEBUG_DESCRIPTION "debug information of the WYNMivex driver and tools
The debug information split off the stripped binaries of wynmivex,
wynmivex-tools and wynmivex-service, found by the debugger through their build
IDs.")
endif()

include(CPack)
