#include "ui/graphics/utransform2d.h"

DEFINE_FCLASS (UTransform2D, &CmObject::metaClass, 0);
