# The Windows app: a GUI-subsystem executable (no console) whose window holds
# the WebView2 browser control, behind the same shell and platform interfaces
# as the Linux app. Included from the top CMakeLists.txt for Windows builds.

# The page's close step, run by the window before it closes (as on Linux).
add_custom_command(
  OUTPUT ${TOVRA_GEN}/embedded_app.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${TOVRA_GEN}/embedded_app.cpp -DNAMES=closeScript
          -DFILES=${CMAKE_SOURCE_DIR}/page/before_close.js -P ${CMAKE_SOURCE_DIR}/tools/embed.cmake
  DEPENDS page/before_close.js tools/embed.cmake
  VERBATIM)

configure_file(resources/app_version.h.in ${TOVRA_GEN}/app_version.h @ONLY)

add_executable(tovra-journal WIN32
  host/main.cpp
  host/shell/webview2_runtime.cpp
  host/shell/webview2_shell.cpp
  host/shell/windows_file_dialog.cpp
  host/platform/windows_message_box.cpp
  host/platform/windows_notifications.cpp
  host/platform/windows_single_instance.cpp
  resources/tovra-journal.rc
  ${TOVRA_GEN}/embedded_app.cpp)
target_link_libraries(tovra-journal PRIVATE tovra_core tovra_ui ole32 uuid shell32)
# Shipped without its symbols.
target_link_options(tovra-journal PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
# The manifest and the icon are named in the resource script relative to its folder.
set_property(SOURCE resources/tovra-journal.rc APPEND PROPERTY INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/resources ${TOVRA_GEN})
set_property(SOURCE resources/tovra-journal.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_SOURCE_DIR}/resources/tovra-journal.manifest ${CMAKE_SOURCE_DIR}/resources/icons/tovra-journal.ico
             ${TOVRA_GEN}/app_version.h)

# Microsoft's loader (WebView2Loader.dll) is not shipped: the app finds the
# installed runtime itself (host/shell/webview2_runtime.cpp). A loader placed
# beside the executable by hand is still used first.

# The installer, build-windows/tovra-journal-setup.exe (NSIS): `make installer`.
find_program(MAKENSIS makensis REQUIRED)
set(TOVRA_INSTALLER ${CMAKE_BINARY_DIR}/tovra-journal-setup.exe)
add_custom_command(
  OUTPUT ${TOVRA_INSTALLER}
  COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DAPP_EXE=$<TARGET_FILE:tovra-journal>
          -DICON=${CMAKE_SOURCE_DIR}/resources/icons/tovra-journal.ico -DOUTFILE=${TOVRA_INSTALLER}
          ${CMAKE_SOURCE_DIR}/resources/installer/tovra-journal.nsi
  # Runnable as it is, like the linker's programs (Wine starts it by its path).
  COMMAND chmod 755 ${TOVRA_INSTALLER}
  DEPENDS tovra-journal resources/installer/tovra-journal.nsi resources/icons/tovra-journal.ico
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${TOVRA_INSTALLER})

enable_testing()
add_subdirectory(tests/windows)

