# Sounds are rendered at build time from the text recipes in tools/synth/recipes:
# tools/synth/recipes/<Folder>/<Name>.synth -> <build>/assets/Sounds/<Folder>/<Name>.wav
add_executable(pj_synth ${CMAKE_SOURCE_DIR}/tools/synth/main.cpp ${CMAKE_SOURCE_DIR}/tools/synth/synth.cpp)

set(PJ_RECIPE_DIR ${CMAKE_SOURCE_DIR}/tools/synth/recipes)
file(GLOB_RECURSE PJ_SOUND_RECIPES CONFIGURE_DEPENDS ${PJ_RECIPE_DIR}/*.synth)
set(PJ_SOUND_FILES)
foreach(recipe ${PJ_SOUND_RECIPES})
  file(RELATIVE_PATH rel ${PJ_RECIPE_DIR} ${recipe})
  string(REGEX REPLACE "\\.synth$" ".wav" rel ${rel})
  set(out ${CMAKE_BINARY_DIR}/assets/Sounds/${rel})
  add_custom_command(
    OUTPUT ${out}
    COMMAND pj_synth --out ${out} ${recipe}
    DEPENDS pj_synth ${recipe}
    COMMENT "Rendering Sounds/${rel}"
    VERBATIM)
  list(APPEND PJ_SOUND_FILES ${out})
endforeach()
add_custom_target(pj_sounds ALL DEPENDS ${PJ_SOUND_FILES})
add_dependencies(popjoust pj_sounds)

if(PJ_TESTS)
  # A recipe that does not parse stops the build with its file and line.
  add_test(NAME synth_rejects_broken_recipe
    COMMAND pj_synth --check ${CMAKE_SOURCE_DIR}/tools/synth/broken_example.synth)
  set_tests_properties(synth_rejects_broken_recipe PROPERTIES
    PASS_REGULAR_EXPRESSION "broken_example\\.synth:4: 'fast' is not a number")
  add_test(NAME synth_recipes_all_parse COMMAND pj_synth --check ${PJ_SOUND_RECIPES})
endif()
