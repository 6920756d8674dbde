// Meter colour sets from outside bytes: a break-point set's attribute form
// (an XML document of the settings, or a binary attribute set) and object
// records of the binary archive (sets, and the settings' array of sets).
// What was read is used as the meters use it: painted as a meter gradient,
// sorted and edited through a coordinator, cloned and stored again.
//
// An attribute set is also loaded into a Meters page (bit 3) the way the
// preferences window hands it a stored set: every point's position must
// stay within the meter (0 to 1, clamped), and the VU colour the page
// takes must be one of the set's colours or the page's fallback; the
// process-wide VU colour is given back after each input.
//
// Input: one mode byte (bit 0 big-endian; bit 1 XML; bit 2 object records
// instead of an attribute set; bit 3 through a Meters page), then the
// bytes.
#include "attributesetinput.h"
#include "app/application/plookaudiometerpreference.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "editors/meters/breakpointcontrols.h"
#include "editors/meters/breakpoints.h"
#include "editors/meters/meterbitmapprovider.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/graphics/ubitmap.h"

#include <cstdlib>

namespace breakpointsets_fuzz
{

constexpr const char8* kRoot = "CBreakPointSet";

class FuzzCoordinator : public CColorBreakPointSetCoordinator
{
public:
	using CColorBreakPointSetCoordinator::CColorBreakPointSetCoordinator;
	void resetDefaults () override { fillDefaultBreakPoints (set, set->getMode ()); }
};

void useSet (CBreakPointSet& set)
{
	for (int32 i = 0, n = set.size (); i < n; i++)
		if (CBreakPoint* point = set.pointAt (i))
		{
			point->getPosition ();
			if (auto* colored = FCast<CColorBreakPoint> (point))
				colored->getColor ().getARGB ();
		}
	IPtr<UBitmap> bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (4, 64), 0));
	if (bitmap->isValid ())
	{
		UOffscreen device (bitmap.get ());
		MeterBitmapProvider::drawGradient (device, URect (0, 0, 4, 64), &set);
	}
	IPtr<CBreakPointSet> copy = IPtr<CBreakPointSet>::adopt (set.clone ());
	{
		auto coordinator = IPtr<FuzzCoordinator>::adopt (new FuzzCoordinator (copy.get (), nullptr, nullptr));
		coordinator->sortSet ();
		coordinator->selectPoint (copy->pointAt (0));
		coordinator->selectNext ();
		coordinator->removePoint (coordinator->focusedPoint ());
	}
	FAttributes form;
	copy->storeAttributes (form);
	CBreakPointSet again;
	again.loadAttributes (form);
	FMemoryStream stream;
	FNewArchive archive (&stream, true);
	archive.writeObject (&again);
}

/** Positions outside the meter abort. */
void checkPositions (CBreakPointSet& set)
{
	for (int32 i = 0, n = set.size (); i < n; i++)
		if (CBreakPoint* point = set.pointAt (i))
			if (!(point->getPosition () >= 0.0f && point->getPosition () <= 1.0f))
				std::abort (); // a stored position was not clamped
}

/** The set through a Meters page: loaded, its VU colour taken, applied. */
void usePage (FAttributes& form)
{
	const UColor savedFore = vuMeterForeColor ();
	{
		auto page = IPtr<PLookAudioMeterPreference>::adopt (new PLookAudioMeterPreference);
		page->loadAttributes (form);
		if (CBreakPointSet* current = page->getCurrentSet ())
		{
			checkPositions (*current);
			bool known = vuMeterForeColor () == UColor (19);
			for (int32 i = 0, n = page->getReferenceSet ()->size (); i < n && !known; i++)
				if (auto* point = FCast<CColorBreakPoint> (page->getReferenceSet ()->pointAt (i)))
					known = point->getColor () == vuMeterForeColor ();
			if (!known && page->getReferenceSet ()->size () > 0)
				std::abort (); // the VU colour came from nowhere in the set
			useSet (*current);
		}
		page->releaseView ();
	}
	vuMeterForeColor () = savedFore;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	if (in.mode & 4)
	{
		FNewArchive archive (&in.stream, false);
		std::vector<CmObject*> loaded;
		vdfuzz::readObjects (archive, nullptr, false, loaded);
		for (CmObject* object : loaded)
		{
			if (auto* set = dynamic_cast<CBreakPointSet*> (object))
				useSet (*set);
			else if (auto* array = dynamic_cast<CmArray*> (object))
			{
				MeterDefinition definition;
				definition.assign (*array);
				for (int32 i = 0; i < definition.countSets (); i++)
					useSet (*definition.setAt (i));
			}
		}
		vdfuzz::releaseAll (loaded);
		return 0;
	}
	FAttributes form;
	vdfuzz::readModeSet (in, kRoot, form);
	if (in.mode & 8)
	{
		usePage (form);
		return 0;
	}
	CBreakPointSet set;
	set.loadAttributes (form);
	checkPositions (set);
	useSet (set);
	return 0;
}

IPtr<CBreakPointSet> sampleSet ()
{
	auto set = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (5));
	set->append (new CDualColorBreakPoint (UColor (0xFFFF0000u), UColor (0xFFFF8000u), 0x4, 0.0f));
	set->append (new CDualColorBreakPoint (UColor (0xFFFFFF00u), UColor (0x8080FF00u), 0x8, 0.32f));
	set->append (new CColorBreakPoint (UColor (0xFF00FF00u), 0x2, 1.0f));
	return set;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto set = sampleSet ();
	FAttributes form;
	set->storeAttributes (form);
	for (uint8_t mode : {0, 1, 2, 3, 8, 10})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, form));
	// Points beyond the meter's ends, as an older or foreign writer left
	// them: read back clamped.
	auto wide = sampleSet ();
	wide->pointAt (0)->setPosition (-3.5f);
	wide->pointAt (2)->setPosition (7.25f);
	FAttributes wideForm;
	wide->storeAttributes (wideForm);
	for (uint8_t mode : {2, 10})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, wideForm));
	for (uint8_t mode : {4, 5})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		{
			FNewArchive archive (&stream, true);
			archive.writeObject (set.get ());
			CmArray array;
			array.ownership = CmContainer::kOwns;
			array.add (set->clone ());
			array.add (new CBreakPointSet (1001));
			archive.writeObject (&array);
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace breakpointsets_fuzz

VD_FUZZ_TARGET (breakpointsets, breakpointsets_fuzz::fuzzOne, breakpointsets_fuzz::writeSeeds)
