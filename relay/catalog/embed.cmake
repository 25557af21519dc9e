# Compiles catalog.json into relay_catalog as a byte array, untouched.
set(qv_catalog_json ${CMAKE_CURRENT_LIST_DIR}/catalog.json)
set(qv_catalog_cpp ${CMAKE_CURRENT_BINARY_DIR}/catalog_bytes.cpp)
add_custom_command(
  OUTPUT ${qv_catalog_cpp}
  COMMAND ${CMAKE_COMMAND} -DIN=${qv_catalog_json} -DOUT=${qv_catalog_cpp} -P ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake
  DEPENDS ${qv_catalog_json} ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake
  COMMENT "Embedding the tool catalog")
target_sources(relay_catalog PRIVATE ${qv_catalog_cpp})
