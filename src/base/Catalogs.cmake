# Where the message catalogs are and gettext for the code without wx: hushwell-mix and
# the sound engine use it on their own, so the sanitized build includes this file too.
add_library(hushwell_catalogs STATIC ${CMAKE_CURRENT_LIST_DIR}/Catalogs.cpp)
target_include_directories(hushwell_catalogs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(hushwell_catalogs PRIVATE
  HUSHWELL_INSTALLED_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")
