// The class record of a class with several interface faces: its create
// function answers the object through its object base, so the conversion to
// FUnknown is not ambiguous.
#pragma once

#include "core/classfactory.h"

#define KPX_DEFINE_CLASS(ClassName, ObjectBase, parentRecord)                                                         \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<ObjectBase*> (new ClassName); }, nullptr, parentRecord, 1)
