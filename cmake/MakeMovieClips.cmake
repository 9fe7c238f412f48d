# Makes the movie clips the tests play, once per test run (a CTest fixture):
#   cmake -DFFMPEG=<ffmpeg program> -DOUT=<folder> -P MakeMovieClips.cmake
# Frame n of every clip is a solid colour (40n, 80n, 120n) mod 256 at 25
# frames per second, key frames every 5 frames; the sound is a 440 Hz tone.
#   clip.mpg         MPEG-1 system stream, 64 x 48, 10 frames, mp2 sound
#   clip_silent.mpg  the same without sound
#   long.mpg         MPEG-1 system stream, 64 x 48, 50 frames (2 s), mp2 sound
#   large.mpg        640 x 480, 50 frames (2 s)
#   odd.mpg          322 x 240, 10 frames
#   clip.avi         MPEG-4 part 2 video and PCM sound, 64 x 48, 10 frames
#   clip.mov         MJPEG video and PCM sound, 64 x 48, 10 frames
#   ima.avi          MPEG-4 part 2 video and IMA ADPCM sound, 64 x 48, 25 frames
#   msadpcm.avi      MPEG-4 part 2 video and Microsoft ADPCM sound, 64 x 48, 25 frames
#   small.mpg, big.mpg  clip_silent.mpg at 48 x 32 and at 96 x 64 (joined to
#                    clip_silent.mpg, they change the picture size mid-stream)
#   sound_only.avi   PCM sound of 0.4 s and no picture
# clips.ok is written last: its presence means every clip was made.
if(NOT FFMPEG OR NOT OUT)
  message(FATAL_ERROR "FFMPEG and OUT must be given")
endif()
file(MAKE_DIRECTORY ${OUT})
file(REMOVE ${OUT}/clips.ok)

function(make_clip name width height frames)
  cmake_parse_arguments(CLIP "SILENT" "FORMAT" "VIDEO;AUDIO" ${ARGN})
  # Seconds with two decimals: frames / 25.
  math(EXPR whole "${frames} / 25")
  math(EXPR part "(${frames} % 25) * 4")
  if(part LESS 10)
    set(part "0${part}")
  endif()
  set(seconds "${whole}.${part}")
  set(picture "color=c=black:s=${width}x${height}:r=25:d=${seconds},format=rgb24,geq=r='mod(40*N\\,256)':g='mod(80*N\\,256)':b='mod(120*N\\,256)'")
  set(inputs -f lavfi -i ${picture})
  set(codecs ${CLIP_VIDEO} -g 5)
  if(NOT CLIP_SILENT)
    list(APPEND inputs -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=${seconds}")
    list(APPEND codecs ${CLIP_AUDIO})
  endif()
  set(partial ${OUT}/partial.${name})
  execute_process(
    COMMAND ${FFMPEG} -nostdin -y -loglevel error ${inputs} ${codecs} -f ${CLIP_FORMAT} ${partial}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make ${name}: ${result}")
  endif()
  file(RENAME ${partial} ${OUT}/${name})
endfunction()

set(mpeg_video -c:v mpeg1video -q:v 2)
set(mpeg_audio -c:a mp2)
make_clip(clip.mpg 64 48 10 FORMAT mpeg VIDEO ${mpeg_video} AUDIO ${mpeg_audio})
make_clip(clip_silent.mpg 64 48 10 SILENT FORMAT mpeg VIDEO ${mpeg_video})
make_clip(long.mpg 64 48 50 FORMAT mpeg VIDEO ${mpeg_video} AUDIO ${mpeg_audio})
make_clip(large.mpg 640 480 50 FORMAT mpeg VIDEO ${mpeg_video} AUDIO ${mpeg_audio})
make_clip(odd.mpg 322 240 10 FORMAT mpeg VIDEO ${mpeg_video} AUDIO ${mpeg_audio})
make_clip(small.mpg 48 32 10 SILENT FORMAT mpeg VIDEO ${mpeg_video})
make_clip(big.mpg 96 64 10 SILENT FORMAT mpeg VIDEO ${mpeg_video})
make_clip(clip.avi 64 48 10 FORMAT avi VIDEO -c:v mpeg4 -q:v 2 AUDIO -c:a pcm_s16le)
make_clip(clip.mov 64 48 10 FORMAT mov VIDEO -c:v mjpeg -q:v 2 -pix_fmt yuvj420p AUDIO -c:a pcm_s16le)
make_clip(ima.avi 64 48 25 FORMAT avi VIDEO -c:v mpeg4 -q:v 2 AUDIO -c:a adpcm_ima_wav)
make_clip(msadpcm.avi 64 48 25 FORMAT avi VIDEO -c:v mpeg4 -q:v 2 AUDIO -c:a adpcm_ms)
execute_process(
  COMMAND ${FFMPEG} -nostdin -y -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.4"
          -c:a pcm_s16le -f avi ${OUT}/partial.sound_only.avi
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ffmpeg could not make sound_only.avi: ${result}")
endif()
file(RENAME ${OUT}/partial.sound_only.avi ${OUT}/sound_only.avi)
file(WRITE ${OUT}/clips.ok "")
