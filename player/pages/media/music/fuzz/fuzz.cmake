# Fuzz target of the music play list's file ("Playback.dat").
corvexa_fuzz(fuzz_music_play_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_play_list.cpp LIBS player_pages_media_music
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/playlist)
