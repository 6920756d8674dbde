#include "midi/devices/pmidieditorassociation.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/ports/pdevice.h"
#include "devices/studio/pstudio.h"
#include "midi/ports/pmidiports.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "transport/solo/psolomanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** A device whose MIDI output reaches an instrument's input: it notes the
 * messages that come back through the connection and counts itself into
 * "SoloCount" while it holds a solo. */
class AssocSource : public PDevice
{
public:
	DECLARE_CMCLASS (AssocSource, PDevice)

	explicit AssocSource (const char8* id = "Source") : PDevice (id, nullptr)
	{
		output = new PMidiOutput (this, "Out", "system");
		addOutput (output);
	}
	AssocSource (const AssocSource& other) : PDevice (other) {}

	int32 handleMessage (FMessage* message) override
	{
		heard.push_back (message->getId ());
		if (message->hasId ("SoloCount") && holdsSolo)
			message->setInt ("Count", message->getInt ("Count") + 1);
		return 1;
	}

	PMidiOutput* output = nullptr;
	std::vector<std::string> heard;
	bool holdsSolo = true;
};
DEFINE_DEVICE_CLASS (AssocSource, &PDevice::metaClass, 0);

/** An instrument with one MIDI input (and an audio one that must be left
 * alone). */
class AssocInstrument : public PDevice
{
public:
	DECLARE_CMCLASS (AssocInstrument, PDevice)

	explicit AssocInstrument (const char8* id = "Synth") : PDevice (id, nullptr)
	{
		input = new PMidiInput (this, "In", "system", nullptr, 0);
		addInput (input);
		addInput (new PInput (this, "Audio In"));
	}
	AssocInstrument (const AssocInstrument& other) : PDevice (other) {}

	PMidiInput* input = nullptr;
};
DEFINE_DEVICE_CLASS (AssocInstrument, &PDevice::metaClass, 0);

class AssocChannel : public PMixerChannel
{
public:
	DECLARE_CMCLASS (AssocChannel, PMixerChannel)
	explicit AssocChannel (const char8* name = "Channel") : PMixerChannel (name) {}
	AssocChannel (const AssocChannel& other) : PMixerChannel (other.getName ()) {}
	FUnknown* getSlotFolder (const char8*) override { return nullptr; }
};
DEFINE_DEVICE_CLASS (AssocChannel, &PMixerChannel::metaClass, 0);

class MidiEditorAssociationTest : public ::testing::Test
{
protected:
	MidiEditorAssociationTest () { UpdateHandler::instance (); }
	~MidiEditorAssociationTest () override
	{
		studio->removeAllDevices ();
		studio = nullptr;
	}

	/** An instrument in the studio, fed by a source (outside the studio). */
	AssocInstrument* addInstrument (const char8* id, AssocSource& source)
	{
		auto* instrument = new AssocInstrument (id);
		EXPECT_TRUE (studio->addDevice (instrument, 0));
		EXPECT_TRUE (source.output->connectBoth (instrument->input));
		return instrument;
	}
	static int32 updates (const AssocSource& source)
	{
		int32 n = 0;
		for (const std::string& id : source.heard)
			n += id == "UpdateAudioChannelAssociation";
		return n;
	}

	IPtr<PStudio> studio = adoptPtr (new PStudio);
};

TEST_F (MidiEditorAssociationTest, followsItsNodeByPathAcrossAReload)
{
	IPtr<AssocSource> source = adoptPtr (new AssocSource);
	AssocInstrument* synth = addInstrument ("Synth", *source);

	PMidiEditorAssociation linked;
	linked.setNode (synth, true, true);
	EXPECT_EQ (std::u16string (linked.getNodePath ().text16 ()), u"Synth");
	EXPECT_EQ (updates (*source), 1);

	// Stored and read back: no node until it is resolved.
	FAttributes stored;
	ASSERT_TRUE (linked.storeAttributes (stored));
	PMidiEditorAssociation loaded;
	ASSERT_TRUE (loaded.loadAttributes (stored));
	EXPECT_EQ (loaded.getNode (), nullptr);
	EXPECT_TRUE (loaded.matches (linked));
	EXPECT_EQ (loaded.resolveNode (), synth);
	EXPECT_EQ (updates (*source), 2);
	EXPECT_TRUE (loaded.matches (linked));

	// The tree reloads: the node goes, the path stays, a new node at the
	// same place is found.
	ASSERT_TRUE (studio->removeStudioDevice (synth)); // releases it
	EXPECT_EQ (loaded.getNode (), nullptr);
	EXPECT_EQ (linked.getNode (), nullptr);
	EXPECT_EQ (std::u16string (loaded.getNodePath ().text16 ()), u"Synth");
	IPtr<AssocSource> second = adoptPtr (new AssocSource ("Second"));
	AssocInstrument* reloaded = addInstrument ("Synth", *second);
	EXPECT_EQ (loaded.resolveNode (), reloaded);
	EXPECT_EQ (updates (*second), 1);

	// A path nothing answers links nothing.
	FAttributes elsewhere;
	elsewhere.setText16 ("NodePathID", u"Gone\\Away");
	PMidiEditorAssociation lost;
	lost.loadAttributes (elsewhere);
	EXPECT_EQ (lost.resolveNode (), nullptr);
	EXPECT_FALSE (lost.matches (loaded));

	// Clearing tells the node's inputs once more and forgets the path.
	loaded.clear ();
	EXPECT_EQ (updates (*second), 2);
	EXPECT_TRUE (loaded.getNodePath ().isEmpty ());
	EXPECT_FALSE (loaded.matches (lost));
}

TEST_F (MidiEditorAssociationTest, editorsAreFoundByDeviceAndCopiesStayOutOfTheList)
{
	IPtr<AssocSource> source = adoptPtr (new AssocSource);
	AssocInstrument* synth = addInstrument ("Synth", *source);
	AssocInstrument* other = addInstrument ("Other", *source);
	CmArray editorObject (0, 1);
	const int32 before = PMidiEditorAssociation::countAssociations ();
	{
		PMidiEditorAssociation association;
		association.setNode (synth, true, false);
		EXPECT_EQ (PMidiEditorAssociation::findEditorForDevice (synth), nullptr); // no editor yet
		association.setEditor (&editorObject);
		EXPECT_EQ (PMidiEditorAssociation::findEditorForDevice (synth), &editorObject);
		EXPECT_EQ (PMidiEditorAssociation::findEditorForDevice (other), nullptr);
		EXPECT_EQ (PMidiEditorAssociation::findEditorForDevice (nullptr), nullptr);

		IPtr<PMidiEditorAssociation> copy = adoptPtr (association.clone ());
		EXPECT_EQ (copy->getNode (), synth);
		EXPECT_EQ (copy->getEditor (), &editorObject);
		EXPECT_EQ (PMidiEditorAssociation::countAssociations (), before + 1);

		PMidiEditorAssociation follower;
		follower.assign (association);
		EXPECT_TRUE (follower.matches (association));
		EXPECT_EQ (std::string (follower.getNodeName ().text8 ()), std::string (synth->getDisplayName ().text8 ()));

		CmArray ports (0, 5);
		follower.collectMidiPorts (ports);
		ASSERT_EQ (ports.size (), 1);
		EXPECT_EQ (ports.at (0), synth->input);
	}
	EXPECT_EQ (PMidiEditorAssociation::countAssociations (), before);
	EXPECT_EQ (PMidiEditorAssociation::findEditorForDevice (synth), nullptr);
}

TEST_F (MidiEditorAssociationTest, aCopyOutlivingItsNodeGoesWithoutTouchingIt)
{
	// A copy does not depend on the node, so it is not told when the node
	// goes; going (or being relinked) afterwards must leave the freed node
	// alone.
	IPtr<AssocSource> source = adoptPtr (new AssocSource);
	AssocInstrument* synth = addInstrument ("Synth", *source);
	PMidiEditorAssociation association;
	association.setNode (synth, true, false);
	IPtr<PMidiEditorAssociation> copy = adoptPtr (association.clone ());
	IPtr<PMidiEditorAssociation> relinked = adoptPtr (association.clone ());
	ASSERT_TRUE (studio->removeStudioDevice (synth)); // releases it
	EXPECT_EQ (association.getNode (), nullptr);
	copy = nullptr;
	AssocInstrument* other = addInstrument ("Other", *source);
	relinked->setNode (other, true, true);
	EXPECT_EQ (relinked->getNode (), other);
	EXPECT_EQ (updates (*source), 1); // the new node's inputs only
	relinked = nullptr;
	EXPECT_EQ (updates (*source), 2); // relinked, it depends on the new node and tells it on going
}

TEST_F (MidiEditorAssociationTest, soloMessagesGoThroughTheSoloManagerUnlessAnotherSourceHoldsIt)
{
	PSoloManager manager;
	PSoloManager* previous = PSoloManager::install (&manager);
	IPtr<AssocSource> source = adoptPtr (new AssocSource);
	IPtr<AssocSource> second = adoptPtr (new AssocSource ("Second"));
	AssocInstrument* synth = addInstrument ("Synth", *source);
	IPtr<AssocChannel> a = adoptPtr (new AssocChannel ("A"));
	IPtr<AssocChannel> b = adoptPtr (new AssocChannel ("B"));
	manager.addHandler (a.get ());
	manager.addHandler (b.get ());
	CmArray channels (0, 5);
	channels.add (a.get ());
	channels.add (b.get ());
	CmArray none (0, 5);

	PMidiEditorAssociation association;
	association.setNode (synth, true, false);
	auto send = [&] (const char8* id, CmContainer* list) {
		auto message = adoptPtr (new FMessage (id));
		return association.handleSoloMessage (message.get (), list);
	};

	EXPECT_FALSE (send ("SoloOn", &none));
	EXPECT_FALSE (send ("SoloOn", nullptr));
	EXPECT_FALSE (send ("Mute", &channels));
	EXPECT_FALSE (a->isSoloed ());

	EXPECT_TRUE (send ("SoloOn", &channels));
	EXPECT_TRUE (a->isSoloed () && b->isSoloed ());

	// Two sources count themselves in: the solo stays.
	ASSERT_TRUE (second->output->connectBoth (synth->input));
	EXPECT_TRUE (send ("SoloOff", &channels));
	EXPECT_TRUE (a->isSoloed () && b->isSoloed ());

	// One source left holding it: released.
	second->holdsSolo = false;
	EXPECT_TRUE (send ("SoloOff", &channels));
	EXPECT_FALSE (a->isSoloed () || b->isSoloed ());

	manager.removeHandler (a.get ());
	manager.removeHandler (b.get ());
	second->output->disconnectAll ();
	PSoloManager::install (previous);
}

} // namespace
