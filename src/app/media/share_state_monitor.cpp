#include "app/media/share_state_monitor.h"
