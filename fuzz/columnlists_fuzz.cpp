// Column lists from outside bytes: the attribute form (an XML document), the
// bare binary body and object records of a binary archive, and the user
// layout kept in the settings ("ColumnListSetup", an attribute document).
// What was read is used as the header and the tables use it: geometry,
// hit tests, sorting, hiding, moving, the visible set, stored again.
//
// Input: one mode byte (0 XML attribute form, 1 binary body, 2 object
// records, 3 settings layout applied to a five-column list), then the bytes.
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/bitset.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "ui/controls/ucolumnlist.h"

#include <algorithm>
#include <cstdint>

namespace columnlists_fuzz
{

constexpr const char8* kRoot = "ColumnList";
constexpr const char8* kGroup = "FuzzColumnListLayout";

void useList (UColumnList& list)
{
	int32 left = 0, right = 0;
	for (int32 i = -1; i <= list.count (); i++)
	{
		list.getColumnExtentAt (i, left, right);
		list.getVisibleColumnNumber (i);
		if (UColumn* c = list.columnAt (i))
		{
			list.getColumnExtent (c->getNumber (), left, right);
			list.getVisibleIndex (c->getNumber ());
			list.findColumnByTitle (c->getTitle ());
		}
	}
	// Stored widths may be negative: the probes are taken in 64 bits.
	int64 total = list.getVisibleWidth ();
	for (int64 x : {int64 (-1), int64 (0), total / 2, total - 1, total})
		list.columnNumberAt (int32 (std::clamp<int64> (x, INT32_MIN, INT32_MAX)));
	if (list.count () > 0)
	{
		int32 number = list.columnAt (0)->getNumber ();
		list.clickSortColumn (number);
		list.clickSortColumn (number);
		list.showColumn (number, false);
		list.setColumnWidth (number, 3);
		list.setMinWidth (number, 7);
		list.moveColumn (0, list.count () - 1);
	}
	BitSet set;
	if (list.getVisibleSet (set))
	{
		set.clearAll ();
		list.applyVisibleSet (set);
		set.setAll ();
		list.applyVisibleSet (set);
	}
	list.updateSortColumn (true);
	auto copy = IPtr<CmObject>::adopt (list.clone ());
	FAttributes form;
	list.storeAttributes (form);
	FMemoryStream stream;
	FNewArchive archive (&stream, true);
	list.store (archive);
	if (list.count () > 0)
		list.removeColumnAt (0);
}

void fillFive (UColumnList& list)
{
	for (const char16* t : {u"Name", u"Length", u"Rate", u"Channels", u"Path"})
		list.addColumn (80, t, 20);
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
		UColumnList list;
		if (archive.readSet (kRoot, form))
			list.loadAttributes (form);
		useList (list);
		break;
	}
	case 1:
	{
		FNewArchive archive (stream.get (), false);
		UColumnList list;
		list.load (archive);
		useList (list);
		break;
	}
	case 2:
	{
		FNewArchive archive (stream.get (), false);
		vdfuzz::useReadObjects<UColumnList> (archive, "UColumnList", useList);
		break;
	}
	default:
	{
		auto* form = new FAttributes;
		FXmlArchive archive (stream.get (), FXmlArchive::kRead);
		if (archive.readSet (kRoot, *form))
		{
			FDefaultPool::instance ().setObject (kGroup, UColumnList::kSettingsKey, form, 0);
			UColumnList list (0x1F);
			fillFive (list);
			list.setSettingsName (kGroup);
			useList (list);
			FDefaultPool::instance ().removeGroup (kGroup, 0);
		}
		else
			form->release ();
	}
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	UColumnList list (0x1F);
	fillFive (list);
	list.findColumn (2)->getAttributes ().setInt ("cell", 7);
	list.findColumn (3)->setTooltip (String (u"Channel count"));
	list.showColumn (1, false);
	list.clickSortColumn (4);
	{
		FMemoryStream stream;
		FAttributes form;
		list.storeAttributes (form);
		FXmlArchive archive (&stream, FXmlArchive::kWrite);
		archive.writeSet (kRoot, form);
		seeds.push_back (vdfuzz::withMode (0, stream));
	}
	{
		FMemoryStream stream;
		FNewArchive archive (&stream, true);
		list.store (archive);
		seeds.push_back (vdfuzz::withMode (1, stream));
	}
	{
		FMemoryStream stream;
		FNewArchive archive (&stream, true);
		archive.writeObject (&list);
		seeds.push_back (vdfuzz::withMode (2, stream));
	}
	{
		// The layout as saveSettings writes it.
		list.setSettingsName (kGroup);
		list.moveColumn (0, 3);
		list.saveSettings ();
		auto* stored = FCast<FAttributes> (
		    FDefaultPool::instance ().getObject (kGroup, UColumnList::kSettingsKey, "FAttributes", 0));
		if (stored)
		{
			FMemoryStream stream;
			FXmlArchive archive (&stream, FXmlArchive::kWrite);
			archive.writeSet (kRoot, *stored);
			seeds.push_back (vdfuzz::withMode (3, stream));
		}
		FDefaultPool::instance ().removeGroup (kGroup, 0);
	}
}

} // namespace columnlists_fuzz

VD_FUZZ_TARGET (columnlists, columnlists_fuzz::fuzzOne, columnlists_fuzz::writeSeeds)
