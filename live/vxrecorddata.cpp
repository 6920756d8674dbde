/*
 * Converts the record metadata to a keyed attribute set and back; the binary form is that same set
 * written to an archive. Loading and resetting change the fields without telling dependents, so
 * the caller posts the change afterwards.
 */
#include "live/vxrecorddata.h"

#include "storage/farchive.h"
#include "storage/fattributes.h"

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

namespace {

struct VXRecordFlagKey
{
	uint8 flag;
	const char8* key;
};
// Storing and loading both walk this table, so a flag's key cannot differ between them.
constexpr VXRecordFlagKey kVXRecordFlagKeys[] = {
    {VXRecordData::kProductionForFile, "productionForFile"},
    {VXRecordData::kArtistForFile, "artistForFile"},
    {VXRecordData::kArtistForFolder, "artistForFolder"},
};

String vxRecordText (FAttributes& attributes, const char8* key)
{
	String text;
	attributes.getString (key, text);
	return text;
}

} // namespace

bool VXRecordData::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("production", production);
	attributes.setString ("artist", artist);
	attributes.setString ("engineer", engineer);
	attributes.setString ("director", director);
	// A clear flag writes nothing and erases nothing: in a reused set an earlier 1 would survive,
	// so callers pass a fresh one.
	for (const VXRecordFlagKey& entry : kVXRecordFlagKeys)
		if (hasFlag (entry.flag))
			attributes.setInt (entry.key, 1);
	return true;
}

bool VXRecordData::loadAttributes (FAttributes& attributes)
{
	production = vxRecordText (attributes, "production");
	artist = vxRecordText (attributes, "artist");
	engineer = vxRecordText (attributes, "engineer");
	director = vxRecordText (attributes, "director");
	for (const VXRecordFlagKey& entry : kVXRecordFlagKeys)
	{
		int64 value = 0;
		// Absent keys clear their flag too, so nothing carries over from before: flags 5 loaded
		// with only "artistForFile" = 1 go 4, 6, then 2.
		setFlag (entry.flag, attributes.getInt64 (entry.key, value) && value != 0);
	}
	return true;
}

bool VXRecordData::store (FArchive& archive)
{
	FAttributes attributes;
	return storeAttributes (attributes) && attributes.store (archive);
}

bool VXRecordData::load (FArchive& archive)
{
	FAttributes attributes;
	// A failed read leaves the fields as they were.
	if (!attributes.load (archive))
		return false;
	return loadAttributes (attributes);
}
