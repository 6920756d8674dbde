/*
 * Defines the class records of the test classes, each linked to its parent's record.
 */
#include "vdtest/archivetestclasses.h"

#include "core/classfactory.h"

namespace vdtest {

DEFINE_FCLASS (ArcValue, &CmObject::metaClass, 3);
DEFINE_FCLASS (ArcLeaf, &ArcValue::metaClass, 5);
DEFINE_FCLASS (ArcSibling, &ArcValue::metaClass, 1);
DEFINE_FCLASS (ArcHolder, &CmObject::metaClass, 7);
DEFINE_FCLASS (ArcOdd, &CmObject::metaClass, 0);
DEFINE_FCLASS (ArcBroken, &CmObject::metaClass, 0);
DEFINE_FCLASS (AttrPoint, &CmObject::metaClass, 0);
DEFINE_FCLASS (AttrReusedPoint, &AttrPoint::metaClass, 0);
DEFINE_FCLASS (AttrCopyHolder, &CmObject::metaClass, 0);
// Written out by hand: the lambda converts through CmObject, so the FUnknown pointer returned is
// the one of the CmObject part.
MetaClass AttrSubSet::metaClass (
    "AttrSubSet", [] () -> FUnknown* { return static_cast<CmObject*> (new AttrSubSet); }, nullptr,
    &FAttributes::metaClass, 0);

} // namespace vdtest
