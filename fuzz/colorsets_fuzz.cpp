// Colour sets from outside bytes: the attribute form of the settings file
// (an XML document), the bare binary body and object records of a binary
// archive. What was read is used as the colour dialogs use it (every colour
// and name, bulk changes, defaults back, stored again).
//
// Mode 3 reads project roots and asks them for their colour sets as the
// time views and the track list do (a root's value of another class counts
// as none, the settings set then takes its place).
//
// Input: one mode byte (0 XML attribute document, 1 binary body, 2 object
// records, 3 root records), then the bytes.
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "editors/timeviews/pcolorcontroller.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ucolorset.h"

namespace colorsets_fuzz
{

constexpr const char8* kRoot = "ColorSet";

void useSet (UColorSet& set)
{
	for (int32 i = -1; i <= set.count (); i++)
	{
		set.getColor (i).getARGB ();
		int32 index = 0;
		set.findName (set.getColorName (i), index);
	}
	set.indexOfColor (UColor (0xFF000000u));
	set.lightenAll (40);
	set.desaturateAll (300);
	set.restoreDefault ();
	IPtr<UColorSet> copy = IPtr<UColorSet>::adopt (set.clone ());
	copy->storeAsDefault ();
	copy->removeAll ();
	FAttributes form;
	copy->storeAttributes (form);
	FMemoryStream stream;
	FNewArchive archive (&stream, true);
	set.store (archive);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte () % 4;
	vdfuzz::Bytes body = input.rest ();
	IPtr<FMemoryStream> stream = IPtr<FMemoryStream>::adopt (new FMemoryStream (body.data (), (int64)body.size ()));
	switch (mode)
	{
	case 0:
	{
		FAttributes form;
		FXmlArchive archive (stream.get (), FXmlArchive::kRead);
		UColorSet set;
		if (archive.readSet (kRoot, form))
			set.loadAttributes (form);
		useSet (set);
		break;
	}
	case 1:
	{
		FNewArchive archive (stream.get (), false);
		UColorSet set;
		set.load (archive);
		useSet (set);
		break;
	}
	case 2:
	{
		FNewArchive archive (stream.get (), false);
		vdfuzz::useReadObjects<UColorSet> (archive, "UColorSet", useSet);
		break;
	}
	default:
	{
		FNewArchive archive (stream.get (), false);
		vdfuzz::useReadObjects<MRoot> (archive, "MRoot", [] (MRoot& root) {
			for (UColorSet* set : {getEventColorSet (&root), getScoreColorSet (&root), getSoundSlotColorSet (&root),
			                       getNoteExpressionColorSet (&root)})
				if (set)
				{
					set->getColor (set->count () - 1).getARGB ();
					set->getColorName (0);
				}
		});
	}
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	UColorSet set (u"Event Colors");
	set.addColor (String (u"Red"), UColor (0xFFE03020u));
	set.addColor (String (u"Sea"), UColor (0xC02080E0u));
	set.storeAsDefault ();
	set.addColor (String (u"Night"), UColor (0xFF101020u), 0);
	set.setFixedSize (true);
	{
		FMemoryStream stream;
		FAttributes form;
		set.storeAttributes (form);
		FXmlArchive archive (&stream, FXmlArchive::kWrite);
		archive.writeSet (kRoot, form);
		seeds.push_back (vdfuzz::withMode (0, stream));
	}
	{
		FMemoryStream stream;
		FNewArchive archive (&stream, true);
		set.store (archive);
		seeds.push_back (vdfuzz::withMode (1, stream));
	}
	{
		FMemoryStream stream;
		FNewArchive archive (&stream, true);
		archive.writeObject (&set);
		seeds.push_back (vdfuzz::withMode (2, stream));
	}
	// A root with a set of its own and a root whose 'ScCo' is no set.
	{
		auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
		root->setAttributeObject (PColorController::kEventColorKey, new UColorSet (set), 1);
		root->setAttributeObject (PColorController::kScoreColorKey, new UColor (0xFF203040u), 1);
		FMemoryStream stream;
		FNewArchive archive (&stream, true);
		archive.writeObject (root.get ());
		seeds.push_back (vdfuzz::withMode (3, stream));
	}
}

} // namespace colorsets_fuzz

VD_FUZZ_TARGET (colorsets, colorsets_fuzz::fuzzOne, colorsets_fuzz::writeSeeds)
