// The plug-in information manager's parts of the plug-in list: columns,
// cells, order, clicks, usage, buttons and export attributes.
#include "plugins/hosting/kpxpluginfomanager.h"

#include "plugins/hosting/kpxpathcontroller.h"
#include "plugins/hosting/plugininstance.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uview.h"

#include <cstdio>

namespace {

/** The class ID of the device a node holds (a slot's device, a panner). */
bool infoInformerClassOf (FObject* device, FUID& out)
{
	// The query adds a reference, so it is released after the one question. A null device, a
	// missing interface and a device without a class ID all come out as false.
	IKpxSlotDevice* face = nullptr;
	if (!device || device->queryInterface (IKpxSlotDevice::iid, reinterpret_cast<void**> (&face)) != kResultOk ||
	    !face)
		return false;
	const bool found = face->getSlotClassId (out);
	face->release ();
	return found;
}

/** A translated format with one text and one number (or none: -1). */
String infoInformerFormat (const char8* format, const String& name, int32 number)
{
	// format is given 8-bit text, so the translated pattern is converted first. The name must
	// already be multibyte when it is passed in.
	String pattern (getTranslatedLiteral (format));
	pattern.toMultiByte ();
	String text;
	// A pattern with %d needs a number of 0 or more. With -1 only the name is passed, so such a
	// pattern would lack its argument.
	if (number >= 0)
		text.format (pattern.text8 (), name.text8 (), (int)number);
	else
		text.format (pattern.text8 (), name.text8 ());
	return text;
}

} // namespace

void KpxPlugInfoManager::updateAllInformation ()
{
	// The IDs are copied out before any component is made, because gathering writes to the
	// manager's records and must not disturb a walk over infos. Records with the flag are passed
	// over, so a later run takes up just those still without it.
	std::vector<FUID> pending;
	for (const auto& info : infos)
		if (!(info->flags & KpxPlugInfo::kGathered))
			pending.push_back (info->classId);
	// The wrapper's initialize gathers the record from the live instance;
	// its release terminates the plug-in again.
	for (const FUID& id : pending)
		if (KpxAudioComponent* component = KpxAudioComponent::createFromClass (id))
		{
			component->initialize ();
			component->release ();
		}
}

// Appends one text for each place that holds the class, without clearing names first. Instruments
// are looked for in the rack alone, other classes in the channels' inserts, and spatial ones also
// in panners and sends. One channel can therefore appear several times.
void KpxPlugInfoManager::collectInstances (const FComponentDescription* description, std::vector<String>& names)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!description || !mixer)
		return;
	const FUID& id = description->getClassId ();
	const String& categories = description->subCategories;
	const bool instrument = categories.contains (ConstString ("Instrument"));
	const bool spatial = categories.contains (ConstString ("Spatial"));
	// Shared by all the lookups below. It is compared only after a lookup has returned true, so an
	// ID left from an earlier slot does not count as a match.
	FUID found;
	if (!instrument)
		for (int32 c = 0; KPXChannel* channel = mixer->getChannel (c); c++)
		{
			// Converted once per channel, as infoInformerFormat reads the name as 8-bit text.
			String name (channel->getDisplayName ());
			name.toMultiByte ();
			if (ASlotFolder* inserts = channel->getInsertFolder ())
				for (int32 i = 0; i < inserts->count (); i++)
					if (inserts->getPluginClassId (i, found) && found == id)
						names.push_back (infoInformerFormat ("Channel \"%s\" - Ins. %d", name, i + 1));
			if (!spatial)
				continue;
			if (infoInformerClassOf (channel->getPannerDevice (), found) && found == id)
				names.push_back (infoInformerFormat ("Channel \"%s\" - Panner", name, -1));
			if (ASlotFolder* sends = channel->getSendFolder ())
				for (int32 i = 0; i < sends->count (); i++)
					if (infoInformerClassOf (sends->getSlot (i)->getSlotDevice (), found) && found == id)
						names.push_back (infoInformerFormat ("Channel \"%s\" - Send Panner %d", name, i + 1));
		}
	else if (ASlotFolder* rack = mixer->getInstrumentRack ())
		for (int32 i = 0; i < rack->count (); i++)
			if (rack->getPluginClassId (i, found) && found == id)
			{
				// This pattern has a number but no name, so infoInformerFormat does not fit. Slots
				// count from 1 for the user: i = 2 gives slot 3.
				String text (getTranslatedLiteral ("Synth Slot %d"));
				text.toMultiByte ();
				String entry;
				entry.format (text.text8 (), (int)(i + 1));
				names.push_back (entry);
			}
}

void KpxPlugInfoManager::addColumns (UColumnList& columns)
{
	// The vendor's web and mail columns make room for the manager's.
	columns.showColumn (9, false);
	columns.showColumn (10, false);
	// No column number is passed, so the order of these three calls has to agree with
	// kLatencyColumn, kIoColumn and kPrefetchColumn.
	columns.addColumn (30, getTranslatedLiteral ("Latency"), -1, UColumnList::kOptionUntranslated);
	columns.addColumn (80, getTranslatedLiteral ("I/O"), -1, UColumnList::kOptionUntranslated);
	columns.addColumn (30, getTranslatedLiteral ("Prefetchable"), -1, UColumnList::kOptionUntranslated);
}

bool KpxPlugInfoManager::getCellText (const FComponentDescription* description, int32 column, String& text)
{
	// Emptied first because true with an empty text has a meaning: a latency not gathered yet or,
	// in the prefetch column, neither flag set, which drawCell shows as a tick.
	text.assign ("");
	IPtr<KpxPlugInfo> info = IPtr<KpxPlugInfo>::adopt (getInfo (description));
	if (!info)
		return false;
	switch (column)
	{
		case kLatencyColumn:
			if (info->flags & KpxPlugInfo::kGathered)
				text.format ("%d", (int)info->latency);
			break;
		case kIoColumn: info->getIoText (text); break;
		case kPrefetchColumn:
			// Tested first, so a record with both flags shows "No" and not the dash.
			if (info->flags & KpxPlugInfo::kNeverPrefetch)
				text.assign ("No");
			else if (info->flags & KpxPlugInfo::kPrefetchOff)
				text.assign ("-");
			break;
		default: return false;
	}
	return true;
}

void KpxPlugInfoManager::drawCell (UDrawPort& port, const URect& cell, const FComponentDescription* description,
                                   int32 column, UMatrixView* view)
{
	String text;
	if (!getCellText (description, column, text))
		return;
	if (column == kPrefetchColumn && text.isEmpty ())
	{
		// A tick in a box 11 wide, centred in the cell.
		const int32 left = cell.left + (cell.getWidth () - 11) / 2;
		// In a cell that starts at 100 and is 31 wide, left is 110: the stroke goes from x = 111
		// down to 114 and up to 120.
		port.moveTo (UPoint (left + 1, cell.top + cell.getHeight () / 2));
		port.lineTo (UPoint (left + 4, cell.bottom - 3));
		port.lineTo (UPoint (left + 10, cell.top + 3));
		return;
	}
	URect r (cell);
	r.left += 2;
	port.drawString (text.text16 (), r, kTextLeft, 0);
}

bool KpxPlugInfoManager::cellClicked (UView* view, const FComponentDescription* description, int32 column, bool flag)
{
	// The order of the tests matters: togglePrefetch runs only for a click in its own column with
	// flag false. Other clicks change nothing and return false.
	return column == kPrefetchColumn && !flag && togglePrefetch (description);
}

UView* KpxPlugInfoManager::getHeaderView ()
{
	// The two values are made together, so testing one covers both. They stay with the manager and
	// serve again when the header is built anew.
	if (!pathsButton)
	{
		pathsButton = adoptPtr (new UValue);
		pathsButton->setTarget (this, kPathsButtonTag, false);
		updateButton = adoptPtr (new UValue);
		updateButton->setTarget (this, kUpdateButtonTag, false);
	}
	// A plain row placed here: a layout column stacked the second button
	// below the first, under the table's header.
	auto* row = new UView (URect (0, 0, 10, 10));
	UScheme* scheme = UScheme::getCurrent ();
	// Without a scheme the gap between the buttons is 4.
	const int32 margin = scheme ? scheme->getSize (0) : 4;
	int32 width = 0;
	int32 height = 0;
	for (UValue* value : {pathsButton.get (), updateButton.get ()})
	{
		const char8* title = value == pathsButton.get () ? "KPX 2.x Plug-in Paths" : "Update Plug-in Information";
		// The button starts with no width, because its size depends on the translated title.
		// sizeToContent measures it, then setFrame places it at the running x.
		auto* button = new UTextButton (URect (width, 0, width, 0), value, getTranslatedLiteral (title), 0);
		button->sizeToContent ();
		// The service is looked up once per header view. updateFrom asks again when the button is
		// pressed.
		if (value == pathsButton.get ())
			button->setEnabled (KpxPathController::findService () != nullptr);
		const URect& frame = button->getFrame ();
		button->setFrame (URect (width, 0, width + frame.getWidth (), frame.getHeight ()), false);
		// Each button adds its width and a margin, and the row drops the last margin. Widths of
		// 120 and 150 with a margin of 4 put the second button at 124 and make the row 274 wide.
		width += frame.getWidth () + margin;
		height = std::max (height, frame.getHeight ());
		row->addView (button);
	}
	row->setFrame (URect (0, 0, width - margin, height), false);
	return row;
}

void KpxPlugInfoManager::writeExportAttributes (String& out, const FComponentDescription* description)
{
	// This pointer is used without being released, unlike the one from getInfo, whose reference
	// the other methods adopt.
	KpxPlugInfo* info = description ? findInfo (description->getClassId ()) : nullptr;
	if (!info)
		return;
	char buffer[48];
	// A latency of 0 writes no attribute, whereas IO is written even when its text is empty.
	if (info->latency != 0)
	{
		std::snprintf (buffer, sizeof (buffer), " latency=\"%d\"\r", (int)info->latency);
		out.append (buffer);
	}
	String io;
	info->getIoText (io);
	io.toMultiByte ();
	out.append (" IO=\"");
	out.append (io.text8 ());
	out.append ("\"\r");
}

int32 KpxPlugInfoManager::compare (const FComponentDescription* a, const FComponentDescription* b, int32 column,
                                   bool descending)
{
	IPtr<KpxPlugInfo> first = IPtr<KpxPlugInfo>::adopt (getInfo (a));
	IPtr<KpxPlugInfo> second = IPtr<KpxPlugInfo>::adopt (getInfo (b));
	if (!first || !second)
	{
		// A fixed order of the descriptions for what is not known.
		if (a == b)
			return 0;
		return (a > b) != descending ? 1 : 0;
	}
	switch (column)
	{
		case kLatencyColumn:
			// Equality is settled first, because the flip for descending order would turn it into
			// an order. Latencies of 64 and 128 give -1 ascending and 1 descending.
			if (first->latency == second->latency)
				return 0;
			return ((first->latency < second->latency) != descending) ? -1 : 1;
		case kIoColumn:
		{
			// Sorts by the same text the cell shows.
			String x, y;
			first->getIoText (x);
			second->getIoText (y);
			const int32 result = ConstString (x).compare (ConstString (y), -1, 1);
			return descending ? -result : result;
		}
		case kPrefetchColumn: return 1;
		default: return 0;
	}
}

UValue* KpxPlugInfoManager::getButtonValue (int32 tag) const
{
	// Null until getHeaderView has run once, and for other tags.
	return tag == kPathsButtonTag ? pathsButton.get () : tag == kUpdateButtonTag ? updateButton.get () : nullptr;
}

void KpxPlugInfoManager::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || value->getValue () == 0)
		return;
	// Back to 0 before the work starts, so the next press is a change again and a nested call for
	// this value ends at the check above.
	value->setValue (0);
	if (value == updateButton.get ())
		updateAllInformation ();
	else if (value == pathsButton.get ())
	{
		// A new controller for each opening reads the folders afresh. It is held here until
		// runTemplateDialog returns.
		auto controller = adoptPtr (new KpxPathController);
		if (controller->hasService ())
			runTemplateDialog ("Kpx2xPlugManagerView", static_cast<FObject*> (controller.get ()), 0,
			                   getTranslatedLiteral ("KPX 2.x Plug-in Paths"));
	}
}
