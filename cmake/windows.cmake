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

add_executable(tovra-journal WIN32
  host/main.cpp
  host/shell/webview2_shell.cpp
  host/platform/windows_message_box.cpp
  host/platform/windows_single_instance.cpp
  resources/tovra-journal.rc
  ${TOVRA_GEN}/embedded_app.cpp)
target_link_libraries(tovra-journal PRIVATE tovra_core tovra_ui ole32)
# The manifest and the icon are named in the resource script relative to its folder.
set_property(SOURCE resources/tovra-journal.rc APPEND PROPERTY INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/resources)
set_property(SOURCE resources/tovra-journal.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_SOURCE_DIR}/resources/tovra-journal.manifest ${CMAKE_SOURCE_DIR}/resources/icons/tovra-journal.ico)

# The loader of the browser control (WebView2Loader.dll, from Microsoft's
# WebView2 SDK) is not part of this source tree; given its path, the build puts
# it beside the executable, where the app looks for it first.
set(TOVRA_WEBVIEW2_LOADER "" CACHE FILEPATH "WebView2Loader.dll (x64) to place beside tovra-journal.exe")
if(TOVRA_WEBVIEW2_LOADER)
  add_custom_command(TARGET tovra-journal POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TOVRA_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:tovra-journal>/WebView2Loader.dll
    VERBATIM)
endif()

enable_testing()
add_subdirectory(tests/windows)
