# Enables the CUDA language for the real-CUDA build (OFXFW_REAL_CUDA). CMake
# needs a language enabled in the top-level directory for targets anywhere in
# the tree to compile it, so the top-level CMakeLists.txt includes this file
# before adding any folder.
#
# Kernels target compute capability 5.2 with its PTX. CUDA 13 and later no
# longer reach 5.2: there the kernels are built for the lowest architecture
# the installed nvcc supports, again with its PTX, so that newer GPUs can
# compile them when they load.

if(NOT CMAKE_CUDA_COMPILER)
  find_program(OFXFW_NVCC nvcc HINTS /usr/local/cuda/bin REQUIRED)
  set(CMAKE_CUDA_COMPILER ${OFXFW_NVCC} CACHE FILEPATH "CUDA compiler")
endif()
if(NOT DEFINED CACHE{CMAKE_CUDA_ARCHITECTURES})
  execute_process(COMMAND ${CMAKE_CUDA_COMPILER} --list-gpu-arch
                  OUTPUT_VARIABLE _ofxfw_archs ERROR_QUIET)
  string(REGEX MATCHALL "compute_[0-9]+" _ofxfw_archs "${_ofxfw_archs}")
  set(_ofxfw_lowest "")
  foreach(a IN LISTS _ofxfw_archs)
    string(REPLACE "compute_" "" n ${a})
    if(_ofxfw_lowest STREQUAL "" OR n LESS _ofxfw_lowest)
      set(_ofxfw_lowest ${n})
    endif()
  endforeach()
  if(_ofxfw_lowest STREQUAL "" OR _ofxfw_lowest LESS 52)
    set(_ofxfw_lowest 52)
  endif()
  # "NN": real code for sm_NN plus PTX for compute_NN.
  set(CMAKE_CUDA_ARCHITECTURES ${_ofxfw_lowest} CACHE STRING "CUDA architectures the kernels are built for")
endif()
# Kernel parameters marked __grid_constant__ are read in place even when a
# kernel indexes them at run time or takes their address (without it, such a
# parameter is copied into every thread's local memory). Compute capability
# 7.0 and later only: OFXFW_GRID_CONSTANT names it when every architecture
# built for has it, and nothing otherwise.
string(REGEX MATCHALL "[0-9]+" _ofxfw_arch_numbers "${CMAKE_CUDA_ARCHITECTURES}")
set(_ofxfw_grid_constant ON)
foreach(n IN LISTS _ofxfw_arch_numbers)
  if(n LESS 70)
    set(_ofxfw_grid_constant OFF)
  endif()
endforeach()
if(_ofxfw_grid_constant AND _ofxfw_arch_numbers)
  add_compile_definitions($<$<COMPILE_LANGUAGE:CUDA>:OFXFW_GRID_CONSTANT=__grid_constant__>)
endif()
set(CMAKE_CUDA_STANDARD 17)
set(CMAKE_CUDA_STANDARD_REQUIRED ON)
enable_language(CUDA)
message(STATUS "Kernels: nvcc ${CMAKE_CUDA_COMPILER_VERSION}, architectures ${CMAKE_CUDA_ARCHITECTURES}")
