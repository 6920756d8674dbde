// Class records of the test events of modeltestsupport.h (registered by
// name, so archives recreate them).
#include "model/modeltestsupport.h"

DEFINE_FCLASS (MTestNote, &MEvent::metaClass, 0);
DEFINE_FCLASS (MTestPart, &MPartEvent::metaClass, 0);
DEFINE_FCLASS (MTestTrack, &MPartEvent::metaClass, 0);
