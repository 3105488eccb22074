# The front door's own checks and its rule for flags given without their arguments.
set(harness_thread 019a1b2c-3d4e-7f60-8a9b-0c1d2e3f4a5b)

# A recognised flag without what it needs runs nothing and fails with the sentence.
quillmoor_add_self_check(harness.missing_folder ARGS --check-modules TIMEOUT 60 STATUS 1
  PASS_REGULAR_EXPRESSION "^--check-modules requires an output folder\\.\n$")
quillmoor_add_self_check(harness.missing_benchmark_path ARGS --benchmark-panel TIMEOUT 60 STATUS 1
  PASS_REGULAR_EXPRESSION "^--benchmark-panel requires a JSON output path\\.\n$")
quillmoor_add_self_check(harness.misplaced_thread_id ARGS --verbose --check-thread-link ${harness_thread}
  TIMEOUT 60 STATUS 1
  PASS_REGULAR_EXPRESSION "^--check-thread-link requires a thread id as its only argument\\.\n$")

quillmoor_add_self_check(harness.resources ARGS --check-resources TIMEOUT 60
  PASS_REGULAR_EXPRESSION "^Quillmoor resources: valid; brand optical PNGs: valid; demo machine: [^\n]+\n$")

# The deep link of a thread, with a handler registered in the entry's own HOME and
# without one.
quillmoor_add_self_check(harness.thread_link ARGS --check-thread-link ${harness_thread} TIMEOUT 60
  BEFORE ${CMAKE_CURRENT_SOURCE_DIR}/self_checks/harness_link_handler.sh
  PASS_REGULAR_EXPRESSION "^Thread link: codex://threads/${harness_thread}; handler: quillmoor-check-codex\\.desktop\n$")
quillmoor_add_self_check(harness.thread_link_without_handler ARGS --check-thread-link ${harness_thread} TIMEOUT 60
  STATUS 1 PASS_REGULAR_EXPRESSION "^No Codex link handler is available\\.\n$")

# The recording pipeline with synthetic frames: the still frame, the starting
# cancellation and the timelapse compile, one line each in that order; the compiled movie
# stays in out and its frames do not.
quillmoor_add_self_check(harness.screen_recording ARGS --check-screen-recording out TIMEOUT 240
  BEFORE ${CMAKE_CURRENT_SOURCE_DIR}/self_checks/harness_recording_files.sh
  PASS_REGULAR_EXPRESSION "(^|\n)Still frame: [^\n]+\nAllocated writers with no frames: Cancel Starting ends idle[^\n]+\nSynthetic timelapse: six frames[^\n]+ compiled to [^\n]+/out/timelapse-[0-9A-F-]+\\.mp4; [^\n]+\n$")
