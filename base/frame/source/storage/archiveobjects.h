// Creating objects by class record or name for the archive readers, with the
// CmObject test every reader applies.
#pragma once

#include "core/ftypes.h"

class CmObject;
class FUnknown;
class MetaClass;

/** A new instance made by the record's create function, as a CmObject with
 * the caller's reference; null when the record has no create function or the
 * instance is not a CmObject (what was created is released then). */
CmObject* createCmObject (const MetaClass* metaClass);
/** As createCmObject for a registered class name or a 32-digit class ID. */
CmObject* createCmObjectByName (const char* nameOrID);
/** The CmObject face of an interface pointer, no reference added; null when
 * the object is not a CmObject. */
CmObject* asCmObject (FUnknown* unknown);
