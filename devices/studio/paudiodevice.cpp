#include "devices/studio/paudiodevice.h"

DEFINE_DEVICE_CLASS (PAudioDevice, &PDevice::metaClass, 1);
