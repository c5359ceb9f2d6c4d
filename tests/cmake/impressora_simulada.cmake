# vornimpressora: a simulated printer of any family on a pseudo-terminal
# (tests/ferramentas/ImpressoraSimulada.cpp), which `make run` starts for the
# test window on a machine without a fiscal printer.
add_executable(vornimpressora ${CMAKE_CURRENT_SOURCE_DIR}/ferramentas/ImpressoraSimulada.cpp)
target_link_libraries(vornimpressora PRIVATE vornsim)
vorn_options(vornimpressora)
# Its own test runs the tool as make run does.
if(TARGET ferramentas_impressora_simulada_test)
  target_compile_definitions(ferramentas_impressora_simulada_test PRIVATE
    VORN_IMPRESSORA_SIMULADA="$<TARGET_FILE:vornimpressora>")
  add_dependencies(ferramentas_impressora_simulada_test vornimpressora)
endif()
