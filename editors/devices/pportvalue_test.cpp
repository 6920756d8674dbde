/*
 * Checks PPortValue against a rig of devices, ports and pins: the order and grouping of the menu,
 * number and text after renames and new connections, hidden ports, summaries, copies and the
 * table's start row. Changes other than renames reach a value through posted messages, so the
 * tests call dispatchPending before they expect a new number. One helper builds the menu, turns it
 * into a line of text and empties it, as a popup would.
 */
#include "editors/devices/pportvalue.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "ports/paliasport.h"
#include "ports/pdevice.h"
#include "ports/pportdescriptor.h"
#include "ports/pportregistry.h"
#include "devices/ports/portvaluetestsupport.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** Counts the target's notifications. */
class ValueTestTarget : public CmObject
{
public:
	// The comparison adds 1 for message 1 and 0 for other messages, so those do not disturb the
	// count.
	void updateFrom (CmObject* sender, int32 message) override { heard += message == 1; }
	int32 heard = 0;
};

std::string portValueUtf8 (const String& text)
{
	// The conversion changes the string itself, so it is done on a copy and the caller's text
	// stays as it was.
	String copy (text);
	copy.toMultiByte ();
	return copy.text8 ();
}

/** The built menu as titles, "-" for separators. */
std::string portValueMenu (PPortValue& value)
{
	value.buildMenu ();
	std::string titles;
	UMenu* menu = value.getMenu ();
	for (int32 i = 0; i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		titles += item->isSeparator () ? std::string ("-") : portValueUtf8 (item->getTitle ());
		titles += ";";
	}
	// Leaves the menu as afterPopup would; the first test relies on this when it counts the items.
	value.clearMenu ();
	return titles;
}

} // namespace

using portvaluetest::PortValueRig;
using portvaluetest::ValueTestPort;

TEST (PortValue, MenusSortAndGroupThePortsAndNeverOfferAliasPorts)
{
	PortValueRig rig;
	PPort* pin = rig.pin ("Pin", true);
	// The query asks for inputs on purpose: setPort must replace that direction with the one that
	// suits the pin.
	PPortValue value (pin, PPortQuery (PPortQuery::kInputs, "audio"));
	EXPECT_EQ (value.getQuery ().direction, PPortQuery::kOutputs) << "an input pin lists outputs";
	EXPECT_EQ (portValueMenu (value), "Not Connected;") << "no matching port: no separator";

	// Registered in a muddled order: the menu sorts by subtype, device
	// order and index; groups of another subtype are apart, devices are not.
	rig.output (rig.second, "S 1");
	// Registered second but expected first: its subtype "virtual" makes it a group of its own,
	// while the ports of the two devices share the next group.
	rig.output (rig.first, "F 2", "audio", "virtual");
	rig.output (rig.first, "F 1");
	rig.output (rig.second, "S 2");
	rig.output (rig.first, "MIDI", "midi");
	// An input on the same device, which must not turn up among the outputs.
	rig.input (rig.first, "In");
	auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
	descriptor->id.assign ("O|Gone|Out 1");
	descriptor->type.assign ("audio");
	PAliasPort* alias = PPortRegistry::instance ()->createAliasPort (descriptor.get ());
	ASSERT_NE (alias, nullptr);
	EXPECT_EQ (portValueMenu (value), "Not Connected;-;F 2;-;F 1;S 1;S 2;");

	// Without a type in the query the MIDI output is accepted too.
	PPortValue any (nullptr, PPortQuery (PPortQuery::kOutputs, nullptr));
	EXPECT_EQ (portValueMenu (any), "Not Connected;-;F 2;-;F 1;S 1;S 2;-;MIDI;")
	    << "another type is its own group";
	EXPECT_EQ (value.getMenu ()->countItems (), 0) << "the menu is filled only around a popup";
	PPortRegistry::instance ()->postCheckAliasPort (alias); // unconnected: removed
	// The check was only posted, so the alias port goes here; the registry is shared, and a
	// leftover would be seen by later tests.
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (PPortRegistry::instance ()->countAliasPorts (), 0);
}

TEST (PortValue, TheNumberIsThePortsAndTheTextFollowsRenamesAndConnections)
{
	PortValueRig rig;
	PPort* a = rig.output (rig.first, "Out 1");
	PPort* b = rig.output (rig.first, "Out 2");
	PPort* pin = rig.pin ("Pin", true);
	// Connected before the value exists, so the number has to come from the constructor's look at
	// the pin.
	pin->connectBoth (a);
	ValueTestTarget target;
	PPortValue value (pin, PPortQuery (PPortQuery::kBothDirections, "audio"));
	value.setTarget (&target, 0, false);
	EXPECT_EQ (value.getValue (), a->getUniqueId ());
	EXPECT_EQ (value.getSelectedPort (), a);
	String text;
	value.toString (text);
	EXPECT_EQ (portValueUtf8 (text), "Out 1");
	value.formatValue (b->getUniqueId (), text);
	EXPECT_EQ (portValueUtf8 (text), "Out 2");
	value.formatValue (987654, text);
	EXPECT_EQ (portValueUtf8 (text), "Not Connected") << "a number of no port";

	// A rename shows at once; a new connection after the posted re-read.
	a->setUserName (u"Left Main");
	value.toString (text);
	EXPECT_EQ (portValueUtf8 (text), "Left Main");
	// Two changes without a dispatch between them: the value keeps the old number until the queue
	// runs and then goes straight to the new port, hence one notification.
	pin->disconnectBoth (a);
	pin->connectBoth (b);
	EXPECT_EQ (value.getValue (), a->getUniqueId ()) << "not yet re-read";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (value.getValue (), b->getUniqueId ());
	EXPECT_EQ (target.heard, 1) << "the target hears the changed connection once";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (target.heard, 1) << "no change, nothing told";

	// This changes the value's number alone; the pin stays connected to the second output.
	value.selectPort (nullptr);
	EXPECT_EQ (value.getValue (), 0);
	EXPECT_EQ (value.getSelectedPort (), nullptr);
}

TEST (PortValue, AHiddenPortStaysInTheMenuOfTheValueThatShowsIt)
{
	PortValueRig rig;
	PPort* shown = rig.output (rig.first, "Shown");
	rig.output (rig.first, "Other");
	PPort* pin = rig.pin ("Pin", true);
	pin->connectBoth (shown);
	// Both values have the same query. Just this one has a pin connected to the port about to be
	// hidden, so buildMenu adds that port and sorts it in before "Other".
	PPortValue showing (pin, PPortQuery (PPortQuery::kOutputs, "audio"));
	PPortValue elsewhere (nullptr, PPortQuery (PPortQuery::kOutputs, "audio"));
	shown->setVisible (false);
	EXPECT_EQ (portValueMenu (showing), "Not Connected;-;Shown;Other;");
	EXPECT_EQ (portValueMenu (elsewhere), "Not Connected;-;Other;");
	shown->setVisible (true);
}

TEST (PortValue, ConnectionSummariesNameThreePortsAndCountTheRest)
{
	PortValueRig rig;
	PPort* port = rig.output (rig.first, "Out");
	String text (u"unchanged");
	EXPECT_FALSE (PPortValue::getConnectionSummary (port, text));
	EXPECT_EQ (portValueUtf8 (text), "unchanged");
	const struct
	{
		int32 connections;
		const char8* summary;
	} cases[] = {{1, "[ P1 ] "}, {3, "[ P1 ] [ P2 ] [ P3 ] "}, {4, "[ P1 ] [ P2 ] [ P3 ] (+1)..."}};
	std::vector<PPort*> pins;
	for (const auto& each : cases)
	{
		// The pins pile up from case to case, 1, then 3, then 4 connections, so the cases must
		// stand in rising order.
		while ((int32)pins.size () < each.connections)
		{
			std::string name = "P" + std::to_string (pins.size () + 1);
			pins.push_back (rig.pin (name.c_str (), true));
			port->connectBoth (pins.back ());
		}
		ASSERT_TRUE (PPortValue::getConnectionSummary (port, text));
		EXPECT_EQ (portValueUtf8 (text), each.summary) << each.connections;
	}
}

TEST (PortValue, ACopyDoesNotFollowAndNeverShowsAPortThatIsGone)
{
	// Values made elsewhere may be alive, so later counts are compared with this one and not with
	// 0.
	const int32 before = PPortValue::countLiveValues ();
	PortValueRig rig;
	PPort* port = rig.output (rig.second, "Going");
	// No port of its own: the text then comes from the stored number by way of the registry, which
	// is what the copy is tested for.
	auto original = IPtr<PPortValue>::adopt (new PPortValue (nullptr, PPortQuery (PPortQuery::kOutputs, "audio")));
	original->selectPort (port);
	auto copy = IPtr<PPortValue>::adopt (static_cast<PPortValue*> (original->clone ()));
	EXPECT_EQ (PPortValue::countLiveValues (), before + 1) << "copies stay out of the live list";
	EXPECT_EQ (copy->getSelectedPort (), port);
	// The copy still holds the number after this, but the registry finds no port for it.
	rig.second->removeOutput (port);
	String text;
	copy->toString (text);
	EXPECT_EQ (portValueUtf8 (text), "Not Connected");
	EXPECT_EQ (copy->getSelectedPort (), nullptr);
	// The destructor also withdraws messages posted to the original, so the dispatch at the end
	// does not reach it.
	original = nullptr;
	EXPECT_EQ (PPortValue::countLiveValues (), before);
	FMessenger::instance ()->dispatchPending ();
}

TEST (PortValue, TheTablePopupStartsAtTheChoiceOrAFreePort)
{
	PortValueRig rig;
	PPort* busy = rig.output (rig.first, "Busy");
	PPort* free = rig.output (rig.first, "Free");
	PPortValue value (nullptr, PPortQuery (PPortQuery::kOutputs, "audio"));
	void* face = nullptr;
	ASSERT_EQ (value.queryInterface (IMenuPopupSelector::iid, &face), kResultOk) << "option menus show its table";
	// Gives back the reference that queryInterface added.
	static_cast<IMenuPopupSelector*> (face)->release ();

	value.buildMenu ();
	// Both ports are free, so the first one counts: row 0 is "Not Connected", row 1 the separator,
	// row 2 "Busy".
	EXPECT_EQ (value.getInitialRow (), 2) << "no choice: the first free port";
	value.clearMenu ();

	PPort* pin = rig.pin ("Pin", true);
	busy->connectBoth (pin);
	value.buildMenu ();
	EXPECT_EQ (value.getInitialRow (), 3) << "rows: Not Connected, separator, Busy, Free";
	// A choice goes before the search for a free port, even when the chosen port is connected. The
	// menu built above is still there to be read.
	value.selectPort (busy);
	EXPECT_EQ (value.getInitialRow (), 2) << "the chosen port's row";
	value.clearMenu ();

	// Without the editors' table nothing shows, and the menu stays empty.
	PPortValue::TablePopup before = PPortValue::setTablePopup (nullptr);
	value.popupSelector (UPoint (0, 0), nullptr);
	EXPECT_EQ (value.getMenu ()->countItems (), 0);
	// The table popup is shared by all values, so the former one is put back for other tests.
	PPortValue::setTablePopup (before);
	(void)free;
}
