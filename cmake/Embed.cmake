# kovra_embed(<file> <symbol> <out-var>): turns a data file into a C++ source
# defining `extern const std::string_view kovra::<symbol>`. The file is read at
# build time, so editing it rebuilds the program.
function(kovra_embed input symbol outvar)
  get_filename_component(name ${input} NAME)
  set(output ${CMAKE_BINARY_DIR}/embedded/${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "Embedding ${name}")
  set(${outvar} ${output} PARENT_SCOPE)
endfunction()
