/*
 * Checks how a device node is written and read back as a binary body, an attribute set and a
 * parameter snapshot. The binary tests compare or load bytes laid out by hand, and use a trailing
 * marker integer to see that loading stopped at the right place. The attribute test sends one
 * stored set through XML and through the binary form and expects the same tree from both. The
 * snapshot tests change values and children between storing and restoring. Where a node is given a
 * preset bank, the pointer is cleared again before the node goes away.
 */
#include "ports/pdevicenode.h"

#include "core/iptr.h"
#include "ports/devicetestsupport.h"
#include "ports/presets/ppresetchoicevalue.h"
#include "objects/archivestring.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "vdtest/binaryattributes.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

using namespace devicetest;
using vdtest::be32;
using vdtest::Bytes;
using vdtest::chars;
using vdtest::join;

namespace {

std::string nodeText8 (const ConstString& text)
{
	return String (text).text8 ();
}

/** The archive form of a 16-bit text: int32 UTF-8 length + 4, the bytes, a
 * zero and the UTF-8 mark. */
Bytes wide (const char* text)
{
	// The added 4 covers the zero and the three mark bytes: "Name" gives a length of 8, followed
	// by 4 + 1 + 3 bytes. The length counts UTF-8 bytes, so an accented letter adds two.
	return join ({be32 ((int64)std::strlen (text) + 4), chars (text, true), Bytes {0xEF, 0xBB, 0xBF}});
}

// Owns the preset bank that the nodes point to. Tests declare it before their nodes, so it is
// destroyed after them. With four names, a choice of 3 is still inside the list.
struct Bank
{
	IPtr<TestBank> bank = IPtr<TestBank>::adopt (new TestBank ("Bank", {u"A", u"B", u"C", u"D"}));
};

// Writes the set to memory as XML and reads it into a new set. It uses EXPECT because a gtest
// ASSERT needs a function returning void, so after a failure the caller still gets a set, possibly
// incomplete.
IPtr<FAttributes> throughXml (FAttributes& set)
{
	auto xml = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		FXmlArchive writer (xml.get (), FXmlArchive::kWrite);
		EXPECT_TRUE (writer.writeSet ("Node", set));
	}
	xml->rewind ();
	auto reread = IPtr<FAttributes>::adopt (new FAttributes);
	FXmlArchive reader (xml.get (), FXmlArchive::kRead);
	EXPECT_TRUE (reader.readSet ("Node", *reread));
	return reread;
}

} // namespace

// The body is the name, a version byte of 2, a flag byte and, only when the flag is 1, a 32-bit
// choice. The first store comes before a choice is set and must end with a zero flag although the
// node already has a bank.
TEST (DeviceNodeStore, TheBinaryBodyHoldsNameVersionAndPresetChoice)
{
	Bank holder;
	auto node = IPtr<TestNode>::adopt (new TestNode ("Synth", u"Lead \u00E9"));
	node->bank = holder.bank.get ();
	EXPECT_EQ (vdtest::storeBody (*node, kBigEndian), join ({wide ("Lead \xC3\xA9"), Bytes {2, 0}}));
	node->getPresetChoiceValue ()->setValue (3);
	EXPECT_EQ (vdtest::storeBody (*node, kBigEndian), join ({wide ("Lead \xC3\xA9"), Bytes {2, 1}, be32 (3)}));
	node->bank = nullptr;
}

// Each row is one body followed by a marker integer. A loader that takes too few or too many bytes
// fails the marker check even if its values look right. Version 1 is absent because such a body
// holds an object, which the next test covers.
TEST (DeviceNodeStore, BinaryBodiesOfEveryVersionLoadAndStayInStep)
{
	Bank holder;
	const Bytes marker = be32 (0x5A5A5A5A);
	struct Row
	{
		const char* what;
		Bytes body;
		bool withBank;
		bool result;
		int32 preset; // -1: no preset choice
	} rows[] = {
	    {"version 2 with a preset", join ({wide ("Name"), Bytes {2, 1}, be32 (3)}), true, true, 3},
	    {"version 2 without one", join ({wide ("Name"), Bytes {2, 0}}), true, true, -1},
	    {"version 3 reads as 2", join ({wide ("Name"), Bytes {3, 1}, be32 (1)}), true, true, 1},
	    {"version 0, next byte 1", join ({wide ("Name"), Bytes {0, 1}, be32 (2)}), true, true, 2},
	    {"version 0, next byte 0", join ({wide ("Name"), Bytes {0, 0}}), true, true, -1},
	    {"a preset and no bank", join ({wide ("Name"), Bytes {2, 1}, be32 (3)}), false, true, -1},
	};
	for (const Row& row : rows)
	{
		auto node = IPtr<TestNode>::adopt (new TestNode ("Synth"));
		if (row.withBank)
			node->bank = holder.bank.get ();
		FMemoryStream stream;
		vdtest::fill (stream, join ({row.body, marker}));
		stream.byteOrder = kBigEndian;
		vdtest::BodyArchive archive (&stream, false);
		EXPECT_EQ (node->load (archive), row.result) << row.what;
		EXPECT_EQ (nodeText8 (node->getDisplayName ()), "Name") << row.what;
		int32 after = 0;
		EXPECT_TRUE (stream.readInt32 (after) && after == 0x5A5A5A5A) << row.what << ": the body was read in step";
		// Without a bank the choice is still read from the body but not kept, so the last row
		// loads with true and finds no value here.
		PPresetChoiceValue* choice = static_cast<PPresetChoiceValue*> (node->getValueByPath ("preset"));
		EXPECT_EQ (choice ? choice->getValue () : -1, row.preset) << row.what;
		node->bank = nullptr;
	}

	// Four ways to fail: a flag byte of 2 after version 0, a choice cut to two of its four bytes,
	// a body that ends after the name, and three bytes where a four-byte name length is needed.
	for (const Bytes& broken : {join ({wide ("Name"), Bytes {0, 2}}), join ({wide ("Name"), Bytes {2, 1, 0, 0}}),
	                            join ({wide ("Name")}), Bytes {0, 0, 1}})
	{
		auto node = IPtr<TestNode>::adopt (new TestNode ("Synth"));
		EXPECT_FALSE (vdtest::loadBody (*node, broken, kBigEndian));
	}
}

// Two bodies stand back to back: a version 1 body named Old that holds an object, and a version 2
// body named Next with choice 7. load takes the first and skipStoredBody the second. The marker
// comes out right only if both stop exactly at their ends.
TEST (DeviceNodeStore, AVersionOneBodySkipsItsObjectAndOlderObjectsSkipWholeBodies)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	auto keep = IPtr<CmString>::adopt (new CmString (u"old"));
	{
		FNewArchive writer (&stream, true);
		writeStringToArchive (String (u"Old"), writer);
		stream.writeInt8 (1);
		writer.writeObject (keep.get ());
		writeStringToArchive (String (u"Next"), writer);
		stream.writeInt8 (2);
		stream.writeInt8 (1);
		stream.writeInt32 (7);
		stream.writeInt32 (0x5A5A5A5A);
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	auto node = IPtr<TestNode>::adopt (new TestNode ("Synth"));
	EXPECT_TRUE (node->load (reader));
	EXPECT_EQ (nodeText8 (node->getDisplayName ()), "Old");
	EXPECT_EQ (node->getValueByPath ("preset"), nullptr);
	EXPECT_TRUE (PDeviceNode::skipStoredBody (reader));
	int32 after = 0;
	EXPECT_TRUE (stream.readInt32 (after));
	EXPECT_EQ (after, 0x5A5A5A5A);
}

TEST (DeviceNodeStore, TheAttributeFormRestoresTheTreeThroughXmlAndBinaryForms)
{
	Bank holder;
	auto mixer = IPtr<TestNode>::adopt (new TestNode ("Mixer", u"Main Mixer"));
	mixer->bank = holder.bank.get ();
	mixer->getPresetChoiceValue ()->setValue (2);
	mixer->setNodeFlags (PDeviceNode::kAutomationOwner | PDeviceNode::kHidden);
	mixer->setClassNameString ("Mixer Class");
	for (const char8* name : {"Audio 1", "Audio 2"})
		mixer->addChild (new TestNode (name));

	FAttributes set;
	ASSERT_TRUE (mixer->storeAttributes (set));
	EXPECT_EQ (set.countList ("ClassIDs"), 3);
	for (IPtr<FAttributes> form : {throughXml (set), vdtest::throughBinaryForm (set)})
	{
		auto loaded = IPtr<TestNode>::adopt (new TestNode);
		loaded->bank = holder.bank.get ();
		ASSERT_TRUE (loaded->loadAttributes (*form));
		EXPECT_EQ (nodeText8 (loaded->getDisplayName ()), "Main Mixer");
		EXPECT_STREQ (loaded->getName (), "Mixer");
		EXPECT_EQ (nodeText8 (loaded->getClassNameString ()), "Mixer Class");
		EXPECT_EQ (loaded->getNodeFlags (), PDeviceNode::kAutomationOwner | PDeviceNode::kHidden);
		ASSERT_NE (loaded->getPresetChoiceValue (), nullptr);
		EXPECT_EQ (loaded->getPresetChoiceValue ()->getValue (), 2);
		ASSERT_EQ (loaded->countChildren (), 2);
		EXPECT_STREQ (loaded->getChild (1)->getName (), "Audio 2");
		EXPECT_EQ (loaded->countClassIds (), 3);
		EXPECT_EQ (*loaded->getClassId (0), TestNode::kTestClassId);
		loaded->bank = nullptr;
	}
	mixer->bank = nullptr;
}

TEST (DeviceNodeStore, OlderAndBrokenAttributeFormsLoadWhatTheyCan)
{
	auto parent = IPtr<PDeviceNode>::adopt (new PDeviceNode ("Root"));
	parent->addChild (new PDeviceNode ("Mixer"));

	FAttributes older;
	older.setString ("Name", String (u"Mixer"));
	older.setInt ("NodeFlags", PDeviceNode::kLocked);
	auto node = IPtr<TestNode>::adopt (new TestNode);
	ASSERT_TRUE (node->loadAttributes (older)) << "\"Name\" stands for the display name";
	EXPECT_STREQ (node->getName (), "Mixer") << "the identifier comes from the display name";
	auto sibling = IPtr<TestNode>::adopt (new TestNode);
	// addChild takes over the reference it is given, so sharePtr with detach makes an extra one
	// and sibling keeps its own. The node must be in the tree before it loads, because its
	// siblings decide whether "Mixer" becomes "Mixer 2".
	parent->addChild (sharePtr (sibling.get ()).detach ());
	ASSERT_TRUE (sibling->loadAttributes (older));
	EXPECT_STREQ (sibling->getName (), "Mixer 2") << "unique among its siblings";

	FAttributes nameless;
	nameless.setInt ("NodeFlags", PDeviceNode::kHidden);
	// Three ids are announced but two are listed, and there is no name, so the load returns false
	// while the flags and both ids are kept.
	nameless.setInt ("NumberClassIDs", 3);
	nameless.addString8 ("ClassIDs", "11111111222222223333333344444444");
	nameless.addString8 ("ClassIDs", "AB9705CD467B4D7A946C8860C504F492");
	auto partial = IPtr<TestNode>::adopt (new TestNode);
	EXPECT_FALSE (partial->loadAttributes (nameless));
	EXPECT_EQ (partial->getNodeFlags (), PDeviceNode::kHidden) << "the flags are still read";
	EXPECT_EQ (partial->countClassIds (), 2) << "the two entries read stay";

	FAttributes badId;
	badId.setString ("DeviceNode Name", String (u"X"));
	badId.setInt ("NumberClassIDs", 1);
	badId.addString8 ("ClassIDs", "not an id");
	// The node still holds two ids from the load above; the count of 0 shows that they are cleared
	// although the new entry cannot be read.
	EXPECT_FALSE (partial->loadAttributes (badId));
	EXPECT_EQ (partial->countClassIds (), 0);
}

// Restoring does not stop at a child set that fits nowhere: the result is false, yet the device's
// own values and the remaining child are restored. The result alone does not tell whether anything
// was applied.
TEST (DeviceNodeStore, SnapshotsRestoreValuesAndFindMovedChildren)
{
	auto device = IPtr<TestNode>::adopt (new TestNode ("Device"));
	auto first = IPtr<TestNode>::adopt (new TestNode ("First"));
	auto second = IPtr<TestNode>::adopt (new TestNode ("Second"));
	device->addChild (sharePtr (first.get ()).detach ());
	device->addChild (sharePtr (second.get ()).detach ());
	device->volume.setValue (70);
	device->mode.setValue (7);
	device->gain.setFloatValue (0.5f, false);
	second->volume.setValue (25);

	FAttributes snapshot;
	ASSERT_TRUE (device->storeSnapshot (snapshot, nullptr));
	EXPECT_EQ (snapshot.countList ("Parameter Tags"), 6);
	EXPECT_EQ (snapshot.countList ("SubSnapshots"), 2);

	device->volume.setValue (0);
	device->mode.setValue (0);
	device->gain.setFloatValue (0.f, false);
	second->volume.setValue (0);
	device->removeChild (first.get ()); // Second now sits at index 0
	// removeChild leaves the tree's reference to the caller, so it is given back here; first still
	// holds its own.
	first->release ();
	IPtr<FAttributes> stored = vdtest::throughBinaryForm (snapshot);
	EXPECT_FALSE (device->restoreSnapshot (*stored)) << "the first child's set fits no child";
	EXPECT_EQ (device->volume.getValue (), 70);
	EXPECT_EQ (device->mode.getValue (), 7) << "7 of 10 comes back as 7";
	EXPECT_FLOAT_EQ (device->gain.getFloatValue (), 0.5f);
	EXPECT_EQ (second->volume.getValue (), 25) << "matched by identifier and class at its new index";
	EXPECT_EQ (device->volume.getTargetObject (), device.get ()) << "restored as a user edit";

	device->volume.setValue (0);
	EXPECT_FALSE (device->restoreSnapshot (*stored));
	EXPECT_EQ (device->volume.getValue (), 70) << "a second restore of the same set reads from its start";

	// Pairs are applied in order as fractions of a range: 0.4 sets volume to 40, 1.5 is above 1
	// and ends the restore, and the last pair, a 0 for tag 2001, is not reached.
	FAttributes broken;
	broken.addInt ("Parameter Tags", PDeviceNode::kVolumeTag);
	broken.addFloat ("Parameter Values", 0.4);
	broken.addInt ("Parameter Tags", 2000);
	broken.addFloat ("Parameter Values", 1.5);
	broken.addInt ("Parameter Tags", 2001);
	broken.addFloat ("Parameter Values", 0.);
	EXPECT_FALSE (device->restoreSnapshot (broken));
	EXPECT_EQ (device->volume.getValue (), 40) << "pairs before the refused one stay applied";
	EXPECT_FLOAT_EQ (device->gain.getFloatValue (), 0.5f) << "pairs after it are not read";

	FAttributes unknown;
	unknown.addInt ("Parameter Tags", 9999);
	unknown.addFloat ("Parameter Values", 0.);
	EXPECT_FALSE (device->restoreSnapshot (unknown));
}

TEST (DeviceNodeStore, AFilterChoosesTheParametersOfTheNodesItAccepts)
{
	struct Filter : PParameterFilter
	{
		PDeviceNode* rejected = nullptr;
		bool acceptsNode (PDeviceNode* node) override { return node != rejected; }
		int32 countParameters (PDeviceNode* node) override { return node == rejected ? 0 : 2; }
		void collectParameters (PDeviceNode*, std::vector<PParameterTagState>& out) override
		{
			// The last field chooses the value to store. With true it is the 0.25 given here; with
			// false the 0 is ignored and the node's own value is taken, which for a mode of 5 out
			// of 10 is 0.5.
			out.push_back ({PDeviceNode::kVolumeTag, 0.25f, true});
			out.push_back ({2000, 0.f, false});
		}
	} filter;
	auto device = IPtr<TestNode>::adopt (new TestNode ("Device"));
	device->mode.setValue (5);
	auto* child = new TestNode ("Child");
	device->addChild (child);
	filter.rejected = device.get ();
	FAttributes only;
	ASSERT_TRUE (device->storeSnapshot (only, &filter));
	EXPECT_EQ (only.countList ("Parameter Tags"), 0) << "the device was rejected";
	ASSERT_EQ (only.countList ("SubSnapshots"), 1) << "its children still visited";

	filter.rejected = nullptr;
	FAttributes chosen;
	ASSERT_TRUE (device->storeSnapshot (chosen, &filter));
	int32 tag = 0;
	double value = 0.;
	ASSERT_TRUE (chosen.nextInt32 ("Parameter Tags", tag) && chosen.nextFloat ("Parameter Values", value));
	EXPECT_EQ (tag, PDeviceNode::kVolumeTag);
	EXPECT_DOUBLE_EQ (value, 0.25) << "the stored value";
	ASSERT_TRUE (chosen.nextInt32 ("Parameter Tags", tag) && chosen.nextFloat ("Parameter Values", value));
	EXPECT_EQ (tag, 2000);
	EXPECT_NEAR (value, 0.5, 1e-6) << "the node's own value";

	// A plain node without parameters or children has nothing to store, and that is reported as
	// false rather than as an empty set.
	auto empty = IPtr<PDeviceNode>::adopt (new PDeviceNode ("Empty"));
	FAttributes nothing;
	EXPECT_FALSE (empty->storeSnapshot (nothing, nullptr)) << "nothing written";
}
