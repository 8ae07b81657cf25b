# Sounds are rendered at build time from the text recipes in tools/synth/recipes and shipped
# as Ogg Vorbis (the clip loader finds "Sounds/<Folder>/<Name>" by either extension):
#   tools/synth/recipes/<Folder>/<Name>.synth -> <build>/sound_masters/<Folder>/<Name>.wav
#     -> <build>/assets/Sounds/<Folder>/<Name>.ogg
# The WAV masters stay in the build tree for the content tests' comparison.
add_executable(pj_synth ${CMAKE_SOURCE_DIR}/tools/synth/main.cpp ${CMAKE_SOURCE_DIR}/tools/synth/synth.cpp)

find_program(PJ_SOX sox)
if(NOT PJ_SOX)
  message(FATAL_ERROR "sox is needed to encode the sounds (Debian: sox libsox-fmt-all)")
endif()
# Vorbis quality 4 (about 70 kbit/s for these mono clips): no audible difference from the
# masters (tests/audio/content_test.cpp compares them), an eighth of their size.
set(PJ_SOUND_QUALITY 4)

set(PJ_RECIPE_DIR ${CMAKE_SOURCE_DIR}/tools/synth/recipes)
set(PJ_SOUND_MASTERS ${CMAKE_BINARY_DIR}/sound_masters)
file(GLOB_RECURSE PJ_SOUND_RECIPES CONFIGURE_DEPENDS ${PJ_RECIPE_DIR}/*.synth)
# Clips rendered as WAV by earlier builds of this tree would be found next to the Ogg files.
file(GLOB_RECURSE PJ_STALE_WAVS ${CMAKE_BINARY_DIR}/assets/Sounds/*.wav)
if(PJ_STALE_WAVS)
  file(REMOVE ${PJ_STALE_WAVS})
endif()
set(PJ_SOUND_FILES)
foreach(recipe ${PJ_SOUND_RECIPES})
  file(RELATIVE_PATH rel ${PJ_RECIPE_DIR} ${recipe})
  string(REGEX REPLACE "\\.synth$" "" rel ${rel})
  set(master ${PJ_SOUND_MASTERS}/${rel}.wav)
  set(out ${CMAKE_BINARY_DIR}/assets/Sounds/${rel}.ogg)
  get_filename_component(out_dir ${out} DIRECTORY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND pj_synth --out ${master} ${recipe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    # --no-dither: the masters are already 16-bit; the encoder adds no noise of its own.
    COMMAND ${PJ_SOX} --no-dither -V1 ${master} -C ${PJ_SOUND_QUALITY} ${out}
    BYPRODUCTS ${master}
    DEPENDS pj_synth ${recipe}
    COMMENT "Rendering Sounds/${rel}.ogg"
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
