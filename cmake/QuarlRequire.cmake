# A build requirement that cannot be found stops the configuration with one line that names it and
# where to get it, in place of CMake's page about package configuration files.
#   quarl_require(FOUND_VARIABLE "what" "Debian package" "conda package")
function(quarl_require found_variable what debian_package conda_package)
  if(NOT ${found_variable})
    message(FATAL_ERROR "quarl: missing build requirement ${what} (Debian/Ubuntu: apt-get install ${debian_package}; conda: ${conda_package})")
  endif()
endfunction()
