#include "live/vxrecorddata.h"

MetaClass VXRecordData::metaClass (
    "VXRecordData", [] () -> FUnknown* { return static_cast<CmObject*> (new VXRecordData); }, nullptr,
    &CmObject::metaClass, 0);

VXRecordData::VXRecordData (const VXRecordData& other)
: CmObject (other),
  production (other.production),
  artist (other.artist),
  engineer (other.engineer),
  director (other.director),
  flags (other.flags)
{
}

void VXRecordData::reset ()
{
	production = String ();
	artist = String ();
	engineer = String ();
	director = String ();
	flags = 0;
}
