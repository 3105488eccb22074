#include "app/recording/screen_recording_controller.h"
