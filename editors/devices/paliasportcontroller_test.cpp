#include "editors/devices/paliasportcontroller.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "devices/ports/paliasport.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pportdescriptor.h"
#include "devices/ports/pportquery.h"
#include "devices/ports/pportregistry.h"
#include "devices/testsupport/portsetupscope.h"
#include "framework/tree/gtree.h"
#include "platform/headless/headlessservices.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MappingTestPort : public PPort
{
public:
	MappingTestPort (CmObject* owner, const char8* name, bool input)
	: PPort (owner, name, (input ? int32 (kInput) : 0) | kMulti)
	{
	}
	PPort* clone () const override { return new MappingTestPort (*this); }
	const char8* getType () const override { return "audio"; }
	const char8* getKind () const override { return "system"; }
};

std::string mappingUtf8 (const char16* text)
{
	String copy (text ? text : u"");
	copy.toMultiByte ();
	return copy.text8 ();
}

/** A device that went ("Gone": one capture port, one playback port, both
 * fed by a track device), a card that is here. */
struct MissingPortsRig
{
	// Empties the remembered settings and puts back what was there, after
	// the devices below are gone.
	PortSetupScope portSetup;
	PPortRegistry* registry = PPortRegistry::instance ();
	IPtr<PDevice> card = IPtr<PDevice>::adopt (new PDevice ("Card"));
	IPtr<PDevice> tracks = IPtr<PDevice>::adopt (new PDevice ("Tracks"));
	PPort* cardIn = nullptr;  // a capture port: output of the card
	PPort* cardOut = nullptr; // a playback port: input of the card
	PPort* trackIn = nullptr;
	PPort* trackOut = nullptr;
	std::vector<PAliasPort*> aliases;

	MissingPortsRig ()
	{
		cardIn = new MappingTestPort (card.get (), "In 1", false);
		card->addOutput (cardIn, true);
		cardOut = new MappingTestPort (card.get (), "Out 1", true);
		card->addInput (cardOut, true);
		// The track device's own ports are registered too: the choice must
		// not offer them as a replacement of what fed them.
		trackIn = new MappingTestPort (tracks.get (), "Track In", true);
		tracks->addInput (trackIn, true);
		trackOut = new MappingTestPort (tracks.get (), "Track Out", false);
		tracks->addOutput (trackOut, true);
		aliases.push_back (FCast<PAliasPort> (registry->connectByDescription (trackIn, describe ("I|Gone|Capture"))));
		aliases.push_back (FCast<PAliasPort> (registry->connectByDescription (trackOut, describe ("O|Gone|Playback"))));
	}
	~MissingPortsRig ()
	{
		HeadlessServices::setMenuPopupHandler (nullptr);
		for (PDevice* device : {card.get (), tracks.get ()})
			device->disconnectAllPorts ();
		FMessenger::instance ()->dispatchPending ();
	}
	PPortDescriptor* describe (const char8* id)
	{
		descriptors.push_back (IPtr<PPortDescriptor>::adopt (new PPortDescriptor));
		descriptors.back ()->id.assign (id);
		descriptors.back ()->type.assign ("audio");
		return descriptors.back ().get ();
	}
	std::vector<IPtr<PPortDescriptor>> descriptors;
};

} // namespace

TEST (MissingPortsDialog, RowsListTheInterfacesInputsFirstWithWhatTheyFed)
{
	MissingPortsRig rig;
	ASSERT_NE (rig.aliases[0], nullptr);
	ASSERT_NE (rig.aliases[1], nullptr);
	auto controller = IPtr<PAliasPortController>::adopt (new PAliasPortController (rig.aliases));
	ASSERT_EQ (controller->countMappings (), 2);
	PAliasPortInformer* informer = controller->getInformer ();
	EXPECT_EQ (mappingUtf8 (informer->getObjectName (controller->getMapping (0))), "Missing: Capture")
	    << "the interface's inputs first";
	PPortMapping* first = controller->getMapping (1);
	EXPECT_EQ (mappingUtf8 (informer->getObjectName (first)), "Missing: Playback");
	EXPECT_EQ (mappingUtf8 (informer->getObjectName (controller.get ())), "Missing Ports");
	GTreeEntry* root = controller->getTree ()->getRoot ();
	ASSERT_EQ (root->countChildren (), 2);
	GTreeEntry* row = root->getFirstChild ()->getNextSibling ();
	ASSERT_EQ (row->countChildren (), 1) << "under the row: the port it fed";
	EXPECT_EQ (mappingUtf8 (controller->getTree ()->getEntryName (row->getFirstChild ())), "Tracks");

	// The replacement choice: the port's direction and type, no alias port,
	// nothing of the device it fed.
	PPortQuery query (PPortQuery::kOutputs, nullptr);
	controller->makeTargetQuery (*first, query);
	EXPECT_TRUE (query.matches (rig.cardOut));
	EXPECT_FALSE (query.matches (rig.trackIn)) << "the track device fed the missing playback port";
	EXPECT_FALSE (query.matches (rig.cardIn)) << "the other direction";
}

TEST (MissingPortsDialog, AChosenPortTakesTheConnectionsAndMapAlwaysIsRemembered)
{
	MissingPortsRig rig;
	auto controller = IPtr<PAliasPortController>::adopt (new PAliasPortController (rig.aliases));
	GTreeEntry* inputRow = controller->getTree ()->getRoot ()->getFirstChild ()->getNextSibling ();
	PPortMapping* input = controller->getMapping (1);
	PAliasPortInformer* informer = controller->getInformer ();

	// "Map Always" needs a target first.
	EXPECT_FALSE (informer->onEntryClick (inputRow, PAliasPortInformer::kMapAlwaysColumn, UPoint (0, 0)));
	EXPECT_FALSE (input->mapAlways);

	// The user picks "Out 1" of the card in the row's port menu: the menu
	// offers "Not Connected" and the card's playback port only.
	std::vector<std::string> offered;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
		UMenuItem* pick = nullptr;
		for (int32 i = 0; i < menu->countItems (); i++)
		{
			UMenuItem* item = menu->getItem (i);
			if (item->isSeparator ())
				continue;
			offered.push_back (mappingUtf8 (item->getTitle ().text16 ()));
			if (offered.back () == "Out 1")
				pick = item;
		}
		return pick;
	});
	EXPECT_TRUE (informer->onEntryClick (inputRow, PAliasPortInformer::kMappedColumn, UPoint (10, 10)));
	EXPECT_EQ (offered, (std::vector<std::string> {"Not Connected", "Out 1"}));
	ASSERT_EQ (input->target, rig.cardOut);
	EXPECT_TRUE (informer->onEntryClick (inputRow, PAliasPortInformer::kMapAlwaysColumn, UPoint (0, 0)));
	EXPECT_TRUE (input->mapAlways);

	// Confirmed: the track now plays into the card; the other row, without
	// a target, keeps its alias port; the mapping is remembered.
	auto apply = IPtr<FMessage>::adopt (new FMessage ("modal apply"));
	EXPECT_EQ (controller->handleMessage (apply.get ()), 1);
	EXPECT_TRUE (PPort::isConnectedTo (rig.trackOut, rig.cardOut));
	EXPECT_FALSE (rig.aliases[1]->isConnected ());
	EXPECT_TRUE (rig.aliases[0]->isConnected ()) << "unmapped: kept";
	EXPECT_EQ (rig.registry->findMappedPort (String ("O|Gone|Playback")), rig.cardOut);

	// The next idle step drops the row that has nothing left to map.
	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	controller->handleMessage (idle.get ());
	ASSERT_EQ (controller->countMappings (), 1);
	EXPECT_EQ (controller->getTree ()->getRoot ()->countChildren (), 1);
	controller = nullptr;
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (rig.registry->countAliasPorts (), 1) << "the mapped alias port went";
}

TEST (MissingPortsDialog, ADeviceThatComesBackTakesItsRowsAway)
{
	MissingPortsRig rig;
	auto controller = IPtr<PAliasPortController>::adopt (new PAliasPortController (rig.aliases));
	// "Gone" comes back: its ports take over the alias ports' connections.
	auto gone = IPtr<PDevice>::adopt (new PDevice ("Gone"));
	gone->addOutput (new MappingTestPort (gone.get (), "Capture", false), true);
	gone->addInput (new MappingTestPort (gone.get (), "Playback", true), true);
	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	controller->handleMessage (idle.get ());
	EXPECT_EQ (controller->countMappings (), 0);
	EXPECT_EQ (controller->getTree ()->getRoot ()->countChildren (), 0);
	EXPECT_TRUE (rig.trackOut->isConnected ());
	controller = nullptr;
	gone->disconnectAllPorts ();
}
