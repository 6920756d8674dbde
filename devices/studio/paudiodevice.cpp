/*
 * Defines two class records under PDevice, the first one abstract.
 */
#include "devices/studio/paudiodevice.h"

DEFINE_ABSTRACT_FCLASS (PAudioDevice, &PDevice::metaClass, 1);
DEFINE_DEVICE_CLASS (PAudioTrackDevice, &PDevice::metaClass, 1);
