#include "ui/base/ugeometry.h"

DEFINE_FCLASS (UPoint, &CmObject::metaClass, 1);
DEFINE_FCLASS (URect, &CmObject::metaClass, 1);
