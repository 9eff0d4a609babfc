# Included after project() in the armhf cross build (see armhf-toolchain.cmake).
foreach(_lang C CXX)
  list(APPEND CMAKE_${_lang}_IMPLICIT_INCLUDE_DIRECTORIES "${CMAKE_SYSROOT}/usr/include")
endforeach()
