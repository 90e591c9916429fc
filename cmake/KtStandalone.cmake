# The standalone plug-in: the same sources as the package build, compiled once more with
# KT_STANDALONE into static twins ("<name>_sa") and linked into one library that needs only the
# glyph library and the system's libraries, and exports only GetController.

# Folder-relative file names that the standalone build leaves out (features it does not have).
set(KT_STANDALONE_EXCLUDE
  forms/KtNotify.cpp forms/KtNotify.h forms/PortalUser.cpp forms/PortalUser.h
  lib/KtDownLoadNewFileU.cpp lib/KtDownLoadNewFileU.h lib/Recipients.cpp lib/Recipients.h
  lib/XmlUtils.cpp lib/XmlUtils.h lib/HttpProbe.cpp lib/HttpProbe.h
  lang/LangFile.cpp lang/LangFile.h
  controls/LanguageController.cpp controls/LanguageController.h)
# The runtime's own libraries are found in its folder's scope; the twins are made here.
find_package(OpenSSL REQUIRED)
set(KT_STANDALONE_TWINS ktrt ktlib ktlang ktcontrols ktforms)

# A static twin of `target` (a library of src/): its sources less the excluded ones, its include
# folders, its libraries with every runtime/control library replaced by its twin.
function(kt_standalone_twin target)
  get_target_property(_src ${target} SOURCES)
  set(_keep)
  foreach(_f ${_src})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/src ${_f})
    if(NOT _rel IN_LIST KT_STANDALONE_EXCLUDE)
      list(APPEND _keep ${_f})
    endif()
  endforeach()
  add_library(${target}_sa STATIC ${_keep})
  target_compile_definitions(${target}_sa PUBLIC KT_STANDALONE)
  target_include_directories(${target}_sa PUBLIC ${PROJECT_SOURCE_DIR}/src)
  get_target_property(_libs ${target} LINK_LIBRARIES)
  set(_mapped)
  foreach(_l ${_libs})
    if(_l IN_LIST KT_STANDALONE_TWINS)
      list(APPEND _mapped ${_l}_sa)
    else()
      list(APPEND _mapped ${_l})
    endif()
  endforeach()
  if(_mapped)
    target_link_libraries(${target}_sa PUBLIC ${_mapped})
  endif()
endfunction()

# The plug-in itself: <out>/standalone/Wclr31C.so, so that the host finds it by program code in
# that folder like the package build in <out>.
function(kt_standalone_plugin)
  foreach(_t ${KT_STANDALONE_TWINS})
    kt_standalone_twin(${_t})
  endforeach()
  get_target_property(_src Wclr31C SOURCES)
  add_library(Wclr31C_standalone MODULE ${_src})
  set_target_properties(Wclr31C_standalone PROPERTIES PREFIX "" OUTPUT_NAME Wclr31C
    LIBRARY_OUTPUT_DIRECTORY ${KT_OUT_DIR}/standalone BUILD_RPATH "$ORIGIN/.." INSTALL_RPATH "$ORIGIN")
  target_link_libraries(Wclr31C_standalone PRIVATE ktforms_sa)
  set(_script ${PROJECT_SOURCE_DIR}/src/frame/standalone.map)
  target_link_options(Wclr31C_standalone PRIVATE -Wl,--version-script=${_script} -Wl,--exclude-libs,ALL
                      -Wl,-Bsymbolic)
  if(NOT KT_BUILD_FUZZ)
    target_link_options(Wclr31C_standalone PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET Wclr31C_standalone APPEND PROPERTY LINK_DEPENDS ${_script})
endfunction()
