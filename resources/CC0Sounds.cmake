# The ten built-in library sounds, synthesised at build time with sox and encoded
# to AAC (.m4a) with the ffmpeg command; compiled into quiltra_assets under
# ":/CC0Sounds". Nothing is downloaded or committed.
find_program(SOX sox REQUIRED)
find_program(FFMPEG ffmpeg REQUIRED)

# name|sox effects after "-n -r 48000 -c 1 -b 16 <out>.wav"
set(sound_recipes
    "pon|synth 0.35 sine 880 fade h 0.003 0.35 0.33 vol 0.6"
    "confirm|synth 0.1 sine 784 fade q 0.003 0.1 0.02 vol 0.5 : synth 0.25 sine 1175 fade q 0.003 0.25 0.2 vol 0.5"
    "select|synth 0.08 sine 1500 fade q 0.002 0.08 0.05 vol 0.5"
    "click|synth 0.025 whitenoise vol 0.4 highpass 2000 fade q 0.001 0.025 0.02"
    "chime|synth 1.2 sine 1318.5 sine mix 1975.5 fade h 0.005 1.2 1.15 vol 0.4"
    "question|synth 0.15 sine 600-750 fade q 0.003 0.15 0.02 vol 0.5 : synth 0.25 sine 750-1000 fade q 0.003 0.25 0.1 vol 0.5"
    "gong|synth 2.5 sine 110 sine mix 164.8 sine mix 233 tremolo 3 40 fade h 0.01 2.5 2.4 vol 0.4"
    "error|synth 0.15 square 220 vol 0.2 lowpass 3000 : synth 0.05 sine 1 vol 0 : synth 0.25 square 196 vol 0.2 lowpass 3000"
    "whoosh_up|synth 0.6 brownnoise synth 0.6 sine mix 300-1500 fade q 0.5 0.6 0.08 vol 0.5"
    "whoosh_down|synth 0.6 brownnoise synth 0.6 sine mix 1500-300 fade q 0.08 0.6 0.5 vol 0.5")

set(sound_out ${CMAKE_CURRENT_BINARY_DIR}/CC0Sounds)
file(MAKE_DIRECTORY ${sound_out})
set(sound_files "")
foreach(recipe IN LISTS sound_recipes)
    string(FIND "${recipe}" "|" bar)
    string(SUBSTRING "${recipe}" 0 ${bar} name)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${recipe}" ${from} -1 effects)
    separate_arguments(effects UNIX_COMMAND "${effects}")
    add_custom_command(
        OUTPUT ${sound_out}/${name}.m4a
        COMMAND ${SOX} -D -R -n -r 48000 -c 1 -b 16 ${sound_out}/${name}.wav ${effects}
        COMMAND ${FFMPEG} -v error -y -i ${sound_out}/${name}.wav -c:a aac -b:a 96k
                -map_metadata -1 -fflags +bitexact -flags:a +bitexact ${sound_out}/${name}.m4a
        DEPENDS ${CMAKE_CURRENT_LIST_FILE}
        COMMENT "Synthesising built-in sound ${name}"
        VERBATIM)
    set_source_files_properties(${sound_out}/${name}.m4a PROPERTIES QT_RESOURCE_ALIAS ${name}.m4a)
    list(APPEND sound_files ${sound_out}/${name}.m4a)
endforeach()

qt_add_resources(quiltra_assets "cc0sounds" PREFIX "/CC0Sounds" FILES ${sound_files})
