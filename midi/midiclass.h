// The class record of a MIDI class with more than one FUnknown base (events,
// ports, devices): its factory hands out the object part.
#pragma once

#include "core/classfactory.h"

#define DEFINE_MIDI_CLASS(ClassName, parentRecord)                                                                    \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<FObject*> (new ClassName); }, nullptr, parentRecord, 0)
